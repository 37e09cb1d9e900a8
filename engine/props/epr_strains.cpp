// Derivative operators of the strained model parameters.
#include "props/epr_strains.h"

#include "data/rotate.h"
#include "data/run_log.h"
#include "data/state.h"

namespace props::epr {
namespace {

// A width of exactly 0 (or -0) marks a parameter as not strained; any other value, negative ones
// included, makes it strained.
bool given(double w) { return w != 0.0; }  // a NaN width counts as given

// An unallocated flag array reads as 0 at every index, so its option is off for every site or
// pair.
int flag(const data::IArr<1>& f, int i) { return f.allocated() ? f(i) : 0; }
int flag(const data::IArr<2>& f, int i, int j) { return f.allocated() ? f(i, j) : 0; }

// The unit parameter set: zero but for the entry being differentiated, every
// orbital reduction factor 1.
bool allocate_unit_set(data::ModelParams& u, int n) {
  // Builder::run reads this false as out of memory. Every orbital reduction factor is set to 1
  // here and the builder never changes them, so every derivative keeps the model's orbital
  // reduction at 1.
  if (!u.allocate(n)) return false;
  u.orbred.fill(1.0);
  return true;
}

// Visits the strained parameters in the same order and branches as count_strains. For each one it
// sets a single entry of unit_, builds that operator, then clears the entry, so each operator sees
// its own parameter alone.
class Builder {
 public:
  Builder(const ModelParams& model, const EprInputs& e, std::vector<StrainOperator>& ops)
      : model_(model), e_(e), ops_(ops) {}

  // The appends stop as soon as the abort flag is set, so ops can hold fewer operators than
  // planned. The return value then reports the abort.
  bool run() {
    const int n = data::num_sites;
    // dummy_ is allocated once and shared by every matrix_elements call.
    if (!allocate_unit_set(unit_, n) || !dummy_.allocate(1, 1)) return frame::no_memory(data::totaldim);
    for (int a = 1; a <= n && !data::aborted(); ++a) {
      for (int k = 1; k <= 6; ++k) {
        if (!given(e_.strain_lamda(a, k))) continue;
        unit_.lamda(a, k) = 1.0;
        constant(e_.strain_lamda(a, k), 1, 0, 0);
        // Only one lamda entry was 1, so filling the whole array with 0 restores the all-zero
        // state for the next k.
        unit_.lamda.fill(0.0);
      }
      for (int b = 1; b <= n; ++b) exchange(a, b);
      g_factor(a);
      crystal_field(a, 2, unit_.a2, e_.strain_a2);
      crystal_field(a, 4, unit_.a4, e_.strain_a4);
      crystal_field(a, 6, unit_.a6, e_.strain_a6);
      if (given(e_.strain_orbred(a))) orbital_reduction(e_.strain_orbred(a));
    }
    return !data::aborted();
  }

 private:
  // emplace_back can reallocate the vector, so the returned reference stays valid only until the
  // next append.
  StrainOperator& next(double sigma) {
    ops_.emplace_back();
    ops_.back().sigma = sigma;
    return ops_.back();
  }

  // The next operator with room for its field-independent part; nullptr after a
  // report.
  StrainOperator* next_constant(double sigma) {
    if (data::aborted()) return nullptr;
    StrainOperator& op = next(sigma);
    // The field-independent part is a full totaldim x totaldim complex matrix for each operator.
    if (!op.constant.allocate(data::totaldim, data::totaldim)) {
      frame::no_memory(data::totaldim);
      return nullptr;
    }
    op.has_constant = true;
    return &op;
  }

  // A field-independent operator of the unit set with one of the selectors
  // spin-orbit, inter-site or crystal field.
  void constant(double sigma, int soc, int inter, int cf) {
    StrainOperator* op = next_constant(sigma);
    if (op == nullptr) return;
    const double zero[3] = {0.0, 0.0, 0.0};
    ang_mom::matrix_elements('I', 'U', dummy_, op->constant, zero, unit_, soc, inter, 0, cf, 0);
  }

  // The pair's unit exchange matrix is rotated in place when that pair is flagged, as the model's
  // own exchange is. The caller sets the entries beforehand, and they are cleared afterwards.
  void exchange_operator(int a, int b, double sigma) {
    if (flag(data::do_exrotate, a, b) == 1)
      data::rotate_mat(e_.ex_rot(a, b, 1), e_.ex_rot(a, b, 2), e_.ex_rot(a, b, 3),
                       &unit_.exmat(1, 1, a, b));
    constant(sigma, 0, 1, 0);
    unit_.exmat.fill(0.0);
  }

