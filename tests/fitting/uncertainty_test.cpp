// Uncertainty and correlation estimate against linear least squares, whose
// covariance is known in closed form: s² (XᵀX)⁻¹ with s² = R_min / (N − n).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/helpers.h"
#include "data/run_log.h"
#include "data/state.h"
#include "fitting/uncertainty.h"
#include "support/engine_fixture.h"
#include "support/recording_bridge.h"

namespace {

using fitting::Objective;

// Checks estimate_uncertainties, which calls an objective repeatedly around fitted parameters,
// against problems whose covariance is known exactly. It also checks that every failing case ends
// with a note or a run-log line, no abort and no estimate. The objective is a callback that writes
// the residual into its second argument. The tests wrap it to count calls, to check that
// uncert_in_progress is 1 during each call, or to raise return_all partway. kFtol, 1000 times the
// double-precision epsilon, is the tolerance in every call. The fixture clears uncert_in_progress
// and fixes the four random_kiss words, so every test starts from the same state.
constexpr double kFtol = 1000 * 2.220446049250313e-16;

class Uncertainty : public zan_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    data::uncert_in_progress = 0;
    data::random_kiss_x = 123456789u;
    data::random_kiss_y = 362436069u;
    data::random_kiss_z = 521288629u;
    data::random_kiss_w = 916191069u;
  }
  void TearDown() override {
    data::uncert_in_progress = 0;
    EngineTest::TearDown();
  }
};

// A polynomial model c1 + c2 x + ... fitted to fixed data with some scatter.
struct LinearProblem {
  int n;                       // number of coefficients
  std::vector<double> x, y;
  data::Array<double, 2> xtx;           // XᵀX
  std::vector<double> fitted;  // the least-squares coefficients
  // The residual at the least-squares coefficients, which is the minimum the estimate is given.
  double r0 = 0.0;

  // Builds the points x = 0, 0.5, 1, … with a quadratic trend plus a sine term as scatter. It
  // accumulates XᵀX and Xᵀy over the monomial basis and solves the normal equations through the
  // inverse.
  LinearProblem(int coefficients, int points) : n(coefficients) {
    for (int k = 0; k < points; ++k) {
      x.push_back(0.5 * k);
      y.push_back(1.5 + 0.3 * x.back() - 0.02 * x.back() * x.back() + 0.1 * std::sin(3.0 * k));
    }
    xtx.allocate(n, n);
    std::vector<double> xty(static_cast<std::size_t>(n), 0.0);
    for (int k = 0; k < points; ++k) {
      for (int i = 1; i <= n; ++i) {
        xty[i - 1] += basis(i, x[k]) * y[k];
        for (int j = 1; j <= n; ++j) xtx(i, j) += basis(i, x[k]) * basis(j, x[k]);
      }
    }
    // inverse works in place, so XᵀX is copied and the original kept for covariance().
    data::Array<double, 2> inv = xtx;
    data::inverse(inv);
    fitted.assign(static_cast<std::size_t>(n), 0.0);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) fitted[i - 1] += inv(i, j) * xty[j - 1];
    r0 = residual(fitted);
  }
  // Basis function i is x^(i-1): i = 1 is the constant, so n = 3 fits a quadratic.
  static double basis(int i, double xv) { return std::pow(xv, i - 1); }
  double residual(const std::vector<double>& c) const {
    double r = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
      double m = 0.0;
      for (int i = 1; i <= n; ++i) m += c[i - 1] * basis(i, x[k]);
      r += (y[k] - m) * (y[k] - m);
    }
    return r;
  }
  // s² (XᵀX)⁻¹
  data::Array<double, 2> covariance() const {
    data::Array<double, 2> c = xtx;
    data::inverse(c);
    // Scales by r0 over N - n degrees of freedom; for example, 14 points and 3 coefficients divide
    // r0 by 11.
    for (double& e : c) e *= r0 / (static_cast<double>(x.size()) - n);
    return c;
  }
};

