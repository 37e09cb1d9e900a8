// The Hamiltonian assembled element by element, as the model is written down:
// for every (row, column) pair of basis states and every term, test that the
// columns outside the term's own agree and add the term's element from the
// single-site functions.  O(d^2 x terms x columns): the reference the fast
// assembly is tested against, and the baseline of the assembly benchmark.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include "ang_mom/basis.h"
#include "ang_mom/spin_operators.h"
#include "ang_mom/spin_orbit.h"
#include "ang_mom/stevens.h"
#include "data/array.h"
#include "data/state.h"

namespace zan_test {


namespace literal_detail {

using cplx = std::complex<double>;
using ang_mom::BasisRow;

// True when ket and bra hold the same value in every basis column except those listed in own, the
// columns a one- or two-site operator may change; the element is zero otherwise. Columns run 1 to
// basis_columns().
inline bool agree(BasisRow ket, BasisRow bra, std::initializer_list<int> own) {
  for (int c = 1; c <= ang_mom::basis_columns(); ++c) {
    bool mine = false;
    for (int o : own) mine = mine || o == c;
    if (!mine && ket(c) != bra(c)) return false;
  }
  return true;
}

// The orbital column index k of a site, found by searching locl; 0 when no orbital column belongs
// to the site.
inline int orbital_index(int site) {
  for (int k = 1; k <= data::maxlnum; ++k)
    if (data::locl(k) == site) return k;
  return 0;
}
// The spin column of a site, found the same way through locs; 0 when none.
inline int spin_column(int site) {
  for (int k = 1; k <= data::maxsnum; ++k)
    if (data::locs(k) == site) return k;
  return 0;
}

// Component p (0, 1, 2) of V = S (mode 1) or S + kappa L on one site.
inline cplx vcomp(int p, int s, bool with_l, double kappa, BasisRow ket, BasisRow bra) {
  // Orbital columns follow the maxsnum spin columns, so a site's orbital column is lc = maxsnum +
  // ko.
  const int ks = spin_column(s), ko = orbital_index(s), lc = data::maxsnum + ko;
  cplx v = 0.0;
  // With L included, V touches two columns. The spin component counts only when the orbital column
  // is unchanged, and the orbital component only when the spin column is unchanged.
  if (!with_l || ket(lc) == bra(lc)) {
    if (p == 0) v += ang_mom::sx(ks, 1, ket, bra);
    if (p == 1) v += ang_mom::sy(ks, 1, ket, bra);
    if (p == 2) v += ang_mom::szed(ks, 1, ket, bra);
  }
  if (with_l) {
    cplx l = 0.0;
    if (ket(ks) == bra(ks)) {
      if (p == 0) l = ang_mom::lx(ko, ket, bra);
      if (p == 1) l = ang_mom::ly(ko, ket, bra);
      if (p == 2) l = ang_mom::lzed(ko, ket, bra);
    }
    v += kappa * l;
  }
  return v;
}

// The spin-orbit operator of power k; any k outside 1 to 5 goes to so6.
inline double so(int k, int s, BasisRow ket, BasisRow bra, int ko, int ks) {
  switch (k) {
    case 1: return ang_mom::so1(s, ket, bra, ko, ks);
    case 2: return ang_mom::so2(s, ket, bra, ko, ks);
    case 3: return ang_mom::so3(s, ket, bra, ko, ks);
    case 4: return ang_mom::so4(s, ket, bra, ko, ks);
    case 5: return ang_mom::so5(s, ket, bra, ko, ks);
    default: return ang_mom::so6(s, ket, bra, ko, ks);
  }
}

inline cplx stevens_site(int k, int q, int s, BasisRow ket, BasisRow bra, int ko, int ks) {
  // The sign of q picks the "m" or "p" form. The case key is 10k + |q|, so k = 4, q = -3 gives 43
  // and calls o43 with "m"; the q = 0 cases take no form.
  const char* v = q < 0 ? "m" : "p";
  switch (k * 10 + std::abs(q)) {
    case 20: return ang_mom::o20(s, ket, bra, ko, ks);
    case 40: return ang_mom::o40(s, ket, bra, ko, ks);
    case 60: return ang_mom::o60(s, ket, bra, ko, ks);
    case 21: return ang_mom::o21(s, v, ket, bra, ko, ks);
    case 22: return ang_mom::o22(s, v, ket, bra, ko, ks);
    case 41: return ang_mom::o41(s, v, ket, bra, ko, ks);
    case 42: return ang_mom::o42(s, v, ket, bra, ko, ks);
    case 43: return ang_mom::o43(s, v, ket, bra, ko, ks);
    case 44: return ang_mom::o44(s, v, ket, bra, ko, ks);
    case 61: return ang_mom::o61(s, v, ket, bra, ko, ks);
    case 62: return ang_mom::o62(s, v, ket, bra, ko, ks);
    case 63: return ang_mom::o63(s, v, ket, bra, ko, ks);
    case 64: return ang_mom::o64(s, v, ket, bra, ko, ks);
    case 65: return ang_mom::o65(s, v, ket, bra, ko, ks);
    default: return ang_mom::o66(s, v, ket, bra, ko, ks);
  }
}

// One element (ket = row j, bra = column i) of the selected terms.
inline cplx element(bool is_real, const double* field, const data::ModelParams& p,
                    const double* kso, const int* sel, BasisRow ket, BasisRow bra) {
  const int n = data::num_sites;
  const double ec = data::energyconvert, beta = data::beta;
  cplx e = 0.0;
  // Spin-orbit terms sum lamda(s,k) times f times so_k over sites with both spin and orbital
  // momentum. f is kso^k, or its derivative in kso when deriv is set: for kso = 0.9 and k = 2, f =
  // 0.81 and the derivative is 1.8; for k = 1 the derivative is 1.
  auto spin_orbit = [&](bool deriv) {
    double sum = 0.0;
    for (int s = 1; s <= n; ++s) {
      if (data::twos(s) == 0 || data::twol(s) == 0) continue;
      const int ks = spin_column(s), ko = orbital_index(s);
      if (!agree(ket, bra, {ks, data::maxsnum + ko})) continue;
      for (int k = 1; k <= 6; ++k) {
        const double lam = p.lamda(s, k);
        if (lam == 0.0) continue;
        const double f = deriv ? k * (k == 1 ? 1.0 : std::pow(kso[s], k - 1)) : std::pow(kso[s], k);
        sum += lam * f * so(k, s, ket, bra, ko, ks);
      }
    }
    e += sum * ec;
  };
  // Crystal-field terms run in two passes. Metaltype 2 sites act on their spin column first, then
  // metaltype 1 sites act on their orbital column, scaled by kso^k for k = 2, 4, 6. The derivative
  // keeps only pass 1, since pass-2 terms carry no kso.
  auto crystal = [&](bool deriv) {
    cplx sum = 0.0;
    for (int pass = 2; pass >= 1; --pass)
      for (int s = 1; s <= n; ++s) {
        if (data::metaltype(s) != pass || (deriv && pass == 2)) continue;
        const int ks = spin_column(s), ko = orbital_index(s);
        if (pass == 1 && ko == 0) continue;
        const int col = pass == 2 ? ks : data::maxsnum + ko;
        if (!agree(ket, bra, {col})) continue;
        const data::Array<double, 2>* b[3] = {&p.a2, &p.a4, &p.a6};
        for (int r = 0; r < 3; ++r) {
          const int k = 2 * (r + 1);
          double f = 1.0;
          if (pass == 1) f = deriv ? k * std::pow(kso[s], k - 1) : std::pow(kso[s], k);
          for (int q = -k; q <= k; ++q) {
            const double bq = (*b[r])(s, q);
            if (bq == 0.0) continue;
            sum += f * bq * stevens_site(k, q, s, ket, bra, ko, ks);
          }
        }
      }
    e += sum * ec;
  };
  // Orbital Zeeman term: orbred times L·B for each orbital column, times beta; the real form keeps
  // only the z part. With deriv the factor is 1, the derivative of orbred L·B in orbred.
  auto orbital_zeeman = [&](bool deriv) {
    cplx sum = 0.0;
    for (int k = 1; k <= data::maxlnum; ++k) {
      const int s = data::locl(k);
      if (!agree(ket, bra, {data::maxsnum + k})) continue;
      const double f = deriv ? 1.0 : p.orbred(s);
      if (is_real) sum += f * field[2] * ang_mom::lzed(k, ket, bra);
      else
        sum += f * (field[0] * ang_mom::lx(k, ket, bra) + field[1] * ang_mom::ly(k, ket, bra) +
                    field[2] * ang_mom::lzed(k, ket, bra));
    }
    e += sum * beta;
  };

  if (sel[0] != 0) spin_orbit(false);
  // The interaction needs at least two spin columns or two orbital columns.
  if (sel[1] != 0 && (data::maxsnum > 1 || data::maxlnum > 1)) {
    cplx sum = 0.0;
    for (int a = 1; a <= n; ++a)
      for (int b = 1; b <= n; ++b) {
        // Without the full interaction matrix, each pair counts once, with a < b. Pairs whose 3x3
        // exmat block is all zero are skipped.
        if (b == a || (data::use_interaction_matrix == 0 && b < a)) continue;
        bool zero = true;
        for (int x = 1; x <= 3; ++x)
          for (int y = 1; y <= 3; ++y) zero = zero && p.exmat(x, y, a, b) == 0.0;
        if (zero) continue;
        // When jj_not_ss marks the pair, V on a site with orbital momentum becomes S + kappa L, so
        // that site's orbital column may change too; agree then frees it.
        const bool jj = data::jj_not_ss(a, b) == 1;
        const bool la = jj && data::twol(a) != 0, lb = jj && data::twol(b) != 0;
        const int oa = data::maxsnum + orbital_index(a), ob = data::maxsnum + orbital_index(b);
        const int sa = spin_column(a), sb = spin_column(b);
        const bool ok = la && lb   ? agree(ket, bra, {sa, sb, oa, ob})
                        : la       ? agree(ket, bra, {sa, sb, oa})
                        : lb       ? agree(ket, bra, {sa, sb, ob})
                                   : agree(ket, bra, {sa, sb});
        if (!ok) continue;
        // The real form is isotropic: exmat(1,1) times V_a·V_b with kappa 1. The complex form sums
        // the full exmat with each site's kso.
        if (is_real) {
          const double j = p.exmat(1, 1, a, b);
          if (j == 0.0) continue;
          cplx dot = 0.0;
          for (int c = 0; c < 3; ++c)
            dot += vcomp(c, a, la, 1.0, ket, bra) * vcomp(c, b, lb, 1.0, ket, bra);
          sum += j * dot.real();
        } else {
          for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y) {
              const double ex = p.exmat(x + 1, y + 1, a, b);
              if (ex == 0.0) continue;
              sum += ex * vcomp(x, a, la, kso[a], ket, bra) * vcomp(y, b, lb, kso[b], ket, bra);
            }
        }
      }
    // Every pair enters with a factor of -2, scaled by energyconvert.
    e += -2.0 * ec * sum;
  }
  // Spin Zeeman term: S g B summed per spin column, times beta; the real form keeps only g_zz S_z
  // B_z. The orbital Zeeman term is added with it whenever orbital columns exist.
  if (sel[2] != 0) {
    cplx sum = 0.0;
    for (int k = 1; k <= data::maxsnum; ++k) {
      if (!agree(ket, bra, {k})) continue;
      const int s = data::locs(k);
      if (is_real) {
        sum += p.gmat(3, 3, s) * ang_mom::szed(k, 0, ket, bra) * field[2];
        continue;
      }
      const cplx sv[3] = {ang_mom::sx(k, 0, ket, bra), ang_mom::sy(k, 0, ket, bra),
                          ang_mom::szed(k, 0, ket, bra)};
      for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
          const double g = p.gmat(x + 1, y + 1, s);
          if (g != 0.0) sum += g * sv[x] * field[y];
        }
    }
    e += sum * beta;
    if (data::maxlnum > 0) orbital_zeeman(false);
  }
  // The crystal field enters only the complex form, both here and in the derivative terms below.
  if (sel[3] != 0 && !is_real) crystal(false);
  // sel[4] adds the derivatives in orbital reduction of the spin-orbit, orbital Zeeman and
  // crystal-field terms.
  if (sel[4] != 0) {
    spin_orbit(true);
    if (data::maxlnum > 0) orbital_zeeman(true);
    if (!is_real) crystal(true);
  }
  return e;
}

}  // namespace literal_detail

