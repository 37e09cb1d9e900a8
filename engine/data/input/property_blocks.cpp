// The thermodynamic property blocks of the input file (****Sus, ****Tensor, ****Mag,
// ****MCE, ****HeatCapacity) and the field, sweep and list lines they share with the
// EPR and Zeeman blocks.  Settings are stored in the units of the file.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "data/constants.h"
#include "data/input/model_lines.h"
#include "data/input/property_lines.h"
#include "data/input/reader.h"
#include "data/run_log.h"
#include "data/state.h"

namespace data::input {

namespace {

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Where the reading of the leading numbers stopped: at a number that is not
// finite, at a slash; end is the offset just after the last number read.
struct Stop {
  bool not_finite = false;
  bool slashed = false;
  std::size_t end = 0;
};

template <class T>
std::vector<T> leading(std::string_view text, int limit, Stop& stop) {
  std::vector<T> out;
  FreeFormat f(text);
  while (static_cast<int>(out.size()) <= limit) {
    T v{};
    if (!take(f, v) || f.slashed()) break;
    out.push_back(v);
    stop.end = f.position();
  }
  stop.not_finite = f.status() == kNotFiniteStatus;
  stop.slashed = f.slashed();
  return out;
}

bool field_bad(double v) { return v < 0.0; }
bool field_not_positive(double v) { return v <= 0.0; }
bool temperature_not_positive(double v) { return v <= 0.0; }

}  // namespace

// ------------------------------------------------------------ shared line forms

bool begins(std::string_view line, std::string_view keyword) {
  return line.substr(0, keyword.size()) == keyword;
}

std::string_view from_col(std::string_view line, std::size_t col) {
  return col - 1 < line.size() ? line.substr(col - 1) : std::string_view();
}

std::vector<double> leading_reals(std::string_view text, int limit, bool* not_finite) {
  Stop stop;
  std::vector<double> out = leading<double>(text, limit, stop);
  if (not_finite != nullptr) *not_finite = stop.not_finite;
  return out;
}

std::vector<int> leading_ints(std::string_view text, int limit) {
  Stop stop;
  return leading<int>(text, limit, stop);
}

namespace {

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The items of text[0, end) as a free-format read takes them: blank- or
// comma-separated, a comma after another (or before any item) standing for an
// empty item.
struct Item {
  std::size_t begin = 0, end = 0;
  bool empty = false;
};

std::vector<Item> items_of(std::string_view text, std::size_t end) {
  std::vector<Item> items;
  bool after_value = false;
  std::size_t i = 0;
  while (i < end) {
    const char c = text[i];
    if (is_blank(c)) {
      ++i;
    } else if (c == ',') {
      if (!after_value) items.push_back({i, i, true});
      after_value = false;
      ++i;
    } else {
      const std::size_t b = i;
      while (i < text.size() && !is_blank(text[i]) && text[i] != ',' && text[i] != '/') ++i;
      items.push_back({b, i, false});
      after_value = true;
    }
  }
  return items;
}

// Digits after an optional sign ("-0"), and digits with an optional exponent
// ("05", "0e-6"): the two sides of a decimal comma.
bool whole_part(std::string_view t) {
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
  return !t.empty() && std::all_of(t.begin(), t.end(), is_digit);
}
bool fraction_part(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && is_digit(t[i])) ++i;
  if (i == 0) return false;
  if (i == t.size()) return true;
  if (std::string_view("eEdD").find(t[i]) == std::string_view::npos) return false;
  if (++i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  return i < t.size() && std::all_of(t.begin() + static_cast<std::ptrdiff_t>(i), t.end(), is_digit);
}

// Items k and k + 1 are the two sides of the one comma of a blank-separated
// token, shaped as a number with a decimal comma.
bool decimal_comma_pair(std::string_view text, const std::vector<Item>& items, std::size_t k) {
  if (k + 1 >= items.size() || items[k].empty || items[k + 1].empty) return false;
  const Item& a = items[k];
  const Item& b = items[k + 1];
  if (a.end >= text.size() || text[a.end] != ',' || b.begin != a.end + 1) return false;
  if (a.begin > 0 && text[a.begin - 1] == ',') return false;
  if (b.end < text.size() && text[b.end] == ',') return false;
  return whole_part(text.substr(a.begin, a.end - a.begin)) &&
         fraction_part(text.substr(b.begin, b.end - b.begin));
}

char place_kind(std::string_view places, std::size_t p) {
  if (places.empty()) return 'r';
  return p < places.size() ? places[p] : places.back();
}

}  // namespace

LeadingNumbers leading_numbers(std::string_view text, int limit, std::string_view places) {
  // Read as decimals, two items can make one number: twice the limit is read so
  // that both counts are right up to the limit.
  const int reach = limit > (INT_MAX - 2) / 2 ? INT_MAX - 1 : 2 * limit + 1;
  Stop stop;
  LeadingNumbers n;
  n.count = static_cast<int>(leading<double>(text, reach, stop).size());
  n.slashed = stop.slashed;
  n.not_finite = stop.not_finite;
  if (n.not_finite) ++n.count;
  const std::vector<Item> items = items_of(text, stop.end);
  // The place each item takes when the possible decimal commas before it are
  // read as points.
  std::size_t place = 0;
  bool decimal = false;
  for (std::size_t k = 0; k < items.size(); ++k, ++place) {
    // An empty item after the first follows a comma: two commas, blanks
    // between them or not.
    if (items[k].empty && k > 0) n.empty_item = true;
    if (place_kind(places, place) == 'r' && decimal_comma_pair(text, items, k)) {
      decimal = true;
      ++k;
    }
  }
  if (decimal) n.decimal_count = static_cast<int>(place) + (n.not_finite ? 1 : 0);
  return n;
}

bool numbers_ok(const std::string& line, const LeadingNumbers& numbers, const CountRule& takes,
                std::string_view count_message, std::string_view hint) {
  if (numbers.empty_item) {
    error(line, "A value is missing between two commas. " + std::string(hint));
    return false;
  }
  if (numbers.decimal_count >= 0 && takes(numbers.decimal_count, numbers.slashed)) {
    error(line, std::string(kDecimalCommaMessage) + " " + std::string(hint));
    return false;
  }
  if (!takes(numbers.count, numbers.slashed)) {
    if (numbers.not_finite)
      read_failure(kNotFiniteStatus, line, hint);
    else
      error(line, count_message);
    return false;
  }
  return true;
}

bool fixed_values_ok(const std::string& line, std::string_view text, int most,
                     std::string_view places, std::string_view hint) {
  const LeadingNumbers n = leading_numbers(text, most, places);
  const std::string count_message = "The line takes at most " + std::to_string(most) +
                                    (most == 1 ? " number. " : " numbers. ") + std::string(hint);
  return numbers_ok(
      line, n, [most](int count, bool) { return count <= most; }, count_message, hint);
}

void unrecognized(const std::string& line, std::string_view hint) {
  error(line, "Unrecognized command. " + std::string(hint));
}

bool read_field_line(const std::string& line, bool powder_forms, Sweep& sweep,
                     std::string_view message, std::string_view hint) {
  int& level = sweep.intlevel;
  int& cover = sweep.intcover;
  double* vec = sweep.field_vec;
  const std::string_view form = line.size() > 6 ? std::string_view(line).substr(6) : "";
  const std::string_view values = from_col(line, 13);
  int st = 0;
  if (powder_forms && begins(form, "powder")) {
    if (!fixed_values_ok(line, values, 1, "i", hint)) return false;
    int lev = 0;
    if ((st = read_items(values, lev)) == 0) {
      if (lev > kMaxPowderLevel) {
        error(line, "Powder grids go up to level 20. " + std::string(hint));
        return false;
      }
      level = lev;
      cover = 2;
    }
  } else if (begins(form, "vector")) {
    if (!fixed_values_ok(line, values, 3, "r", hint)) return false;
    double x = 0.0, y = 0.0, z = 0.0;
    if ((st = read_items(values, x, y, z)) == 0) {
      // A zero vector has no direction: every point of the job would be NaN.
      if (x == 0.0 && y == 0.0 && z == 0.0) {
        error(line, message);
        return false;
      }
      level = -2;
      cover = 0;
      vec[0] = x;
      vec[1] = y;
      vec[2] = z;
    }
  } else if (begins(form, "angles")) {
    if (!fixed_values_ok(line, values, 2, "r", hint)) return false;
    double theta = 0.0, phi = 0.0;
    if ((st = read_items(values, theta, phi)) == 0) {
      const double t = theta * kPi / 180.0;
      const double p = phi * kPi / 180.0;
      level = -2;
      cover = 0;
      vec[0] = std::sin(t) * std::cos(p);
      vec[1] = std::sin(t) * std::sin(p);
      vec[2] = std::cos(t);
    }
  } else if (powder_forms && begins(form, "axial")) {
    if (!fixed_values_ok(line, values, 1, "i", hint)) return false;
    int lev = 0;
    if ((st = read_items(values, lev)) == 0) {
      if (lev > kMaxAxialDirections) {
        error(line, "Axial grids go up to 10000 directions. " + std::string(hint));
        return false;
      }
      level = lev;
      cover = 4;
    }
  } else {
    // The letters x, y and z anywhere in the rest of the line.
    const std::string_view rest = trim_right(form);
    const bool x = rest.find('x') != std::string_view::npos;
    const bool y = rest.find('y') != std::string_view::npos;
    const bool z = rest.find('z') != std::string_view::npos;
    if (x && y && z) {
      level = -1;
      cover = 3;
    } else if (x && !y && !z) {
      level = -2;
      cover = 1;
    } else if (y && !x && !z) {
      level = -2;
      cover = 2;
    } else if (z && !x && !y) {
      level = -2;
      cover = 3;
    } else {
      error(line, message);
      return false;
    }
  }
  if (st != 0) {
    read_failure(st, line, hint);
    return false;
  }
  return true;
}

bool read_sweep_line(const std::string& line, SweepAxis axis, Sweep& sweep,
                     std::string_view hint) {
  const std::string_view values = from_col(line, 6);
  if (!fixed_values_ok(line, values, 3, "rri", hint)) return false;
  double lo = 0.0, hi = 0.0;
  int np = 0;
  std::string word = sweep.scale;
  if (read_items(values, lo, hi, np, word) != 0) {
    word = sweep.scale;  // no scale word: the scale keeps its value
    const int st = read_items(values, lo, hi, np);
    if (st != 0) {
      read_failure(st, line, hint);
      return false;
    }
  }
  // No point would leave an empty table and nothing to plot; one point is a grid.
  if (np < 1) {
    error(line, "A sweep needs at least 1 point. " + std::string(hint));
    return false;
  }
  if (np > kMaxSweepPoints) {
    error(line, "A sweep may have at most 20000 points. " + std::string(hint));
    return false;
  }
  word = std::string(trim_right(std::string_view(word).substr(0, 3)));
  // Any other word would leave every grid point at zero.
  if (word != "lin" && word != "log") {
    error(line, "Sweep scale must be lin or log. " + std::string(hint));
    return false;
  }
  if (lo > hi) std::swap(lo, hi);
  if (axis == SweepAxis::kTemperature) {
    if (lo <= 0.0) lo = 0.001;
    // Both ends at or below 0 K would put non-positive temperatures in the grid.
    if (hi <= 0.0) {
      error(line, "Sweep temperatures must be positive values! " + std::string(hint));
      return false;
    }
  } else if (std::fabs(lo) > kMaxField || std::fabs(hi) > kMaxField) {
    error(line, field_bound_message(hint));
    return false;
  } else if (word == "log") {
    if (lo < 0.0) {
      error(line, "Logarithmic scales cannot have negative values!");
      return false;
    }
    if (lo == 0.0) lo = 0.001;
    if (hi == 0.0) hi = 0.001;  // log10(0) has no grid point
  }
  sweep.low = lo;
  sweep.high = hi;
  sweep.points = np;
  sweep.scale = word;
  return true;
}

bool read_list_line(const std::string& line, std::size_t col, RArr<1>& list, int& count,
                    bool (*bad)(double), std::string_view message, std::string_view hint,
                    double max_field) {
  bool not_finite = false;
  const std::vector<double> values = leading_reals(from_col(line, col), kMaxListValues, &not_finite);
  if (not_finite) {
    read_failure(kNotFiniteStatus, line, hint);
    return false;
  }
  if (static_cast<int>(values.size()) > kMaxListValues) {
    error(line, "A maximum of 100 values per line is supported. " + std::string(hint));
    return false;
  }
  // A later list line of the block replaces the earlier list.
  list.allocate(static_cast<Index>(values.size()));
  count = static_cast<int>(values.size());
  for (int i = 1; i <= count; ++i) list(i) = values[static_cast<std::size_t>(i - 1)];
  for (int i = 1; i <= count; ++i) {
    if (bad(list(i))) {
      error(line, message);
      return false;
    }
    if (max_field > 0.0 && std::fabs(list(i)) > max_field) {
      error(line, field_bound_message(hint));
      return false;
    }
  }
  return true;
}

// ------------------------------------------------------------------ the blocks

void read_sus() {
  if (aborted()) return;
  constexpr std::string_view hint = "Check: ****Sus block";
  std::string bsus_line;
  for_each_line(kSus, [&](const std::string& line) {
    if (begins(line, "field")) {
      read_field_line(line, true, job.sus_sweep, "Susceptibility field incorrectly specified!",
                      hint);
    } else if (begins(line, "bsus")) {
      bsus_line = line;
      read_list_line(line, 5, sus_fields, sus_numb, field_not_positive,
                     "Susceptibility fields must be > 0 T!", hint, kMaxField);
    } else if (begins(line, "tip")) {
      read_values(line, 4, hint, sus_tip);
    } else if (begins(line, "zj")) {
      double zj = sus_zj;
      if (!read_values(line, 3, hint, zj)) return;
      if (std::fabs(zj) > kMaxEnergy) {
        error(line, energy_bound_message(hint));
        return;
      }
      sus_zj = zj;
    } else if (begins(line, "sweep")) {
      read_sweep_line(line, SweepAxis::kTemperature, job.sus_sweep, hint);
    } else if (begins(line, "autoscale")) {
      sus_autoscale = 1;
    } else if (begins(line, "differential")) {
      sus_differential = 1;
    } else {
      unrecognized(line, hint);
    }
  });
  if (aborted()) return;
  // M/H is the susceptibility only in a small field; the differential mode has no
  // such limit.  The report shows the bsus line that made the list.
  if (sus_differential == 0) {
    for (int i = 1; i <= sus_numb; ++i) {
      if (sus_fields(i) < 0.001) {
        error(bsus_line, "Susceptibility fields must be > 0.001 T in default M/H mode!");
        return;
      }
    }
  }
}

void read_tensor() {
  if (aborted()) return;
  constexpr std::string_view hint = "Check: ****Tensor block";
  for_each_line(kTensor, [&](const std::string& line) {
    if (begins(line, "bsus")) {
      read_list_line(line, 5, tensor_fields, tensor_numb, field_bad,
                     "Susceptibility tensor fields must be positive values!", hint, kMaxField);
    } else if (begins(line, "sweep")) {
      read_sweep_line(line, SweepAxis::kTemperature, job.tensor_sweep, hint);
    } else {
      unrecognized(line, hint);
    }
  });
}

void read_mag() {
  if (aborted()) return;
  constexpr std::string_view hint = "Check: ****Mag block";
  for_each_line(kMag, [&](const std::string& line) {
    if (begins(line, "field")) {
      read_field_line(line, true, job.mag_sweep, "Magnetization field incorrectly specified!",
                      hint);
    } else if (begins(line, "tmag")) {
      read_list_line(line, 5, mag_temps, mag_numt, temperature_not_positive,
                     "Magnetization temperatures must be positive values!", hint);
    } else if (begins(line, "sweep")) {
      read_sweep_line(line, SweepAxis::kField, job.mag_sweep, hint);
    } else if (begins(line, "autoscale")) {
      mag_autoscale = 1;
    } else {
      unrecognized(line, hint);
    }
  });
}

void read_mce() {
  if (aborted()) return;
  constexpr std::string_view hint = "Check: ****MCE block";
  for_each_line(kMCE, [&](const std::string& line) {
    if (begins(line, "field")) {
      read_field_line(line, true, job.mce_sweep, "MCE field incorrectly specified!",
                      hint);
    } else if (begins(line, "bmce")) {
      read_list_line(line, 5, mce_fields, mce_numb, field_bad,
                     "MCE fields must be positive values!", hint, kMaxField);
    } else if (begins(line, "mass")) {
      double mass = mce_mass;
      if (!read_values(line, 5, hint, mass)) return;
      if (!(mass > 0.0)) {
        error(line, "MCE mass must be a positive value");
        return;
      }
      mce_mass = mass;
    } else if (begins(line, "integrate")) {
      int steps = mce_integration;
      if (!read_values(line, 10, hint, steps)) return;
      if (steps <= 1) {
        error(line, "MCE integration must be > 1");
        return;
      }
      if (steps > kMaxIntegration) {
        error(line, "MCE integration must be at most 10000");
        return;
      }
      mce_integration = steps;
    } else if (begins(line, "sweep")) {
      read_sweep_line(line, SweepAxis::kTemperature, job.mce_sweep, hint);
    } else {
      unrecognized(line, hint);
    }
  });
}

void read_heat() {
  if (aborted()) return;
  constexpr std::string_view hint = "Check: ****HeatCapacity block";
  for_each_line(kHeatCapacity, [&](const std::string& line) {
    if (begins(line, "field")) {
      read_field_line(line, true, job.heat_sweep, "Heat Capacity field incorrectly specified!",
                      hint);
    } else if (begins(line, "bheat")) {
      read_list_line(line, 6, heat_fields, heat_numb, field_bad,
                     "Heat Capacity fields must be positive values!", hint, kMaxField);
    } else if (begins(line, "debye")) {
      read_values(line, 6, hint, heat_lattice[0], heat_lattice[1]);
    } else if (begins(line, "sweep")) {
      read_sweep_line(line, SweepAxis::kTemperature, job.heat_sweep, hint);
    } else {
      unrecognized(line, hint);
    }
  });
}

}  // namespace data::input