TEST_F(Uncertainty, SigmaAndCorrelationsOfLinearLeastSquaresAreTheClosedForm) {
  for (int n : {1, 2, 3}) {
    SCOPED_TRACE(n);
    const LinearProblem lp(n, 14);
    bool always_estimating = true;
    const Objective f = [&](const std::vector<double>& c, double& r) {
      always_estimating = always_estimating && data::uncert_in_progress == 1;
      r = lp.residual(c);
    };
    fitting::Uncertainties u;
    fitting::estimate_uncertainties(lp.r0, lp.fitted, 14, kFtol, f, u);
    ASSERT_EQ(return_all.load(), 0) << zan_test::text_log();
    ASSERT_TRUE(u.estimated);
    EXPECT_TRUE(always_estimating);
    const data::Array<double, 2> cov = lp.covariance();
    for (int k = 1; k <= n; ++k) {
      const double sigma = std::sqrt(cov(k, k));
      // The tolerance is relative to sigma, because sigma changes in size with n.
      EXPECT_NEAR(u.sigma[k - 1], sigma, 1e-6 * sigma) << k;
      for (int l = k + 1; l <= n; ++l) {
        const double rho = cov(k, l) / (sigma * std::sqrt(cov(l, l)));
        // A correlation matrix is symmetric, so both orders must give the same rho.
        EXPECT_NEAR(u.correlation(k, l), rho, 1e-6) << k << " " << l;
        EXPECT_NEAR(u.correlation(l, k), rho, 1e-6) << l << " " << k;
      }
    }
  }
}

// Adding a parameter that is not correlated with the first changes the first
// one's sigma only by the degrees of freedom, sqrt((N - 1) / (N - 2)).
TEST_F(Uncertainty, AnUncorrelatedParameterLeavesSigmaAlone) {
  const int points = 30;
  const double r0 = 0.8;
  fitting::Uncertainties one, two;
  fitting::estimate_uncertainties(
      r0, {1.5}, points, kFtol,
      [&](const std::vector<double>& p, double& r) { r = r0 + 3.0 * (p[0] - 1.5) * (p[0] - 1.5); },
      one);
  fitting::estimate_uncertainties(
      r0, {1.5, -2.0}, points, kFtol,
      [&](const std::vector<double>& p, double& r) {
        r = r0 + 3.0 * (p[0] - 1.5) * (p[0] - 1.5) + 40.0 * (p[1] + 2.0) * (p[1] + 2.0);
      },
      two);
  ASSERT_TRUE(one.estimated);
  ASSERT_TRUE(two.estimated);
  // With r = r0 + 3(p - 1.5)², XᵀX is 3, so sigma² = r0 / ((N - 1) × 3) = 0.8 / 87 and sigma is
  // about 0.0959.
  EXPECT_NEAR(one.sigma[0], std::sqrt(r0 / ((points - 1) * 3.0)), 1e-9);
  EXPECT_NEAR(two.sigma[0], one.sigma[0] * std::sqrt((points - 1.0) / (points - 2.0)), 1e-7);
  // The second axis has curvature 40 and 28 degrees of freedom: sqrt(0.8 / 1120), about 0.0267.
  EXPECT_NEAR(two.sigma[1], std::sqrt(r0 / ((points - 2) * 40.0)), 1e-7);
  EXPECT_NEAR(two.correlation(1, 2), 0.0, 1e-6);
}

