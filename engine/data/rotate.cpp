// Active rotation of 3x3 tensors and of Stevens crystal-field parameter sets.
//
// Both routines apply the same rotation R = Rz(alpha) Ry(beta) Rz(gamma), so that a
// site's crystal field and its g matrix turn together.  Everything is on the stack:
// the routines are re-entrant and run on every evaluation of a fit.
#include "data/rotate.h"

#include <cmath>
#include <complex>

#include "data/constants.h"
#include "data/helpers.h"
#include "data/run_log.h"

namespace data {
namespace {

using cplx = std::complex<double>;

// 0! .. 12!, exact in double (the largest rank is 6, so k + m <= 12).
constexpr double kFact[13] = {1.0,      1.0,       2.0,        6.0,        24.0,
                              120.0,    720.0,     5040.0,     40320.0,    362880.0,
                              3628800.0, 39916800.0, 479001600.0};

// Stevens-Wybourne conversion factors lambda_kq, q = 0..k, for k = 2, 4, 6.
struct Lambdas {
  double l2[3], l4[5], l6[7];
};
const Lambdas& lambdas() {
  static const Lambdas t = {
      {1.0 / 2.0, std::sqrt(6.0), std::sqrt(6.0) / 2.0},
      {1.0 / 8.0, std::sqrt(5.0) / 2.0, std::sqrt(10.0) / 4.0, std::sqrt(35.0) / 2.0,
       std::sqrt(70.0) / 8.0},
      {1.0 / 16.0, std::sqrt(42.0) / 8.0, std::sqrt(105.0) / 16.0, std::sqrt(105.0) / 8.0,
       3.0 * std::sqrt(14.0) / 16.0, 3.0 * std::sqrt(77.0) / 8.0, std::sqrt(231.0) / 16.0}};
  return t;
}

double ipow(double x, int e) {
  double r = 1.0;
  for (int i = 0; i < e; ++i) r *= x;
  return r;
}

// The rotation matrix R (column-major, r[i + 3 j] = R(i+1, j+1)) for angles in degrees.
void rotation_matrix(double alpha, double beta, double gamma, double r[9]) {
  const double a = kPi * alpha / 180.0, b = kPi * beta / 180.0, g = kPi * gamma / 180.0;
  const double ca = std::cos(a), sa = std::sin(a);
  const double cb = std::cos(b), sb = std::sin(b);
  const double cg = std::cos(g), sg = std::sin(g);
  r[0] = ca * cb * cg - sa * sg;
  r[1] = sa * cb * cg + ca * sg;
  r[2] = -sb * cg;
  r[3] = -sa * cg - ca * cb * sg;
  r[4] = ca * cg - sa * cb * sg;
  r[5] = sb * sg;
  r[6] = ca * sb;
  r[7] = sa * sb;
  r[8] = cb;
}

// Rotates one Stevens set b (q = -k..k, 2k + 1 values) of rank k with the Wigner
// matrix D^k(alpha, beta, gamma).
void rotate_rank(int k, double alpha, double beta, double gamma, const double* lam, double* b) {
  constexpr int kMax = 13;
  const int nq = 2 * k + 1;
  const double a = kPi * alpha / 180.0, g = kPi * gamma / 180.0;
  const double half = -beta * kPi / 360.0;
  const double c = std::cos(half), s = std::sin(half);  // s is -sin(beta/2)

  // D(m, m') at d[(m + k) + nq (m' + k)].
  cplx d[kMax * kMax] = {};
  for (int m = -k; m <= k; ++m) {
    for (int mp = -k; mp <= k; ++mp) {
      const cplx phase = std::exp(cplx(0.0, m * a + mp * g));
      double sum = 0.0;
      if (beta == 0.0) {
        if (m != mp) continue;
        sum = 1.0;
      } else {
        for (int t = 0; t <= 2 * k; ++t) {
          const double b1 = binom(k + mp, k - m - t);
          const double b2 = binom(k - mp, t);
          // A zero binomial makes the term vanish; its powers could be negative.
          if (b1 == 0.0 || b2 == 0.0) continue;
          const double sign = ((k - m - t) % 2 == 0) ? 1.0 : -1.0;
          sum += sign * b1 * b2 * ipow(c, m + mp + 2 * t) * ipow(s, 2 * k - m - mp - 2 * t);
        }
        sum *= std::sqrt((kFact[k + m] * kFact[k - m]) / (kFact[k + mp] * kFact[k - mp]));
      }
      d[(m + k) + nq * (mp + k)] = phase * sum;
    }
  }

  // Complex spherical-tensor components c(q), stored at comp[q + k].
  cplx comp[kMax];
  comp[k] = cplx(b[k] / lam[0], 0.0);
  for (int q = 1; q <= k; ++q) {
    const double sq = (q % 2 == 0) ? 1.0 : -1.0;
    comp[k + q] = sq * cplx(b[k + q], b[k - q]) / lam[q];
    comp[k - q] = cplx(b[k + q], -b[k - q]) / lam[q];
  }

  cplx rot[kMax];
  for (int i = 0; i < nq; ++i) {
    cplx acc(0.0, 0.0);
    for (int j = 0; j < nq; ++j) acc += d[i + nq * j] * comp[j];
    rot[i] = acc;
  }

  b[k] = lam[0] * rot[k].real();
  for (int q = 1; q <= k; ++q) {
    const double sq = (q % 2 == 0) ? 1.0 : -1.0;
    b[k + q] = (lam[q] / 2.0) * (sq * rot[k + q].real() + rot[k - q].real());
    b[k - q] = (lam[q] / 2.0) * (sq * rot[k + q].imag() - rot[k - q].imag());
  }
}

}  // namespace

void rotate_mat(double alpha, double beta, double gamma, double* m) {
  if (aborted()) return;
  double r[9];
  rotation_matrix(alpha, beta, gamma, r);
  // t = R m, then m = t R^T.
  double t[9];
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      t[i + 3 * j] = r[i] * m[3 * j] + r[i + 3] * m[1 + 3 * j] + r[i + 6] * m[2 + 3 * j];
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      m[i + 3 * j] = t[i] * r[j] + t[i + 3] * r[j + 3] + t[i + 6] * r[j + 6];
}

void rotate_cfp(double alpha, double beta, double gamma, double* b2, double* b4, double* b6) {
  if (aborted()) return;
  const Lambdas& lam = lambdas();
  rotate_rank(2, alpha, beta, gamma, lam.l2, b2);
  rotate_rank(4, alpha, beta, gamma, lam.l4, b4);
  rotate_rank(6, alpha, beta, gamma, lam.l6, b6);
}

}  // namespace data