  void exchange(int a, int b) {
    // An isotropic strain needs all three widths. It then yields one operator with the unit matrix
    // diag(1, 1, 1) and sigma taken from the first width. For example, widths (0.1, 0.2, 0.3) give
    // one operator with sigma 0.1, and widths (0.1, 0, 0.3) give none.
    if (flag(data::epr_iso_ex_strain, a, b) == 1) {
      if (!(given(e_.strain_jss(a, b, 1)) && given(e_.strain_jss(a, b, 2)) &&
            given(e_.strain_jss(a, b, 3))))
        return;
      for (int c = 1; c <= 3; ++c) unit_.exmat(c, c, a, b) = 1.0;
      exchange_operator(a, b, e_.strain_jss(a, b, 1));
      return;
    }
    // In matrix form, each given element (c1, c2) gets its own operator with a single 1 at that
    // position.
    if (data::use_interaction_matrix == 1) {
      for (int c1 = 1; c1 <= 3; ++c1)
        for (int c2 = 1; c2 <= 3; ++c2) {
          if (!given(e_.strain_exmat(c1, c2, a, b))) continue;
          unit_.exmat(c1, c2, a, b) = 1.0;
          exchange_operator(a, b, e_.strain_exmat(c1, c2, a, b));
        }
      return;
    }
    // J_c on the diagonal, then the antisymmetric D_c as eps_ijc.
    static constexpr int kD[3][2] = {{2, 3}, {3, 1}, {1, 2}};
    for (int c = 1; c <= 3; ++c) {
      if (given(e_.strain_jss(a, b, c))) {
        unit_.exmat(c, c, a, b) = 1.0;
        exchange_operator(a, b, e_.strain_jss(a, b, c));
      }
      if (given(e_.strain_dss(a, b, c))) {
        const int i = kD[c - 1][0], j = kD[c - 1][1];
        unit_.exmat(i, j, a, b) = 1.0;
        unit_.exmat(j, i, a, b) = -1.0;
        exchange_operator(a, b, e_.strain_dss(a, b, c));
      }
    }
  }

  // The Zeeman term of the unit g matrix, linear in the field.
  void g_operator(int a, double sigma) {
    if (flag(data::do_rotate, a) == 1)
      data::rotate_mat(e_.cfp_rot(a, 1), e_.cfp_rot(a, 2), e_.cfp_rot(a, 3), &unit_.gmat(1, 1, a));
    // The g operator has no field-independent part: has_constant stays false and its constant
    // matrix is never allocated.
    StrainOperator& op = next(sigma);
    op.has_field = true;
    op.field.build('I', 'U', unit_);
    unit_.gmat.fill(0.0);
  }

  void g_factor(int a) {
    if (data::aborted()) return;
    // The isotropic g strain follows the same all-three-widths rule as the isotropic exchange: one
    // operator on diag(1, 1, 1) with the first width as sigma.
    if (flag(data::epr_iso_g_strain, a) == 1) {
      if (!(given(e_.strain_gfactor(1, a)) && given(e_.strain_gfactor(2, a)) &&
            given(e_.strain_gfactor(3, a))))
        return;
      for (int c = 1; c <= 3; ++c) unit_.gmat(c, c, a) = 1.0;
      g_operator(a, e_.strain_gfactor(1, a));
      return;
    }
    for (int c = 1; c <= 3; ++c) {
      if (!given(e_.strain_gfactor(c, a))) continue;
      unit_.gmat(c, c, a) = 1.0;
      g_operator(a, e_.strain_gfactor(c, a));
    }
  }

