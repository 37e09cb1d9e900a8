// The total-spin property driver of the isotropic-exchange approximation.
#include "ang_mom/coupled_solver.h"
#include "data/helpers.h"
#include "data/run_log.h"
#include "props/coupled_report.h"
#include "props/job_file.h"
#include "props/props.h"
#include "props/twins.h"

namespace props {

void calc_coupled_props(const RArr<3>& jss, const RArr<2>& gfactor, double sus_tip,
                        double sus_zj, double impquant, const double heat_lattice[2]) {
  using namespace data;
  if (aborted()) return;
  const int sdim = data::sdim;
  // Only the full states report reads the eigenvectors and the projections; every
  // other output needs the energies, total spins and effective g alone.
  const bool report = (wants('l') || wants('g') || wants('d')) && mode() == "sim" && mpi_rank == 0;
  const bool full = report && fullwf == 1;

  // The total-spin states, block by block, then sorted by energy (equal energies
  // keep their multiplet order).
  RArr<1> s_energies, s_gfactors;
  RArr<2> s_projections;
  ang_mom::BlockVectors vectors;
  ang_mom::evaluate_coupled_system(jss, gfactor, s_energies, full ? &vectors : nullptr, s_gfactors,
                                   full ? &s_projections : nullptr);
  if (aborted()) return;
  IArr<1> order, spins;
  RArr<1> energies, gfactors;
  if (!got_memory(order.allocate(sdim) && spins.allocate(sdim) && energies.allocate(sdim) &&
                      gfactors.allocate(sdim),
                  "the total-spin states"))
    return;
  re_order(sdim, s_energies.data(), order.data(), "min");
  if (aborted()) return;
  for (Index i = 1; i <= sdim; ++i) {
    const Index k = order(i);
    energies(i) = s_energies(k);
    gfactors(i) = s_gfactors(k);
    spins(i) = s_basis(k, maxsnum);
  }

  if (wants('m')) calc_mag_coupled(spins, energies, gfactors, impquant);
  if (wants('c')) calc_mce_coupled(spins, energies, gfactors);
  if (wants('s')) calc_sus_coupled(spins, energies, gfactors, sus_tip, sus_zj, impquant);
  if (wants('z')) calc_zee_coupled(spins, energies, gfactors);
  if (wants('h')) calc_heat_capacity_coupled(spins, energies, gfactors, heat_lattice, impquant);
  if (!(wants('l') || wants('g') || wants('d'))) return;
  if (report) {
    // The report's coefficients and projections, in the same order.
    RArr<2> projections;
    if (full) {
      if (!got_memory(projections.allocate(sdim, num_sites), "the total-spin states")) return;
      for (Index i = 1; i <= sdim; ++i)
        for (int s = 1; s <= num_sites; ++s) projections(i, s) = s_projections(order(i), s);
      s_projections.deallocate();
      vectors.sort_states(order);
    }
    calc_states_coupled(spins, energies, vectors, gfactors, projections);
  } else if (wants('l')) {
    // A fit or survey of the levels compares against these.
    fill_coupled_levels(spins, energies);
  }
}

}  // namespace props
