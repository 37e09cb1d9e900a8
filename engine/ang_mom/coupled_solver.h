// The block solver of the isotropic-exchange approximation.
//
// H = -2 sum_{i<j} J_ij S_i.S_j is solved once per block of equal total spin over
// the multiplets of data::s_basis (built by ang_mom::couple_states).  Blocks run
// in parallel, max(1, min(data::maxcpu, data::numblocks)) threads, largest block
// first, each block on one thread with single-threaded BLAS.  A block's
// eigenvectors are computed only when something reads them (the caller keeps
// them, or the projections are asked for or make the effective g of unequal site
// g-values); otherwise the block is diagonalised for its eigenvalues alone.
//
// Memory: each thread holds the matrices of the block it solves, and the blocks
// held at once stay within 40 % of the memory available when the solve starts
// (a block waits for others to finish rather than exceed it).  Before anything is
// allocated the solver checks that the largest block, with whatever is kept, fits
// in the available memory at all, and otherwise ends the job with "Not enough
// memory for the matrices of dimension N".
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "data/state.h"

namespace ang_mom {

// What a caller reads of the solved states besides energies and effective g.
struct CoupledNeeds {
  bool vectors = false;      // every state's coefficients over the multiplets
  bool projections = false;  // the spin projection coefficients of every state
};

// One solved block of total spin S: its states in ascending energy.
struct CoupledBlock {
  int block = 0;      // block number, 1-based (row of data::s_localdim)
  int first = 0;      // first multiplet of the block, 1-based
  int dim = 0;        // number of multiplets (and states) of the block
  int twos = 0;       // doubled total spin
  std::vector<double> energies;     // (dim), joules
  std::vector<double> vectors;      // (dim, dim) column-major, column k is state k; empty
                                    // unless the vectors were asked for
  std::vector<double> gfactors;     // (dim)
  std::vector<double> projections;  // (dim, n) column-major, spin projection c_i of site
                                    // i; empty unless asked for
};

// The eigenvectors of the total-spin states, block by block.  States and
// multiplets are numbered alike (block after block, as in data::s_localdim), and a
// state has coefficients only over the multiplets of its own block, so only the
// diagonal blocks are stored.  The states may be viewed in another order
// (sort_states): column i is then the state order(i).
class BlockVectors {
 public:
  // Empty slots for the blocks of data::s_localdim, states in solver order.
  void reset();
  void clear();
  // Stores the d x d column-major vectors of block b (1-based).  Different blocks
  // may be stored from different threads at once.
  void store(int block, std::vector<double>&& vectors);
  // Coefficient of multiplet j in the state shown as column i (both 1-based).
  double operator()(data::Index j, data::Index i) const;
  // Shows column i as the solver's state order(i), i = 1 .. order.size().
  void sort_states(const data::IArr<1>& order);
  // Bytes held by the stored vectors.
  double bytes() const;

 private:
  std::vector<int> first_, dim_;         // per block (0-based)
  std::vector<int> block_of_;            // per multiplet (0-based): its block
  std::vector<std::vector<double>> v_;   // per block
  std::vector<int> state_;               // column i (0-based) -> solver state (0-based)
};

// Receives every solved block, from the worker thread that solved it; blocks
// arrive in no fixed order and concurrently, so the receiver writes only what
// belongs to its block.  It may take the block's arrays.
using CoupledBlockSink = std::function<void(CoupledBlock&)>;

// Solves every block for the exchange constants jss(i, j, 3), i < j, in cm-1 and
// the site g-values gfactor(3, i) and writes, for every state k (numbered like the
// multiplets: block by block, ascending energy within a block), energies(k) in
// joules and its effective g gfactors(k); when vectors is given, every block's
// eigenvectors; when projections is given, the spin projection coefficients
// projections(k, i) = <S_iz>/M.  The arrays are (re)allocated when their shapes are
// not (sdim), (sdim), (sdim, n), and zeroed.  Does nothing when the abort flag is
// set; a failed block or a lack of memory ends the job.
void evaluate_coupled_system(const data::RArr<3>& jss, const data::RArr<2>& gfactor,
                             data::RArr<1>& energies, BlockVectors* vectors,
                             data::RArr<1>& gfactors, data::RArr<2>* projections);

// Bytes that the blocks solved at once may hold: 40 % of the available memory.
double coupled_block_budget();

// The parallel region of the solver: solves every block and hands it to sink,
// with the vectors and projections when needs asks for them, holding at most
// budget bytes of working sets at once (a block above the budget runs alone).
void evaluate_coupled_blocks(const data::RArr<3>& jss, const data::RArr<2>& gfactor,
                             CoupledNeeds needs, const CoupledBlockSink& sink,
                             double budget = coupled_block_budget());

// Threads of the solver's region: the engine's team rule (data::region_team:
// data::maxcpu, 0 for all processors but one, never more than the processors,
// the environment allows or can be created) over the blocks, each of work d^3.  The memory the blocks in flight may hold
// bounds how many of them run at once (evaluate_coupled_blocks).
int coupled_team_size();

// Bytes that solving one block of dimension d takes on its thread (its matrix and
// the eigensolver's work arrays, and the arrays of its states for n sites), with
// or without eigenvectors.
double block_working_set(std::int64_t d, int n, bool vectors);

// Frees the per-job table of recoupling coefficients (couple_states does it at
// the start of every job; the table is rebuilt on the first solve).
void release_coupling_cache();

}  // namespace ang_mom
