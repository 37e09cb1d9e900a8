// Vector-coupling coefficients: Clebsch-Gordan, triangle, 6j and restricted 9j.
#include "ang_mom/coupling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "data/format.h"
#include "data/helpers.h"
#include "data/run_log.h"
#include "data/state.h"

namespace ang_mom {
namespace {

// (-1)^k for an integer k of either sign.
double phase(int k) { return (k % 2 == 0) ? 1.0 : -1.0; }

// The binomial coefficient with the engine's convention (0 outside 0 <= k <= n).
double bin(int n, int k) { return data::binom(n, k); }

// The largest n for which the factorial table holds a finite n!.
constexpr int kLargestFactorial = 170;

// log Delta(abc) from lgamma, for triads whose factorials would overflow.
double log_angdelta(int a, int b, int c) {
  const double x1 = (a + b - c) / 2, x2 = (a - b + c) / 2, x3 = (-a + b + c) / 2;
  const double x4 = (a + b + c) / 2 + 1;
  return 0.5 * (std::lgamma(x1 + 1.0) + std::lgamma(x2 + 1.0) + std::lgamma(x3 + 1.0) -
                std::lgamma(x4 + 1.0));
}

bool triad_fits_table(int a, int b, int c) { return (a + b + c) / 2 + 1 <= kLargestFactorial; }

// ln of the binomial coefficient B(n, k), 0 <= k <= n.
double log_bin(int n, int k) {
  return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
}

// A product of binomials below 2^kSafeBits cannot overflow a double.
constexpr int kSafeBits = 1000;

// A triad of doubled momenta is valid when its sum is even and it obeys the
// triangle rule.
bool valid_triad(int a, int b, int c) {
  if (a < 0 || b < 0 || c < 0) return false;
  if ((a + b + c) % 2 != 0) return false;
  return c >= std::abs(a - b) && c <= a + b;
}

// <j1 m1; j2 m2 | J M> (doubled arguments) by Racah's single sum in binomial form.
double cg_value(int j1, int m1, int j2, int m2, int J, int M) {
  if (j1 < 0 || j2 < 0 || J < 0) return 0.0;
  if ((j1 + m1) % 2 != 0 || (j2 + m2) % 2 != 0 || (J + M) % 2 != 0) return 0.0;
  if (std::abs(m1) > j1 || std::abs(m2) > j2 || std::abs(M) > J) return 0.0;
  if (J < std::abs(j1 - j2) || J > j1 + j2) return 0.0;
  if (m1 + m2 != M) return 0.0;
  // Undoubled integers of the formula.
  const int l = (j1 + j2 - J) / 2;
  const int j1mm1 = (j1 - m1) / 2, j2mm2 = (j2 - m2) / 2, jmm = (J - M) / 2;
  const int j2pm2 = (j2 + m2) / 2;
  const int jsum1 = (j1 + j2 + J) / 2 + 1;
  const int a = (J + j1 - j2) / 2, b = (J - j1 + j2) / 2;
  const double pre = std::sqrt(bin(j1, l) * bin(j2, l) /
                               (bin(jsum1, l) * bin(j1, j1mm1) * bin(j2, j2mm2) * bin(J, jmm)));
  const int kmin = std::max({0, (j2 - J - m1) / 2, (j1 - J + m2) / 2});
  const int kmax = std::min({l, j1mm1, j2pm2});
  double sum = 0.0;
  for (int k = kmin; k <= kmax; ++k)
    sum += phase(k) * bin(l, k) * bin(a, j1mm1 - k) * bin(b, j2pm2 - k);
  return pre * sum;
}

// {a b c; d e 0} after the symmetries of the 6j have moved the zero there.
double sixj_with_zero(int j1, int j2, int j3, int j4, int j5, int j6) {
  // Columns (top, bottom); the symbol is invariant under column permutations and
  // under exchanging top and bottom in two columns.
  std::pair<int, int> col[3] = {{j1, j4}, {j2, j5}, {j3, j6}};
  int zc = 0;
  while (zc < 3 && col[zc].first != 0 && col[zc].second != 0) ++zc;
  std::swap(col[zc], col[2]);
  if (col[2].first == 0) {
    std::swap(col[2].first, col[2].second);
    std::swap(col[0].first, col[0].second);
  }
  const int a = col[0].first, b = col[1].first, c = col[2].first;
  const int d = col[0].second, e = col[1].second;
  if (a != e || b != d) return 0.0;
  return phase((a + b + c) / 2) / std::sqrt(static_cast<double>((a + 1) * (b + 1)));
}

}  // namespace

double cg(int j1, int m1, int j2, int m2, int J, int M) {
  if (data::aborted()) return 0.0;
  return cg_value(j1, m1, j2, m2, J, M);
}

double angdelta(int a, int b, int c) {
  if (!triad_fits_table(a, b, c)) return std::exp(log_angdelta(a, b, c));
  const int x1 = (a + b - c) / 2, x2 = (a - b + c) / 2, x3 = (-a + b + c) / 2;
  const int x4 = (a + b + c) / 2 + 1;
  return std::sqrt(data::fact(x1) * data::fact(x2) * data::fact(x3) / data::fact(x4));
}

double sixj(int j1, int j2, int j3, int j4, int j5, int j6) {
  if (!valid_triad(j1, j2, j3) || !valid_triad(j3, j4, j5) || !valid_triad(j1, j5, j6) ||
      !valid_triad(j2, j4, j6))
    return 0.0;
  if (j1 == 0 || j2 == 0 || j3 == 0 || j4 == 0 || j5 == 0 || j6 == 0)
    return sixj_with_zero(j1, j2, j3, j4, j5, j6);
  // Undoubled triad sums and the three tetrad sums.
  const int a123 = (j1 + j2 + j3) / 2, a345 = (j3 + j4 + j5) / 2;
  const int a246 = (j2 + j4 + j6) / 2, a156 = (j1 + j5 + j6) / 2;
  const int b1 = (j1 + j2 + j4 + j5) / 2, b2 = (j2 + j3 + j5 + j6) / 2;
  const int b3 = (j3 + j1 + j6 + j4) / 2;
  const int tmin = std::max({a123, a345, a246, a156});
  const int tmax = std::min({b1, b2, b3});
  const int u12 = (j1 + j2 - j3) / 2, u13 = (j1 - j2 + j3) / 2, u23 = (-j1 + j2 + j3) / 2;
  // A term is at most 2^(t + 1 + u12 + u13 + u23) = 2^(t + 1 + a123).  Beyond the
  // range of a double (momenta of some hundreds) the sum is taken through
  // logarithms: every term relative to the largest, the common factor added back
  // in the exponent of the prefactor.
  if (static_cast<long long>(tmax) + 1 + a123 >= kSafeBits) {
    auto log_term = [&](int t) {
      return log_bin(t + 1, t - a123) + log_bin(u12, t - a345) + log_bin(u13, t - a246) +
             log_bin(u23, t - a156);
    };
    double top = -HUGE_VAL;
    for (int t = tmin; t <= tmax; ++t) top = std::max(top, log_term(t));
    double sum = 0.0;
    for (int t = tmin; t <= tmax; ++t) sum += phase(t) * std::exp(log_term(t) - top);
    return sum * std::exp(top + log_angdelta(j1, j5, j6) + log_angdelta(j2, j4, j6) +
                          log_angdelta(j3, j4, j5) - log_angdelta(j1, j2, j3));
  }
  double sum = 0.0;
  for (int t = tmin; t <= tmax; ++t)
    sum += phase(t) * bin(t + 1, t - a123) * bin(u12, t - a345) * bin(u13, t - a246) *
           bin(u23, t - a156);
  // Delta(156) Delta(246) Delta(345) / Delta(123), through logarithms when a
  // factorial of the table would overflow.
  double pre;
  if (triad_fits_table(j1, j5, j6) && triad_fits_table(j2, j4, j6) &&
      triad_fits_table(j3, j4, j5) && triad_fits_table(j1, j2, j3)) {
    pre = angdelta(j1, j5, j6) * angdelta(j2, j4, j6) * angdelta(j3, j4, j5) /
          angdelta(j1, j2, j3);
  } else {
    pre = std::exp(log_angdelta(j1, j5, j6) + log_angdelta(j2, j4, j6) +
                   log_angdelta(j3, j4, j5) - log_angdelta(j1, j2, j3));
  }
  return pre * sum;
}

double ninej(int a, int b, int c, int d, int e, int f, int g, int h, int i) {
  if (c == 2 && f == 2 && i == 0) {
    if (g != h) return 0.0;
    return phase((b + d + g) / 2 + 1) * sixj(a, b, 2, e, d, g) /
           std::sqrt(3.0 * (g + 1));
  }
  if (c == 2 && f == 0 && i == 2) {
    if (d != e) return 0.0;
    return phase((a + d + h) / 2 + 1) * sixj(b, a, 2, g, h, d) /
           std::sqrt(3.0 * (d + 1));
  }
  if (c == 0 && f == 2 && i == 2) {
    if (a != b) return 0.0;
    return phase((a + e + g) / 2 + 1) * sixj(h, g, 2, d, e, a) /
           std::sqrt(3.0 * (a + 1));
  }
  if (c == 0 && f == 0 && i == 0) {
    if (a != b || d != e || g != h) return 0.0;
    return 1.0 / std::sqrt(static_cast<double>(a + 1) * (d + 1) * (g + 1));
  }
  const std::string line = data::fmt_a("9J symbol with c = ", 19) + data::fmt_i(c, 1) +
                           data::fmt_a(", f = ", 6) + data::fmt_i(f, 1) +
                           data::fmt_a(" and i = ", 9) + data::fmt_i(i, 1) +
                           data::fmt_a(" is not defined", 15);
  data::fatal_lines({line});
  return 0.0;
}

double quick_cg(int twol, int twoml, int twos, int twoms, int twoj, int twom) {
  struct Multiplet { int twol, twos, twoj; };
  static constexpr Multiplet kTable[] = {{6, 1, 5},   {6, 1, 7},  {10, 2, 8}, {10, 2, 12},
                                         {12, 3, 9},  {12, 3, 15}, {12, 4, 8}, {12, 4, 16},
                                         {10, 5, 5},  {10, 5, 15}, {6, 6, 12}};
  for (const Multiplet& m : kTable)
    if (m.twol == twol && m.twos == twos && m.twoj == twoj)
      return cg_value(twol, twoml, twos, twoms, twoj, twom);
  return 0.0;
}

}  // namespace ang_mom
