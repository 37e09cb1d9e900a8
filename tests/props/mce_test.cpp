// Magnetocaloric effect against the free-spin entropy.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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
