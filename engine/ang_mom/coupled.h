// The total-spin basis of the isotropic-exchange approximation.
//
// Sites are coupled in sequence, |S12, S123, ..., S, M>; the isotropic exchange
// Hamiltonian is diagonal in S and independent of M, so it falls into one block per
// total spin with one row per coupling path (multiplet).
#pragma once

#include <cstdint>
#include <vector>

namespace ang_mom {

// Builds the coupled basis of the data::maxsnum spins data::twos(1..maxsnum) and
// its blocks (data::coupled_basis, data::s_basis, data::s_localdim, data::sdim,
// data::numblocks) and prints the coupling report: the full report when report = 1
// ("cou" mode), the short memory total otherwise.  With report = 1 only the block
// sizes are derived (sdim, numblocks, s_localdim): the basis tables are not built,
// so the report also works for clusters whose tables would not fit in memory.
// Does nothing when the abort flag is set; a failed allocation ends the job.
void couple_states(int report);

// Number of multiplets (coupling paths) per doubled total spin for the doubled
// spins twos[0..N-1] coupled in sequence: element 2S of the result.
std::vector<std::int64_t> multiplets_per_spin(const std::vector<int>& twos);

}  // namespace ang_mom
