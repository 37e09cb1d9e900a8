// Magnetic heat capacity C/R = (<E^2> - <E>^2) / (k_B T)^2, with monomer
// impurities and a lattice term 234 |(T/theta)^alpha|.  Exact calculator and
// total-spin twin.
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

// The energy fluctuation over k_B T of levels shifted to start at 0.
double fluctuation(const double* e, long long n, double temp) {
  // The ground level at 0 contributes exp(0) = 1, so z stays at least 1 and the division is
  // finite.
  const double kt = kBoltzmann * temp;
  double z = 0.0, s1 = 0.0, s2 = 0.0;
  for (long long l = 0; l < n; ++l) {
    if (e[l] / kt > 746.0) continue;  // the factor is exactly 0
    const double f = std::exp(-e[l] / kt);
    z += f;
    s1 += e[l] * f;
    s2 += e[l] * e[l] * f;
  }
  // For two levels 0 and D with x = D / kT, this gives x^2 e^-x / (1 + e^-x)^2.
  return (s2 * z - s1 * s1) / (z * z * kBoltzmannSq * temp * temp);
}

// The heat capacity of one field b at every temperature, times the weight w, into
// out(0..nt-1), from the levels of `source`.
template <class Source>
bool heat_point(double b, frame::LevelTable& table, Source source, double w, double* out) {
  // A false source ends the point, and the callers then stop.
  if (!source(b, 1)) return false;
  // Shifting puts the lowest level at 0, which fluctuation expects.
  table.shift(1);
  for (int j = 1; j <= data::heat_numt; ++j)
    out[j - 1] = w * fluctuation(table.column(1), table.dim(), data::heat_temps(j));
  return true;
}

void finish_heat_capacity(const double heat_lattice[2], double impquant) {
  const int nb = data::heat_numb, nt = data::heat_numt;
  const int imp = free_spin::impurity_spin(impquant, nb);
  if (data::aborted()) return;
  if (imp != 0) {
    // The impurity fraction p is |impquant|. With p = 0.02, each value becomes 2% free spin and
    // 98% model.
    const double p = std::fabs(impquant);
    for (int i = 1; i <= nb; ++i)
      for (int j = 1; j <= nt; ++j)
        data::heat_calc(i, j) = p * free_spin::heat(imp, data::heat_fields(i), data::heat_temps(j)) +
                                (1.0 - p) * data::heat_calc(i, j);
  }
  // A NaN Debye temperature counts as given.
  if (heat_lattice[0] != 0.0 && nt > 0) {
    for (int j = 1; j <= nt; ++j) {
      // The same lattice term is added at every field. For example, T equal to theta gives 234
      // whatever the exponent.
      const double v = 234.0 * std::fabs(std::pow(data::heat_temps(j) / heat_lattice[0], heat_lattice[1]));
      for (int i = 1; i <= nb; ++i) data::heat_calc(i, j) += v;
    }
  }
  if (!frame::may_send()) return;
  frame::send_table("hea_cal", "heaC", nt, data::heat_temps, nb,
                    [](int i, int j) { return data::heat_calc(i, j); });
}

}  // namespace

void calc_heat_capacity(const ModelParams& params, const double heat_lattice[2], double impquant) {
  if (data::aborted()) return;
  const int nb = data::heat_numb, nt = data::heat_numt;
  // heat_calc is summed into (+=) below, so it must start from the state start_call leaves.
  if (!frame::start_call(data::heat_calc, data::heat_temps, nt)) return;
  frame::PowderRun run;
  if (!run.prepare(params, "****HeatCapacity", data::heat_intlevel, data::heat_intcover,
                   data::heat_field_vec, 1, nt, nb))
    return;

  const auto body = [&](frame::PowderRun::Thread& th, int i, long long k, double* out) {
    heat_point(data::heat_fields(i), th.levels, run.source(th, k), run.weight(k), out);
  };
  // Each orientation's weighted heat capacities are summed into heat_calc(i, j).
  if (!run.sweep(body, [](int i, int j, double v) { data::heat_calc(i, j) += v; })) return;
  finish_heat_capacity(heat_lattice, impquant);
}

void calc_heat_capacity_coupled(const data::IArr<1>& spins, const data::RArr<1>& energies,
                                const data::RArr<1>& gfactors, const double heat_lattice[2],
                                double impquant) {
  if (data::aborted()) return;
  const int nb = data::heat_numb, nt = data::heat_numt;
  frame::LevelTable levels;
  if (!frame::start_twin(levels, spins, 1, data::heat_calc, data::heat_temps, nt)) return;
  const frame::TwinLevels source(spins, energies, gfactors, levels);
  std::vector<double> c(static_cast<std::size_t>(nt));
  for (int i = 1; i <= nb; ++i) {
    if (!heat_point(data::heat_fields(i), levels, source, 1.0, c.data())) return;
    // The total-spin twin has one level set for each field, so the weight is 1.
    for (int j = 1; j <= nt; ++j) data::heat_calc(i, j) += c[j - 1];
  }
  finish_heat_capacity(heat_lattice, impquant);
}

}  // namespace props
