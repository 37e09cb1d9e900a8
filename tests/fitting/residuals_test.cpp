// Residuals on hand-computed tables: the weighting codes, the product of the
// observables, levels, g values and directions, matrix elements, and the report
// of a residual that is not a number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/run_log.h"
#include "data/state.h"
#include "fitting/residuals.h"
#include "support/engine_fixture.h"
#include "support/recording_bridge.h"
#include "support/tolerances.h"

namespace {

// Checks the fitting residuals against values worked out by hand. Each test fills the shared data
// tables directly. It sets the weighting code, the requested observables (operationmodeb) and the
// g components (gdir), calls one residual function, then compares the result, the fitted-point
// count and the lines the run log recorded. The fixture frees the model state around every test
// and starts in fit mode with code 0, no wavelet error and all three g components, so each case
// changes only what it names. Failures show as the residual left at its -1 start value, a raised
// return_all and the recorded text.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.141592653589793;

class Residuals : public zan_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    data::free_model_state();
    data::set_consts();
    // The level test writes its calculated levels as multiples of this factor, so a residual that
    // compares them with measured values sees the whole numbers 0, 5 and 5.
    data::energyconvert = 1.986445683269303e-23;
    data::residualtype = 0;
    data::wavelet_error = 0;
    data::gdir = "xyz";
    data::operationmode = "fit";
  }
  void TearDown() override {
    data::free_model_state();
    EngineTest::TearDown();
  }

  // One magnetisation and one susceptibility point at T = 2 K, B = 3 T, measured
  // 1.0 and calculated 0.5 (difference squared 0.25), and whatever else given.
  static void one_point_each(double t, double b) {
    using namespace data;
    // Both observables are set alike, so each weighting case checks magnetisation and
    // susceptibility with the same numbers; the 1-based counts must match the single (1) and (1,
    // 1) entries written below.
    mag_numt = mag_numb = sus_numt = sus_numb = 1;
    for (auto* a : {&mag_temps, &mag_fields, &sus_temps, &sus_fields}) a->allocate(1);
    mag_temps(1) = sus_temps(1) = t;
    mag_fields(1) = sus_fields(1) = b;
    mag_exp.allocate(1, 1);
    mag_calc.allocate(1, 1);
    sus_exp.allocate(1, 1);
    sus_calc.allocate(1, 1);
    mag_exp(1, 1) = sus_exp(1, 1) = 1.0;
    mag_calc(1, 1) = sus_calc(1, 1) = 0.5;
  }
};

TEST_F(Residuals, EveryWeightingCodeOnOnePoint) {
  struct Case {
    int code;
    double t, b, term;
  };
  // Every term is 0.25 times a factor built from T² = 4 and B² = 9. Code 1 divides by T² (0.0625)
  // and 2 multiplies by it (1.0); 3 and 4 do the same with B². Code 13 divides by T²B² = 36, 14
  // gives B²/T² (0.5625), 23 gives T²/B², and 24 multiplies by 36 (9.0). Codes 5, 6 and 99 leave
  // it at 0.25.
  const Case cases[] = {
      {0, 2, 3, 0.25},          {1, 2, 3, 0.0625},        {2, 2, 3, 1.0},
      {3, 2, 3, 0.25 / 9},      {4, 2, 3, 2.25},          {13, 2, 3, 0.25 / 36},
      {14, 2, 3, 0.5625},       {23, 2, 3, 0.25 * 4 / 9}, {24, 2, 3, 9.0},
      {5, 2, 3, 0.25},          {6, 2, 3, 0.25},          {99, 2, 3, 0.25},
      // A weight that would divide by zero is 1.
      {1, 0, 3, 0.25},          {3, 2, 0, 0.25},          {13, 0, 3, 0.25},
      {13, 2, 0, 0.25},         {14, 0, 3, 0.25},         {23, 2, 0, 0.25},
      // A zero in the numerator is kept.
      {2, 0, 3, 0.0},           {24, 2, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " T=" + std::to_string(c.t) + " B=" + std::to_string(c.b));
    // The tables are reallocated for every case, so one case's temperature or field cannot carry
    // over to the next.
    one_point_each(c.t, c.b);
    data::residualtype = c.code;
    // The -1 start values would remain if a residual function returned without writing its result.
    double mag = -1.0, sus = -1.0;
    fitting::mag_residual(mag);
    fitting::sus_residual(sus);
    EXPECT_NEAR(mag, c.term, zan_test::kLastBits);
    EXPECT_NEAR(sus, c.term, zan_test::kLastBits);
  }
}