TEST_F(Uncertainty, TheEstimateAlwaysEnds) {
  struct Case {
    std::string name;
    double r0;
    std::vector<double> fitted;
    int points;
    Objective f;
    std::string line;  // run-log line
    std::string note;  // report line
    // Upper bound on the number of objective calls for the case.
    int max_evaluations;
  };
  // Depends only on p[0], so a second parameter never changes the residual.
  const auto bowl = [](const std::vector<double>& p, double& r) {
    r = 1.0 + (p[0] - 2.0) * (p[0] - 2.0);
  };
  const std::string no_covariance =
      "The covariance of the parameters is not positive definite: uncertainties not estimated";
  // An exact fit (r0 = 0) ends like the saddle and the falling residual. N = n = 2 leaves no
  // degree of freedom: only the note is set, nothing is logged, and the objective is never called.
  const std::vector<Case> cases = {
      {"parameter that does not change the residual", 1.0, {2.0, 5.0}, 20, bowl,
       "No step of parameter   2 changes the residual by 5%: uncertainties not estimated", "",
       2 * 2 * fitting::kStepSearchPasses},
      {"parameter fitted to exactly zero", 1.0,
       {2.0, 0.0},
       20,
       [](const std::vector<double>& p, double& r) {
         // Unlike bowl, this residual does depend on p[1], yet a fitted value of exactly zero
         // still ends the step search with the same line.
         r = 1.0 + (p[0] - 2.0) * (p[0] - 2.0) + p[1] * p[1];
       },
       "No step of parameter   2 changes the residual by 5%: uncertainties not estimated", "",
       2 * 2 * fitting::kStepSearchPasses},
      {"as many points as parameters", 1.0, {2.0, 5.0}, 2, bowl, "",
       "Too few data points to estimate uncertainties", 0},
      // Each axis rises, but the pair's surface is a saddle: the variances
      // would be negative.
      {"saddle", 1.0, {2.0, 5.0}, 20,
       [](const std::vector<double>& p, double& r) {
         const double x = p[0] - 2.0, y = p[1] - 5.0;
         // Along each axis the curvature is 2, but the Hessian [[2, 3], [3, 2]] has determinant 4
         // - 9 = -5, so the surface is indefinite.
         r = 1.0 + x * x + y * y + 3.0 * x * y;
       },
       no_covariance, "", 1000},
      // Rounding noise around a residual that is nearly zero: the samples close
      // to the fitted point lie below it.
      {"residual that falls next to the fitted point", 1.0, {2.0}, 20,
       [](const std::vector<double>& p, double& r) {
         const double x = p[0] - 2.0;
         // Within 0.05 of the fitted point the residual drops below r0 = 1; for example, it is
         // 0.9999 at x = 0.01.
         r = std::fabs(x) < 0.05 ? 1.0 - x * x : 1.0 + x * x;
       },
       no_covariance, "", 1000},
      {"exact fit", 0.0, {2.0}, 20,
       [](const std::vector<double>& p, double& r) { r = (p[0] - 2.0) * (p[0] - 2.0); },
       no_covariance, "", 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zan_test::reset_recording();
    int evaluations = 0;
    fitting::Uncertainties u;
    fitting::estimate_uncertainties(
        c.r0, c.fitted, c.points, kFtol,
        [&](const std::vector<double>& p, double& r) {
          // Wraps each case's objective to count calls against the case's bound.
          ++evaluations;
          c.f(p, r);
        },
        u);
    // None of these endings raises the abort flag; they are reported only through note and the run
    // log.
    EXPECT_EQ(return_all.load(), 0);
    EXPECT_FALSE(u.estimated);
    EXPECT_EQ(u.note, c.note);
    EXPECT_LE(evaluations, c.max_evaluations);
    // The run log gets the single line for a step-search or covariance failure, and nothing when
    // only the note is set.
    EXPECT_EQ(zan_test::recording().text,
              c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
  }
}

TEST_F(Uncertainty, AStopDuringTheSamplingEndsTheEstimate) {
  int evaluations = 0;
  fitting::Uncertainties u;
  fitting::estimate_uncertainties(
      1.0, {2.0, 3.0}, 20, kFtol,
      [&](const std::vector<double>& p, double& r) {
        // The ninth call raises the abort flag and returns without writing r.
        if (++evaluations == 9) {
          return_all.store(1);
          return;
        }
        r = 1.0 + (p[0] - 2.0) * (p[0] - 2.0) + (p[1] - 3.0) * (p[1] - 3.0);
      },
      u);
  // Exactly 9 calls show that the estimate makes no further call once the flag is up.
  EXPECT_EQ(evaluations, 9);
  EXPECT_FALSE(u.estimated);
}

}  // namespace
