// Coupling coefficients against exact values and their identities.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ang_mom/coupling.h"
#include "data/state.h"
#include "model.h"
#include "support/engine_fixture.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "support/tolerances.h"
#include "zan.h"

namespace {

using ang_mom::cg;
using ang_mom::ninej;
using ang_mom::sixj;

// An empty subclass, so these tests run under their own suite name on the engine fixture; several
// tests below set or read return_all and read the recording.
class Coupling : public zan_test::EngineTest {};

// The general 9j symbol as a sum over three 6j symbols (doubled arguments).
double general_ninej(int a, int b, int c, int d, int e, int f, int g, int h, int i) {
  // The arguments and x are doubled, so (x + 1) is 2X + 1, and the even/odd test is the phase
  // (-1)^(2X): it is negative only for half-integer X. The cap of 40 is far above any x these
  // tests can reach with arguments of at most 6. Any x outside a triangle adds nothing, because
  // sixj gives 0 there.
  double sum = 0.0;
  for (int x = 0; x <= 40; ++x) {
    const double s = sixj(a, b, c, f, i, x) * sixj(d, e, f, b, x, h) * sixj(g, h, i, x, a, d);
    sum += (x % 2 == 0 ? 1.0 : -1.0) * (x + 1) * s;
  }
  return sum;
}

bool triad(int a, int b, int c) {
  // The inputs are doubled, so an even sum means the three spins add up to an integer; the other
  // two conditions are the triangle rule.
  return (a + b + c) % 2 == 0 && c >= std::abs(a - b) && c <= a + b;
}

TEST_F(Coupling, ClebschGordanExactValues) {
  struct Case { int j1, m1, j2, m2, j, m; double value; };
  const Case cases[] = {
      {1, 1, 1, -1, 0, 0, 1.0 / std::sqrt(2.0)},
      {1, -1, 1, 1, 0, 0, -1.0 / std::sqrt(2.0)},
      {2, 0, 2, 0, 4, 0, std::sqrt(2.0 / 3.0)},
      {2, 0, 2, 0, 0, 0, -1.0 / std::sqrt(3.0)},
      {2, 0, 2, 0, 2, 0, 0.0},
      {3, 1, 2, -2, 1, -1, 1.0 / std::sqrt(6.0)},
      {6, 0, 1, 1, 5, 1, -std::sqrt(3.0 / 7.0)},
      {6, 0, 1, -1, 5, -1, std::sqrt(3.0 / 7.0)},
      {6, 6, 1, 1, 7, 7, 1.0},
      // Invalid arguments give 0: m1 + m2 != M, wrong parity, outside the triangle.
      {1, 1, 1, 1, 2, 0, 0.0},
      {2, 1, 1, 1, 3, 2, 0.0},
      {2, 0, 2, 0, 6, 0, 0.0},
      {1, 3, 1, -1, 2, 2, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(cg(c.j1, c.m1, c.j2, c.m2, c.j, c.m), c.value, zan_test::kLastBits)
        << c.j1 << " " << c.m1 << " " << c.j2 << " " << c.m2 << " " << c.j << " " << c.m;
  // Once return_all is raised, cg returns 0 even for arguments that were just checked as nonzero.
  return_all.store(1);
  EXPECT_EQ(cg(1, 1, 1, -1, 0, 0), 0.0);
}

// Two properties are checked for every doubled j1, j2 up to 7/2. For each pair of totals J and J2
// at a common M, the products summed over m1 must give 1 when J equals J2 and 0 otherwise.
// Swapping the two spins must change the sign by (-1)^(j1+j2-J).
TEST_F(Coupling, ClebschGordanOrthonormalAndExchangeSymmetric) {
  for (int j1 = 0; j1 <= 7; ++j1)
    for (int j2 = 0; j2 <= 7; ++j2)
      for (int J = std::abs(j1 - j2); J <= j1 + j2; J += 2)
        for (int J2 = std::abs(j1 - j2); J2 <= j1 + j2; J2 += 2)
          for (int M = -std::min(J, J2); M <= std::min(J, J2); M += 2) {
            double overlap = 0.0;
            for (int m1 = -j1; m1 <= j1; m1 += 2) {
              // m2 can fall outside [-j2, j2]; cg returns 0 for such arguments, so those terms
              // drop out of the sum.
              const int m2 = M - m1;
              overlap += cg(j1, m1, j2, m2, J, M) * cg(j1, m1, j2, m2, J2, M);
              // For j1 = j2 = 1 and J = 0, (1 + 1 - 0) / 2 = 1 is odd, so the sign is -1. This
              // matches the exact pair 1/sqrt(2) and -1/sqrt(2) checked in
              // ClebschGordanExactValues.
              const double sign = ((j1 + j2 - J) / 2) % 2 == 0 ? 1.0 : -1.0;
              EXPECT_NEAR(cg(j1, m1, j2, m2, J, M), sign * cg(j2, m2, j1, m1, J, M),
                          zan_test::kShortSums);
            }
            EXPECT_NEAR(overlap, J == J2 ? 1.0 : 0.0,
                        zan_test::kLongSums) << j1 << " " << j2 << " " << J;
          }
}

TEST_F(Coupling, SixJExactValues) {
  struct Case { int a, b, c, d, e, f; double value; };
  const Case cases[] = {
      {1, 1, 2, 1, 1, 0, 0.5},
      {1, 1, 2, 1, 1, 2, 1.0 / 6.0},
      {2, 2, 2, 2, 2, 2, 1.0 / 6.0},
      {4, 4, 4, 4, 4, 4, -3.0 / 70.0},
      {3, 3, 2, 3, 3, 4, 1.0 / 20.0},
      {5, 5, 2, 5, 5, 10, 5.0 / 42.0},
      {2, 4, 6, 4, 2, 4, std::sqrt(21.0) / 105.0},
      {2, 2, 4, 2, 2, 6, 0.0},  // triad (2, 2, 6) fails the triangle rule
      {1, 1, 1, 1, 1, 1, 0.0},  // odd triad sums
  };
  for (const Case& c : cases)
    EXPECT_NEAR(sixj(c.a, c.b, c.c, c.d, c.e, c.f), c.value, zan_test::kLastBits);
}

// The 24 symmetries of the 6j symbol, zeros in every position included: the
// closed form for a zero argument and Racah's sum must agree with each other.
TEST_F(Coupling, SixJSymmetries) {
  const int symbols[][6] = {{2, 3, 1, 3, 2, 0}, {0, 3, 3, 2, 1, 1}, {4, 3, 5, 2, 5, 3},
                            {6, 4, 2, 3, 5, 7}, {2, 2, 0, 4, 4, 4}, {5, 5, 4, 3, 3, 2}};
  // The six column permutations times the four choices in fl (no swap, or top and bottom swapped
  // in exactly two columns) give the 24 arrangements. Each must return the same value.
  const int col_perm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  const int flips[4][3] = {{0, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  for (const auto& s : symbols) {
    const double ref = sixj(s[0], s[1], s[2], s[3], s[4], s[5]);
    // A nonzero reference keeps the symmetry check from passing only because every value is zero.
    EXPECT_NE(ref, 0.0);
    for (const auto& p : col_perm)
      for (const auto& fl : flips) {
        int top[3], bot[3];
        for (int c = 0; c < 3; ++c) {
          top[c] = fl[c] ? s[p[c] + 3] : s[p[c]];
          bot[c] = fl[c] ? s[p[c]] : s[p[c] + 3];
        }
        EXPECT_NEAR(sixj(top[0], top[1], top[2], bot[0], bot[1], bot[2]), ref,
                    zan_test::kShortSums);
      }
  }
}

TEST_F(Coupling, SixJOrthogonality) {
  for (int a = 0; a <= 5; ++a)
    for (int b = 0; b <= 5; ++b)
      for (int c = 0; c <= 5; ++c)
        for (int d = 0; d <= 5; ++d)
          for (int e = 0; e <= 10; ++e)
            for (int e2 = 0; e2 <= 10; ++e2) {
              // The check covers only e and e2 that form valid triads with (a, d) and with (b, c);
              // the relation says nothing about other values.
              if (!triad(a, e, d) || !triad(b, c, e) || !triad(a, e2, d) || !triad(b, c, e2))
                continue;
              double sum = 0.0;
              // Here x runs over the doubled triad (a, b, x), so it is at most a + b = 10. The
              // bound of 12 therefore leaves no term out.
              for (int x = 0; x <= 12; ++x)
                sum += (x + 1) * (e + 1) * sixj(a, b, x, c, d, e) * sixj(a, b, x, c, d, e2);
              EXPECT_NEAR(sum, e == e2 ? 1.0 : 0.0, zan_test::kLongSums);
            }
}

// Large spins go through logarithms of the factorials instead of the table, and
// beyond some hundreds the whole Racah sum does: {a b c; 1 c b} has a closed form
// (Edmonds, Table 5).
TEST_F(Coupling, SixJLargeSpinsStayFinite) {
  const int pairs[][2] = {{100, 98},  {100, 100}, {100, 104}, {160, 158},  {160, 164},
                          {200, 200}, {600, 600}, {1200, 600}, {2, 600},   {598, 602},
                          {1200, 1202}, {4000, 4000}};
  for (const auto& p : pairs) {
    // Setting twoc equal to twob gives the symbol {a b b; 1 b b}. The ref line below is the closed
    // form, with s = a + b + c as an integer and the sign (-1)^(s+1).
    const int twoa = p[0], twob = p[1], twoc = p[1];
    const double a = twoa / 2.0, b = twob / 2.0, c = twoc / 2.0;
    const int s = (twoa + twob + twoc) / 2;
    const double ref = ((s + 1) % 2 == 0 ? 1.0 : -1.0) * 2.0 *
                       (b * (b + 1) + c * (c + 1) - a * (a + 1)) /
                       std::sqrt(2 * b * (2 * b + 1) * (2 * b + 2) * 2 * c * (2 * c + 1) * (2 * c + 2));
    const double v = sixj(twoa, twob, twoc, 2, twoc, twob);
    ASSERT_TRUE(std::isfinite(v)) << twoa << " " << twob;
    // The tolerance is relative, with a small absolute floor for the case where ref itself is near
    // zero.
    EXPECT_NEAR(v, ref, 1e-9 * std::abs(ref) + 1e-12) << twoa << " " << twob;
  }
}

TEST_F(Coupling, NineJExactValues) {
  EXPECT_NEAR(ninej(1, 1, 2, 1, 1, 2, 2, 2, 0), -1.0 / 18.0, zan_test::kLastBits);
  EXPECT_NEAR(ninej(1, 1, 2, 1, 1, 0, 2, 2, 2), std::sqrt(6.0) / 18.0, zan_test::kLastBits);
  EXPECT_NEAR(ninej(2, 2, 0, 2, 2, 2, 2, 2, 2), 1.0 / 18.0, zan_test::kLastBits);
  EXPECT_NEAR(ninej(2, 2, 0, 2, 2, 0, 2, 2, 0), 1.0 / (3.0 * std::sqrt(3.0)), zan_test::kLastBits);
}

// Each admitted third column equals the general 9j wherever rows and columns are
// valid triads.
TEST_F(Coupling, NineJReductionsEqualGeneralNineJ) {
  // These doubled third columns are (1,1,0), (1,0,1), (0,1,1) and (0,0,0) in spin units; ninej
  // accepts only these.
  const int thirds[4][3] = {{2, 2, 0}, {2, 0, 2}, {0, 2, 2}, {0, 0, 0}};
  int checked = 0;
  for (const auto& t : thirds)
    for (int a = 0; a <= 4; ++a)
      for (int b = 0; b <= 4; ++b)
        for (int d = 0; d <= 4; ++d)
          for (int e = 0; e <= 4; ++e)
            for (int g = 0; g <= 6; ++g)
              for (int h = 0; h <= 6; ++h) {
                const int c = t[0], f = t[1], i = t[2];
                if (!triad(a, b, c) || !triad(d, e, f) || !triad(g, h, i) || !triad(a, d, g) ||
                    !triad(b, e, h) || !triad(c, f, i))
                  continue;
                // The count guards against the triad filter letting through too few combinations,
                // which would make the comparison empty.
                ++checked;
                EXPECT_NEAR(ninej(a, b, c, d, e, f, g, h, i),
                            general_ninej(a, b, c, d, e, f, g, h, i), zan_test::kShortSums)
                    << a << b << c << d << e << f << g << h << i;
              }
  EXPECT_GT(checked, 100);
}

TEST_F(Coupling, NineJOtherThirdColumnEndsTheJob) {
  // A third column outside the accepted set returns 0, records the message and raises return_all.
  EXPECT_EQ(ninej(2, 2, 2, 2, 2, 2, 2, 2, 2), 0.0);
  const auto rec = zan_test::recording();
  ASSERT_FALSE(rec.text.empty());
  EXPECT_EQ(rec.text[0], "9J symbol with c = 2, f = 2 and i = 2 is not defined");
  EXPECT_NE(return_all.load(), 0);
}

TEST_F(Coupling, QuickCgIsTheClebschGordanOfTheGroundMultiplets) {
  // Each row gives doubled (L, S, J) for a multiplet that quick_cg knows.
  const int multiplets[][3] = {{6, 1, 5},  {6, 1, 7},  {10, 2, 8}, {10, 2, 12}, {12, 3, 9},  {12, 3, 15},
                               {12, 4, 8}, {12, 4, 16}, {10, 5, 5}, {10, 5, 15}, {6, 6, 12}};
  for (const auto& mu : multiplets) {
    const int l = mu[0], s = mu[1], j = mu[2];
    for (int M = -j; M <= j; M += 2)
      for (int ms = -s; ms <= s; ms += 2) {
        EXPECT_NEAR(ang_mom::quick_cg(l, M - ms, s, ms, j, M), cg(l, M - ms, s, ms, j, M),
                    zan_test::kLastBits);
        // Raising m_L by one unit breaks m_L + m_S = M, so the coefficient must be zero.
        EXPECT_EQ(ang_mom::quick_cg(l, M - ms + 2, s, ms, j, M), 0.0);
      }
  }
  // -0.6546... is -sqrt(3/7), the same value cg gives for these arguments in
  // ClebschGordanExactValues.
  EXPECT_NEAR(ang_mom::quick_cg(6, 0, 1, 1, 5, 1), -0.6546536707079771, zan_test::kLastBits);
  EXPECT_EQ(ang_mom::quick_cg(8, 0, 2, 0, 8, 0), 0.0);   // no such multiplet
  EXPECT_EQ(ang_mom::quick_cg(6, 0, 1, 1, 7, 1) != 0.0, true);
  // L = 1/2, S = 1/2 and J = 3/2 is a valid coupling, but it is not in quick_cg's list, so the
  // result is 0 and not the Clebsch-Gordan value.
  EXPECT_EQ(ang_mom::quick_cg(2, 0, 1, 1, 3, 1), 0.0);   // valid coupling, not tabulated
}

}  // namespace