TEST_F(Residuals, TotalIsTheProductOfTheRequestedObservables) {
  using namespace data;
  // Two temperatures and one field for m, one field and three temperatures for s.
  mag_numt = 2;
  mag_numb = 1;
  mag_temps.allocate(2);
  mag_fields.allocate(1);
  mag_temps(1) = 2.0;
  mag_temps(2) = 4.0;
  mag_fields(1) = 1.0;
  mag_exp.allocate(2, 1);
  mag_calc.allocate(2, 1);
  mag_exp(1, 1) = 1.0;  mag_calc(1, 1) = 0.0;   // 1
  mag_exp(2, 1) = 2.0;  mag_calc(2, 1) = 1.5;   // 0.25
  sus_numb = 1;
  sus_numt = 3;
  sus_fields.allocate(1);
  sus_temps.allocate(3);
  sus_exp.allocate(1, 3);
  sus_calc.allocate(1, 3);
  sus_exp(1, 1) = 3.0;  sus_calc(1, 1) = 1.0;   // 4
  sus_exp(1, 2) = kNaN; sus_calc(1, 2) = 7.0;   // missing: not counted
  sus_exp(1, 3) = 1.0;  sus_calc(1, 3) = 1.0;   // 0

  struct Case {
    std::string letters;
    double total;
    int points;
  };
  // m gives 1 + 0.25 = 1.25, and s gives 4 + 0 = 4 with the NaN point skipped. ms is their product
  // 5.0, not the sum 5.25, in either letter order, while fit_npoints adds up to 4. No letters
  // leaves the product at its starting 1 with no points.
  for (const Case& c : {Case{"m", 1.25, 2}, Case{"s", 4.0, 2}, Case{"ms", 5.0, 4},
                        Case{"sm", 5.0, 4}, Case{"", 1.0, 0}}) {
    SCOPED_TRACE(c.letters);
    operationmodeb = c.letters;
    double res = -1.0;
    fitting::get_residual(res);
    // Exact comparison holds here because every value is a sum or product of numbers that binary
    // floating point represents exactly.
    EXPECT_EQ(res, c.total);
    EXPECT_EQ(fit_npoints, c.points);
  }
}