  void crystal_field(int a, int k, data::RArr<2>& unit, const data::RArr<2>& strain) {
    for (int q = -k; q <= k; ++q) {
      if (!given(strain(a, q))) continue;
      // unit refers to unit_.a2, a4 or a6, so this sets the entry inside the unit set.
      unit(a, q) = 1.0;
      if (flag(data::do_rotate, a) == 1) {
        // The copies hold 2k+1 values for ranks 2, 4 and 6 (5, 9 and 13), indexed at r + k. All
        // three ranks are passed because rotate_cfp takes them together.
        double b2[5], b4[9], b6[13];
        for (int r = -2; r <= 2; ++r) b2[r + 2] = unit_.a2(a, r);
        for (int r = -4; r <= 4; ++r) b4[r + 4] = unit_.a4(a, r);
        for (int r = -6; r <= 6; ++r) b6[r + 6] = unit_.a6(a, r);
        data::rotate_cfp(e_.cfp_rot(a, 1), e_.cfp_rot(a, 2), e_.cfp_rot(a, 3), b2, b4, b6);
        for (int r = -2; r <= 2; ++r) unit_.a2(a, r) = b2[r + 2];
        for (int r = -4; r <= 4; ++r) unit_.a4(a, r) = b4[r + 4];
        for (int r = -6; r <= 6; ++r) unit_.a6(a, r) = b6[r + 6];
      }
      constant(strain(a, q), 0, 0, 1);
      // This clears the array of this rank, including anything the rotation wrote into it. The
      // other ranks were all zero before the rotation.
      unit.fill(0.0);
    }
  }

  // d/dkappa of the model (spin-orbit and crystal field on L with its own
  // parameters), plus the orbital Zeeman term beta B.L, linear in the field.
  void orbital_reduction(double sigma) {
    StrainOperator* op = next_constant(sigma);
    if (op == nullptr) return;
    // The model's spin-orbit, orbital-reduction and crystal-field parameters with
    // the unit set's exchange and g matrices, which are zero here.
    data::ModelParams kappa;
    kappa.lamda = model_.lamda;
    kappa.orbred = model_.orbred;
    kappa.exmat = unit_.exmat;
    kappa.gmat = unit_.gmat;
    kappa.a2 = model_.a2;
    kappa.a4 = model_.a4;
    kappa.a6 = model_.a6;
    const double zero[3] = {0.0, 0.0, 0.0};
    // Only the last selector is set, unlike the calls in constant().
    ang_mom::matrix_elements('I', 'U', dummy_, op->constant, zero, kappa, 0, 0, 0, 0, 1);
    // The field part is built only when data::maxlnum is positive; otherwise the operator has just
    // its constant part.
    if (data::maxlnum > 0) {
      op->has_field = true;
      op->field.build('I', 'U', unit_);  // g = 0, orbital reduction 1: beta B.L alone
    }
  }

  const ModelParams& model_;
  const EprInputs& e_;
  std::vector<StrainOperator>& ops_;
  data::ModelParams unit_;
  data::RArr<2> dummy_;
};

}  // namespace

// The counts add up as 0/1 from given().
int count_strains(const EprInputs& e) {
  const int n = data::num_sites;
  int count = 0;
  for (int i = 1; i <= n; ++i) {
    for (int k = 1; k <= 6; ++k) count += given(e.strain_lamda(i, k));
    count += given(e.strain_orbred(i));
    for (int j = 1; j <= n; ++j) {
      // An isotropic pair counts once even when one of its widths is 0 and the builder makes no
      // operator for it.
      if (flag(data::epr_iso_ex_strain, i, j) == 1) {
        ++count;
      } else if (data::use_interaction_matrix == 1) {
        for (int c1 = 1; c1 <= 3; ++c1)
          for (int c2 = 1; c2 <= 3; ++c2) count += given(e.strain_exmat(c1, c2, i, j));
      } else {
        for (int c = 1; c <= 3; ++c)
          count += given(e.strain_jss(i, j, c)) + given(e.strain_dss(i, j, c));
      }
    }
    if (flag(data::epr_iso_g_strain, i) == 1) {
      ++count;
    } else {
      for (int c = 1; c <= 3; ++c) count += given(e.strain_gfactor(c, i));
    }
    for (int q = -2; q <= 2; ++q) count += given(e.strain_a2(i, q));
    for (int q = -4; q <= 4; ++q) count += given(e.strain_a4(i, q));
    for (int q = -6; q <= 6; ++q) count += given(e.strain_a6(i, q));
  }
  return count;
}

bool build_strain_operators(const ModelParams& model, const EprInputs& e,
                            std::vector<StrainOperator>& ops) {
  // ops is emptied first, so an early return never leaves operators from an earlier call.
  ops.clear();
  if (data::aborted()) return false;
  return Builder(model, e, ops).run();
}

}  // namespace props::epr
