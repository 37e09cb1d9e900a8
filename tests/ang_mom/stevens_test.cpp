// Stevens operator equivalents against matrices built from Jz and J+-.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ang_mom/stevens.h"
#include "data/state.h"
#include "model.h"
#include "support/tolerances.h"

namespace {

using ang_test::Mat;
using cplx = std::complex<double>;

// F_kq(Jz) of O_k^q = 1/4 [F (J+^q + J-^q) + (J+^q + J-^q) F] for 0 < q < k.
double f_poly(int k, int q, double x, double X) {
  switch (k * 10 + q) {
    case 21: return x;
    case 41: return 7 * std::pow(x, 3) - (3 * X + 1) * x;
    case 42: return 7 * x * x - X - 5;
    case 43: return x;
    case 61: return 33 * std::pow(x, 5) - (30 * X - 15) * std::pow(x, 3) + (5 * X * X - 10 * X + 12) * x;
    case 62: return 33 * std::pow(x, 4) - (18 * X + 123) * x * x + X * X + 10 * X + 102;
    case 63: return 11 * std::pow(x, 3) - (3 * X + 59) * x;
    case 64: return 11 * x * x - X - 38;
    case 65: return x;
  }
  return 0.0;
}

Mat power(const Mat& m, int k) {
  Mat r = ang_test::identity(m.n);
  for (int i = 0; i < k; ++i) r = r * m;
  return r;
}

// O_k^q (q >= 0) or O_k^-q (q < 0) of doubled j from the matrices of Jz and J+-.
Mat reference(int k, int q, int twoj) {
  const int d = twoj + 1;
  const double X = 0.25 * twoj * (twoj + 2);
  const Mat jz = ang_test::jz(twoj);
  Mat r(d);
  if (q == 0) {
    for (int i = 0; i < d; ++i) {
      const double m = jz(i, i).real(), m2 = m * m;
      double v = 0.0;
      if (k == 2) v = 3 * m2 - X;
      if (k == 4) v = 35 * m2 * m2 - (30 * X - 25) * m2 + 3 * X * X - 6 * X;
      if (k == 6)
        v = 231 * m2 * m2 * m2 - (315 * X - 735) * m2 * m2 + (105 * X * X - 525 * X + 294) * m2 -
            5 * X * X * X + 40 * X * X - 60 * X;
      r(i, i) = v;
    }
    return r;
  }
  const int aq = std::abs(q);
  const Mat up = power(ang_test::jplus(twoj), aq), down = power(ang_test::jminus(twoj), aq);
  const Mat ladder = q > 0 ? up + down : cplx(0.0, -1.0) * (up - down);
  if (aq == k) return cplx(0.5) * ladder;
  Mat f(d);
  for (int i = 0; i < d; ++i) f(i, i) = f_poly(k, aq, jz(i, i).real(), X);
  return cplx(0.25) * (f * ladder + ladder * f);
}

// The engine's operator for one site of momentum twoj on its spin column
// (metaltype 2) as a textbook matrix.
Mat engine(int k, int q) {
  return ang_test::textbook(
      [&](ang_mom::BasisRow ket, ang_mom::BasisRow bra) {
        return ang_mom::stevens(k, q, data::twos(1), ket(1), bra(1));
      },
      {1});
}

using SiteFn = cplx (*)(int, std::string_view, ang_mom::BasisRow, ang_mom::BasisRow, int, int);
using DiagFn = double (*)(int, ang_mom::BasisRow, ang_mom::BasisRow, int, int);
constexpr DiagFn kDiag[3] = {ang_mom::o20, ang_mom::o40, ang_mom::o60};
constexpr SiteFn kOff[3][6] = {
    {ang_mom::o21, ang_mom::o22},
    {ang_mom::o41, ang_mom::o42, ang_mom::o43, ang_mom::o44},
    {ang_mom::o61, ang_mom::o62, ang_mom::o63, ang_mom::o64, ang_mom::o65, ang_mom::o66}};

// The site function of (k, q) on site 1, orbital index 1 and spin column 1.
Mat site_fn(int k, int q, std::vector<int> own) {
  return ang_test::textbook(
      [&](ang_mom::BasisRow ket, ang_mom::BasisRow bra) {
        if (q == 0) return cplx(kDiag[k / 2 - 1](1, ket, bra, 1, 1));
        return kOff[k / 2 - 1][std::abs(q) - 1](1, q > 0 ? "p" : "m", ket, bra, 1, 1);
      },
      own);
}

TEST(Stevens, AllOperatorsEqualTheirMatrixFormsUpToJ15Half) {
  for (int twoj = 1; twoj <= 15; ++twoj) {
    ang_test::set_model({{twoj, 0, 2}});
    for (int k = 2; k <= 6; k += 2)
      for (int q = -k; q <= k; ++q) {
        const Mat ref = reference(k, q, twoj);  // vanishes by itself when 2J < k
        const double scale = std::max(1.0, ang_test::max_abs(ref));
        EXPECT_LT(ang_test::max_abs(engine(k, q) - ref) / scale, 1e-14)
            << "2J=" << twoj << " k=" << k << " q=" << q;
      }
  }
}

// The site functions take L (metaltype 0 or 1, orbital column) or the spin
// (metaltype 2, spin column) and look at that column only.
TEST(Stevens, SiteFunctionsPickTheirMomentumByMetalType) {
  for (int mt : {1, 2}) {
    ang_test::set_model({{3, 4, mt}});  // S = 3/2, L = 2: only the chosen one supports rank 4
    const int twoj = mt == 2 ? 3 : 4, col = mt == 2 ? 1 : 2;
    const int other = mt == 2 ? 5 : 4;  // the spectator column's size
    for (int k = 2; k <= 4; k += 2)
      for (int q = -k; q <= k; ++q) {
        const Mat single = reference(k, q, twoj);
        const Mat ref = mt == 2 ? ang_test::kron(single, ang_test::identity(other))
                                : ang_test::kron(ang_test::identity(other), single);
        EXPECT_LT(ang_test::max_abs(site_fn(k, q, {col}) - ref), 1e-12) << mt << " " << k << " " << q;
      }
  }
}

// Independent anchors: Cartesian forms of rank 2, textbook diagonals and the
// cubic crystal-field spectra of Lea, Leask and Wolf.
TEST(Stevens, CartesianFormsOfRankTwo) {
  for (int twoj = 2; twoj <= 6; ++twoj) {
    ang_test::set_model({{twoj, 0, 2}});
    const Mat jp = ang_test::jplus(twoj), jm = ang_test::jminus(twoj), jz = ang_test::jz(twoj);
    const Mat jx = cplx(0.5) * (jp + jm), jy = cplx(0.0, -0.5) * (jp - jm);
    EXPECT_LT(ang_test::max_abs(engine(2, 1) - cplx(0.5) * (jz * jx + jx * jz)), 1e-13);
    EXPECT_LT(ang_test::max_abs(engine(2, -1) - cplx(0.5) * (jz * jy + jy * jz)), 1e-13);
    EXPECT_LT(ang_test::max_abs(engine(2, 2) - (jx * jx - jy * jy)), 1e-13);
    EXPECT_LT(ang_test::max_abs(engine(2, -2) - (jx * jy + jy * jx)), 1e-13);
  }
}

TEST(Stevens, TextbookValues) {
  ang_test::set_model({{2, 0, 2}});  // S = 1
  const Mat o20 = engine(2, 0), o22p = engine(2, 2), o22m = engine(2, -2);
  EXPECT_EQ(o20(0, 0), cplx(1.0));
  EXPECT_EQ(o20(1, 1), cplx(-2.0));
  EXPECT_EQ(o20(2, 2), cplx(1.0));
  EXPECT_NEAR(std::abs(o22p(2, 0) - cplx(1.0)), 0.0, zan_test::kLastBits);
  EXPECT_NEAR(std::abs(o22m(2, 0) - cplx(0.0, -1.0)), 0.0, zan_test::kLastBits);  // <+1|O|-1> = -i
  EXPECT_NEAR(std::abs(o22m(0, 2) - cplx(0.0, 1.0)), 0.0, zan_test::kLastBits);

  ang_test::set_model({{5, 0, 2}});  // J = 5/2: <3/2|O_2^1|1/2> = sqrt 2, O_2^-1 gives -i sqrt 2
  EXPECT_NEAR(engine(2, 1)(4, 3).real(), std::sqrt(2.0), zan_test::kLastBits);
  EXPECT_NEAR(engine(2, -1)(4, 3).imag(), -std::sqrt(2.0), zan_test::kLastBits);

  ang_test::set_model({{4, 0, 2}});  // J = 2
  const double o40[5] = {12, -48, 72, -48, 12};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(engine(4, 0)(i, i).real(), o40[i], zan_test::kIterative);
  EXPECT_NEAR(engine(4, 4)(4, 0).real(), 12.0, zan_test::kIterative);

  ang_test::set_model({{6, 0, 2}});  // J = 3
  const double o60[7] = {180, -1080, 2700, -3600, 2700, -1080, 180};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(engine(6, 0)(i, i).real(), o60[i], zan_test::kAmplified);
}

std::vector<double> spectrum(const Mat& m) { return ang_test::eigenvalues(m); }

void expect_levels(const std::vector<double>& w, std::vector<std::pair<double, int>> levels) {
  std::vector<double> expected;
  for (auto [e, g] : levels) expected.insert(expected.end(), g, e);
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(w.size(), expected.size());
  for (std::size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], expected[i], 1e-9 * 1e5);
}

