// Powers of L.S on one site.
//
// L.S conserves M = mS + mL and, inside one M, is tridiagonal in mS:
//   <mS, mL|L.S|mS, mL>         = mS mL
//   <mS+1, mL-1|L.S|mS, mL>     = 1/2 sqrt((S(S+1) - mS(mS+1))(L(L+1) - mL(mL-1)))
// An element of (L.S)^k is the sum over all k-step paths inside that chain, which
// a short recursion over the reachable mS values adds up exactly; paths never
// leave the ranges -S..S and -L..L, so no out-of-range root is ever taken.
#include "ang_mom/spin_orbit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/state.h"

namespace ang_mom {
namespace {

// <mS+1, mL-1|L.S|mS, mL> from doubled values (mS = ms/2, mL = ml/2).
double step_up(int twos, int twol, int ms, int ml) {
  const double fs = static_cast<double>(twos) * (twos + 2) - static_cast<double>(ms) * (ms + 2);
  const double fl = static_cast<double>(twol) * (twol + 2) - static_cast<double>(ml) * (ml - 2);
  return 0.125 * std::sqrt(fs * fl);
}

double site_power(int k, int site, BasisRow ket, BasisRow bra, int orb, int spin_col) {
  const int lcol = data::maxsnum + orb;
  return ls_power(k, data::twos(site), data::twol(site), ket(spin_col), ket(lcol),
                  bra(spin_col), bra(lcol));
}

}  // namespace

double ls_power(int k, int twos, int twol, int ms_ket, int ml_ket, int ms_bra, int ml_bra) {
  const int twom = ms_ket + ml_ket;
  if (ms_bra + ml_bra != twom) return 0.0;
  const int d = (ms_bra - ms_ket) / 2;
  if (std::abs(d) > k) return 0.0;
  if (std::abs(ms_ket) > twos || std::abs(ml_ket) > twol || std::abs(ms_bra) > twos ||
      std::abs(ml_bra) > twol)
    return 0.0;
  // Doubled mS values of the chain at this M, clipped to k steps around the ket.
  const int lo = std::max({-twos, twom - twol, ms_ket - 2 * k});
  const int hi = std::min({twos, twom + twol, ms_ket + 2 * k});
  const int size = (hi - lo) / 2 + 1;
  double v[13], w[13];  // k <= 6: at most 13 chain states
  if (size > 13) return 0.0;
  std::fill(v, v + size, 0.0);
  v[(ms_ket - lo) / 2] = 1.0;
  for (int step = 0; step < k; ++step) {
    for (int i = 0; i < size; ++i) {
      const int ms = lo + 2 * i, ml = twom - ms;
      double s = 0.25 * ms * ml * v[i];
      if (i > 0) s += step_up(twos, twol, ms - 2, ml + 2) * v[i - 1];         // from mS-1
      if (i + 1 < size) s += step_up(twos, twol, ms, ml) * v[i + 1];          // from mS+1
      w[i] = s;
    }
    std::copy(w, w + size, v);
  }
  return v[(ms_bra - lo) / 2];
}

#define ZAN_LS_POWER(K)                                                          \
  double so##K(int site, BasisRow ket, BasisRow bra, int orb, int spin_col) {   \
    return site_power(K, site, ket, bra, orb, spin_col);                        \
  }
ZAN_LS_POWER(1)
ZAN_LS_POWER(2)
ZAN_LS_POWER(3)
ZAN_LS_POWER(4)
ZAN_LS_POWER(5)
ZAN_LS_POWER(6)
#undef ZAN_LS_POWER

}  // namespace ang_mom
