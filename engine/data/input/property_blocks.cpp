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

void refuse_left_out(const std::string& line, std::string_view what, std::string_view remedy,
                     std::string_view hint) {
  error(line, "The slash leaves out " + std::string(what) + ": " + std::string(remedy) + ". " +
                  std::string(hint));
}

void refuse_nothing_kept(const std::string& line, std::string_view what,
                         std::string_view keyword, std::string_view hint) {
  refuse_left_out(line,
                  std::string(what) + ", which no earlier " + std::string(keyword) +
                      " line of the block or its default gives",
                  "write it before the slash", hint);
}

FieldLines::FieldLines(Sweep& sweep, bool powder_forms, std::string_view message,
                       std::string_view hint)
    : sweep_(sweep), powder_forms_(powder_forms), message_(message), hint_(hint) {
  // The block's default grid, kept by "field powder /".
  if (sweep.intlevel >= 0 && sweep.intcover == 2) powder_ = sweep.intlevel;
}

bool FieldLines::read(const std::string& line) {
  const LineReport report{hint_};
  if (!keyword_apart(line, 5, report, Keyword::word)) return false;
  // The first item names the form; the values of a form follow its word.
  constexpr std::size_t kAfterField = 5;  // offset of the items in the line
  const LineItems items(from_col(line, kAfterField + 1), true);
  if (items.size() == 0) {
    if (items.slashed()) return true;  // "field /": the setting stays as it was
    error(line, message_);
    return false;
  }
  const Item& first = items[0];
  const std::size_t at = kAfterField + first.begin;
  if (!first.quoted) {
    for (const std::string_view form : {"powder", "vector", "angles", "axial"}) {
      const bool grid = form == "powder" || form == "axial";
      if (!begins(first.text, form) || (grid && !powder_forms_)) continue;
      const std::size_t col = at + form.size() + 1;  // the column after the word
      if (form == "powder") return read_count(line, col, form, powder_);
      if (form == "axial") return read_count(line, col, form, axial_);
      return read_direction(line, col, form);
    }
  }
  return read_letters(line, items);
}

// One word of the letters x, y and z: one of them an axis, all three their mean.
// The word is read whole, and nothing may follow it but a slash.
bool FieldLines::read_letters(const std::string& line, const LineItems& items) {
  const LineReport report{hint_};
  // Every item in a word's place: more items are refused below, after the first.
  const std::string places(items.size(), 'w');
  if (!items_ok(line, items, LineForm{places, 0}, report)) return false;
  const std::string& word = items[0].text;
  if (word.empty() || word.find_first_not_of("xyz") != std::string::npos) {
    report.refuse(line, std::string(message_) + " The item " + std::string(items.span(0, 0)) +
                            " is no field direction: write " +
                            (powder_forms_ ? "powder, axial, vector, angles" : "vector, angles") +
                            " or the letters x, y, z.");
    return false;
  }
  if (items.size() > 1) {
    report.refuse(line, one_more_message(items.span(1, 1)));
    return false;
  }
  const bool x = word.find('x') != std::string::npos;
  const bool y = word.find('y') != std::string::npos;
  const bool z = word.find('z') != std::string::npos;
  if (x && y && z) {
    // Without the grid forms (the Zeeman diagram) a block takes one direction.
    if (!powder_forms_) {
      report.refuse(line, std::string(message_) + " The item " + word +
                              " asks for the mean of three directions, but the diagram takes "
                              "one: write vector, angles or one letter x, y or z.");
      return false;
    }
    sweep_.intlevel = -1;
    sweep_.intcover = 3;
  } else if (x + y + z == 1) {
    sweep_.intlevel = -2;
    sweep_.intcover = x ? 1 : (y ? 2 : 3);
  } else {
    error(line, message_);
    return false;
  }
  return true;
}

// "powder N", the level of a ZCW grid over a hemisphere (0 to 20), or "axial N",
// N directions from the equator to the pole (1 to 10000): a level below 0 would
// be one of the codes of a single direction or of the mean over the axes, and
// an axial grid of no direction would average over nothing.
bool FieldLines::read_count(const std::string& line, std::size_t col, std::string_view form,
                            std::optional<int>& kept) {
  const std::optional<LineItems> found = keyword_items(line, col, hint_);
  if (!found) return false;
  int n = kept.value_or(0);
  if (!read_item_values(line, *found, hint_, n)) return false;
  const bool powder = form == "powder";
  if (values_given(*found, 1) == 0) {
    if (!kept) {
      refuse_nothing_kept(line,
                          powder ? "the level of the powder grid" : "the number of directions",
                          "field " + std::string(form), hint_);
      return false;
    }
  } else if (powder && (n < 0 || n > kMaxPowderLevel)) {
    error(line, "The item " + (*found)[0].text +
                    " is no powder level: powder grids go from level 0 to 20. " +
                    std::string(hint_));
    return false;
  } else if (!powder && (n < 1 || n > kMaxAxialDirections)) {
    error(line, "The item " + (*found)[0].text +
                    " is no number of directions: axial grids have 1 to 10000 directions. " +
                    std::string(hint_));
    return false;
  }
  kept = n;
  sweep_.intlevel = n;
  sweep_.intcover = powder ? 2 : 4;
  return true;
}

