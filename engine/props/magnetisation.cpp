// Magnetisation (Bohr magnetons per formula unit): exact calculator and
// total-spin twin.  M = k_B T d ln Z/dB / beta by a central difference, or a
// forward one for fields below the step, then monomer impurities and, in fits,
// the scaling of every temperature curve to the experiment.
//
// Where the total field (applied plus static) is zero, M is 0: every term of the
// Hamiltonian other than the Zeeman term is even under time reversal, so Z is
// an even function of the field.  A forward difference there would give the
// moment at half its step instead, which near 0 K is close to saturation.
#include <algorithm>
#include <cmath>
#include <vector>

#include "data/run_log.h"
#include "data/state.h"
#include "props/calculator_frame.h"
#include "props/free_spin.h"
#include "props/props.h"
#include "props/twins.h"

namespace props {
namespace {

struct MagPoints {
  double b = 0.0;
  double h = 0.0;
  bool forward = false;
  double field[2] = {0.0, 0.0};
};

MagPoints mag_points(double b) {
  MagPoints p;
  p.b = b;
  p.h = frame::field_step(b, kStepThird);
  p.forward = b - p.h < 0.0;
  if (p.forward) {
    p.h = frame::field_step(b, kStepHalf);
    p.field[0] = b;
  } else {
    p.field[0] = b - p.h;
  }
  p.field[1] = b + p.h;
  return p;
}

// The magnetisation of one field point at every temperature, times the weight w,
// into out(0..nt-1), from the levels of `source` at the points of the difference;
// 0 when the total field at the point is zero.
template <class Source>
bool magnetisation_point(const MagPoints& pts, bool zero_field, frame::LevelTable& table,
                         Source source, double w, double* out) {
  if (zero_field) {
    std::fill(out, out + data::mag_numt, 0.0);
    return true;
  }
  for (int p = 0; p < 2; ++p)
    if (!source(pts.field[p], p + 1)) return false;
  table.shift(2);
  const double h = pts.h;
  if (!table.resolves(h)) return false;
  const double half = pts.forward ? 1.0 : 0.5;
  for (int t = 1; t <= data::mag_numt; ++t) {
    const double temp = data::mag_temps(t);
    const double kt = kBoltzmann * temp;
    double d = 0.0;  // ln Z(2) - ln Z(1)
    table.log_z_changes(1, {2}, kt, &d);
    out[t - 1] = kBoltzmann * w * temp * half * d / (h * data::beta);
  }
  return true;
}

void finish_magnetisation(double impquant) {
  const int nb = data::mag_numb, nt = data::mag_numt;
  const int imp = free_spin::impurity_spin(impquant, nb);
  if (data::aborted()) return;
  if (imp != 0) {
    const double p = std::fabs(impquant);
    for (int i = 1; i <= nb; ++i) {
      const double b = data::mag_fields(i);
      for (int t = 1; t <= nt; ++t) {
        const double x = data::beta * b / (kBoltzmann * data::mag_temps(t));
        data::mag_calc(t, i) = (1.0 - p) * data::mag_calc(t, i) + p * free_spin::mean_2m(imp, x);
      }
    }
  }
  if (frame::fitting_mode() && data::mag_autoscale == 1 && nt > 0 && nb > 0) {
    for (int t = 1; t <= nt; ++t)
      frame::autoscale(
          nb, [t](int i) -> double& { return data::mag_calc(t, i); },
          [t](int i) { return frame::value_or_nan(data::mag_exp, t, i); });
  }
  if (!frame::may_send()) return;
  frame::send_table("mag_cal", "magC", nb, data::mag_fields, nt,
                    [](int t, int i) { return data::mag_calc(t, i); });
}

}  // namespace

void calc_mag(const ModelParams& params, double impquant) {
  if (data::aborted()) return;
  const int nb = data::mag_numb, nt = data::mag_numt;
  if (!frame::start_call(data::mag_calc, data::mag_temps, nt)) return;
  frame::PowderRun run;
  if (!run.prepare(params, "****Mag", data::mag_intlevel, data::mag_intcover,
                   data::mag_field_vec, 2, nt, nb))
    return;

  const auto body = [&](frame::PowderRun::Thread& th, int i, long long k, double* out) {
    const MagPoints pts = mag_points(data::mag_fields(i));
    magnetisation_point(pts, run.field_is_zero(k, pts.b), th.levels, run.source(th, k),
                        run.weight(k), out);
  };
  if (!run.sweep(body, [](int i, int t, double v) { data::mag_calc(t, i) += v; })) return;
  finish_magnetisation(impquant);
}

void calc_mag_coupled(const data::IArr<1>& spins, const data::RArr<1>& energies,
                      const data::RArr<1>& gfactors, double impquant) {
  if (data::aborted()) return;
  const int nb = data::mag_numb, nt = data::mag_numt;
  frame::LevelTable levels;
  if (!frame::start_twin(levels, spins, 2, data::mag_calc, data::mag_temps, nt)) return;
  const frame::TwinLevels source(spins, energies, gfactors, levels);
  std::vector<double> m(static_cast<std::size_t>(nt));
  for (int i = 1; i <= nb; ++i) {
    const MagPoints pts = mag_points(data::mag_fields(i));
    if (!magnetisation_point(pts, frame::TwinLevels::total_field(pts.b) == 0.0, levels, source,
                             1.0, m.data()))
      return;
    for (int t = 1; t <= nt; ++t) data::mag_calc(t, i) += m[t - 1];
  }
  finish_magnetisation(impquant);
}

}  // namespace props
