// The ****EPR and ****Zeeman blocks of the input file.
//
// The EPR block is read in three passes over its lines: the frequencies first, then
// the isotropic line widths, then everything else, so that every per-frequency line
// is judged against the number of frequencies and an isotropic width acts before
// the per-axis widths, whatever the order of the lines.  Frequencies and widths
// stay in GHz and mosaic spreads in degrees here.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data/exp_tables.h"
#include "data/input/model_lines.h"
#include "data/input/property_lines.h"
#include "data/input/reader.h"
#include "data/run_log.h"
#include "data/state.h"

namespace data::input {

namespace {

constexpr std::string_view kEprHint = "Check: ****EPR block";
constexpr std::string_view kWidthCount = "EPR linewidth incorrectly specified!";
constexpr int kMaxFrequencies = 10;

// An isotropic width line: "lw" not followed by x, y or z.
bool is_lw_line(const std::string& line) {
  return begins(line, "lw") && (line.size() < 3 || (line[2] != 'x' && line[2] != 'y' && line[2] != 'z'));
}

// The values of a per-frequency line: one value for every frequency, or one per
// frequency in order.  out receives one entry per frequency; false after the
// "incorrectly specified" report.
template <class T>
bool per_frequency(const std::string& line, std::size_t col, std::string_view count_message,
                   std::vector<T>& out) {
  std::vector<T> v;
  if (!read_list_values(line, col, kEprHint, v)) return false;
  const auto numf = static_cast<std::size_t>(epr_numf);
  if (v.size() == 1) {
    out.assign(numf, v[0]);
  } else if (v.size() == numf) {
    out = v;
  } else {
    error(line, count_message);
    return false;
  }
  return true;
}

// Every line width must be positive (a zero width has no line shape) and lie in
// the physical range.
bool widths_valid(const std::string& line) {
  for (int f = 1; f <= epr_numf; ++f) {
    for (int c = 1; c <= 3; ++c) {
      const double w = epr_linewidth(f, c);
      if (epr_width_bad(w)) {
        error(line, kWidthRangeMessage);
        return false;
      }
      if (epr_width_unphysical(w)) {
        error(line, std::string(kWidthPhysicalMessage) + " " + std::string(kEprHint));
        return false;
      }
    }
  }
  return true;
}

void read_fepr(const std::string& line) {
  std::vector<double> freqs;
  if (!read_list_values(line, 5, kEprHint, freqs)) return;
  const int k = static_cast<int>(freqs.size());
  if (k > kMaxFrequencies) {
    error(line, "A maximum of 10 EPR frequencies are currently supported");
    return;
  }
  // A later fepr line replaces the frequencies and their per-frequency settings.
  epr_numf = k;
  epr_freqs.allocate(k);
  epr_linewidth.allocate(k, 3);
  epr_voigt.allocate(k);
  epr_mosaic.allocate(k);
  epr_type.allocate(k);
  for (int f = 1; f <= k; ++f) {
    epr_freqs(f) = freqs[static_cast<std::size_t>(f - 1)];
    for (int c = 1; c <= 3; ++c) epr_linewidth(f, c) = 0.27;
    epr_voigt(f) = 1.0;
    epr_mosaic(f) = 0.0;
    epr_type(f) = 1;
  }
  for (int f = 1; f <= k; ++f) {
    if (epr_freqs(f) < 0.0) {
      error(line, "EPR frequencies must be positive values!");
      return;
    }
  }
}

void read_isotropic_width(const std::string& line) {
  std::vector<double> w;
  if (!per_frequency(line, 3, kWidthCount, w)) return;
  for (int f = 1; f <= epr_numf; ++f) {
    for (int c = 1; c <= 3; ++c) epr_linewidth(f, c) = w[static_cast<std::size_t>(f - 1)];
  }
  widths_valid(line);
}

// lwx, lwy, lwz: a value of 0 leaves its entry as it was.
void read_axis_width(const std::string& line, int component) {
  std::vector<double> w;
  if (!per_frequency(line, 4, kWidthCount, w)) return;
  for (int f = 1; f <= epr_numf; ++f) {
    const double v = w[static_cast<std::size_t>(f - 1)];
    if (v != 0.0) epr_linewidth(f, component) = v;
  }
  widths_valid(line);
}

// A per-frequency real list (voigt, mosaic) with its range test.
void read_per_frequency_list(const std::string& line, std::size_t col, RArr<1>& list,
                             bool (*bad)(double), std::string_view count_message,
                             std::string_view range_message) {
  std::vector<double> v;
  if (!per_frequency(line, col, count_message, v)) return;
  for (int f = 1; f <= epr_numf; ++f) list(f) = v[static_cast<std::size_t>(f - 1)];
  for (int f = 1; f <= epr_numf; ++f) {
    if (bad(list(f))) {
      error(line, range_message);
      return;
    }
  }
}

void read_type(const std::string& line) {
  std::vector<int> t;
  if (!per_frequency(line, 5, "EPR type incorrectly specified!", t)) return;
  for (int f = 1; f <= epr_numf; ++f) epr_type(f) = t[static_cast<std::size_t>(f - 1)];
  for (int f = 1; f <= epr_numf; ++f) {
    if (epr_type(f) < -1 || epr_type(f) > 2) {
      error(line, "EPR Type can only be -1, 0, 1 or 2");
      return;
    }
  }
}

bool temperature_bad(double v) { return v <= 0.0; }

// The derivative spectra divide by the distance of neighbouring field points:
// the points of a sweep must differ.  False after the report.
bool sweep_has_width(const std::string& line) {
  const Sweep& sw = job.epr_sweep;
  RArr<1> grid;
  if (sw.points < 2 || !sweep_grid(sw.points, sw.low, sw.high, sw.scale, grid)) return true;
  for (int i = 2; i <= sw.points; ++i) {
    if (!(grid(i) > grid(i - 1))) {
      error(line, "An EPR sweep of zero width has one point only. " + std::string(kEprHint));
      return false;
    }
  }
  return true;
}

// subspace N: the N lowest zero-field states, at least two (a transition needs
// two states); the model's own count bounds it when the spectra are computed.
// A slash keeps the size of an earlier subspace line.
void read_subspace(const std::string& line) {
  const std::optional<LineItems> found = keyword_items(line, 9, kEprHint);
  if (!found) return;
  int dim = epr_subdim;
  if (!read_item_values(line, *found, kEprHint, dim)) return;
  if (values_given(*found, 1) == 0) {
    if (epr_do_subspace == 0) {
      refuse_nothing_kept(line, "the number of states", "subspace", kEprHint);
      return;
    }
  } else if (dim < 2) {
    error(line, "The item " + (*found)[0].text +
                    " is too few states: a subspace takes 2 states or more. " +
                    std::string(kEprHint));
    return;
  }
  epr_subdim = dim;
  epr_do_subspace = 1;
}

void read_epr_line(const std::string& line, FieldLines& field) {
  if (begins(line, "fepr") || is_lw_line(line)) return;  // passes 1 and 2
  if (begins(line, "field")) {
    field.read(line);
  } else if (begins(line, "tepr")) {
    if (!read_list_line(line, 5, epr_temps, epr_numt, temperature_bad,
                        "EPR temperatures must be positive values!", kEprHint))
      return;
    // Near 0 K the Boltzmann factors of the spectrum are no longer numbers.
    for (int t = 1; t <= epr_numt; ++t) {
      if (epr_temps(t) < kMinEprTemperature) {
        error(line, "EPR temperatures must be at least 0.001 K. " + std::string(kEprHint));
        return;
      }
    }
  } else if (begins(line, "type")) {
    read_type(line);
  } else if (begins(line, "lw")) {
    read_axis_width(line, line[2] - 'x' + 1);
  } else if (begins(line, "voigt")) {
    read_per_frequency_list(line, 6, epr_voigt, voigt_bad, "EPR voigt incorrectly specified!",
                            kVoigtRangeMessage);
  } else if (begins(line, "mosaic")) {
    read_per_frequency_list(line, 7, epr_mosaic, mosaic_bad, "EPR mosaic incorrectly specified!",
                            kMosaicRangeMessage);
  } else if (begins(line, "para")) {
    if (no_values(line, kEprHint)) epr_parallel_mode = 1;
  } else if (begins(line, "nonorm")) {
    if (no_values(line, kEprHint)) epr_normalise = 0;
  } else if (begins(line, "wavelet")) {
    if (no_values(line, kEprHint)) wavelet_error = 1;
  } else if (begins(line, "subspace")) {
    read_subspace(line);
  } else if (begins(line, "sweep")) {
    if (read_sweep_line(line, SweepAxis::kField, job.epr_sweep, kEprHint)) sweep_has_width(line);
  } else {
    unrecognized(line, kEprHint);
  }
}

}  // namespace

bool epr_width_bad(double w) { return w <= 0.0; }
bool epr_width_unphysical(double w) { return w < kMinEprWidth || w > kMaxEprWidth; }
bool voigt_bad(double v) { return v < 0.0 || v > 1.0; }
bool mosaic_bad(double m) { return m < 0.0; }

void read_epr() {
  if (aborted()) return;
  epr_numf = 0;
  for_each_line(kEPR, [](const std::string& line) {
    if (begins(line, "fepr")) read_fepr(line);
  });
  for_each_line(kEPR, [](const std::string& line) {
    if (is_lw_line(line)) read_isotropic_width(line);
  });
  FieldLines field(job.epr_sweep, true, "EPR field incorrectly specified!", kEprHint);
  for_each_line(kEPR, [&](const std::string& line) { read_epr_line(line, field); });
}

void read_zeeman() {
  if (aborted()) return;
  constexpr std::string_view hint = "Check: ****Zeeman block";
  FieldLines field(job.zee_sweep, false, "Zeeman field incorrectly specified!", hint);
  for_each_line(kZeeman, [&](const std::string& line) {
    if (begins(line, "field")) {
      field.read(line);
    } else if (begins(line, "sweep")) {
      read_sweep_line(line, SweepAxis::kField, job.zee_sweep, hint);
    } else {
      unrecognized(line, hint);
    }
  });
}

}  // namespace data::input
