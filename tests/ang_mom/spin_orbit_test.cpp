// Powers of L.S against repeated products of the L.S matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ang_mom/spin_orbit.h"
#include "data/state.h"
#include "model.h"
#include "support/tolerances.h"

namespace {

using ang_test::Mat;
using cplx = std::complex<double>;

using PowerFn = double (*)(int, ang_mom::BasisRow, ang_mom::BasisRow, int, int);
constexpr PowerFn kPowers[6] = {ang_mom::so1, ang_mom::so2, ang_mom::so3,
                                ang_mom::so4, ang_mom::so5, ang_mom::so6};

// (L.S)^k of the one site of the model (spin column 1, orbital column 2).
Mat engine_power(int k) {
  return ang_test::textbook(
      [&](ang_mom::BasisRow ket, ang_mom::BasisRow bra) { return cplx(kPowers[k - 1](1, ket, bra, 1, 1)); },
      {1, 2});
}

// L.S = Lz Sz + (L+ S- + L- S+)/2 on the product space, spin slower.
Mat ls_matrix(int twos, int twol) {
  using ang_test::kron;
  const Mat ls = kron(ang_test::jz(twos), ang_test::jz(twol)) +
                 cplx(0.5) * (kron(ang_test::jminus(twos), ang_test::jplus(twol)) +
                              kron(ang_test::jplus(twos), ang_test::jminus(twol)));
  return ls;
}

TEST(SpinOrbit, PowersEqualRepeatedProducts) {
  const int pairs[][2] = {{1, 2}, {2, 4}, {3, 6}, {5, 4}, {1, 6}, {5, 10}, {4, 4}};
  for (const auto& p : pairs) {
    ang_test::set_model({{p[0], p[1]}});
    const Mat ls = ls_matrix(p[0], p[1]);
    Mat power = ang_test::identity(ls.n);
    for (int k = 1; k <= 6; ++k) {
      power = power * ls;
      const Mat e = engine_power(k);
      for (const cplx& v : e.a) ASSERT_TRUE(std::isfinite(v.real()));
      const double scale = std::max(1.0, ang_test::max_abs(power));
      EXPECT_LT(ang_test::max_abs(e - power) / scale, 1e-14) << p[0] << " " << p[1] << " k=" << k;
    }
  }
}

TEST(SpinOrbit, SpectraAndDiagonals) {
  ang_test::set_model({{1, 2}});  // S = 1/2, L = 1: 1/2 on J = 3/2, -1 on J = 1/2
  const auto w6 = ang_test::eigenvalues(engine_power(6));
  const double expected6[6] = {1.0 / 64, 1.0 / 64, 1.0 / 64, 1.0 / 64, 1.0, 1.0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(w6[i], expected6[i], zan_test::kShortSums);
  // Diagonal of (L.S)^2 in the order (mS, mL) = (-1/2,-1) ... (1/2, 1).
  const Mat ls2 = engine_power(2);
  const double diag2[6] = {0.25, 0.5, 0.75, 0.75, 0.5, 0.25};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(ls2(i, i).real(), diag2[i], zan_test::kLastBits);

  ang_test::set_model({{4, 4}});  // S = L = 2: -6, -5, -3, 0, 4 with 1, 3, 5, 7, 9 states
  const auto w = ang_test::eigenvalues(engine_power(1));
  std::vector<double> expected;
  for (auto [e, g] : std::vector<std::pair<double, int>>{{-6, 1}, {-5, 3}, {-3, 5}, {0, 7}, {4, 9}})
    expected.insert(expected.end(), g, e);
  for (int i = 0; i < 25; ++i) EXPECT_NEAR(w[i], expected[i], zan_test::kIterative);
  // Stretched state mS = S, mL = L: (LS)^k.
  for (int k = 1; k <= 6; ++k) EXPECT_NEAR(engine_power(k)(24, 24).real(), std::pow(4.0, k),
                                           zan_test::kAmplified);
}

TEST(SpinOrbit, SelectionRules) {
  ang_test::set_model({{3, 6}});
  int ket[2] = {-1, 2}, up2[2] = {3, -2}, mism[2] = {1, 2};
  const auto k = ang_mom::basis_row(ket);
  // d = 2 conserves M but needs two steps.
  EXPECT_EQ(ang_mom::so1(1, k, ang_mom::basis_row(up2), 1, 1), 0.0);
  EXPECT_NE(ang_mom::so2(1, k, ang_mom::basis_row(up2), 1, 1), 0.0);
  // M not conserved.
  for (int p = 0; p < 6; ++p) EXPECT_EQ(kPowers[p](1, k, ang_mom::basis_row(mism), 1, 1), 0.0);
}

}  // namespace
