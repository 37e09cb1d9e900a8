// Susceptibility tensor: component order, mixed differences, steps, threads.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "props/props.h"
#include "thermo_fixture.h"

namespace {

using thermo_test::kCurie;
using thermo_test::Thermo;

void run_tensor() {
  props::calc_tensor(data::job.model);
}

// Spin 1/2 with g = [[2, .5, 0], [.5, 2, 0], [0, 0, 2]]: chi_ab T = C S(S+1) (g g^T)_ab,
// components xx, xy, xz, yy, yz, zz (0.398595, 0.187574, 0, 0.398595, 0, 0.375148).
// At 300 K the field corrections are 1e-10 and the second differences of ln Z
// keep eight digits (taken from subtracted logarithms they kept four).
TEST_F(Thermo, CurieTensorOfAnisotropicG) {
  // N_A beta^2 S(S+1) / (3 k_B) in cm3 K/mol, S = 1/2.
  const double curie = 0.1 * thermo_test::kNA * data::beta * data::beta * 0.25 / thermo_test::kB;
  const double ref[6] = {4.25 * curie, 2.0 * curie, 0.0, 4.25 * curie, 0.0, 4.0 * curie};
  const zan_test::WholeTeams whole;
  for (int maxcpu : {1, 0}) {
    for (double b : {0.01, 0.001}) {  // central and forward points
      model({1});
      data::gmat(1, 2, 1) = data::gmat(2, 1, 1) = 0.5;
      data::aniso = 1;
      data::maxcpu = maxcpu;
      data::global_total = 1;
      tensor_grid({b}, {300.0});
      run_tensor();
      for (int c = 1; c <= 6; ++c)
        EXPECT_NEAR(data::tensor_calc(1, 1, c), ref[c - 1], 1e-8 * 0.4)
            << "component " << c << " B " << b << " maxcpu " << maxcpu;
      // Progress only; never a plot key or signal.
      EXPECT_TRUE(zan_test::recording().plot_data.empty());
      EXPECT_TRUE(zan_test::recording().signals.empty());
      // The progress counts the components of the field point.
      EXPECT_EQ(zan_test::recording().progress, (std::vector<int>{16, 33, 50, 66, 83, 100}));
    }
  }
}

TEST_F(Thermo, AxialSpinOneTensor) {
  model({2});
  data::metaltype(1) = 2;
  data::a2(1, 0) = 10.0 / 3.0;
  data::aniso = 1;
  tensor_grid({0.01, 0.02}, {5.0, 20.0});
  run_tensor();
  const double par[2] = {0.151799, 0.740452}, perp[2] = {0.884705, 1.084015};
  for (int j = 1; j <= 2; ++j) {
    EXPECT_NEAR(data::tensor_calc(1, j, 6), par[j - 1], 1e-4 * par[j - 1]);
    EXPECT_NEAR(data::tensor_calc(1, j, 1), perp[j - 1], 1e-4 * perp[j - 1]);
    EXPECT_NEAR(data::tensor_calc(1, j, 4), perp[j - 1], 1e-4 * perp[j - 1]);
    for (int c : {2, 3, 5}) EXPECT_NEAR(data::tensor_calc(1, j, c), 0.0, 1e-6);
  }
}

}  // namespace
