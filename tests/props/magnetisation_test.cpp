// Magnetisation: Brillouin curves, anisotropic g, impurities, autoscaling, plots.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "props/props.h"
#include "props/twins.h"
#include "thermo_fixture.h"

namespace {

using thermo_test::States;
using thermo_test::Thermo;

void run_mag(double imp = 0.0) {
  props::calc_mag(data::job.model, imp);
}

// M = g S B_S(g S beta B / k T) for a free S = 5/2 at 2 K; the twin agrees.
TEST_F(Thermo, BrillouinSpinFiveHalves) {
  const std::vector<double> fields = {0.0, 1, 2, 3, 5, 7};
  const double ref[] = {0.0, 3.128512, 4.297615, 4.692460, 4.927923, 4.981679};
  model({5});
  mag_grid(fields, {2.0}, -1);
  run_mag();
  EXPECT_EQ(data::mag_calc(1, 1), 0.0);  // no field, no moment
  for (int i = 2; i <= 6; ++i) EXPECT_NEAR(data::mag_calc(1, i), ref[i - 1], 1e-5) << fields[i - 1];
  States st({5}, {0.0});
  props::calc_mag_coupled(st.spins, st.energies, st.gfactors, 0.0);
  for (int i = 2; i <= 6; ++i) EXPECT_NEAR(data::mag_calc(1, i), ref[i - 1], 1e-5) << fields[i - 1];
}

// Spin 1/2 with a symmetric anisotropic g along x: M = (g_eff / 2) tanh(g_eff beta B / 2kT),
// g_eff = |g.u| = 2.0616.
TEST_F(Thermo, AnisotropicGAlongOneDirection) {
  model({1});
  data::gmat(1, 2, 1) = data::gmat(2, 1, 1) = 0.5;
  data::aniso = 1;
  mag_grid({1.0, 7.0}, {2.0, 300.0}, -2, 1);
  run_mag();
  const double geff = std::sqrt(4.0 + 0.25);
  for (int t = 1; t <= 2; ++t)
    for (int i = 1; i <= 2; ++i) {
      const double b = data::mag_fields(i), temp = data::mag_temps(t);
      const double m = 0.5 * geff * std::tanh(geff * data::beta * b / (2 * thermo_test::kB * temp));
      EXPECT_NEAR(data::mag_calc(t, i), m, 1e-5 * m) << b << " " << temp;
    }
}

TEST_F(Thermo, MagnetisationImpurityAutoscaleAndPlot) {
  model({1});
  data::imps = 7;
  mag_grid({0.0, 7.0}, {2.0, 5.0});
  run_mag(-0.25);
  // At 0 T every impurity form is 0; at 7 T, 2 K a spin 7/2 is almost saturated.
  EXPECT_NEAR(data::mag_calc(1, 1), 0.0, 1e-6);
  const double x = data::beta * 7.0 / (thermo_test::kB * 2.0);
  EXPECT_NEAR(data::mag_calc(1, 2), 0.75 * std::tanh(x) + 0.25 * 6.981679, 1e-5);
  // Plot: the fields, then one curve per temperature, count = number of fields.
  const auto v = zan_test::values_of("mag_cal");
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0], 0.0);
  EXPECT_EQ(v[1], 7.0);
  EXPECT_EQ(v[3], data::mag_calc(1, 2));
  EXPECT_EQ(v[5], data::mag_calc(2, 2));
  EXPECT_EQ(zan_test::recording().plot_data[0].n, 2);
  EXPECT_EQ(zan_test::recording().signals, std::vector<std::string>{"magC"});

  // In a fit every temperature curve ends on its measurement at the last field.
  model({1});
  data::operationmode = "sur";
  data::mag_autoscale = 1;
  mag_grid({1.0, 7.0}, {2.0, 5.0});
  data::mag_exp.allocate(2, 2);
  data::mag_exp(1, 2) = 2.0;
  data::mag_exp(2, 2) = 1.5;
  run_mag();
  EXPECT_DOUBLE_EQ(data::mag_calc(1, 2), 2.0);
  EXPECT_DOUBLE_EQ(data::mag_calc(2, 2), 1.5);
  const double r = 2.0 / 0.982009;  // the 2 K curve keeps its shape
  EXPECT_NEAR(data::mag_calc(1, 1), 0.323774 * r, 1e-5);

  // No fields: only the signal.
  model({1});
  mag_grid({}, {2.0});
  run_mag();
  EXPECT_TRUE(zan_test::recording().plot_data.empty());
  EXPECT_EQ(zan_test::recording().signals.size(), 1u);
}

// Where the total field (applied plus static) is zero, Z is even in the field and
// M is exactly 0 at every temperature, also near 0 K, where a one-sided
// difference from 0 T would give almost the saturation; a finite field (applied
// or static alone) gives the Brillouin value.  Exact calculator (one direction
// along z) and twin alike.
TEST_F(Thermo, NoMomentWithoutTotalField) {
  struct Case {
    const char* name;
    int twos;
    double temp, applied, static_z, m;
  };
  const auto half = [](double b, double temp) {
    return std::tanh(data::beta * b / (thermo_test::kB * temp));
  };
  const Case cases[] = {
      {"S = 7/2 near 0 K, no field", 7, 1e-7, 0.0, 0.0, 0.0},
      {"S = 7/2 near 0 K, 1 T: saturation", 7, 1e-7, 1.0, 0.0, 7.0},
      {"S = 1/2 at 2 K, no field", 1, 2.0, 0.0, 0.0, 0.0},
      {"static field cancels the applied one", 1, 2.0, -0.5, 0.5, 0.0},
      {"static field alone", 1, 2.0, 0.0, 0.5, half(0.5, 2.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool twin : {false, true}) {
      model({c.twos});
      mag_grid({c.applied}, {c.temp}, -2, 0);
      data::mag_field_vec[0] = data::mag_field_vec[1] = 0.0;
      data::mag_field_vec[2] = 1.0;
      data::static_field_magnitude = c.static_z;
      if (twin) {
        States st({c.twos}, {0.0});
        props::calc_mag_coupled(st.spins, st.energies, st.gfactors, 0.0);
      } else {
        run_mag();
      }
      if (c.m == 0.0)
        EXPECT_EQ(data::mag_calc(1, 1), 0.0) << "twin " << twin;
      else
        EXPECT_NEAR(data::mag_calc(1, 1), c.m, 1e-7 * c.m) << "twin " << twin;
    }
  }
}

TEST_F(Thermo, TwinStaticFieldIsAddedAsAScalar) {
  model({1});
  mag_grid({0.5}, {2.0});
  data::static_field_magnitude = 0.5;
  data::static_field_direction[0] = 1.0;
  data::static_field_direction[2] = 0.0;
  States st({1}, {0.0});
  props::calc_mag_coupled(st.spins, st.energies, st.gfactors, 0.0);
  EXPECT_NEAR(data::mag_calc(1, 1), 0.323774, 1e-5);  // the free spin at 1 T
}

}  // namespace
