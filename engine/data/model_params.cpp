// Unit conversion of the EPR inputs, the relations applied to a model before it
// is evaluated, and the slot that holds a pair's coupling.
#include "data/model_params.h"

#include <algorithm>
#include <utility>

#include "data/constants.h"
#include "data/rotate.h"
#include "data/state.h"

namespace data {

bool ModelParams::allocate(int n) {
  // The && chain stops at the first allocation that fails, so the arrays after it are left
  // unallocated; a2, a4 and a6 take q = -k..k through Dim.
  return lamda.allocate(n, 6) && orbred.allocate(n) && exmat.allocate(3, 3, n, n) &&
         gmat.allocate(3, 3, n) && a2.allocate(n, Dim{-2, 2}) && a4.allocate(n, Dim{-4, 4}) &&
         a6.allocate(n, Dim{-6, 6});
}

bool EprInputs::allocate_site_arrays(int n) {
  return strain_lamda.allocate(n, 6) && strain_orbred.allocate(n) &&
         strain_exmat.allocate(3, 3, n, n) && strain_jss.allocate(n, n, 3) &&
         strain_dss.allocate(n, n, 3) && strain_gfactor.allocate(3, n) &&
         strain_a2.allocate(n, Dim{-2, 2}) && strain_a4.allocate(n, Dim{-4, 4}) &&
         strain_a6.allocate(n, Dim{-6, 6}) && cfp_rot.allocate(n, 3) && ex_rot.allocate(n, n, 3);
}

void convert_epr_units(EprInputs& e) {
  // Two separate steps keep the order (w * 1e9) * h that the header promises: 1 GHz becomes 1e9
  // Hz, then 1e9 * kPlanck joules.
  for (double& w : e.linewidth) {
    w = w * 1e9;
    w = w * kPlanck;
  }
  for (double& m : e.mosaic) {
    // Multiplying before dividing, as the header gives it: 90 degrees becomes 90 * pi, then pi /
    // 2.
    m = m * kPi;
    m = m / 180.0;
  }
}

void apply_model_relations(ModelParams& m, EprInputs& e, bool with_strains) {
  if (with_strains) {
    for (int i = 1; i <= num_sites; ++i) {
      // Only sites with force_cubic 1 are tied, and their strain widths take the same factors:
      // B_4^0 = 0.1 gives B_4^4 = 0.5.
      if (force_cubic(i) != 1) continue;
      m.a4(i, 4) = 5.0 * m.a4(i, 0);
      m.a6(i, 4) = -21.0 * m.a6(i, 0);
      e.strain_a4(i, 4) = 5.0 * e.strain_a4(i, 0);
      e.strain_a6(i, 4) = -21.0 * e.strain_a6(i, 0);
    }
  }
  for (int i = 1; i <= num_sites; ++i) {
    // This division comes before the rotation, so a rotated site turns a B_2^0 that has already
    // been divided by 3.
    if (d_not_b20(i) == 1) {
      m.a2(i, 0) = m.a2(i, 0) / 3.0;
      if (with_strains) e.strain_a2(i, 0) = e.strain_a2(i, 0) / 3.0;
    }
    if (do_rotate(i) == 1) {
      double b2[5], b4[9], b6[13];
      // The parameters are copied into flat buffers offset by k, so that element 0 holds q = -k,
      // for rotate_cfp; they are copied back afterwards.
      for (int q = -2; q <= 2; ++q) b2[q + 2] = m.a2(i, q);
      for (int q = -4; q <= 4; ++q) b4[q + 4] = m.a4(i, q);
      for (int q = -6; q <= 6; ++q) b6[q + 6] = m.a6(i, q);
      rotate_cfp(e.cfp_rot(i, 1), e.cfp_rot(i, 2), e.cfp_rot(i, 3), b2, b4, b6);
      for (int q = -2; q <= 2; ++q) m.a2(i, q) = b2[q + 2];
      for (int q = -4; q <= 4; ++q) m.a4(i, q) = b4[q + 4];
      for (int q = -6; q <= 6; ++q) m.a6(i, q) = b6[q + 6];
      // The address of gmat(1, 1, i) is the start of the site's column-major 3x3 block.
      rotate_mat(e.cfp_rot(i, 1), e.cfp_rot(i, 2), e.cfp_rot(i, 3), &m.gmat(1, 1, i));
    }
    for (int j = 1; j <= num_sites; ++j) {
      if (do_exrotate(i, j) == 1)
        rotate_mat(e.ex_rot(i, j, 1), e.ex_rot(i, j, 2), e.ex_rot(i, j, 3), &m.exmat(1, 1, i, j));
    }
  }
}

namespace {

// A coupling in the slot (p, q) as the pair blocks stored it: exchange constants
// and antisymmetric vectors, or an interaction matrix.
bool holds_coupling(int p, int q) {
  // Returns at the first non-zero component; use_interaction_matrix decides whether exmat or jss
  // and dss are looked at.
  for (int c = 1; c <= 3; ++c) {
    if (use_interaction_matrix == 1) {
      for (int r = 1; r <= 3; ++r)
        if (exmat(r, c, p, q) != 0.0) return true;
    } else if (jss(p, q, c) != 0.0 || dss(p, q, c) != 0.0) {
      return true;
    }
  }
  return false;
}

}  // namespace

PairSlot pair_slot(int a, int b) {
  // The order named is tried first: pair_slot(3, 1) with a coupling only at (1, 3) gives {1, 3,
  // true}, and with none gives {1, 3, false}.
  if (holds_coupling(a, b)) return {a, b, true};
  if (holds_coupling(b, a)) return {b, a, true};
  return {std::min(a, b), std::max(a, b), false};
}

void set_pair_rotation(EprInputs& e, int a, int b, int component, double angle) {
  // Both orders are flagged and given the same angle; for a == b this writes the one slot twice.
  for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, a}}) {
    do_exrotate(p, q) = 1;
    e.ex_rot(p, q, component) = angle;
  }
}

}  // namespace data
