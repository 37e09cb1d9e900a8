// The block solver of the isotropic-exchange approximation.
//
// H = -2 sum_{i<j} J_ij S_i.S_j is solved once per block of equal total spin over
// the multiplets of data::s_basis (built by ang_mom::couple_states).  Blocks run
// in parallel, max(1, min(data::maxcpu, data::numblocks)) threads, each block on
// one thread with single-threaded BLAS.
#pragma once

#include <functional>
#include <vector>

#include "data/state.h"

namespace ang_mom {

// One solved block of total spin S: its states in ascending energy.
struct CoupledBlock {
  int block = 0;      // block number, 1-based (row of data::s_localdim)
  int first = 0;      // first multiplet of the block, 1-based
  int dim = 0;        // number of multiplets (and states) of the block
  int twos = 0;       // doubled total spin
  std::vector<double> energies;     // (dim), joules
  std::vector<double> vectors;      // (dim, dim) column-major: column k is state k
  std::vector<double> gfactors;     // (dim)
  std::vector<double> projections;  // (dim, n) column-major: spin projection c_i of site i
};

// Receives every solved block, from the worker thread that solved it; blocks
// arrive in no fixed order and concurrently, so the receiver writes only what
// belongs to its block.
using CoupledBlockSink = std::function<void(const CoupledBlock&)>;

// Solves every block for the exchange constants jss(i, j, 3), i < j, in cm-1 and
// the site g-values gfactor(3, i) and writes, for every state k (numbered like the
// multiplets: block by block, ascending energy within a block), energies(k) in
// joules, the coefficients vectors(:, k) over the multiplets (zero outside its
// block), its effective g gfactors(k) and the spin projection coefficients
// projections(k, i) = <S_iz>/M.  The outputs are (re)allocated when their shapes
// are not (sdim), (sdim, sdim), (sdim), (sdim, n), and zeroed.  Does nothing when
// the abort flag is set; a failed block ends the job.
void evaluate_coupled_system(const data::RArr<3>& jss, const data::RArr<2>& gfactor,
                             data::RArr<1>& energies, data::RArr<2>& vectors,
                             data::RArr<1>& gfactors, data::RArr<2>& projections);

// The parallel region of the solver: solves every block and hands it to sink.
// Lets callers keep results block by block when the dense sdim x sdim eigenvector
// matrix would not fit in memory.
void evaluate_coupled_blocks(const data::RArr<3>& jss, const data::RArr<2>& gfactor,
                             const CoupledBlockSink& sink);

// Threads of the solver's region: max(1, min(data::maxcpu, data::numblocks)).
int coupled_team_size();

// Frees the per-job table of recoupling coefficients (couple_states does it at
// the start of every job; the table is rebuilt on the first solve).
void release_coupling_cache();

}  // namespace ang_mom
