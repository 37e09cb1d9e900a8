// Monomer impurity forms: the shifted averages against the closed forms.
#include <gtest/gtest.h>

#include <cmath>

#include "props/free_spin.h"
#include "support/tolerances.h"
#include "thermo_fixture.h"

namespace {

using namespace props::free_spin;
using thermo_test::Thermo;

// Brillouin: <2m> = (2S+1) coth((2S+1) y) - coth y; var(m) = (1/sinh^2 y -
// (2S+1)^2 / sinh^2((2S+1) y)) / 4 for the weights exp(2 m y).
double brillouin_2m(int twos, double y) {
  const double a = twos + 1.0;
  return a / std::tanh(a * y) - 1.0 / std::tanh(y);
}
double brillouin_var(int twos, double y) {
  const double a = twos + 1.0;
  const double s1 = std::sinh(y), sa = std::sinh(a * y);
  return (1.0 / (s1 * s1) - a * a / (sa * sa)) / 4.0;
}

TEST(FreeSpin, AveragesEqualTheClosedForms) {
  for (int twos = 1; twos <= 7; ++twos) {
    for (double y : {0.01, 0.1, 0.5, 1.0, 2.0, 5.0, -0.7}) {
      EXPECT_NEAR(mean_2m(twos, y), brillouin_2m(twos, y), 1e-12 * twos) << twos << " " << y;
      const double v = brillouin_var(twos, y);
      EXPECT_NEAR(variance_m(twos, y), v, 1e-9 * std::fabs(v) + 1e-14) << twos << " " << y;
    }
  }
  // The table forms of S = 1/2 and 7/2 as printed (M/B and Schottky).
  for (double y : {0.05, 0.3, 1.5}) {
    EXPECT_NEAR(mean_2m(1, y), std::tanh(y), zan_test::kLastBits);
    double num = 0, den = 0;
    const int k[8] = {9, 11, 13, 15, 17, 19, 21, 23};
    const int c[8] = {-7, -5, -3, -1, 1, 3, 5, 7};
    for (int i = 0; i < 8; ++i) {
      num += c[i] * std::exp(k[i] * y);
      den += std::exp(k[i] * y);
    }
    EXPECT_NEAR(mean_2m(7, y), num / den, zan_test::kLongSums);
    const double ch = std::cosh(y), c3 = std::cosh(3 * y), c5 = std::cosh(5 * y), c7 = std::cosh(7 * y);
    const double heat72 = 2 * y * y *
                          (42 + 56 * std::cosh(2 * y) + 35 * std::cosh(4 * y) + 20 * std::cosh(6 * y) +
                           10 * std::cosh(8 * y) + 4 * std::cosh(10 * y) + std::cosh(12 * y)) /
                          ((ch + c3 + c5 + c7) * (ch + c3 + c5 + c7));
    EXPECT_NEAR(4 * y * y * variance_m(7, y), heat72, 1e-12 * heat72);
  }
}

TEST(FreeSpin, FiniteWhereTheClosedFormsOverflow) {
  // S = 7/2 at y = 40: exp(23 y) and exp(44 y) overflow the literal forms.
  EXPECT_DOUBLE_EQ(mean_2m(7, 40.0), 7.0);
  EXPECT_DOUBLE_EQ(mean_2m(7, -40.0), -7.0);
  const double v = variance_m(7, 40.0);
  EXPECT_TRUE(std::isfinite(v));
  EXPECT_NEAR(v, std::exp(-80.0), 1e-3 * std::exp(-80.0));  // the first excited weight
  EXPECT_EQ(mean_2m(3, 0.0), 0.0);
  EXPECT_NEAR(variance_m(1, 0.0), 0.25, 1e-16);
}

TEST_F(Thermo, ImpurityFormsInTheirUnits) {
  // A free spin 1/2 at 0.1 T and 2 K: chi T is the Curie value times tanh(y)/y
  // (M/B form) or 1/cosh^2 y (differential form), y = beta B / k T.
  const double curie = 0.1 * thermo_test::kNA * data::beta * data::beta / thermo_test::kB;
  const double y = data::beta * 0.1 / (thermo_test::kB * 2.0);
  const double ratio = sus_ratio(1, 0.1, 2.0) * 2.0, diff = sus_differential(1, 0.1, 2.0) * 2.0;
  EXPECT_NEAR(ratio, curie * std::tanh(y) / y, 1e-12 * curie);
  EXPECT_NEAR(diff, curie / (std::cosh(y) * std::cosh(y)), 1e-12 * curie);
  EXPECT_NEAR(ratio, thermo_test::kCurie * 3, 1e-3 * curie);
  EXPECT_GT(ratio, diff);
  // Schottky of a free spin 1/2 at its maximum: x = beta B / k T with tanh...
  const double b = 1.0, t = 2.0 * data::beta * b / (thermo_test::kB * (1.0 / 0.416778));
  EXPECT_NEAR(heat(1, b, t), 0.439229, 1e-6);
}

TEST_F(Thermo, ImpuritySpinAboveSevenHalvesEndsTheJob) {
  data::imps = 8;
  EXPECT_EQ(impurity_spin(0.0, 3), 0);  // no fraction: nothing mixed, no message
  EXPECT_EQ(return_all.load(), 0);
  EXPECT_EQ(impurity_spin(0.1, 3), 0);
  EXPECT_EQ(return_all.load(), 1);
  EXPECT_EQ(zan_test::recording().text.front(),
            "Monomer impurities with S > 3.5 are not yet implemented");
  fresh();
  data::imps = 3;
  EXPECT_EQ(impurity_spin(std::nan(""), 2), 3);  // a NaN fraction counts as given
  EXPECT_EQ(impurity_spin(-0.2, 2), 3);
  EXPECT_EQ(impurity_spin(0.2, 0), 0);
  data::imps = -1;
  EXPECT_EQ(impurity_spin(0.2, 2), 0);
}

}  // namespace
