// Eigenstates of the full model at the static field: what the states report
// and the pseudo-spin g-tensors share.  props::calc_states itself is
// declared in props/props.h.
#pragma once

#include "data/model_params.h"
#include "data/state.h"

namespace props {

// Job-start checks of what the states calculation is asked for, once the
// dimension is known: with the total-spin approximation (approx = 1) the letters
// g, d and x are refused, since neither g-tensors nor matrix elements exist
// there; given multiplicities ("mults") must each be at least 1 and add up to no
// more than the number of levels.  A refusal names the ****Params block and ends
// the job.
void check_state_requests();

// True when the given multiplicities fit data::totaldim levels; otherwise reports
// as check_state_requests does and ends the job.
bool multiplicities_fit();

// The static field vector, magnitude times direction (tesla).
void static_field(double field[3]);

// Allocates h (totaldim x totaldim) and the placeholder dummyr and assembles the
// model Hamiltonian at the static field (spin-orbit, inter-site, Zeeman and
// crystal-field terms) as a complex Hermitian matrix, the upper triangle (uplo
// 'U') or every element ('A').  False when the job ends (no memory, a NaN).
bool static_hamiltonian(char uplo, const data::ModelParams& p, data::CArr<2>& h,
                        data::RArr<2>& dummyr);

// True when some site has an orbital momentum (the L operators exist).
bool any_orbital_part();

// In the total-spin approximation the product-basis outputs do not exist: sends
// the line and returns true.
bool product_basis_refused(const char* line);

// Tells the window that the states report of a simulation is there
// (send_states_signal), once it is in place with the rest of the run's files.
void tell_window_when_in_place();

// The operator sets whose matrices between eigenstates the states calculation
// builds: the total spin S, the total orbital momentum L and the magnetic moment
// mu / beta = g.S + kappa L of the model.
enum class OperatorSet { spin, orbital, moment };

// Builds component matrices of one operator set for the model parameter set of a
// calc_states call.  Each build assembles the Zeeman term alone at a unit field
// along the axis with the set's g matrices and orbital reduction factors, over
// the whole product basis, and divides it by the Bohr magneton.
class OperatorBuilder {
 public:
  explicit OperatorBuilder(const data::ModelParams& p);

  // Component axis (1, 2, 3 = x, y, z) of the set over the product basis into m
  // (totaldim x totaldim, allocated here when needed).  False when the job ends
  // (a NaN element, no memory, the abort flag).
  bool product_basis(OperatorSet set, int axis, data::CArr<2>& m);
  // The same, transformed into the eigenstate basis of the eigenvectors vecs
  // (columns): element (i, j) is the matrix element between eigenstates i and j.
  bool eigenstate_basis(OperatorSet set, int axis, const data::CArr<2>& vecs, data::CArr<2>& m);

 private:
  void select(OperatorSet set);

  const data::ModelParams& params_;
  data::RArr<2> dummyr_;
  data::ModelParams substitute_;  // g matrices and orbital reduction of the spin and orbital sets
  bool substitutes_ok_ = false;
  OperatorSet selected_ = OperatorSet::moment;
};

}  // namespace props
