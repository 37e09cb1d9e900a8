// Eigenstates and energy levels of the full model at the static field.
#include "props/states.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "ang_mom/hamiltonian.h"
#include "ang_mom/linalg.h"
#include "data/job_files.h"
#include "data/run_log.h"
#include "props/g_tensors.h"
#include "props/job_file.h"
#include "props/props.h"
#include "props/states_report.h"
#include "zan.h"

namespace props {
namespace {

bool fit_like() {
  const std::string m = data::mode();
  return m == "fit" || m == "sur";
}

constexpr const char* kParamsHint = "Check: ****Params block";

// Multiplicities are refused as the input reader refuses them; the approximation's
// limits as its other limits are (message lines without the error banner).
void refuse(const std::string& title) { data::error(title, kParamsHint); }
void refuse_letters(const char* line) { data::fatal_lines({line, kParamsHint}); }

// Makes sure a result array has the shape the states calculation fills.
bool levels_ready() {
  using data::levs_calc;
  if (levs_calc.allocated() && levs_calc.extent(1) >= data::totaldim) return true;
  return got_memory(levs_calc.allocate(data::totaldim), "the energy levels");
}

bool matrix_elements_ready() {
  using data::me_calc;
  const data::Index td = data::totaldim;
  if (me_calc.allocated() && me_calc.extent(1) == 3 && me_calc.extent(2) == td &&
      me_calc.extent(3) == td)
    return true;
  return got_memory(me_calc.allocate(3, td, td), "the matrix elements");
}

// Gives every eigenvector (column) one phase convention, whatever the eigensolver
// returned: its largest coefficient (the first of those within 1e-8 of the
// largest modulus) real and positive.  A pure product state then reads +1, and
// the reports and matrix elements between eigenstates do not change with the
// solver's own phase choice.
void fix_phases(data::CArr<2>& vecs) {
  const data::Index td = vecs.extent(1);
  for (data::Index j = 1; j <= vecs.extent(2); ++j) {
    double largest = 0.0;
    for (data::Index i = 1; i <= td; ++i) largest = std::max(largest, std::abs(vecs(i, j)));
    if (largest == 0.0) continue;
    data::Index pivot = 1;
    while (std::abs(vecs(pivot, j)) < largest * (1.0 - 1e-8)) ++pivot;
    const data::cplx c = vecs(pivot, j);
    const double modulus = std::abs(c);
    const data::cplx phase = std::conj(c) / modulus;
    for (data::Index i = 1; i <= td; ++i) vecs(i, j) *= phase;
    vecs(pivot, j) = modulus;
  }
}

// The spin matrices between eigenstates into data::me_calc(k, :, :).
bool fill_matrix_elements(OperatorBuilder& ops, const data::CArr<2>& vecs, data::CArr<2>& work) {
  if (!matrix_elements_ready()) return false;
  const data::Index td = data::totaldim;
  for (int k = 1; k <= 3; ++k) {
    if (!ops.eigenstate_basis(OperatorSet::spin, k, vecs, work)) return false;
    for (data::Index j = 1; j <= td; ++j)
      for (data::Index i = 1; i <= td; ++i) data::me_calc(k, i, j) = work(i, j);
  }
  return true;
}

// The doublets' moment matrices without a whole basis change per component.
bool fill_doublet_moments(OperatorBuilder& ops, const data::CArr<2>& vecs, data::CArr<2>& work,
                          std::vector<DoubletMoments>& doublets) {
  for (int k = 1; k <= 3; ++k) {
    if (doublets.empty()) break;
    if (!ops.product_basis(OperatorSet::moment, k, work)) return false;
    if (!doublet_moments_from_product_basis(work, vecs, k, doublets)) return false;
  }
  return !data::aborted();
}

}  // namespace

// ------------------------------------------------------------ static Hamiltonian

void static_field(double field[3]) {
  for (int k = 0; k < 3; ++k)
    field[k] = data::static_field_magnitude * data::static_field_direction[k];
}

bool static_hamiltonian(char uplo, const data::ModelParams& p, data::CArr<2>& h,
                        data::RArr<2>& dummyr) {
  const int td = data::totaldim;
  if (!got_memory(h.allocate(td, td) && dummyr.allocate(1, 1),
                  "a matrix of dimension " + std::to_string(td)))
    return false;
  double field[3];
  static_field(field);
  ang_mom::matrix_elements('I', uplo, dummyr, h, field, p, 1, 1, 1, 1, 0);
  return !data::aborted();
}

bool any_orbital_part() {
  long long sum = 0;
  for (int i = 1; i <= data::num_sites; ++i) sum += data::twol(i);
  return sum != 0;
}

bool product_basis_refused(const char* line) {
  if (data::approx != 1) return false;
  data::output_warning(line);
  return true;
}

void tell_window_when_in_place() {
  data::when_in_place([gui = data::ptr_to_c_code] { send_states_signal(gui); });
}

// ------------------------------------------------------------ operator builds

OperatorBuilder::OperatorBuilder(const data::ModelParams& p) : params_(p) {
  // Only the Zeeman term is assembled, so the substitute set needs nothing but
  // its g matrices and orbital reduction factors.
  const int n = data::num_sites;
  substitutes_ok_ = dummyr_.allocate(1, 1) && substitute_.gmat.allocate(3, 3, n) &&
                    substitute_.orbred.allocate(n);
}

void OperatorBuilder::select(OperatorSet set) {
  if (set == OperatorSet::moment) return;
  const double g = set == OperatorSet::spin ? 1.0 : 0.0;
  substitute_.gmat.fill(0.0);
  for (int i = 1; i <= data::num_sites; ++i)
    for (int k = 1; k <= 3; ++k) substitute_.gmat(k, k, i) = g;
  substitute_.orbred.fill(set == OperatorSet::spin ? 0.0 : 1.0);
}

bool OperatorBuilder::product_basis(OperatorSet set, int axis, data::CArr<2>& m) {
  if (data::aborted()) return false;
  if (!got_memory(substitutes_ok_, "the operator parameters")) return false;
  const data::Index td = data::totaldim;
  if (!m.allocated() || m.extent(1) != td || m.extent(2) != td) {
    if (!got_memory(m.allocate(td, td), "a matrix of dimension " + std::to_string(td)))
      return false;
  }
  select(set);
  const bool own = set == OperatorSet::moment;
  double field[3] = {0.0, 0.0, 0.0};
  field[axis - 1] = 1.0;
  ang_mom::matrix_elements('I', 'A', dummyr_, m, field, own ? params_ : substitute_, 0, 0, 1, 0,
                           0);
  if (data::aborted()) return false;
  const double beta = data::beta;
  for (data::cplx& v : m) v = data::cplx(v.real() / beta, v.imag() / beta);
  return true;
}

bool OperatorBuilder::eigenstate_basis(OperatorSet set, int axis, const data::CArr<2>& vecs,
                                       data::CArr<2>& m) {
  if (!product_basis(set, axis, m)) return false;
  ang_mom::expectation('I', data::totaldim, dummyr_, vecs, dummyr_, m);
  return !data::aborted();
}

// ------------------------------------------------------------------ job checks

bool multiplicities_fit() {
  using namespace data;
  if (given_multiplicities == 0) return true;
  if (num_mult < 1 || !gtendegen.allocated() || gtendegen.extent(1) < num_mult) {
    refuse("Multiplicities (mults) need at least one group");
    return false;
  }
  long long sum = 0;
  for (int k = 1; k <= num_mult; ++k) {
    if (gtendegen(k) < 1) {
      refuse("Multiplicities (mults) must be 1 or more");
      return false;
    }
    sum += gtendegen(k);
  }
  if (sum > totaldim) {
    refuse("Multiplicities (mults) add up to " + std::to_string(sum) + ", more than the " +
           std::to_string(totaldim) + " levels of the spin system");
    return false;
  }
  return true;
}

void check_state_requests() {
  using namespace data;
  if (aborted()) return;
  const std::string m = mode();
  if (m != "sim" && m != "fit" && m != "sur") return;
  if (approx == 1) {
    if (wants('g') || wants('d'))
      return refuse_letters("Cannot calculate g-tensors with the Approx mode");
    if (wants('x')) return refuse_letters("Cannot calculate matrix elements with the Approx mode");
    return;
  }
  multiplicities_fit();
}

// ------------------------------------------------------------------ calc_states

void calc_states(const ModelParams& p) {
  using namespace data;
  if (aborted()) return;
  const bool sim = mode() == "sim";
  const bool want_g = wants('g') || wants('d');
  const bool want_x = fit_like() && wants('x');
  const int td = totaldim;
  if (!levels_ready()) return;

  // The Hamiltonian at the static field, then its eigenvalues and, when anything
  // but the levels is asked for, its eigenvectors.
  CArr<2> vecs;
  RArr<2> dummyr;
  if (!static_hamiltonian('U', p, vecs, dummyr)) return;
  const char jobz = sim || want_g || want_x ? 'V' : 'N';
  ang_mom::diagonalize('I', jobz, 'U', td, dummyr, vecs, levs_calc);
  if (aborted() || jobz == 'N') return;
  fix_phases(vecs);

  OperatorBuilder ops(p);
  if (sim) {
    // The report, its operator files and the g-tensors; the window is told once
    // the report is complete and in place.
    if (!multiplicities_fit()) return;
    group_levels();
    if (aborted()) return;
    if (write_states_report(ops, vecs)) tell_window_when_in_place();
    return;
  }
  CArr<2> work;
  if (want_x && !fill_matrix_elements(ops, vecs, work)) return;
  if (!want_g) return;
  if (!multiplicities_fit()) return;
  group_levels();
  if (aborted()) return;
  std::vector<DoubletMoments> doublets = doublets_of_groups();
  if (!fill_doublet_moments(ops, vecs, work, doublets)) return;
  pseudo_spin_g_tensors(doublets, nullptr);
}

}  // namespace props