TEST(Stevens, CubicSpectra) {
  ang_test::set_model({{5, 0, 2}});  // J = 5/2: doublet and quartet 360 apart
  auto w = spectrum(engine(4, 0) + cplx(5.0) * engine(4, 4));
  EXPECT_NEAR(w[5] - w[0], 360.0, zan_test::kAmplified);
  EXPECT_NEAR(w[1] - w[0], 0.0, zan_test::kAmplified);

  ang_test::set_model({{6, 0, 2}});  // J = 3
  expect_levels(spectrum(engine(4, 0) + cplx(5.0) * engine(4, 4)), {{360, 3}, {-120, 3}, {-720, 1}});
  expect_levels(spectrum(engine(6, 0) - cplx(21.0) * engine(6, 4)),
                {{6480, 3}, {-3600, 3}, {-8640, 1}});

  ang_test::set_model({{8, 0, 2}});  // J = 4
  expect_levels(spectrum(engine(4, 0) + cplx(5.0) * engine(4, 4)),
                {{1680, 1}, {840, 3}, {240, 2}, {-1560, 3}});
  expect_levels(spectrum(engine(6, 0) - cplx(21.0) * engine(6, 4)),
                {{80640, 2}, {5040, 3}, {-25200, 3}, {-100800, 1}});
}

// All 27 operators are Hermitian and mutually orthogonal under the trace.
TEST(Stevens, HermitianAndTraceOrthogonal) {
  ang_test::set_model({{12, 0, 2}});  // J = 6
  std::vector<Mat> ops;
  for (int k = 2; k <= 6; k += 2)
    for (int q = -k; q <= k; ++q) ops.push_back(engine(k, q));
  for (std::size_t a = 0; a < ops.size(); ++a) {
    EXPECT_LT(ang_test::max_abs(ops[a] - ang_test::adjoint(ops[a])), 1e-9);
    for (std::size_t b = 0; b < a; ++b) {
      const Mat p = ang_test::adjoint(ops[a]) * ops[b];
      cplx tr = 0.0;
      for (int i = 0; i < p.n; ++i) tr += p(i, i);
      EXPECT_LT(std::abs(tr), 1e-6) << a << " " << b;
    }
  }
}

}  // namespace
