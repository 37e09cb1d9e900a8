// Magnetocaloric effect -dS_m (J/(kg K)) for a field change from nearly zero to
// each final field: the Maxwell relation dS = integral of (dM/dT)_B dB, by the
// trapezoid rule over the field with central differences in field and
// temperature.  Exact calculator and total-spin twin.
//
// The eigenvalues of an integration point depend on the field and the
// orientation only, so each point is diagonalised once and serves every
// temperature (both temperatures of its difference).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "data/run_log.h"
#include "data/state.h"
#include "props/calculator_frame.h"
#include "props/props.h"
#include "props/twins.h"

namespace props {
namespace {

constexpr double kMoveFactor = 1.05;

// The field integration up to a final field and the temperature differences.
struct MceGrid {
  double b0 = 0.0;      // lower limit, 1.05 times the step of a 1 T field
  int intervals = 0;
  std::vector<double> t_minus, t_plus, h_t;

  bool prepare_temperatures() {
    const int nt = data::mce_numt;
    t_minus.resize(nt);
    t_plus.resize(nt);
    h_t.resize(nt);
    for (int t = 1; t <= nt; ++t) {
      const double temp = data::mce_temps(t);
      h_t[t - 1] = frame::field_step(temp, kStepThird);
      t_minus[t - 1] = temp - h_t[t - 1];
      t_plus[t - 1] = temp + h_t[t - 1];
      // The lower temperature of the difference must stay above 0 K too.
      if (!(t_minus[t - 1] > 0.0)) {
        char bound[32];
        std::snprintf(bound, sizeof bound, "%.3g", frame::field_step(0.0, kStepThird));
        data::fatal_lines({std::string("MCE temperatures must be above ") + bound +
                           " K, please check input"});
        return false;
      }
    }
    b0 = kMoveFactor * frame::field_step(1.0, kStepThird);
    intervals = data::mce_integration;
    return true;
  }

  // The nominal interval width up to the final field b.
  double interval_width(double b) const { return (b - b0) / static_cast<double>(intervals); }

  // Integration point j of intervals of the given width: the field (moved to
  // 1.05 times its step when it lies below the step) and its step.
  void point(int j, double width, double& b, double& h) const {
    b = b0 + j * width;
    h = frame::field_step(b, kStepThird);
    if (b - h < 0.0) {
      b = kMoveFactor * h;
      h = frame::field_step(b, kStepThird);
    }
  }
};

// Integral over the field up to the final field b_final of dM/dT (J/(T K) per
// formula unit) for every temperature into integral(0..nt-1), from the levels of
// `source`; false when the job is aborted.
template <class Source>
bool integrate(const MceGrid& g, double b_final, frame::LevelTable& table, Source source,
               double* integral, double* g_prev) {
  const double width = g.interval_width(b_final);
  const int nt = data::mce_numt;
  for (int t = 0; t < nt; ++t) integral[t] = 0.0;
  for (int j = 0; j <= g.intervals; ++j) {
    if (data::aborted()) return false;
    double b = 0.0, h = 0.0;
    g.point(j, width, b, h);
    if (!source(b - h, 1) || !source(b + h, 2)) return false;
    table.shift(2);
    if (!table.resolves(h)) return false;
    for (int t = 0; t < nt; ++t) {
      const double km = kBoltzmann * g.t_minus[t], kp = kBoltzmann * g.t_plus[t];
      double d_minus = 0.0, d_plus = 0.0;  // ln Z(2) - ln Z(1) at the two temperatures
      table.log_z_changes(1, {2}, km, &d_minus);
      table.log_z_changes(1, {2}, kp, &d_plus);
      const double m_minus = 0.5 * km * d_minus / h;
      const double m_plus = 0.5 * kp * d_plus / h;
      const double g_j = (m_plus - m_minus) / (2.0 * g.h_t[t]);
      if (j >= 1) integral[t] = integral[t] + 0.5 * width * (g_prev[t] + g_j);
      g_prev[t] = g_j;
    }
  }
  return true;
}

void send_mce() {
  if (!frame::may_send()) return;
  frame::send_table("mce_cal", "mceC", data::mce_numt, data::mce_temps, data::mce_numb,
                    [](int i, int t) { return data::mce_calc(i, t); });
}

}  // namespace

void calc_mce(const ModelParams& params) {
  if (data::aborted()) return;
  const int nb = data::mce_numb, nt = data::mce_numt;
  MceGrid grid;
  if (!frame::start_call(data::mce_calc, data::mce_temps, nt) || !grid.prepare_temperatures())
    return;
  frame::PowderRun run;
  if (!run.prepare(params, "****MCE", data::mce_intlevel, data::mce_intcover,
                   data::mce_field_vec, 2, nt, nb))
    return;

  const auto body = [&](frame::PowderRun::Thread& th, int i, long long k, double* out) {
    if (!integrate(grid, data::mce_fields(i), th.levels, run.source(th, k), out,
                   th.scratch.data()))
      return;
    const double w = run.weight(k);
    for (int t = 0; t < nt; ++t) out[t] = -kAvogadro * w * 1000.0 * out[t] / data::mce_mass;
  };
  if (!run.sweep(body, [](int i, int t, double v) { data::mce_calc(i, t) += v; })) return;
  send_mce();
}

void calc_mce_coupled(const data::IArr<1>& spins, const data::RArr<1>& energies,
                      const data::RArr<1>& gfactors) {
  if (data::aborted()) return;
  const int nb = data::mce_numb, nt = data::mce_numt;
  frame::LevelTable levels;
  MceGrid grid;
  if (!frame::start_twin(levels, spins, 2, data::mce_calc, data::mce_temps, nt) ||
      !grid.prepare_temperatures())
    return;
  std::vector<double> integral(static_cast<std::size_t>(nt)), g_prev(integral.size());
  const frame::TwinLevels source(spins, energies, gfactors, levels);
  for (int i = 1; i <= nb; ++i) {
    if (!integrate(grid, data::mce_fields(i), levels, source, integral.data(), g_prev.data()))
      return;
    for (int t = 1; t <= nt; ++t)
      data::mce_calc(i, t) = -(integral[t - 1] * data::kAvogadroThousand) / data::mce_mass;
  }
  send_mce();
}

}  // namespace props
