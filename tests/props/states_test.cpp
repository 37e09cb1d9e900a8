// Levels, matrix elements and pseudo-spin g-tensors of the full model at the
// static field, against closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "props/g_tensors.h"
#include "props/states.h"
#include "states_fixture.h"
#include "support/tolerances.h"

namespace states_test {
namespace {

// beta * 1 T in cm-1: half the splitting of a free spin with g = 2.
const double kHalfSplit = kBeta / kEnergyConvert;

using G3 = std::array<double, 3>;

G3 g_values(int c) { return {data::g_calc(1, c), data::g_calc(2, c), data::g_calc(3, c)}; }

void expect_g(int c, G3 want, double tol) {
  for (int p = 0; p < 3; ++p)
    EXPECT_NEAR(data::g_calc(p + 1, c), want[static_cast<std::size_t>(p)], tol)
        << "doublet " << c << " value " << p + 1;
}

// |cos| of the angle between principal axis p of doublet c and the vector v.
double axis_overlap(int c, int p, std::array<double, 3> v) {
  double dot = 0.0, norm = 0.0;
  for (int k = 0; k < 3; ++k) {
    dot += data::gdir_calc(k + 1, p, c) * v[static_cast<std::size_t>(k)];
    norm += v[static_cast<std::size_t>(k)] * v[static_cast<std::size_t>(k)];
  }
  return std::fabs(dot) / std::sqrt(norm);
}

TEST_F(States, FreeSpinHalfSplitsByGBetaB) {
  model({{1, 0, 0}});
  field(1.0, 0, 0, 1);
  calc();
  ASSERT_FALSE(data::aborted()) << zan_test::text_log();
  EXPECT_NEAR(level(2), 0.933729, 1e-6);
  EXPECT_NEAR(level(2), 2.0 * kHalfSplit, zan_test::kIterative);
  // Levels are absolute: the Zeeman pair sits symmetrically about zero.
  EXPECT_NEAR(data::levs_calc(1) / kEnergyConvert, -kHalfSplit, zan_test::kIterative);
  // Far apart relative to their mean: two singlets, no g-tensor.
  EXPECT_EQ(data::num_mult, 2);
  EXPECT_EQ(data::g_numcalc, 0);
}

TEST_F(States, FreeSpinHalfAtZeroFieldIsOneIsotropicDoublet) {
  model({{1, 0, 0}});
  calc();
  EXPECT_EQ(data::levs_calc(1), data::levs_calc(2));
  EXPECT_EQ(data::num_mult, 1);
  EXPECT_EQ(data::gtendegen(1), 2);
  ASSERT_EQ(data::g_numcalc, 1);
  expect_g(1, {2.0, 2.0, 2.0}, 1e-12);
}

// S = 3/2 with D S_z^2 (B20 = D/3 on the spin): the Kramers doublets +-1/2 and
// +-3/2 are pure, with g = (2, 4, 4) and (0, 0, 6) for a free-spin g of 2.
TEST_F(States, AxialSpinThreeHalvesDoublets) {
  for (double d : {10.0, -10.0}) {
    SCOPED_TRACE(d);
    model({{3, 0, 2}});
    data::a2(1, 0) = d / 3.0;
    calc();
    ASSERT_EQ(data::g_numcalc, 2);
    EXPECT_NEAR(level(3), 2.0 * std::fabs(d), 1e-9);
    const int half = d > 0 ? 1 : 2, three_halves = d > 0 ? 2 : 1;
    expect_g(half, {2.0, 4.0, 4.0}, 1e-9);
    expect_g(three_halves, {0.0, 0.0, 6.0}, 1e-7);
    EXPECT_NEAR(axis_overlap(half, 1, {0, 0, 1}), 1.0, 1e-9);
    EXPECT_NEAR(axis_overlap(three_halves, 3, {0, 0, 1}), 1.0, 1e-9);
  }
}

// A rhombic g matrix R diag(1.5, 2, 2.5) R^T recovers its values and the columns
// of R as axes.
TEST_F(States, RhombicGWithRotatedAxes) {
  model({{1, 0, 0}});
  const double c = std::cos(0.4), s = std::sin(0.4), c2 = std::cos(1.1), s2 = std::sin(1.1);
  // R = Rz(0.4) Rx(1.1): columns are the principal axes.
  const double r[3][3] = {{c, -s * c2, s * s2}, {s, c * c2, -c * s2}, {0.0, s2, c2}};
  const double g[3] = {1.5, 2.0, 2.5};
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) {
      double v = 0.0;
      for (int k = 0; k < 3; ++k) v += r[p][k] * g[k] * r[q][k];
      data::gmat(p + 1, q + 1, 1) = v;
    }
  calc();
  ASSERT_EQ(data::g_numcalc, 1);
  expect_g(1, {1.5, 2.0, 2.5}, 1e-12);
  for (int p = 1; p <= 3; ++p)
    EXPECT_NEAR(axis_overlap(1, p, {r[0][p - 1], r[1][p - 1], r[2][p - 1]}), 1.0,
                zan_test::kIterative) << p;
}

// Ce(III), 4f1: S = 1/2, L = 3, lambda L.S.  The free ion has the J = 5/2 sextet
// below the J = 7/2 octet by 7 lambda / 2; in a field its levels are g_J beta B
// apart with g_J = 6/7.  A weak axial crystal field splits the sextet into the
// doublets +-1/2 (g = 6/7, 18/7, 18/7), +-3/2 (0, 0, 18/7) and +-5/2 (0, 0, 30/7).
TEST_F(States, CeriumFreeIonAndItsGroundMultipletDoublets) {
  model({{1, 6, 1}});
  data::lamda(1, 1) = 625.0;
  calc();
  EXPECT_EQ(data::num_mult, 2);
  EXPECT_EQ(data::gtendegen(1), 6);
  EXPECT_EQ(data::gtendegen(2), 8);
  EXPECT_NEAR(level(7), 3.5 * 625.0, 1e-8);

  field(1.0, 0, 0, 1);
  calc();
  // The second-order shifts by the octet depend on M^2 and cancel in the span.
  EXPECT_NEAR(level(6) / 5.0, 6.0 / 7.0 * kHalfSplit, 1e-9);

  // A large lambda keeps the crystal field's mixing of the octet negligible.
  field(0.0, 0, 0, 1);
  data::lamda(1, 1) = 1e5;
  data::a2(1, 0) = 0.5;
  calc();
  ASSERT_EQ(data::g_numcalc, 7);
  std::vector<G3> found = {g_values(1), g_values(2), g_values(3)};
  std::vector<G3> want = {{6.0 / 7, 18.0 / 7, 18.0 / 7}, {0, 0, 18.0 / 7}, {0, 0, 30.0 / 7}};
  for (const G3& w : want) {
    const bool present = std::any_of(found.begin(), found.end(), [&](const G3& f) {
      return std::fabs(f[0] - w[0]) < 1e-4 && std::fabs(f[1] - w[1]) < 1e-4 &&
             std::fabs(f[2] - w[2]) < 1e-4;
    });
    EXPECT_TRUE(present) << w[0] << " " << w[1] << " " << w[2];
  }
}

// Neighbours are compared against the rounding of the whole spectrum (its largest
// |E|), not against their own distance from the arbitrary zero of energy.
TEST_F(States, DoubletSearchComparesNeighboursWithTheSpectrumsScale) {
  const double eps = data::eps;
  struct Case {
    double e1, e2, scale;
    bool same;
  } cases[] = {{0.0, 0.0, 0.0, true},
               {-1e-30, 1e-30, 1e-30, false},
               {1e-20, 1e-20 * (1 + 10 * eps), 1e-20, true},
               {1e-20, 1e-20 * (1 + 1e-12), 1e-20, false},
               {-5e-21, -5e-21 * (1 + 100 * eps), 5e-21, true},
               // A Kramers doublet at 0.05 cm-1 in a spectrum of 94 cm-1, split by
               // rounding: one group.
               {1e-24, 1e-24 + 200 * eps * 1.9e-21, 1.9e-21, true},
               {-1e-38, 1e-38, 1.9e-21, true},
               // A doublet split by 1e-4 T (1.9e-27 J) in a spectrum of 1e4 cm-1.
               {0.0, 1.9e-27, 2e-19, false}};
  for (const Case& c : cases)
    EXPECT_EQ(props::same_group(c.e1, c.e2, c.scale), c.same) << c.e1 << " " << c.e2;
}

// An S = 7/2 with D: given multiplicities 2 2 analyse only the lowest four of
// the eight levels (+-1/2 with g = (2, 8, 8), then +-3/2 with (0, 0, 6)).
TEST_F(States, GivenMultiplicitiesAreUsedAsGiven) {
  model({{7, 0, 2}});
  data::a2(1, 0) = 5.0 / 3.0;
  data::given_multiplicities = 1;
  data::num_mult = 2;
  data::gtendegen.allocate(2);
  data::gtendegen(1) = 2;
  data::gtendegen(2) = 2;
  data::g_calc.allocate(3, 2);
  data::gdir_calc.allocate(3, 3, 2);
  calc();
  EXPECT_EQ(data::num_mult, 2);
  ASSERT_EQ(data::g_numcalc, 2);
  expect_g(1, {2.0, 8.0, 8.0}, 1e-9);
  expect_g(2, {0.0, 0.0, 6.0}, 1e-7);
  EXPECT_NE(file("_states.res").find("Using multiplicities as given..."), std::string::npos);
}

TEST_F(States, JobStartRefusesWhatCannotBeComputed) {
  struct Case {
    std::string mode, letters;
    int approx;
    std::vector<int> mults;  // empty: none given
    std::string title;        // empty: accepted
  } cases[] = {
      {"sim", "lg", 1, {}, "Cannot calculate g-tensors with the Approx mode"},
      {"fit", "sd", 1, {}, "Cannot calculate g-tensors with the Approx mode"},
      {"fit", "mx", 1, {}, "Cannot calculate matrix elements with the Approx mode"},
      {"sim", "l", 1, {}, ""},
      {"mat", "l", 1, {}, ""},
      {"sim", "l", 0, {2, 2}, ""},
      {"sim", "l", 0, {2, 0}, "Multiplicities (mults) must be 1 or more"},
      {"sim", "l", 0, {4, 5},
       "Multiplicities (mults) add up to 9, more than the 8 levels of the spin system"},
      {"sim", "l", 0, {8}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + " " + c.letters);
    model({{7, 0, 2}});
    data::operationmode = c.mode;
    data::operationmodeb = c.letters;
    data::approx = c.approx;
    if (!c.mults.empty()) {
      data::given_multiplicities = 1;
      data::num_mult = static_cast<int>(c.mults.size());
      data::gtendegen.allocate(data::num_mult);
      for (int k = 1; k <= data::num_mult; ++k) data::gtendegen(k) = c.mults[static_cast<std::size_t>(k - 1)];
    }
    props::check_state_requests();
    EXPECT_EQ(data::aborted(), !c.title.empty());
    if (!c.title.empty()) {
      // Multiplicities come inside the error banner, the approximation's limits
      // without it.
      const auto text = zan_test::recording().text;
      const std::size_t at = c.approx == 1 ? 0 : 1;
      ASSERT_GE(text.size(), at + 2);
      EXPECT_EQ(text[at], c.title);
      EXPECT_EQ(text[at + 1], "Check: ****Params block");
    }
  }
}

// Fit letters: l alone takes eigenvalues only; x fills the spin matrix elements
// between eigenstates in "fit" and "sur" alike; g fills the g-tensors.
TEST_F(States, FitAndSurveyFillWhatTheirLettersAskFor) {
  for (const char* mode : {"fit", "sur"}) {
    SCOPED_TRACE(mode);
    model({{1, 0, 0}});
    field(1.0, 0, 0, 1);
    data::operationmode = mode;
    data::operationmodeb = "l";
    data::g_numcalc = 99;
    calc();
    EXPECT_NEAR(level(2), 0.933729, 1e-6);
    EXPECT_EQ(data::g_numcalc, 99);
    EXPECT_FALSE(data::me_calc.allocated());

    data::operationmodeb = "lx";
    data::me_calc.allocate(3, 2, 2);
    calc();
    EXPECT_NEAR(data::me_calc(3, 1, 1).real(), -0.5, zan_test::kShortSums);
    EXPECT_NEAR(data::me_calc(3, 2, 2).real(), 0.5, zan_test::kShortSums);
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) EXPECT_EQ(data::me_calc(3, i, j).imag(), 0.0);
    EXPECT_NEAR(std::abs(data::me_calc(1, 1, 2)), 0.5, zan_test::kShortSums);
    EXPECT_NEAR(std::abs(data::me_calc(2, 1, 2)), 0.5, zan_test::kShortSums);
    EXPECT_EQ(data::g_numcalc, 99);

    field(0.0, 0, 0, 1);
    data::operationmodeb = "g";
    calc();
    ASSERT_EQ(data::g_numcalc, 1);
    expect_g(1, {2.0, 2.0, 2.0}, 1e-12);
    EXPECT_FALSE(has("_states.res"));
    EXPECT_EQ(zan_test::recording().states_signals, 0);
  }
}

