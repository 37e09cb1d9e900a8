// Stand-in for the Hamiltonian core: spin and orbital sites, (L.S) with lamda(s,1),
// exchange S_a.J.S_b over pairs a < b, Zeeman S.g.B + kappa L.B, rank-2 crystal
// field on spins (metaltype 2).  Dense Kronecker products; small models only.
#include <lapacke.h>

#include <cmath>
#include <complex>
#include <vector>

#include "ang_mom/hamiltonian.h"
#include "ang_mom/linalg.h"
#include "data/run_log.h"

namespace ang_mom {
namespace {

using C = std::complex<double>;
using M = std::vector<C>;  // column-major d x d

struct Factor { int dim; };

// Column-major, so element (i, j) sits at i + j*d throughout these matrices.
M eye(int d) {
  M m(static_cast<std::size_t>(d) * d);
  for (int i = 0; i < d; ++i) m[i + static_cast<std::size_t>(i) * d] = 1.0;
  return m;
}

// Single momentum j (doubled) component p = 0 x, 1 y, 2 z; basis m = -j..j.
M comp(int twoj, int p) {
  const int d = twoj + 1;
  M m(static_cast<std::size_t>(d) * d);
  const double j = 0.5 * twoj;
  for (int a = 0; a < d; ++a) {
    const double ma = -j + a;
    if (p == 2) m[a + static_cast<std::size_t>(a) * d] = ma;
    if (a + 1 < d) {
      const double up = std::sqrt(j * (j + 1) - ma * (ma + 1));  // <a+1|J+|a>
      if (p == 0) {
        m[(a + 1) + static_cast<std::size_t>(a) * d] = 0.5 * up;
        m[a + static_cast<std::size_t>(a + 1) * d] = 0.5 * up;
      } else if (p == 1) {
        m[(a + 1) + static_cast<std::size_t>(a) * d] = C(0, -0.5 * up);
        m[a + static_cast<std::size_t>(a + 1) * d] = C(0, 0.5 * up);
      }
    }
  }
  return m;
}

// Gives c = a b, skipping zero entries of b and running down a column of a in the inner loop.
M mul(const M& a, const M& b, int d) {
  M c(a.size());
  for (int j = 0; j < d; ++j)
    for (int k = 0; k < d; ++k) {
      const C bkj = b[k + static_cast<std::size_t>(j) * d];
      if (bkj == C(0)) continue;
      for (int i = 0; i < d; ++i) c[i + static_cast<std::size_t>(j) * d] += a[i + static_cast<std::size_t>(k) * d] * bkj;
    }
  return c;
}

// Embeds the single-factor operator op of factor f into the product space.
M embed(const std::vector<int>& dims, int f, const M& op) {
  M r{C(1)};
  int dr = 1;
  for (std::size_t k = 0; k < dims.size(); ++k) {
    const M& b = (static_cast<int>(k) == f) ? op : eye(dims[k]);
    const int db = dims[k];
    const int dn = dr * db;
    M n(static_cast<std::size_t>(dn) * dn);
    for (int i1 = 0; i1 < dr; ++i1)
      for (int j1 = 0; j1 < dr; ++j1) {
        const C a = r[i1 + static_cast<std::size_t>(j1) * dr];
        if (a == C(0)) continue;
        for (int i2 = 0; i2 < db; ++i2)
          for (int j2 = 0; j2 < db; ++j2)
            n[(i1 * db + i2) + static_cast<std::size_t>(j1 * db + j2) * dn] = a * b[i2 + static_cast<std::size_t>(j2) * db];
      }
    r.swap(n);
    dr = dn;
  }
  return r;
}

}  // namespace

// Builds the whole d x d matrix in h and copies it at the end into h_r (type 'R') or h_c; the
// three unnamed parameters are not used.
void matrix_elements(char type, char uplo, data::RArr<2>& h_r, data::CArr<2>& h_c,
                     const double field[3], const data::RArr<2>& lamda,
                     const data::RArr<1>& orbred, const data::RArr<4>& exmat,
                     const data::RArr<3>& gmat, const data::RArr<2>& a2, const data::RArr<2>&,
                     const data::RArr<2>&, int do_soc, int do_inter, int do_zeeman, int do_cf,
                     int) {
  if (data::aborted()) return;
  h_r.fill(0.0);
  h_c.fill(C(0));
  // All spin factors come first in site order, then all orbital factors; spin_factor and
  // orb_factor map a site to its position or -1.
  std::vector<int> dims, spin_factor(data::n + 1, -1), orb_factor(data::n + 1, -1);
  for (int s = 1; s <= data::n; ++s)
    if (data::twos(s) > 0) { spin_factor[s] = static_cast<int>(dims.size()); dims.push_back(data::twos(s) + 1); }
  for (int s = 1; s <= data::n; ++s)
    if (data::twol.allocated() && data::twol(s) > 0) { orb_factor[s] = static_cast<int>(dims.size()); dims.push_back(data::twol(s) + 1); }
  // With no factor d stays 1 and h is a single zero element.
  int d = 1;
  for (int x : dims) d *= x;
  M h(static_cast<std::size_t>(d) * d);
  const auto add = [&](const M& m, C f) { for (std::size_t i = 0; i < h.size(); ++i) h[i] += f * m[i]; };
  const auto S = [&](int s, int p) { return embed(dims, spin_factor[s], comp(data::twos(s), p)); };
  const auto L = [&](int s, int p) { return embed(dims, orb_factor[s], comp(data::twol(s), p)); };
  const bool real = type == 'R';
  // L.S is the sum over x, y, z of L_p S_p, scaled by lamda(s,1) * orbred(s); only sites with both
  // a spin and an orbital factor contribute.
  if (do_soc)
    for (int s = 1; s <= data::n; ++s)
      if (spin_factor[s] >= 0 && orb_factor[s] >= 0 && lamda(s, 1) != 0.0)
        for (int p = 0; p < 3; ++p)
          add(mul(L(s, p), S(s, p), d), lamda(s, 1) * orbred(s) * data::energyconvert);
  if (do_inter)
    for (int a = 1; a <= data::n; ++a)
      for (int b = a + 1; b <= data::n; ++b)
        for (int p = 0; p < 3; ++p)
          for (int q = 0; q < 3; ++q) {
            // In real mode only p = q terms remain and all three take exmat(1,1,a,b), an isotropic
            // -2J S_a.S_b; complex mode uses the full tensor.
            if (real && !(p == q)) continue;
            const double j = real ? exmat(1, 1, a, b) : exmat(p + 1, q + 1, a, b);
            if (j == 0.0) continue;
            add(mul(S(a, p), S(b, q), d), -2.0 * data::energyconvert * j);
          }
  if (do_zeeman) {
    for (int s = 1; s <= data::n; ++s) {
      if (spin_factor[s] < 0) continue;
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) {
          // Real mode keeps only g_zz B_z Sz; complex mode adds beta g_pq B_q S_p for every pair.
          if (real && !(p == 2 && q == 2)) continue;
          const double g = gmat(p + 1, q + 1, s);
          if (g == 0.0 || field[q] == 0.0) continue;
          add(S(s, p), data::beta * g * field[q]);
        }
      if (orb_factor[s] >= 0)
        for (int p = 0; p < 3; ++p) {
          // The orbital term beta * orbred * B_p L_p, again only z in real mode.
          if ((real && p != 2) || field[p] == 0.0) continue;
          add(L(s, p), data::beta * orbred(s) * field[p]);
        }
    }
  }
  // Crystal field only in complex mode and only for metaltype 2: a2(s,0)(3Sz^2 - S(S+1)) +
  // a2(s,2)(Sx^2 - Sy^2).
  if (do_cf && !real)
    for (int s = 1; s <= data::n; ++s) {
      if (spin_factor[s] < 0 || !data::metaltype.allocated() || data::metaltype(s) != 2) continue;
      // For twos = 2, S = 1 and ss = 2.
      const double ss = 0.5 * data::twos(s) * (0.5 * data::twos(s) + 1);
      if (a2(s, 0) != 0.0) {
        M o = mul(S(s, 2), S(s, 2), d);
        for (std::size_t i = 0; i < o.size(); ++i) o[i] *= 3.0;
        add(o, a2(s, 0) * data::energyconvert);
        add(eye(d), -ss * a2(s, 0) * data::energyconvert);
      }
      if (a2(s, 2) != 0.0) {  // (S+^2 + S-^2)/2 = Sx^2 - Sy^2
        add(mul(S(s, 0), S(s, 0), d), a2(s, 2) * data::energyconvert);
        add(mul(S(s, 1), S(s, 1), d), -a2(s, 2) * data::energyconvert);
      }
    }
  // uplo 'U' writes only i <= j, any other value the full matrix; real mode keeps only real parts,
  // and the targets are 1-based.
  for (int j = 0; j < d; ++j)
    for (int i = 0; i < d; ++i) {
      if (uplo == 'U' && i > j) continue;
      const C v = h[i + static_cast<std::size_t>(j) * d];
      if (real) h_r(i + 1, j + 1) = v.real(); else h_c(i + 1, j + 1) = v;
    }
}

// type 'R' calls dsyev on a_r and 'I' calls zheev on a_c, both column-major with leading dimension
// n; eigenvalues land in w in ascending order and jobz 'V' overwrites the matrix with
// eigenvectors. Any other type leaves info at 0 and does nothing.
void diagonalize(char type, char jobz, char uplo, int n, double* a_r, std::complex<double>* a_c,
                 double* w) {
  if (data::aborted()) return;
  int info = 0;
  if (type == 'R')
    info = LAPACKE_dsyev(LAPACK_COL_MAJOR, jobz, uplo, n, a_r, n, w);
  else if (type == 'I')
    info = LAPACKE_zheev(LAPACK_COL_MAJOR, jobz, uplo, n,
                         reinterpret_cast<lapack_complex_double*>(a_c), n, w);
  if (info != 0) data::fatal_lines({"Diagonalization Error"});
}

// Both arrays' storage is passed; only the one that type selects is touched.
void diagonalize(char type, char jobz, char uplo, int n, data::RArr<2>& a_r, data::CArr<2>& a_c,
                 data::RArr<1>& w) {
  diagonalize(type, jobz, uplo, n, a_r.data(), a_c.data(), w.data());
}

}  // namespace ang_mom