// Fills h (d x d, zeroed first) with the selected terms: 'R' real parts into a
// real matrix, 'I' complex; 'U' upper triangle only.
template <class T>
void literal_assembly(char type, char uplo, data::Array<T, 2>& h, const double field[3],
                      const data::ModelParams& p, int do_soc, int do_inter, int do_zeeman, int do_cf,
                      int do_dkappa) {
  const int d = data::totaldim;
  h.fill(T(0.0));
  // kso is indexed by site from 1, so element 0 is unused. When ored_only_zeeman is 1, every kso
  // is 1 and orbital reduction reaches only the orbital Zeeman term, through orbred.
  std::vector<double> kso(data::num_sites + 1, 1.0);
  for (int s = 1; s <= data::num_sites; ++s) kso[s] = data::ored_only_zeeman == 1 ? 1.0 : p.orbred(s);
  const int sel[5] = {do_soc, do_inter, do_zeeman, do_cf, do_dkappa};
  for (int i = 1; i <= d; ++i) {
    const ang_mom::BasisRow bra = ang_mom::basis_row(i);
    // With 'U', only entries with j <= i are filled and the rest of h stays zero. element takes
    // row j as ket and column i as bra.
    for (int j = 1; j <= (uplo == 'U' ? i : d); ++j) {
      const std::complex<double> e =
          literal_detail::element(type == 'R', field, p, kso.data(), sel, ang_mom::basis_row(j), bra);
      // A real h keeps only the real part of each element.
      if constexpr (std::is_same_v<T, double>) h(j, i) = e.real();
      else h(j, i) = e;
    }
  }
}

}  // namespace zan_test
