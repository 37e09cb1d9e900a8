// Heat capacity: Schottky anomalies, impurities, the lattice term, the twin.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "props/props.h"
#include "props/twins.h"
#include "support/tolerances.h"
#include "thermo_fixture.h"

namespace {

using thermo_test::States;
using thermo_test::Thermo;

double props_heat_spin(int twos, double b, double t) {
  // x^2 (1/sinh^2 x - (2S+1)^2 / sinh^2((2S+1) x)), x = beta B / k T.
  const double x = data::beta * b / (thermo_test::kB * t), a = twos + 1.0;
  return x * x * (1.0 / std::pow(std::sinh(x), 2) - a * a / std::pow(std::sinh(a * x), 2));
}

void run_heat(double theta = 0.0, double alpha = 0.0, double imp = 0.0) {
  const double lattice[2] = {theta, alpha};
  props::calc_heat_capacity(data::job.model, lattice, imp);
}

// Two levels Delta = 2 beta B apart: C/R peaks at 0.439229 for kT/Delta = 0.416778.
TEST_F(Thermo, SchottkyMaximum) {
  const double delta_k = 2 * data::beta * 1.0 / thermo_test::kB;
  model({1});
  heat_grid({1.0}, {0.416778 * delta_k, 0.5, 1.0, 2.0}, -1);
  run_heat();
  const double ref[] = {0.439229, 0.430906, 0.296203, 0.100975};
  for (int j = 1; j <= 4; ++j) EXPECT_NEAR(data::heat_calc(1, j), ref[j - 1], 2e-6) << j;
  // Slightly off the maximum is lower on both sides.
  heat_grid({1.0}, {0.40 * delta_k, 0.416778 * delta_k, 0.43 * delta_k});
  run_heat();
  EXPECT_LT(data::heat_calc(1, 1), data::heat_calc(1, 2));
  EXPECT_LT(data::heat_calc(1, 3), data::heat_calc(1, 2));
  const double exact = data::heat_calc(1, 2);
  States st({1}, {0.0});
  props::calc_heat_capacity_coupled(st.spins, st.energies, st.gfactors, data::heat_lattice, 0.0);
  EXPECT_NEAR(data::heat_calc(1, 2), exact, zan_test::kAmplified);
}

// S = 1, D = 5 cm-1 at zero field: a doublet above a singlet, C/R = 0.748515 at 3 K.
TEST_F(Thermo, DegenerateTwoLevelSystem) {
  model({2});
  data::metaltype(1) = 2;
  data::a2(1, 0) = 5.0 / 3.0;
  data::aniso = 1;
  heat_grid({0.0}, {3.0});
  run_heat();
  EXPECT_NEAR(data::heat_calc(1, 1), 0.748515, 1e-6);
}

TEST_F(Thermo, ImpurityAndLattice) {
  // A spin 1/2 with 20 % of free spins 1/2: at 0 T nothing but the lattice term
  // (not scaled by 1 - p); at 1 T the Schottky anomaly of both parts.
  model({1});
  data::imps = 1;
  heat_grid({0.0, 1.0}, {0.559893, 50.0}, -1);
  run_heat(100.0, 3.0, 0.2);
  EXPECT_NEAR(data::heat_calc(1, 1), 234.0 * std::pow(0.00559893, 3), zan_test::kIterative);
  EXPECT_NEAR(data::heat_calc(2, 1), 0.439229 + 234.0 * std::pow(0.00559893, 3), 2e-6);
  EXPECT_NEAR(data::heat_calc(1, 2), 234.0 * 0.125, zan_test::kIterative);
  run_heat(100.0, 3.0, 0.0);
  const double model_only = data::heat_calc(2, 1);
  data::imps = 3;  // a spin 3/2 impurity mixes in 20 % of its own anomaly
  run_heat(100.0, 3.0, 0.2);
  EXPECT_NEAR(data::heat_calc(2, 1),
              0.8 * model_only + 0.2 * props_heat_spin(3, 1.0, 0.559893) +
                  0.2 * 234.0 * std::pow(0.00559893, 3),
              1e-9);
  // (0, 3) adds nothing; a NaN theta counts as given.
  run_heat(0.0, 3.0, 0.0);
  EXPECT_EQ(data::heat_calc(1, 2), 0.0);
  run_heat(std::nan(""), 3.0, 0.0);
  EXPECT_TRUE(std::isnan(data::heat_calc(1, 2)));
  const auto r = zan_test::recording();
  EXPECT_EQ(r.plot_data.front().key, "hea_cal");
  EXPECT_EQ(r.plot_data.front().n, 2);
  EXPECT_EQ(r.signals.back(), "heaC");
}

}  // namespace