// "vector x y z" (not zero) or "angles theta phi" in degrees: one direction.
bool FieldLines::read_direction(const std::string& line, std::size_t col, std::string_view form) {
  const std::optional<LineItems> found = keyword_items(line, col, hint_);
  if (!found) return false;
  const bool vector = form == "vector";
  const int places = vector ? 3 : 2;
  std::array<double, 3> v = vector_.value_or(std::array<double, 3>{});
  std::array<double, 2> a = angles_.value_or(std::array<double, 2>{});
  if (!(vector ? read_item_values(line, *found, hint_, v[0], v[1], v[2])
               : read_item_values(line, *found, hint_, a[0], a[1])))
    return false;
  const bool kept = vector ? vector_.has_value() : angles_.has_value();
  if (values_given(*found, places) < places && !kept) {
    refuse_nothing_kept(line, vector ? "a component of the vector" : "an angle",
                        "field " + std::string(form), hint_);
    return false;
  }
  if (vector) {
    // A zero vector has no direction: every point of the job would be NaN.
    if (v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0) {
      error(line, message_);
      return false;
    }
    vector_ = v;
  } else {
    angles_ = a;
    const double t = a[0] * kPi / 180.0;
    const double p = a[1] * kPi / 180.0;
    v = {std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)};
  }
  sweep_.intlevel = -2;
  sweep_.intcover = 0;
  for (int k = 0; k < 3; ++k) sweep_.field_vec[k] = v[static_cast<std::size_t>(k)];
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
  // What a slash leaves out keeps the values of the last sweep line, or the default.
  double lo = sweep.low, hi = sweep.high;
  int np = sweep.points;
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
  FieldLines field(job.sus_sweep, true, "Susceptibility field incorrectly specified!", hint);
  for_each_line(kSus, [&](const std::string& line) {
    if (begins(line, "field")) {
      field.read(line);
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
  FieldLines field(job.mag_sweep, true, "Magnetization field incorrectly specified!", hint);
  for_each_line(kMag, [&](const std::string& line) {
    if (begins(line, "field")) {
      field.read(line);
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
  FieldLines field(job.mce_sweep, true, "MCE field incorrectly specified!", hint);
  for_each_line(kMCE, [&](const std::string& line) {
    if (begins(line, "field")) {
      field.read(line);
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

namespace {

// "debye theta alpha", the lattice term 234 (T/theta)^alpha (theta = 0: none).
// A slash keeps what the block's last debye line gave.  Without one, leaving
// out both is the default (no lattice term), but alpha alone has no default:
// the term of theta with alpha 0 would add 234 to C/R at every temperature.
// alpha_given: an earlier line of the block gave alpha.  False after the report.
bool read_debye(const std::string& line, bool& alpha_given, std::string_view hint) {
  const std::optional<LineItems> found = keyword_items(line, 6, hint);
  if (!found) return false;
  double theta = heat_lattice[0], alpha = heat_lattice[1];
  if (!read_item_values(line, *found, hint, theta, alpha)) return false;
  const int given = values_given(*found, 2);
  if (given == 1 && !alpha_given) {
    refuse_nothing_kept(line, "the exponent alpha", "debye", hint);
    return false;
  }
  if (given == 2) alpha_given = true;
  heat_lattice[0] = theta;
  heat_lattice[1] = alpha;
  return true;
}

}  // namespace

void read_heat() {
  if (aborted()) return;
  constexpr std::string_view hint = "Check: ****HeatCapacity block";
  FieldLines field(job.heat_sweep, true, "Heat Capacity field incorrectly specified!", hint);
  bool alpha_given = false;
  for_each_line(kHeatCapacity, [&](const std::string& line) {
    if (begins(line, "field")) {
      field.read(line);
    } else if (begins(line, "bheat")) {
      read_list_line(line, 6, heat_fields, heat_numb, field_bad,
                     "Heat Capacity fields must be positive values!", hint, kMaxField);
    } else if (begins(line, "debye")) {
      read_debye(line, alpha_given, hint);
    } else if (begins(line, "sweep")) {
      read_sweep_line(line, SweepAxis::kTemperature, job.heat_sweep, hint);
    } else {
      unrecognized(line, hint);
    }
  });
}

}  // namespace data::input
