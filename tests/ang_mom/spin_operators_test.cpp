// Spin and orbital component operators, plain and projected into a J multiplet.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ang_mom/spin_operators.h"
#include "data/state.h"
#include "model.h"
#include "support/recording_bridge.h"
#include "support/tolerances.h"
#include "zan.h"

namespace {

using ang_test::Mat;
using ang_test::textbook;
using cplx = std::complex<double>;

class SpinOperators : public ::testing::Test {
 protected:
  void TearDown() override { ang_test::clear_abort(); }
};

struct Components {
  Mat x, y, z;
};

Components spin(int k, int mode) {
  return {textbook([&](auto ket, auto bra) { return cplx(ang_mom::sx(k, mode, ket, bra)); }, {k}),
          textbook([&](auto ket, auto bra) { return ang_mom::sy(k, mode, ket, bra); }, {k}),
          textbook([&](auto ket, auto bra) { return cplx(ang_mom::szed(k, mode, ket, bra)); }, {k})};
}

Components orbit(int k) {
  const int col = data::maxsnum + k;
  return {textbook([&](auto ket, auto bra) { return cplx(ang_mom::lx(k, ket, bra)); }, {col}),
          textbook([&](auto ket, auto bra) { return ang_mom::ly(k, ket, bra); }, {col}),
          textbook([&](auto ket, auto bra) { return cplx(ang_mom::lzed(k, ket, bra)); }, {col})};
}

// S^2 = S(S+1) and [Sx, Sy] = i Sz (cyclically), for spins and orbits up to 15/2.
void expect_angular_momentum(const Components& c, double j) {
  const int d = c.x.n;
  const Mat one = ang_test::identity(d);
  const cplx i(0.0, 1.0);
  EXPECT_LT(ang_test::max_abs(c.x * c.x + c.y * c.y + c.z * c.z - cplx(j * (j + 1)) * one), 1e-12);
  EXPECT_LT(ang_test::max_abs(c.x * c.y - c.y * c.x - i * c.z), 1e-12);
  EXPECT_LT(ang_test::max_abs(c.y * c.z - c.z * c.y - i * c.x), 1e-12);
  EXPECT_LT(ang_test::max_abs(c.z * c.x - c.x * c.z - i * c.y), 1e-12);
}

TEST_F(SpinOperators, ComponentsObeyTheAngularMomentumAlgebra) {
  for (int two = 1; two <= 15; ++two) {
    // One site with spin j and orbit j, so both column kinds are exercised at once
    // (the other column is spectator: identity).
    ang_test::set_model({{two, two}});
    expect_angular_momentum(spin(1, 0), two / 2.0);
    expect_angular_momentum(orbit(1), two / 2.0);
  }
}

TEST_F(SpinOperators, PinnedElements) {
  ang_test::set_model({{1}, {3}});
  int ket[2] = {-1, 3}, bra[2] = {1, 3};
  const auto k = ang_mom::basis_row(ket), b = ang_mom::basis_row(bra);
  EXPECT_EQ(ang_mom::splus(1, 0, k, b), 1.0);
  EXPECT_EQ(ang_mom::sx(1, 0, k, b), 0.5);
  EXPECT_EQ(ang_mom::sy(1, 0, k, b), cplx(0.0, -0.5));
  EXPECT_EQ(ang_mom::sx(1, 0, b, k), 0.5);
  EXPECT_EQ(ang_mom::sy(1, 0, b, k), cplx(0.0, 0.5));
  EXPECT_EQ(ang_mom::szed(2, 0, k, k), 1.5);
  // Only the operator's own column counts: column 1 differs, column 2 agrees.
  EXPECT_EQ(ang_mom::szed(2, 0, k, b), 1.5);
  EXPECT_EQ(ang_mom::szed(1, 0, k, b), 0.0);
  // No step beyond the ends of the multiplet.
  EXPECT_EQ(ang_mom::splus(1, 0, b, k), 0.0);
  EXPECT_EQ(ang_mom::sminus(1, 0, k, b), 0.0);
}

// The spin inside the ground J multiplet of each J-form lanthanide acts as
// (g_J - 1) J; at M = J its z component is (g_J - 1) J.
TEST_F(SpinOperators, ProjectedSpinIsLandeScaledJ) {
  struct Ion { int z, twoj; double gj; };
  const Ion ions[] = {{58, 5, 6.0 / 7}, {59, 8, 4.0 / 5},  {60, 9, 8.0 / 11}, {61, 8, 3.0 / 5},
                      {62, 5, 2.0 / 7}, {65, 12, 3.0 / 2}, {66, 15, 4.0 / 3}, {67, 16, 5.0 / 4},
                      {68, 15, 6.0 / 5}, {69, 12, 7.0 / 6}, {70, 7, 8.0 / 7}};
  for (const Ion& ion : ions) {
    ang_test::set_model({{ion.twoj, 0, 2, ion.z}});
    const Components plain = spin(1, 0), projected = spin(1, 1);
    const double f = ion.gj - 1.0;
    EXPECT_LT(ang_test::max_abs(projected.x - cplx(f) * plain.x), 1e-13) << ion.z;
    EXPECT_LT(ang_test::max_abs(projected.y - cplx(f) * plain.y), 1e-13) << ion.z;
    EXPECT_LT(ang_test::max_abs(projected.z - cplx(f) * plain.z), 1e-13) << ion.z;
    const int top = ion.twoj + 1;
    EXPECT_NEAR(projected.z(top - 1, top - 1).real(), f * ion.twoj / 2.0,
                zan_test::kShortSums) << ion.z;
    EXPECT_EQ(return_all.load(), 0);
  }
  // Dy: plain J on M = 15/2 with mode 0; spin 5/2 with mode 1.
  ang_test::set_model({{15, 0, 2, 66}});
  EXPECT_DOUBLE_EQ(spin(1, 0).z(15, 15).real(), 7.5);
  EXPECT_NEAR(spin(1, 1).z(15, 15).real(), 2.5, zan_test::kShortSums);
  // A site without ln_j in a job with an ****Ion block: plain elements.
  ang_test::set_model({{15, 0, 2, 0}, {1, 0, 0, 66}});
  EXPECT_DOUBLE_EQ(spin(1, 1).z(15 * 2 + 1, 15 * 2 + 1).real(), 7.5);
}

TEST_F(SpinOperators, JFormSiteThatDoesNotFitTheTableEndsTheJob) {
  struct Case { int twoj, z; int which; const char* line; };
  const Case cases[] = {
      {13, 66, 0, "Given J does not match expected J in Szed"},
      {13, 66, 1, "Given J does not match expected J in Splus"},
      {13, 66, 2, "Given J does not match expected J in Sminus"},
      {15, 63, 0, "Szed recieved incorrect atomic number"},
      {15, 63, 1, "Splus recieved incorrect atomic number"},
      {15, 63, 2, "Sminus recieved incorrect atomic number"},
  };
  for (const Case& c : cases) {
    ang_test::set_model({{c.twoj, 0, 2, c.z}});
    int lo[1] = {-1}, hi[1] = {1};
    const auto k = ang_mom::basis_row(lo), b = ang_mom::basis_row(hi);
    double v = 0.0;
    if (c.which == 0) v = ang_mom::szed(1, 1, k, k);
    if (c.which == 1) v = ang_mom::splus(1, 1, k, b);
    if (c.which == 2) v = ang_mom::sminus(1, 1, b, k);
    EXPECT_EQ(v, 0.0);
    EXPECT_NE(return_all.load(), 0);
    EXPECT_EQ(zan_test::recording().text.at(0), c.line);
  }
}

}  // namespace
