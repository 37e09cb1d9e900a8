// Stevens operator equivalents from their closed forms in m and X = J(J+1).
#include "ang_mom/stevens.h"

#include <cmath>
#include <cstdlib>

#include "data/state.h"

namespace ang_mom {
namespace {

using cplx = std::complex<double>;

// F_kq(Jz) of O_k^q = 1/4 [F(Jz)(J+^q + J-^q) + (J+^q + J-^q)F(Jz)], 0 < q < k.
double f_poly(int k, int q, double x, double X) {
  // Switch key packs k and q into one number, e.g. k=4, q=2 gives 42; any other pair, including
  // q=0 or q=k, gives 0.
  const double x2 = x * x;
  switch (k * 10 + q) {
    case 21: return x;
    case 41: return 7.0 * x2 * x - (3.0 * X + 1.0) * x;
    case 42: return 7.0 * x2 - X - 5.0;
    case 43: return x;
    case 61: return 33.0 * x2 * x2 * x - (30.0 * X - 15.0) * x2 * x + (5.0 * X * X - 10.0 * X + 12.0) * x;
    case 62: return 33.0 * x2 * x2 - (18.0 * X + 123.0) * x2 + X * X + 10.0 * X + 102.0;
    case 63: return 11.0 * x2 * x - (3.0 * X + 59.0) * x;
    case 64: return 11.0 * x2 - X - 38.0;
    case 65: return x;
    default: return 0.0;
  }
}

// Any k other than 2 or 4 takes the k=6 polynomial, so callers pass only 2, 4 or 6.
double diagonal(int k, double m, double X) {
  const double m2 = m * m;
  switch (k) {
    case 2: return 3.0 * m2 - X;
    case 4: return 35.0 * m2 * m2 - (30.0 * X - 25.0) * m2 + 3.0 * X * X - 6.0 * X;
    default:
      return 231.0 * m2 * m2 * m2 - (315.0 * X - 735.0) * m2 * m2 +
             (105.0 * X * X - 525.0 * X + 294.0) * m2 - 5.0 * X * X * X + 40.0 * X * X - 60.0 * X;
  }
}

// The site's momentum (doubled) and its column: the spin column for metaltype 2,
// the orbital column otherwise.
struct Momentum {
  int twoj, col;
};
Momentum momentum(int site, int orb, int spin_col) {
  if (data::metaltype(site) == 2) return {data::twos(site), spin_col};
  return {data::twol(site), data::maxsnum + orb};
}

cplx site_element(int k, int q, int site, std::string_view variant, BasisRow ket, BasisRow bra,
                  int orb, int spin_col) {
  const Momentum mo = momentum(site, orb, spin_col);
  // Only the first character is tested: an empty variant or anything not starting with 'm' keeps
  // +q.
  const bool minus = !variant.empty() && variant[0] == 'm';
  return stevens(k, minus ? -q : q, mo.twoj, ket(mo.col), bra(mo.col));
}

}  // namespace

cplx stevens(int k, int q, int twoj, int twom_ket, int twom_bra) {
  // Example: J=1 (twoj=2) with k=4 returns 0.
  if (twoj < k) return 0.0;  // a rank-k operator vanishes when 2J < k
  if (std::abs(twom_ket) > twoj || std::abs(twom_bra) > twoj) return 0.0;
  // X = J(J+1) from the doubled value: twoj=3 gives 0.25*3*5 = 3.75.
  const double X = 0.25 * twoj * (twoj + 2);
  const double m = 0.5 * twom_ket;
  if (q == 0) return twom_bra == twom_ket ? diagonal(k, m, X) : 0.0;
  const int aq = std::abs(q);
  // The bra must sit exactly |q| steps above or below the ket; every other pair is zero.
  const bool up = twom_bra == twom_ket + 2 * aq;
  if (!up && twom_bra != twom_ket - 2 * aq) return 0.0;
  // Product of the q single-step ladder factors, all from doubled integers.
  double prod = 1.0;
  for (int j = 0; j < aq; ++j) {
    // Lowering by one step uses J(J+1) - m(m-1), written as the raising factor of -m so both
    // directions share one formula. Example: twoj=1, twom_ket=-1, raising: b=-1, factor
    // 0.25*(3+1)=1.
    const int b = up ? twom_ket + 2 * j : -(twom_ket - 2 * j);
    prod *= 0.25 * (static_cast<double>(twoj) * (twoj + 2) - static_cast<double>(b) * (b + 2));
  }
  const double ladder_product = std::sqrt(prod);
  const double mf = 0.5 * twom_bra;
  // For |q| < k the polynomial is averaged over the ket and bra projections (from the symmetrised
  // 1/4[F J + J F]); for |q| = k only 1/2 of the ladder product remains.
  const double value = aq < k ? 0.25 * (f_poly(k, aq, m, X) + f_poly(k, aq, mf, X)) * ladder_product
                              : 0.5 * ladder_product;
  if (q > 0) return value;
  // The "m" form (J+^q - J-^q)/i gives -i on the raising part and +i on the lowering part.
  return up ? cplx(0.0, -value) : cplx(0.0, value);
}

double o20(int site, BasisRow ket, BasisRow bra, int orb, int spin_col) {
  return site_element(2, 0, site, "p", ket, bra, orb, spin_col).real();
}
double o40(int site, BasisRow ket, BasisRow bra, int orb, int spin_col) {
  return site_element(4, 0, site, "p", ket, bra, orb, spin_col).real();
}
double o60(int site, BasisRow ket, BasisRow bra, int orb, int spin_col) {
  return site_element(6, 0, site, "p", ket, bra, orb, spin_col).real();
}

// Expands to the twelve functions o21..o66 declared in the header, each forwarding its variant.
#define ZAN_STEVENS(K, Q)                                                                 \
  cplx o##K##Q(int site, std::string_view variant, BasisRow ket, BasisRow bra, int orb,  \
               int spin_col) {                                                           \
    return site_element(K, Q, site, variant, ket, bra, orb, spin_col);                   \
  }
ZAN_STEVENS(2, 1)
ZAN_STEVENS(2, 2)
ZAN_STEVENS(4, 1)
ZAN_STEVENS(4, 2)
ZAN_STEVENS(4, 3)
ZAN_STEVENS(4, 4)
ZAN_STEVENS(6, 1)
ZAN_STEVENS(6, 2)
ZAN_STEVENS(6, 3)
ZAN_STEVENS(6, 4)
ZAN_STEVENS(6, 5)
ZAN_STEVENS(6, 6)
#undef ZAN_STEVENS

}  // namespace ang_mom
