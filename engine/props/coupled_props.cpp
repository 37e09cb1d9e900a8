// The total-spin property driver of the isotropic-exchange approximation.
#include <string>
#include <vector>

#include "ang_mom/coupled_solver.h"
#include "data/helpers.h"
#include "data/run_log.h"
#include "props/coupled_report.h"
#include "props/job_file.h"
#include "props/props.h"
#include "props/twins.h"

namespace props {
namespace {

using data::Index;

// Reorders the columns of v (rows x cols) in place so that column i becomes the
// old column order(i), following the permutation's cycles with one spare column.
void permute_columns(data::RArr<2>& v, const data::IArr<1>& order) {
  const Index rows = v.extent(1), cols = v.extent(2);
  std::vector<char> done(static_cast<std::size_t>(cols) + 1, 0);
  std::vector<double> spare(static_cast<std::size_t>(rows));
  for (Index start = 1; start <= cols; ++start) {
    if (done[static_cast<std::size_t>(start)] != 0) continue;
    for (Index r = 1; r <= rows; ++r) spare[static_cast<std::size_t>(r - 1)] = v(r, start);
    Index j = start;
    for (;;) {
      done[static_cast<std::size_t>(j)] = 1;
      const Index k = order(j);
      if (k == start) {
        for (Index r = 1; r <= rows; ++r) v(r, j) = spare[static_cast<std::size_t>(r - 1)];
        break;
      }
      for (Index r = 1; r <= rows; ++r) v(r, j) = v(r, k);
      j = k;
    }
  }
}

}  // namespace

void calc_coupled_props(const RArr<3>& jss, const RArr<2>& gfactor, double sus_tip,
                        double sus_zj, double impquant, const double heat_lattice[2]) {
  using namespace data;
  if (aborted()) return;
  const int sdim = data::sdim;

  // The total-spin states, block by block, then sorted by energy (equal energies
  // keep their multiplet order).
  RArr<1> s_energies, s_gfactors;
  RArr<2> s_vectors, s_projections;
  ang_mom::evaluate_coupled_system(jss, gfactor, s_energies, s_vectors, s_gfactors, s_projections);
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
  if (mode() == "sim" && mpi_rank == 0) {
    // The report's coefficients and projections, in the same order.
    RArr<2> projections;
    if (!got_memory(projections.allocate(sdim, num_sites), "the total-spin states")) return;
    for (Index i = 1; i <= sdim; ++i)
      for (int s = 1; s <= num_sites; ++s) projections(i, s) = s_projections(order(i), s);
    s_projections.deallocate();
    permute_columns(s_vectors, order);
    calc_states_coupled(spins, energies, s_vectors, gfactors, projections);
  } else if (wants('l')) {
    // A fit or survey of the levels compares against these.
    fill_coupled_levels(spins, energies);
  }
}

}  // namespace props
