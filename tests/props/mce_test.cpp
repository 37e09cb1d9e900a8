// Magnetocaloric effect against the free-spin entropy.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "props/calculator_frame.h"
#include "props/props.h"
#include "props/twins.h"
#include "thermo_fixture.h"

namespace {

using thermo_test::States;
using thermo_test::Thermo;

void run_mce() {
  props::calc_mce(data::job.model);
}

// -dS of a free spin from 0 to B in J/(K mol): R [ln(2S+1) - S(B)/R], with the
// entropy S/R = ln Z + <E>/kT of the Zeeman levels.
double entropy_drop(int twos, double b, double t) {
  const double x = data::beta * b / (thermo_test::kB * t);
  double z = 0, e = 0;
  for (int m2 = -twos; m2 <= twos; m2 += 2) {
    const double w = std::exp(-m2 * x);
    z += w;
    e += m2 * x * w;
  }
  const double s_over_r = std::log(z) + e / z;
  return 8.314462145468951 * (std::log(twos + 1.0) - s_over_r);
}

TEST_F(Thermo, FreeSpinHalfTrapezoidAndLimit) {
  model({1});
  mce_grid({7.0, 1.0}, {2.0, 5.0});
  run_mce();
  // 50 intervals: 2.667305 at 7 T, 2 K (mass 2000 g/mol); the limit is 2.668170.
  EXPECT_NEAR(data::mce_calc(1, 1), 2.667305, 2e-6);
  EXPECT_NEAR(entropy_drop(1, 7.0, 2.0) / 2.0, 2.668170, 1e-6);
  data::mce_integration = 1000;
  run_mce();
  EXPECT_NEAR(data::mce_calc(1, 1), 2.668168, 2e-6);
  EXPECT_NEAR(data::mce_calc(2, 1), entropy_drop(1, 1.0, 2.0) / 2.0, 1e-5);
  EXPECT_NEAR(data::mce_calc(1, 2), entropy_drop(1, 7.0, 5.0) / 2.0, 1e-5);
  EXPECT_EQ(data::global_percent, 4);
}

// Gd-like free S = 7/2, 0 -> 7 T at 2 K: 16.856 J/(K mol), divided by the molar
// mass in kg/mol; the twin and the exact calculator agree.
TEST_F(Thermo, FreeSpinSevenHalves) {
  model({7});
  data::mce_integration = 1000;
  data::mce_mass = 1000.0;
  mce_grid({7.0}, {2.0, 3.0}, -1);
  run_mce();
  EXPECT_NEAR(data::mce_calc(1, 1), 16.856, 1e-3);
  EXPECT_NEAR(data::mce_calc(1, 1), entropy_drop(7, 7.0, 2.0), 1e-4 * 16.856);
  EXPECT_NEAR(data::mce_calc(1, 2), entropy_drop(7, 7.0, 3.0), 1e-4 * 16.0);
  // Plot: temperatures, then one curve per final field, count = temperatures.
  const auto v = zan_test::values_of("mce_cal");
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0], 2.0);
  EXPECT_EQ(v[2], data::mce_calc(1, 1));
  EXPECT_EQ(zan_test::recording().plot_data[0].n, 2);
  EXPECT_EQ(zan_test::recording().signals.back(), "mceC");
  // The twin agrees up to the rounding of the two nested differences.
  const double exact = data::mce_calc(1, 1);
  States st({7}, {0.0});
  props::calc_mce_coupled(st.spins, st.energies, st.gfactors);
  EXPECT_NEAR(data::mce_calc(1, 1), exact, 1e-6 * exact);
}

// The calculators' trapezoid rule over the field points B0 + j (B - B0) / n, with
// dM/dT of a free spin (g = 2) in closed form at every point: -dS in J/(kg K).
double trapezoid_of_exact_derivative(int twos, double b, double t, int n, double mass) {
  const double b0 = 1.05 * props::frame::field_step(1.0, props::kStepThird);
  const double width = (b - b0) / n;
  const auto dm_dt = [&](double field) {
    // Levels 2 beta B m: M = -2 beta <m>, d<m>/dT = Var(m) a / T with a = 2 beta B / kT.
    const double a = 2.0 * data::beta * field / (thermo_test::kB * t);
    double z = 0.0, s1 = 0.0, s2 = 0.0;
    for (int m2 = -twos; m2 <= twos; m2 += 2) {
      const double m = 0.5 * m2, w = std::exp(-a * (m + 0.5 * twos));
      z += w;
      s1 += w * m;
      s2 += w * m * m;
    }
    const double var = s2 / z - (s1 / z) * (s1 / z);
    return -2.0 * data::beta * var * a / t;
  };
  double integral = 0.0;
  for (int j = 1; j <= n; ++j)
    integral += 0.5 * width * (dm_dt(b0 + (j - 1) * width) + dm_dt(b0 + j * width));
  return -thermo_test::kNA * 1000.0 * integral / mass;
}

// -dS comes from differences in temperature of differences in field of ln Z:
// formed from subtracted logarithms it kept four digits; the exact calculator
// and the twin now keep eight of the same trapezoid rule over the closed-form
// derivative.
TEST_F(Thermo, NestedDifferencesKeepTheirDigits) {
  const std::vector<double> fields = {1.0, 7.0}, temps = {2.0, 10.0, 30.0};
  for (int twos : {1, 5}) {
    model({twos});
    data::mce_integration = 50;
    data::mce_mass = 1000.0;
    mce_grid(fields, temps);
    run_mce();
    data::RArr<2> exact = data::mce_calc;
    States st({twos}, {0.0});
    props::calc_mce_coupled(st.spins, st.energies, st.gfactors);
    for (int i = 1; i <= 2; ++i)
      for (int t = 1; t <= 3; ++t) {
        const double want =
            trapezoid_of_exact_derivative(twos, fields[i - 1], temps[t - 1], 50, 1000.0);
        EXPECT_NEAR(exact(i, t), want, 1e-8 * want) << twos << " " << i << " " << t;
        EXPECT_NEAR(data::mce_calc(i, t), want, 1e-8 * want) << "twin " << twos << " " << i << " " << t;
      }
  }
}

TEST_F(Thermo, TemperaturesBelowTheirStepAreRefused) {
  // 1 microkelvin lies below its own temperature step.
  model({1});
  mce_grid({7.0}, {1e-6});
  run_mce();
  EXPECT_EQ(return_all.load(), 1);
  EXPECT_EQ(zan_test::recording().text.front(),
            "MCE temperatures must be above 4.81e-06 K, please check input");
  EXPECT_TRUE(zan_test::recording().signals.empty());
}

}  // namespace
