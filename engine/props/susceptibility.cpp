// Molar susceptibility chi T (cm3 K/mol): exact calculator and total-spin twin.
//
// chi = 0.1 d2(N_A k_B T ln Z)/dB2 (differential form) or 0.1 M/B with
// M = N_A k_B T d ln Z/dB, by finite differences of ln Z in the field, followed by
// temperature-independent paramagnetism, the zJ mean field, monomer impurities,
// the multiplication by T and, in fits, the scaling to the experiment.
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

// The field points of one nominal field: offsets from B, the step and whether the
// difference is forward (the field is smaller than the step).
struct SusPoints {
  int n = 2;
  double h = 0.0;
  bool forward = false;
  double offset[3] = {0.0, 0.0, 0.0};
};

SusPoints sus_points(double b, bool differential) {
  SusPoints p;
  p.h = frame::field_step(b, differential ? kStepSixth : kStepTwoNinths);
  p.forward = p.h > b;
  const double h = p.h;
  if (differential) {
    p.n = 3;
    if (p.forward) {
      p.offset[0] = 0.0; p.offset[1] = h; p.offset[2] = 2.0 * h;
    } else {
      p.offset[0] = -h; p.offset[1] = 0.0; p.offset[2] = h;
    }
  } else {
    p.n = 2;
    if (p.forward) {
      p.offset[0] = 0.0; p.offset[1] = h;
    } else {
      p.offset[0] = -h; p.offset[1] = h;
    }
  }
  return p;
}

// chi of the nominal field b at every temperature into out(0..nt-1), from the
// levels of `source` at the points of the difference.  nkt(temp, differential)
// is the source's factor: 0.1 N_A k_B T (differential) or N_A k_B T (M/B form),
// times its weight, in the source's own arithmetic.
template <class Source, class Factor>
bool susceptibility_point(const SusPoints& pts, double b, frame::LevelTable& table, Source source,
                          Factor nkt, double* out) {
  for (int c = 0; c < pts.n; ++c)
    if (!source(b + pts.offset[c], c + 1)) return false;
  table.shift(pts.n);
  const bool differential = pts.n == 3;
  const double h = pts.h;
  if (!table.resolves(h)) return false;
  for (int k = 1; k <= data::sus_numt; ++k) {
    const double temp = data::sus_temps(k);
    const double kt = kBoltzmann * temp;
    if (differential) {
      // ln Z(3) + ln Z(1) - 2 ln Z(2) as the sum of the two changes from point 2.
      double d[2];
      table.log_z_changes(2, {3, 1}, kt, d);
      out[k - 1] = nkt(temp, true) * (d[0] + d[1]) / (h * h);
    } else {
      const double half = pts.forward ? 1.0 : 0.5;
      double d = 0.0;
      table.log_z_changes(1, {2}, kt, &d);
      out[k - 1] = nkt(temp, false) * half * d / (h * 10.0 * b);
    }
  }
  return true;
}

// Steps 3 to 8 after the sweep: sus_calc holds chi on entry and chi T on return.
void finish_susceptibility(double sus_tip, double sus_zj, double impquant) {
  const int nb = data::sus_numb, nt = data::sus_numt;
  data::RArr<2>& chi = data::sus_calc;
  // A NaN correction counts as given.
  if (sus_tip != 0.0)
    for (int j = 1; j <= nb; ++j)
      for (int k = 1; k <= nt; ++k) chi(j, k) += sus_tip;
  if (sus_zj != 0.0) {
    const double o = (sus_zj * kHcErg) / ((kAvogadro * data::erg_beta) * data::erg_beta);
    for (int j = 1; j <= nb; ++j)
      for (int k = 1; k <= nt; ++k) chi(j, k) = chi(j, k) / (1.0 - o * chi(j, k));
  }
  const int imp = free_spin::impurity_spin(impquant, nb);
  if (data::aborted()) return;
  if (imp != 0) {
    const double x = std::fabs(impquant);
    for (int j = 1; j <= nb; ++j) {
      const double b = data::sus_fields(j);
      for (int k = 1; k <= nt; ++k) {
        const double t = data::sus_temps(k);
        const double c = data::sus_differential == 1 ? free_spin::sus_differential(imp, b, t)
                                                       : free_spin::sus_ratio(imp, b, t);
        chi(j, k) = x * c + (1.0 - x) * chi(j, k);
      }
    }
  }
  for (int j = 1; j <= nb; ++j)
    for (int k = 1; k <= nt; ++k) chi(j, k) *= data::sus_temps(k);
  if (frame::fitting_mode() && data::sus_autoscale == 1 && nb > 0) {
    for (int j = 1; j <= nb; ++j)
      frame::autoscale(
          nt, [j](int k) -> double& { return data::sus_calc(j, k); },
          [j](int k) { return frame::value_or_nan(data::sus_exp, j, k); });
  }
  if (!frame::may_send()) return;
  frame::send_table("sus_cal", "susC", nt, data::sus_temps, nb,
                    [](int j, int k) { return data::sus_calc(j, k); });
}

}  // namespace

void calc_sus(const ModelParams& params, double sus_tip, double sus_zj, double impquant) {
  if (data::aborted()) return;
  const bool differential = data::sus_differential == 1;
  const int nb = data::sus_numb, nt = data::sus_numt;
  if (!frame::start_call(data::sus_calc, data::sus_temps, nt)) return;
  frame::PowderRun run;
  if (!run.prepare(params, "****Sus", data::sus_intlevel, data::sus_intcover,
                   data::sus_field_vec, differential ? 3 : 2, nt, nb))
    return;

  const auto body = [&](frame::PowderRun::Thread& t, int j, long long i, double* out) {
    const double b = data::sus_fields(j);
    const double w = run.weight(i);
    const auto nkt = [w](double temp, bool second) {
      return second ? 0.1 * w * kAvogadro * kBoltzmann * temp : kAvogadro * w * kBoltzmann * temp;
    };
    susceptibility_point(sus_points(b, differential), b, t.levels, run.source(t, i), nkt, out);
  };
  if (!run.sweep(body, [](int j, int k, double v) { data::sus_calc(j, k) += v; })) return;
  finish_susceptibility(sus_tip, sus_zj, impquant);
}

void calc_sus_coupled(const data::IArr<1>& spins, const data::RArr<1>& energies,
                      const data::RArr<1>& gfactors, double sus_tip, double sus_zj,
                      double impquant) {
  if (data::aborted()) return;
  const bool differential = data::sus_differential == 1;
  const int nb = data::sus_numb, nt = data::sus_numt;
  frame::LevelTable levels;
  if (!frame::start_twin(levels, spins, differential ? 3 : 2, data::sus_calc, data::sus_temps, nt))
    return;
  const frame::TwinLevels source(spins, energies, gfactors, levels);
  // The gas constant R = N_A k_B in one piece.
  const auto nkt = [](double temp, bool second) {
    return temp * (second ? kGasConstantTenth : kGasConstant);
  };
  std::vector<double> chi(static_cast<std::size_t>(nt));
  for (int j = 1; j <= nb; ++j) {
    const double b = data::sus_fields(j);
    if (!susceptibility_point(sus_points(b, differential), b, levels, source, nkt, chi.data()))
      return;
    for (int k = 1; k <= nt; ++k) data::sus_calc(j, k) += chi[k - 1];
  }
  finish_susceptibility(sus_tip, sus_zj, impquant);
}

}  // namespace props
