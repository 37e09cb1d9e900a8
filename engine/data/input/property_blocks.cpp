// The thermodynamic property blocks of the input file (****Sus, ****Tensor, ****Mag,
// ****MCE, ****HeatCapacity) and the field, sweep and list lines they share with the
// EPR and Zeeman blocks.  Settings are stored in the units of the file.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/constants.h"
#include "data/input/model_lines.h"
#include "data/input/property_lines.h"
#include "data/input/reader.h"
#include "data/numread.h"
#include "data/run_log.h"
#include "data/state.h"

namespace data::input {

namespace {

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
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

namespace {

template <class T>
bool list_values(const std::string& line, std::size_t col, std::string_view hint,
                 std::vector<T>& out) {
  const std::optional<LineItems> found = keyword_items(line, col, hint);
  if (!found) return false;
  const LineItems& items = *found;
  LineForm rule(std::is_integral_v<T> ? "i" : "r", kMaxListValues);
  rule.note_after = true;
  rule.refuse_count = [&] {
    error(line, "A maximum of 100 values per line is supported. " + std::string(hint));
  };
  LineNumbers numbers;
  if (!items_ok(line, items, rule, LineReport{hint}, &numbers)) return false;
  out.clear();
  for (int k = 0; k < numbers.count; ++k) {
    T v{};
    const std::string& item = items[static_cast<std::size_t>(k)].text;
    if constexpr (std::is_integral_v<T>)
      read_int(item, v);
    else
      read_real(item, v);
    out.push_back(v);
  }
  return true;
}

}  // namespace

bool read_list_values(const std::string& line, std::size_t col, std::string_view hint,
                      std::vector<double>& out) {
  return list_values(line, col, hint, out);
}

bool read_list_values(const std::string& line, std::size_t col, std::string_view hint,
                      std::vector<int>& out) {
  return list_values(line, col, hint, out);
}

std::optional<LineItems> keyword_items(const std::string& line, std::size_t col,
                                       std::string_view hint, Keyword keyword) {
  if (!keyword_apart(line, col - 1, LineReport{hint}, keyword)) return std::nullopt;
  return LineItems(from_col(line, col), true);
}

bool no_values(const std::string& line, std::string_view hint) {
  // The keyword and the letters that make it a longer word.
  std::size_t end = 0;
  while (end < line.size() && line[end] >= 'a' && line[end] <= 'z') ++end;
  const LineItems items(std::string_view(line).substr(end), true);
  LineForm words("", 0);
  words.note_after = true;  // "single crystal"
  return items_ok(line, items, words, LineReport{hint});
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
  // The values follow the form's word: from column 13 after a word of six letters.
  if (!keyword_apart(line, 5, LineReport{hint}, Keyword::word)) return false;
  if (powder_forms && begins(form, "powder")) {
    int lev = 0;
    if (!read_values(line, 13, hint, lev)) return false;
    if (lev > kMaxPowderLevel) {
      error(line, "Powder grids go up to level 20. " + std::string(hint));
      return false;
    }
    level = lev;
    cover = 2;
  } else if (begins(form, "vector")) {
    double x = 0.0, y = 0.0, z = 0.0;
    if (!read_values(line, 13, hint, x, y, z)) return false;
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
  } else if (begins(form, "angles")) {
    double theta = 0.0, phi = 0.0;
    if (!read_values(line, 13, hint, theta, phi)) return false;
    const double t = theta * kPi / 180.0;
    const double p = phi * kPi / 180.0;
    level = -2;
    cover = 0;
    vec[0] = std::sin(t) * std::cos(p);
    vec[1] = std::sin(t) * std::sin(p);
    vec[2] = std::cos(t);
  } else if (powder_forms && begins(form, "axial")) {
    int lev = 0;
    if (!read_values(line, 12, hint, lev)) return false;  // "axial" has five letters
    if (lev > kMaxAxialDirections) {
      error(line, "Axial grids go up to 10000 directions. " + std::string(hint));
      return false;
    }
    level = lev;
    cover = 4;
  } else {
    // The letters x, y and z anywhere in the rest of the line, which holds
    // words only: a number there is no direction.
    const LineItems items(form, true);
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (!items[k].quoted && begins_as_number(items[k].text)) {
        error(line, message);
        return false;
      }
    }
    LineForm words("w", 0);
    words.note_after = true;
    if (!items_ok(line, items, words, LineReport{hint})) return false;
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
  return true;
}

bool read_sweep_line(const std::string& line, SweepAxis axis, Sweep& sweep,
                     std::string_view hint) {
  // low, high, points, then the scale word, which keeps its value when left out.
  const std::optional<LineItems> found = keyword_items(line, 6, hint);
  if (!found) return false;
  const LineItems& items = *found;
  LineForm form("rriw", 3);
  form.least = 3;
  form.note_after = true;
  if (!items_ok(line, items, form, LineReport{hint})) return false;
  double lo = 0.0, hi = 0.0;
  int np = 0;
  std::string word = sweep.scale;
  ItemReader reader(items);
  (void)(reader.real(lo) && reader.real(hi) && reader.integer(np) &&
         (!reader.more() || reader.word(word)));
  if (!reader.ok()) {
    read_failure(reader.status(), line, hint);
    return false;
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
  std::vector<double> values;
  if (!read_list_values(line, col, hint, values)) return false;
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
      if (no_values(line, hint)) sus_autoscale = 1;
    } else if (begins(line, "differential")) {
      if (no_values(line, hint)) sus_differential = 1;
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
      if (no_values(line, hint)) mag_autoscale = 1;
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