// The g-tensors of a fit (doublet columns only) equal those of the simulation
// (whole basis change) for a model of several doublets and a quartet.
TEST_F(States, FitGTensorsEqualTheSimulationOnes) {
  // An isosceles triangle of spins 1/2: a quartet and two doublets; g anisotropic.
  model({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}});
  for (int i = 1; i <= 3; ++i) data::gmat(3, 3, i) = 2.3;
  data::gmat(1, 2, 2) = data::gmat(2, 1, 2) = 0.2;
  for (int k = 1; k <= 3; ++k) {
    data::exmat(k, k, 1, 2) = 10.0;
    data::exmat(k, k, 1, 3) = data::exmat(k, k, 2, 3) = 4.0;
  }
  calc();
  ASSERT_EQ(data::g_numcalc, 2);
  EXPECT_EQ(data::num_mult, 3);
  std::vector<double> sim(data::g_calc.begin(), data::g_calc.begin() + 6);
  data::operationmode = "fit";
  data::operationmodeb = "d";
  data::g_calc.fill(0.0);
  calc();
  ASSERT_EQ(data::g_numcalc, 2);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(data::g_calc.data()[k], sim[static_cast<std::size_t>(k)],
                                          zan_test::kIterative);
}

TEST_F(States, AbortFlagOnEntryChangesNothing) {
  model({{1, 0, 0}});
  data::levs_calc.allocate(2);
  data::levs_calc(1) = 7.0;
  return_all.store(1);
  calc();
  EXPECT_EQ(data::levs_calc(1), 7.0);
  EXPECT_FALSE(has("_states.res"));
  EXPECT_FALSE(has("_Sx.res"));
  return_all.store(0);
  EXPECT_EQ(zan_test::recording().states_signals, 0);
}

}  // namespace
}  // namespace states_test
