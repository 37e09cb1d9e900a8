// Pseudo-spin g-tensors of the doublets among the levels at the static field.
//
// The levels data::levs_calc are divided into groups of (nearly) degenerate
// levels, data::num_mult groups of data::gtendegen levels each, either as given
// by the ****Params keyword mults or found by comparing each level with the one
// below it.  For every group of exactly two levels a and b, with M_p the moment
// matrices mu_p / beta between eigenstates,
//   G(p, q) = 2 sum_{i, j in {a, b}} Re[M_p(i, j) M_q(j, i)]
// (g^2 times the unit matrix for a free spin 1/2), and the principal g values are
// the square roots of its eigenvalues, in ascending order, each with its axis.
#pragma once

#include <vector>

#include "data/state.h"

namespace props {

class JobFile;

// One doublet (levels a < b, 1-based) and the moment matrices restricted to it:
// m[p][i][j] = M_{p+1}(level i, level j) with i, j = 0 for a and 1 for b.
struct DoubletMoments {
  int a = 0, b = 0;
  data::cplx m[3][2][2] = {};
};

// True when level e2 joins the group of the level e1 below it: equal, or closer
// than 1000 eps times the scale of the spectrum, the largest |E| of its levels.
// The eigensolver returns every level to a few eps times that scale, whatever
// the level's own distance from the arbitrary zero of energy: a doublet near
// E = 0 is split by that rounding and must still count as one doublet, while a
// static field of any practical size splits a doublet by far more.
bool same_group(double e1, double e2, double scale);

// Without given multiplicities, sets data::num_mult and data::gtendegen from the
// levels (allocating gtendegen when it holds fewer than totaldim entries); given
// multiplicities are left as they are.
void group_levels();

// The doublets of the current groups, in the order of the groups.
std::vector<DoubletMoments> doublets_of_groups();

// Fills component p (1..3) of every doublet from the full matrix mu between
// eigenstates.
void take_doublet_moments(const data::CArr<2>& mu, int p, std::vector<DoubletMoments>& doublets);

// The same from the product-basis matrix a (Hermitian, upper triangle read) and
// the eigenvectors vecs: only the doublets' columns are transformed, which costs
// one product with 2 x (number of doublets) columns instead of a whole basis
// change.  False when the job ends (no memory, the abort flag).
bool doublet_moments_from_product_basis(const data::CArr<2>& a, const data::CArr<2>& vecs, int p,
                                        std::vector<DoubletMoments>& doublets);

// The g-tensor stage: data::g_numcalc, data::g_calc (3, doublet) ascending and
// data::gdir_calc (3, 3, doublet) with the axis of g_calc(p, c) in column p.  With
// a report (operation mode "sim") it also writes the multiplicities and one line
// or g-tensor block per group.  Returns at once when the abort flag is set.
void pseudo_spin_g_tensors(const std::vector<DoubletMoments>& doublets, JobFile* report);

}  // namespace props
