// Residuals of the calculated observables against the measured tables.
#include "fitting/residuals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "data/constants.h"
#include "data/format.h"
#include "data/run_log.h"
#include "data/state.h"
#include "wavelet/wavelet.h"

namespace fitting {
namespace {

using data::aborted;

// One dump line: the values in list-directed form.
void dump(std::initializer_list<double> values) {
  // The shared data::savetxt serves as the line buffer and is cleared before each line.
  std::string& line = data::savetxt;
  line.clear();
  for (double v : values) data::append_list(line, v);
  data::output_text(line);
}
void blank() { data::output_text("", 1); }

// The sum of one residual and the points it used.
struct Sum {
  double value = 0.0;
  int points = 0;
  // Every compared point is counted, including one whose weight is zero.
  void add(double weighted) {
    value += weighted;
    ++points;
  }
  // Adds the point count to data::fit_npoints; false when the sum is not finite.
  bool close() const {
    // The point count is added even when the sum is not finite.
    if (points > 0) data::fit_npoints += points;
    return std::isfinite(value);
  }
};

// Writes the fatal report, then the dumped values, then issues the kill step. Callers return
// afterwards, so their res stays 0.
void report_and_kill(const char* message, const std::function<void()>& dump_values) {
  data::output_fatal_report({message});
  dump_values();
  data::control("kill ");
}

// A measured value of NaN marks a missing point. Such points are skipped and not counted.
bool missing(double v) { return std::isnan(v); }

}  // namespace

// Digits name the factors: 1 is 1/t², 2 is t², 3 is 1/b², 4 is b², and two-digit codes combine two
// of them. A zero that would be divided by gives weight 1. Example: code 14 with t=2 and b=3 gives
// 9/4 = 2.25. Unlisted codes weigh 1.
double point_weight(int code, double t, double b) {
  switch (code) {
    case 1: return t == 0.0 ? 1.0 : 1.0 / (t * t);
    case 2: return t * t;
    case 3: return b == 0.0 ? 1.0 : 1.0 / (b * b);
    case 4: return b * b;
    case 13: return t == 0.0 || b == 0.0 ? 1.0 : 1.0 / ((t * b) * (t * b));
    case 14: return t == 0.0 ? 1.0 : (b * b) / (t * t);
    case 23: return b == 0.0 ? 1.0 : (t * t) / (b * b);
    case 24: return (t * b) * (t * b);
    default: return 1.0;
  }
}

void mag_residual(double& res) {
  using namespace data;
  if (aborted()) return;
  // res is zeroed before summing, so a non-finite sum leaves it at 0.
  res = 0.0;
  Sum s;
  // Magnetization tables are indexed (temperature, field), the reverse of the field-temperature
  // tables below.
  for (int i = 1; i <= mag_numt; ++i) {
    for (int j = 1; j <= mag_numb; ++j) {
      const double e = mag_exp(i, j);
      if (missing(e)) continue;
      const double d = (e - mag_calc(i, j)) * (e - mag_calc(i, j));
      s.add(point_weight(residualtype, mag_temps(i), mag_fields(j)) * d);
    }
  }
  if (!s.close()) {
    report_and_kill("Mag residual is NaN or infinite", [] {
      for (int i = 1; i <= mag_numt; ++i) {
        for (int j = 1; j <= mag_numb; ++j) dump({mag_exp(i, j), mag_calc(i, j)});
        blank();
      }
    });
    return;
  }
  res = s.value;
}

namespace {

// Susceptibility, MCE and heat capacity: tables (field, temperature).
void field_temperature_residual(double& res, const data::RArr<2>& exp, const data::RArr<2>& calc,
                                int numb, int numt, const data::RArr<1>& temps,
                                const data::RArr<1>& fields, const char* message) {
  if (aborted()) return;
  res = 0.0;
  Sum s;
  // Rows are fields and columns temperatures, so the weight takes temps(j) and fields(i).
  for (int i = 1; i <= numb; ++i) {
    for (int j = 1; j <= numt; ++j) {
      const double e = exp(i, j);
      if (missing(e)) continue;
      const double d = (e - calc(i, j)) * (e - calc(i, j));
      s.add(point_weight(data::residualtype, temps(j), fields(i)) * d);
    }
  }
  if (!s.close()) {
    report_and_kill(message, [&] {
      for (int i = 1; i <= numb; ++i) {
        // Each dump line holds the temperature, the measured value and the calculated value.
        for (int j = 1; j <= numt; ++j) dump({temps(j), exp(i, j), calc(i, j)});
        blank();
      }
    });
    return;
  }
  res = s.value;
}

}  // namespace

void sus_residual(double& res) {
  using namespace data;
  field_temperature_residual(res, sus_exp, sus_calc, sus_numb, sus_numt, sus_temps, sus_fields,
                             "Sus residual is NaN or infinite");
}

void mce_residual(double& res) {
  using namespace data;
  field_temperature_residual(res, mce_exp, mce_calc, mce_numb, mce_numt, mce_temps, mce_fields,
                             "MCE residual is NaN or infinite");
}

void heat_residual(double& res) {
  using namespace data;
  field_temperature_residual(res, heat_exp, heat_calc, heat_numb, heat_numt, heat_temps,
                             heat_fields, "Heat residual is NaN or infinite");
}

void tensor_residual(double& res) {
  using namespace data;
  if (aborted()) return;
  res = 0.0;
  Sum s;
  for (int i = 1; i <= tensor_numb; ++i) {
    for (int j = 1; j <= tensor_numt; ++j) {
      // Six tensor components are stored per field and temperature, and each one is a separately
      // counted point.
      for (int k = 1; k <= 6; ++k) {
        const double e = tensor_exp(i, j, k);
        if (missing(e)) continue;
        const double d = (e - tensor_calc(i, j, k)) * (e - tensor_calc(i, j, k));
        s.add(point_weight(residualtype, tensor_temps(j), tensor_fields(i)) * d);
      }
    }
  }
  if (!s.close()) {
    report_and_kill("tensor residual is NaN or infinite", [] {
      for (int i = 1; i <= tensor_numb; ++i) {
        for (int j = 1; j <= tensor_numt; ++j) {
          // One line per field and temperature: the temperature, then a measured and calculated
          // pair for each of the six components.
          std::string& line = savetxt;
          line.clear();
          append_list(line, tensor_temps(j));
          for (int k = 1; k <= 6; ++k) {
            append_list(line, tensor_exp(i, j, k));
            append_list(line, tensor_calc(i, j, k));
          }
          output_text(line);
        }
        blank();
      }
    });
    return;
  }
  res = s.value;
}

namespace {

void epr_dump() {
  using namespace data;
  for (int b = 1; b <= epr_numb; ++b) {
    for (int f = 1; f <= epr_numf; ++f) {
      for (int t = 1; t <= epr_numt; ++t) dump({epr_exp(f, t, b), epr_calc(f, t, b)});
      blank();
    }
    blank();
  }
}

// The sum over the spectra of their wavelet-domain distances from the measured
// transforms, which the fit driver or the survey stored before the first
// evaluation.
void epr_wavelet_residual(double& res) {
  using namespace data;
  // The wavelet comparison needs every measured value, so a single NaN anywhere kills the job
  // before any transform is made.
  for (double e : epr_exp) {
    if (missing(e)) {
      output_fatal_report({"EPR wavelet residual cannot handle dummy data"});
      control("kill ");
      return;
    }
  }
  double sum = 0.0;
  std::vector<double> spectrum(static_cast<std::size_t>(epr_numb));
  for (int f = 1; f <= epr_numf; ++f) {
    for (int t = 1; t <= epr_numt; ++t) {
      for (int b = 1; b <= epr_numb; ++b) spectrum[b - 1] = epr_calc(f, t, b);
      double err = 0.0;
      // When the comparison fails, the function returns and res keeps the 0 set by epr_residual.
      if (!wavelet_sub::wavelet_error_sub(spectrum.data(), &epr_fields(1), epr_numb,
                                          &epr_wave_exp(1, 1, f, t), &epr_wave_params(1, f, t),
                                          err))
        return;
      sum += err;
    }
  }
  // No Sum is used, so fit_npoints is not increased; get_residual exempts this case from its empty
  // check.
  if (!std::isfinite(sum)) {
    report_and_kill("EPR residual is NaN or infinite", epr_dump);
    return;
  }
  res = sum;
}

}  // namespace

void epr_residual(double& res) {
  using namespace data;
  if (aborted()) return;
  res = 0.0;
  if (wavelet_error == 1) {
    epr_wavelet_residual(res);
    return;
  }
  Sum s;
  // Points are visited field-outermost, then frequency, then temperature.
  for (int b = 1; b <= epr_numb; ++b) {
    for (int f = 1; f <= epr_numf; ++f) {
      for (int t = 1; t <= epr_numt; ++t) {
        const double e = epr_exp(f, t, b);
        if (missing(e)) continue;
        const double d = (e - epr_calc(f, t, b)) * (e - epr_calc(f, t, b));
        s.add(point_weight(residualtype, epr_temps(t), epr_fields(b)) * d);
      }
    }
  }
  if (!s.close()) {
    report_and_kill("EPR residual is NaN or infinite", epr_dump);
    return;
  }
  res = s.value;
}

void levs_residual(double& res) {
  using namespace data;
  if (aborted()) return;
  res = 0.0;
  Sum s;
  // Calculated levels are taken relative to the first level and divided by energyconvert. Example:
  // levels 0 and 20 with energyconvert 2 give 0 and 10.
  const auto above_ground = [](int i) { return (levs_calc(i) - levs_calc(1)) / energyconvert; };
  for (int i = 1; i <= levs_numexp; ++i) {
    const double e = levs_exp(i);
    if (missing(e)) continue;
    const double c = above_ground(i);
    const double d = (e - c) * (e - c);
    // point_weight is not used here. Type 6 gives the relative squared error (plain when e is 0),
    // type 7 weights by e², and every other type leaves the squares unweighted.
    if (residualtype == 6)
      s.add(e == 0.0 ? d : d / (e * e));
    else if (residualtype == 7)
      s.add(d * (e * e));
    else
      s.add(d);
  }
  if (!s.close()) {
    report_and_kill("Level residual is NaN or infinite", [&] {
      for (int i = 1; i <= levs_numexp; ++i) dump({levs_exp(i), above_ground(i)});
    });
    return;
  }
  res = s.value;
}

namespace {

// Components 1, 2 and 3 are compared only when gdir contains x, y or z respectively.
bool component_wanted(int c) { return data::gdir.find("xyz"[c - 1]) != std::string::npos; }

// Only tensors that are both calculated and measured are compared.
int g_tensor_count() { return std::min(data::g_numcalc, data::g_numexp); }

void g_values_dump(int i) {
  for (int c = 1; c <= 3; ++c) dump({data::g_exp(c, i), data::g_calc(c, i)});
}

}  // namespace

void g_residual(double& res) {
  using namespace data;
  if (aborted()) return;
  res = 0.0;
  Sum s;
  const int n = g_tensor_count();
  for (int i = 1; i <= n; ++i) {
    for (int c = 1; c <= 3; ++c) {
      if (!component_wanted(c) || missing(g_exp(c, i))) continue;
      s.add((g_exp(c, i) - g_calc(c, i)) * (g_exp(c, i) - g_calc(c, i)));
    }
  }
  if (!s.close()) {
    report_and_kill("G-tensor residual is NaN or infinite", [n] {
      for (int i = 1; i <= n; ++i) {
        g_values_dump(i);
        blank();
      }
    });
    return;
  }
  res = s.value;
  // Residual type 5 scales the g residual by 1000.
  if (residualtype == 5) res *= 1000.0;
}

void gdir_residual(double& res) {
  using namespace data;
  if (aborted()) return;
  res = 0.0;
  Sum g;
  double angles = 0.0;
  const int n = g_tensor_count();
  for (int i = 1; i <= n; ++i) {
    for (int c = 1; c <= 3; ++c) {
      if (!component_wanted(c) || missing(g_exp(c, i))) continue;
      // A component counts only when its g value and all three direction components are measured.
      if (missing(gdir_exp(1, c, i)) || missing(gdir_exp(2, c, i)) || missing(gdir_exp(3, c, i)))
        continue;
      g.add((g_exp(c, i) - g_calc(c, i)) * (g_exp(c, i) - g_calc(c, i)));
      double uv = 0.0, uu = 0.0, vv = 0.0;
      for (int k = 1; k <= 3; ++k) {
        uv += gdir_exp(k, c, i) * gdir_calc(k, c, i);
        uu += gdir_exp(k, c, i) * gdir_exp(k, c, i);
        vv += gdir_calc(k, c, i) * gdir_calc(k, c, i);
      }
      // A zero-length direction makes the cosine NaN. That passes the test below, gives a NaN
      // angle and ends in the kill report.
      const double cosine = uv / std::sqrt(uu * vv);
      double angle = 0.0;
      // Near-parallel or near-antiparallel directions, including a rounded cosine past ±1, count
      // as angle 0, so acos is never given a value outside its domain.
      if (!(std::fabs(cosine) > 1.0 - eps)) {
        angle = std::acos(cosine) * 180.0 / data::kPi;
        // Directions are axes without sign, so 120° counts as 60°.
        if (angle > 90.0) angle = 180.0 - angle;
      }
      angles += angle;
    }
  }
  if (!g.close() || !std::isfinite(angles)) {
    report_and_kill("G-tensor(dirs) residual is NaN or infinite", [n] {
      for (int i = 1; i <= n; ++i) {
        g_values_dump(i);
        for (int c = 1; c <= 3; ++c) {
          if (!component_wanted(c)) continue;
          dump({gdir_exp(1, c, i), gdir_calc(1, c, i), gdir_exp(2, c, i), gdir_calc(2, c, i),
                gdir_exp(3, c, i), gdir_calc(3, c, i)});
        }
        blank();
      }
    });
    return;
  }
  double gsum = g.value;
  if (residualtype == 5) gsum *= 1000.0;
  // The g sum and the summed angles are multiplied, so res is 0 whenever every angle is 0.
  // Example: a g sum of 0.02 and angles totalling 3 give 0.06.
  res = gsum * angles;
}

void me_residual(double& res) {
  using namespace data;
  if (aborted()) return;
  res = 0.0;
  Sum s;
  std::string line;
  for (int c = 1; c <= 3; ++c) {
    for (int i = 1; i <= totaldim; ++i) {
      for (int j = 1; j <= totaldim; ++j) {
        const double e = me_exp(c, i, j);
        if (missing(e)) continue;
        // Only the real part of each calculated matrix element is compared.
        const double calc = me_calc(c, i, j).real();
        s.add((e - calc) * (e - calc));
        // Diagnostics on standard output, not in the run log.
        line = fmt_i(c, 12) + fmt_i(i, 12) + fmt_i(j, 12) + "\n";
        append_list(line, e);
        append_list(line, calc);
        line += '\n';
        std::fputs(line.c_str(), stdout);
      }
    }
  }
  // Unlike the other residuals, a non-finite sum here dumps no values before the kill.
  if (!s.close()) {
    output_fatal_report({"ME residual is NaN or infinite"});
    control("kill ");
    return;
  }
  res = s.value;
}

void get_residual(double& res) {
  if (aborted()) return;
  // The counter is reset so that each residual's points can be detected as the difference before
  // and after its call.
  data::fit_npoints = 0;
  struct Part {
    char letter;
    void (*residual)(double&);
    const char* observable;  // for the report of a residual that compares nothing
    const char* table;
  };
  static constexpr Part kParts[] = {
      {'m', mag_residual, "Magnetization", "_mag"},
      {'c', mce_residual, "MCE", "_mce"},
      {'s', sus_residual, "Susceptibility", "_sus"},
      {'e', epr_residual, "EPR", "_epr"},
      {'h', heat_residual, "Heat Capacity", "_heat"},
      {'t', tensor_residual, "Susceptibility Tensor", "_tensor"},
      {'l', levs_residual, "Energy Levels", "_levels"},
      {'g', g_residual, "G-tensors", "_G"},
      {'d', gdir_residual, "G-tensors (dirs)", "_G"},
      {'x', me_residual, "Matrix Elements", "_me"},
  };
  // Requested residuals multiply together and unrequested ones contribute 1, so with nothing
  // requested res is 1.
  double total = 1.0;
  for (const Part& p : kParts) {
    double partial = 1.0;
    if (data::wants(p.letter)) {
      const int before = data::fit_npoints;
      p.residual(partial);
      // An abort inside a residual returns without touching res.
      if (aborted()) return;
      // A residual that compared no point is 0 and would make the product 0 at
      // every trial point, whatever the model (the wavelet residual counts no
      // points, but compares every spectrum).
      const bool wavelet = p.letter == 'e' && data::wavelet_error == 1;
      if (data::fit_npoints == before && !wavelet) {
        const bool g = p.letter == 'g' || p.letter == 'd';
        data::fatal_lines(
            {std::string("No measured value compared for ") + p.observable + "!",
             "Check: " + data::jobtitle + p.table + ".exp" +
                 (g ? ", and gdir and mults in the ****Params block" : "")});
        return;
      }
    }
    total *= partial;
  }
  res = total;
}

}  // namespace fitting