// Its residual would be 0 and so the product at every trial point: the job ends.
TEST_F(Residuals, ARequestedObservableThatComparesNoPointEndsTheJob) {
  using namespace data;
  struct Case {
    std::string name, letters, components;
    std::vector<std::string> lines;
  };
  const std::string g_hint = "Check: job_G.exp, and gdir and mults in the ****Params block";
  // Each case requests an observable with nothing to compare. Susceptibility's only measurement is
  // NaN; gdir "q" names no g component; and with g_numcalc 0 there is no calculated tensor whose
  // directions could be compared.
  const std::vector<Case> cases = {
      {"no usable susceptibility", "ms", "xyz",
       {"No measured value compared for Susceptibility!", "Check: job_sus.exp"}},
      {"no g component named", "g", "q", {"No measured value compared for G-tensors!", g_hint}},
      {"no g-tensor formed", "d", "xyz",
       {"No measured value compared for G-tensors (dirs)!", g_hint}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zan_test::fresh_job();
    jobtitle = "job";
    operationmode = "fit";
    one_point_each(2.0, 3.0);
    sus_exp(1, 1) = kNaN;
    g_numexp = 1;
    g_numcalc = c.letters == "d" ? 0 : 1;
    g_exp.allocate(3, 1);
    g_calc.allocate(3, 1);
    gdir_exp.allocate(3, 3, 1);
    gdir_calc.allocate(3, 3, 1);
    gdir = c.components;
    operationmodeb = c.letters;
    double res = -1.0;
    fitting::get_residual(res);
    // The residual keeps its start value, and the abort flag is raised instead of a 0 being
    // returned.
    EXPECT_EQ(res, -1.0);
    EXPECT_EQ(return_all.load(), 1);
    const auto text = zan_test::recording().text;
    // The case's own lines come first and are followed by three more that close the report; only
    // the case's own lines are compared.
    ASSERT_EQ(text.size(), c.lines.size() + 3) << zan_test::text_log();
    for (std::size_t k = 0; k < c.lines.size(); ++k) EXPECT_EQ(text[k], c.lines[k]);
  }
}

TEST_F(Residuals, EnergyLevelsAboveTheGroundLevel) {
  using namespace data;
  totaldim = 3;
  levs_calc.allocate(3);
  // Calculated levels 10, 15, 15 cm-1 (in J): 0, 5, 5 above the ground level.
  for (int i = 1; i <= 3; ++i) levs_calc(i) = (i == 1 ? 10.0 : 15.0) * energyconvert;
  struct Case {
    std::vector<double> exp;
    int code;
    double res;
  };
  // With calculated levels 0, 5, 5 above the ground, the measured 0, 4, 6 differ by -1 and +1.
  // Code 0 sums the squares (2). Code 6 divides each by the square of its measured level (1/16 +
  // 1/36), and code 7 multiplies by it (16 + 36). A NaN measured level is skipped, leaving 1.
  const Case cases[] = {
      {{0, 5, 5}, 0, 0.0},
      {{0, 4, 6}, 0, 2.0},
      {{0, 4, 6}, 6, 1.0 / 16 + 1.0 / 36},  // the ground level (0) unweighted
      {{0, 4, 6}, 7, 16.0 + 36.0},
      {{0, kNaN, 6}, 0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    levs_numexp = static_cast<int>(c.exp.size());
    levs_exp.allocate(levs_numexp);
    for (int i = 1; i <= levs_numexp; ++i) levs_exp(i) = c.exp[i - 1];
    residualtype = c.code;
    double res = -1.0;
    fitting::levs_residual(res);
    EXPECT_NEAR(res, c.res, zan_test::kIterative);
  }
}

TEST_F(Residuals, GValuesAndDirections) {
  using namespace data;
  g_numexp = 1;
  g_numcalc = 2;  // only as many tensors as measured are compared
  g_exp.allocate(3, 1);
  g_calc.allocate(3, 2);
  gdir_exp.allocate(3, 3, 1);
  gdir_calc.allocate(3, 3, 2);
  // The calculated g differs by +0.1 in x, 0 in y and -0.2 in z, so the squared differences are
  // 0.01, 0 and 0.04, summing to 0.05.
  const double gx = 2.1, gy = 2.0, gz = 2.3;
  g_exp(1, 1) = gx; g_exp(2, 1) = gy; g_exp(3, 1) = gz;
  g_calc(1, 1) = gx + 0.1; g_calc(2, 1) = gy; g_calc(3, 1) = gz - 0.2;
  // Set far off, so any comparison of the second calculated tensor would show in every expected
  // value.
  g_calc(1, 2) = 100.0;
  // Measured axes x, y, z; calculated x reversed, y turned by 30 degrees about z,
  // z turned by 150 degrees about x (30 degrees from the reversed axis).
  const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  const double c150 = std::cos(5 * kPi / 6), s150 = std::sin(5 * kPi / 6);
  // Angles to the measured axes are 0 for the reversed x, 30 for y and 30 for z degrees, summing
  // to 60 when all three components are requested.
  const double measured[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const double calculated[3][3] = {{-1, 0, 0}, {-s30, c30, 0}, {0, -s150, c150}};
  for (int axis = 1; axis <= 3; ++axis) {
    for (int k = 1; k <= 3; ++k) {
      // The component index comes first, the axis second and the tensor number third.
      gdir_exp(k, axis, 1) = measured[axis - 1][k - 1];
      gdir_calc(k, axis, 1) = calculated[axis - 1][k - 1];
    }
  }
  struct Case {
    std::string components;
    int code;
    double g, gdir;
  };
  // The direction residual is the g residual times the summed angle in degrees: xyz gives 0.05 ×
  // (0 + 30 + 30) and z alone gives 0.04 × 30.
  const Case cases[] = {
      {"xyz", 0, 0.05, 0.05 * 60},
      {"xyz", 5, 50.0, 50.0 * 60},
      {"z", 0, 0.04, 0.04 * 30},
      {"x", 0, 0.01, 0.0},  // a reversed axis counts as parallel
      {"y", 0, 0.0, 0.0},   // a perfect g makes the product 0 whatever the angle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.components + " " + std::to_string(c.code));
    gdir = c.components;
    residualtype = c.code;
    double g = -1.0, d = -1.0;
    fitting::g_residual(g);
    fitting::gdir_residual(d);
    EXPECT_NEAR(g, c.g, zan_test::kIterative);
    EXPECT_NEAR(d, c.gdir, 1e-9);
  }
}

TEST_F(Residuals, MatrixElementsAreCountedAndListedOnStandardOutput) {
  using namespace data;
  totaldim = 2;
  me_exp.allocate(3, 2, 2);
  me_calc.allocate(3, 2, 2);
  // Every other entry is NaN, so only the two set below are compared, which the count of 2
  // confirms.
  me_exp.fill(kNaN);
  me_exp(1, 2, 1) = 0.5;
  me_calc(1, 2, 1) = cplx(0.25, 9.0);  // only the real part is compared
  me_exp(3, 1, 2) = -1.5;
  me_calc(3, 1, 2) = cplx(-1.5, 0.0);
  fit_npoints = 0;
  double res = -1.0;
  testing::internal::CaptureStdout();
  fitting::me_residual(res);
  const std::string out = testing::internal::GetCapturedStdout();
  // (0.5 - 0.25)² = 0.0625 from the first element plus (-1.5 - (-1.5))² = 0 from the second.
  EXPECT_EQ(res, 0.0625);
  EXPECT_EQ(fit_npoints, 2);
  // Each compared element is printed as its three indices on one line, then its measured value and
  // the real part of the calculated one.
  EXPECT_EQ(out,
            "           1           2           1\n"
            "  0.50000000000000000       0.25000000000000000     \n"
            "           3           1           2\n"
            "  -1.5000000000000000       -1.5000000000000000     \n");
}

TEST_F(Residuals, ANonFiniteResidualIsReportedWithItsValuesAndEndsTheJob) {
  using namespace data;
  operationmodeb = "s";
  sus_numb = 2;
  sus_numt = 2;
  sus_fields.allocate(2);
  sus_temps.allocate(2);
  sus_temps(1) = 1.5;
  sus_temps(2) = 300.0;
  sus_exp.allocate(2, 2);
  sus_calc.allocate(2, 2);
  // Elements are indexed (field, temperature). The NaN measurement at (1, 2) is skipped, but the
  // NaN calculation at (2, 1) has a measurement beside it, so the sum turns NaN.
  sus_exp(1, 1) = 0.5;  sus_calc(1, 1) = 0.25;
  sus_exp(1, 2) = kNaN; sus_calc(1, 2) = 0.5;
  sus_exp(2, 1) = 2.0;  sus_calc(2, 1) = kNaN;
  sus_exp(2, 2) = 1.0;  sus_calc(2, 2) = 1.0;
  double res = -1.0;
  fitting::get_residual(res);
  EXPECT_EQ(res, -1.0);
  EXPECT_EQ(return_all.load(), 1);
  const auto text = zan_test::recording().text;
  // The report gives one block per field and one line per temperature, each with temperature,
  // measured and calculated value. A blank line follows each block, then the 60-character rule.
  const std::vector<std::string> expected = {
      "Sus residual is NaN or infinite",
      "   1.5000000000000000       0.50000000000000000       0.25000000000000000",
      "   300.00000000000000                            NaN  0.50000000000000000",
      " ",
      "   1.5000000000000000        2.0000000000000000                            NaN",
      "   300.00000000000000        1.0000000000000000        1.0000000000000000",
      " ",
      std::string(60, '='),
  };
  ASSERT_GE(text.size(), expected.size() + 1);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(text[i], expected[i]) << i;
  // Only the prefix of the exit line after the rule is compared.
  EXPECT_EQ(text[expected.size()].rfind("ZAN exits erroneously on ", 0), 0u);
}

TEST_F(Residuals, WaveletModeRefusesMissingMeasurements) {
  using namespace data;
  operationmodeb = "e";
  wavelet_error = 1;
  epr_numf = epr_numt = 1;
  epr_numb = 3;
  epr_fields.allocate(3);
  epr_temps.allocate(1);
  epr_exp.allocate(1, 1, 3);
  epr_calc.allocate(1, 1, 3);
  // One NaN among the three measured field points is enough for the refusal.
  epr_exp(1, 1, 2) = kNaN;
  double res = -1.0;
  fitting::get_residual(res);
  // As in the other refusals, the residual is not written and the abort flag is raised.
  EXPECT_EQ(res, -1.0);
  EXPECT_EQ(return_all.load(), 1);
  const auto text = zan_test::recording().text;
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text[0], "EPR wavelet residual cannot handle dummy data");
  EXPECT_EQ(text[2].rfind("ZAN exits erroneously on ", 0), 0u);
}

}  // namespace
