// Susceptibility: closed-form physics, corrections, plot stream and threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "props/props.h"
#include "props/twins.h"
#include "support/tolerances.h"
#include "thermo_fixture.h"

namespace {

using thermo_test::kCurie;
using thermo_test::States;
using thermo_test::Thermo;

void run_sus(double tip = 0.0, double zj = 0.0, double imp = 0.0) {
  props::calc_sus(data::job.model, tip, zj, imp);
}
void run_sus_on(const data::ModelParams& p) { props::calc_sus(p, 0.0, 0.0, 0.0); }

TEST_F(Thermo, CurieLawForFreeSpins) {
  for (int differential : {1, 0}) {
    for (int twos = 1; twos <= 7; ++twos) {
      model({twos});
      data::sus_differential = differential;
      sus_grid({0.01}, {50.0, 300.0}, -1);  // x, y, z average
      run_sus();
      const double s = 0.5 * twos;
      const double curie = kCurie * 4.0 * s * (s + 1);
      for (int k = 1; k <= 2; ++k)
        EXPECT_NEAR(data::sus_calc(1, k), curie, 1e-5 * curie)
            << "2S " << twos << " differential " << differential << " T " << data::sus_temps(k);
    }
  }
}

// A fit evaluates trial models on copies of the job's parameter set: the
// calculator takes the set it is handed (g = 4 here) and leaves the job's (g = 2)
// as it was.
TEST_F(Thermo, TheGivenParameterSetIsEvaluatedNotTheJobs) {
  model({1});
  sus_grid({0.01}, {300.0}, -1);
  data::ModelParams trial = data::job.model;
  for (int p = 1; p <= 3; ++p) trial.gmat(p, p, 1) = 4.0;
  run_sus_on(trial);
  const double curie = kCurie * 16.0 * 0.75;
  EXPECT_NEAR(data::sus_calc(1, 1), curie, 1e-5 * curie);
  EXPECT_EQ(data::gmat(1, 1, 1), 2.0);
}

// Levels with projections m (weights w), E = e_cm (cm-1) + g beta b m: chi T
// (cm3 K/mol) as M/B and as dM/dB from the mean and variance of m.
struct ZeemanLevels {
  std::vector<double> e_cm, m;
  double g = 2.0;
  void moments(double b, double t, double& mean, double& var) const {
    double z = 0.0, s1 = 0.0, s2 = 0.0;
    const double kt = thermo_test::kB * t, gb = g * data::beta * b;
    for (std::size_t l = 0; l < m.size(); ++l) {
      const double p = std::exp(-(e_cm[l] * data::energyconvert + gb * m[l]) / kt);
      z += p;
      s1 += p * m[l];
      s2 += p * m[l] * m[l];
    }
    mean = s1 / z;
    var = s2 / z - mean * mean;
  }
  double chi_t(bool differential, double b, double t) const {
    double mean = 0.0, var = 0.0;
    moments(b, t, mean, var);
    const double gb = g * data::beta;
    return differential ? 0.1 * thermo_test::kNA * gb * gb * var / thermo_test::kB
                        : 0.1 * thermo_test::kNA * gb * -mean / b * t;
  }
};

ZeemanLevels free_spin_levels(int twos) {
  ZeemanLevels z;
  for (int m2 = -twos; m2 <= twos; m2 += 2) {
    z.e_cm.push_back(0.0);
    z.m.push_back(0.5 * m2);
  }
  return z;
}

// The rounding of chi T (differential form, cm3 K/mol) at field b and
// temperature t from levels that carry level_error (J) each: the second
// difference of ln Z over the step eps^(1/6) max(1, b).
double chi_t_rounding(double level_error, double b, double t) {
  const double h = props::frame::field_step(b, props::kStepSixth);
  return 0.1 * data::kAvogadro * zan_test::curvature_rounding(level_error, h) * t;
}

// Two spins 1/2, H = -2J S1.S2, g = 2: the singlet at 3J/2, the triplet at -J/2
// (at zero field chi T = 0.1 * 2 N_A g^2 beta^2 / k_B / (3 + exp(-2J/kT))).  The
// exact calculator and the twin against the closed form at the measuring field;
// what is left is the rounding of the four levels (within 15 cm-1 of zero)
// against the square of the step's Zeeman energy.
TEST_F(Thermo, BleaneyBowersDimerExactAndTwin) {
  const std::vector<double> temps = {5, 10, 14.4, 20, 50, 100, 300};
  const double ref[] = {0.00941402, 0.144491, 0.289229, 0.415934, 0.628121, 0.692566, 0.731877};
  const ZeemanLevels dimer{{-15.0, 5.0, 5.0, 5.0}, {0.0, -1.0, 0.0, 1.0}};
  model({1, 1});
  exchange(1, 2, -10.0);
  sus_grid({0.01}, temps);
  run_sus();
  const double level_error = zan_test::solve_rounding(4.0, 15.0 * data::energyconvert);
  for (std::size_t k = 0; k < temps.size(); ++k) {
    const double got = data::sus_calc(1, static_cast<int>(k) + 1);
    EXPECT_NEAR(got, ref[k], 1e-4 * ref[k]) << temps[k];
    const double want = dimer.chi_t(true, 0.01, temps[k]);
    EXPECT_NEAR(got, want, chi_t_rounding(level_error, 0.01, temps[k])) << temps[k];
  }
  States st({0, 2}, {-15.0, 5.0});
  props::calc_sus_coupled(st.spins, st.energies, st.gfactors, 0.0, 0.0, 0.0);
  for (std::size_t k = 0; k < temps.size(); ++k) {
    const double want = dimer.chi_t(true, 0.01, temps[k]);
    EXPECT_NEAR(data::sus_calc(1, static_cast<int>(k) + 1), want,
                chi_t_rounding(level_error, 0.01, temps[k]))
        << temps[k];
  }
}

// At high temperature ln Z of a free spin is ln(2S + 1) plus a field term 1e-10
// of it, so its finite differences must be formed without subtracting two
// logarithms: both forms, exact calculator (real and complex matrices) and twin,
// keep nine digits of the closed form at the measuring field (subtracted
// logarithms keep five).  The second difference at 1 T carries the rounding of
// the levels themselves, a unit in the last place of g beta B against the
// square of the step's Zeeman energy: 2e-8.
TEST_F(Thermo, FreeSpinsKeepTheirDigitsAtHighTemperature) {
  const std::vector<double> temps = {100.0, 200.0, 300.0};
  struct Case { int twos; bool differential; double b; int level; double tol; };
  const Case cases[] = {
      {1, false, 0.01, -2, 1e-9}, {1, true, 0.01, -2, 1e-9}, {5, false, 0.001, -1, 1e-9},
      {5, true, 0.01, -1, 1e-9},  {5, false, 1.0, -2, 1e-9}, {1, true, 1.0, -1, 5e-8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "2S " << c.twos << " differential " << c.differential
                                    << " B " << c.b << " level " << c.level);
    const ZeemanLevels spin = free_spin_levels(c.twos);
    model({c.twos});
    data::sus_differential = c.differential ? 1 : 0;
    sus_grid({c.b}, temps, c.level);
    run_sus();
    for (std::size_t k = 0; k < temps.size(); ++k) {
      const double want = spin.chi_t(c.differential, c.b, temps[k]);
      EXPECT_NEAR(data::sus_calc(1, static_cast<int>(k) + 1), want, c.tol * want) << temps[k];
    }
    States st({c.twos}, {0.0});
    props::calc_sus_coupled(st.spins, st.energies, st.gfactors, 0.0, 0.0, 0.0);
    for (std::size_t k = 0; k < temps.size(); ++k) {
      const double want = spin.chi_t(c.differential, c.b, temps[k]);
      EXPECT_NEAR(data::sus_calc(1, static_cast<int>(k) + 1), want, c.tol * want)
          << "twin " << temps[k];
    }
  }
}

// S = 1 with H = D Sz^2 (a2(0) = D/3), D = 10 cm-1: parallel, perpendicular and
// the x, y, z average against the zero-field closed forms.
TEST_F(Thermo, AxialSpinOne) {
  const std::vector<double> temps = {2, 5, 10, 20, 50, 100, 300};
  const double par[] = {0.002251, 0.151799, 0.482852, 0.740452, 0.900329, 0.951325, 0.984277};
  const double perp[] = {0.416247, 0.884705, 1.079131, 1.084015, 1.043239, 1.023166, 1.008261};
  const double powder[] = {0.278248, 0.640403, 0.880371, 0.969494, 0.995603, 0.999219, 1.000266};
  struct Case { int level, cover; const double* ref; };
  for (const Case& c : {Case{-2, 3, par}, Case{-2, 1, perp}, Case{-1, 0, powder}}) {
    model({2});
    data::metaltype(1) = 2;
    data::a2(1, 0) = 10.0 / 3.0;
    data::aniso = 1;
    sus_grid({0.01}, temps, c.level, c.cover);
    run_sus();
    for (std::size_t k = 0; k < temps.size(); ++k)
      EXPECT_NEAR(data::sus_calc(1, static_cast<int>(k) + 1), c.ref[k], 1e-4 * c.ref[k] + 2e-6)
          << "level " << c.level << " cover " << c.cover << " T " << temps[k];
  }
}

// Dy(III): L = 5, S = 5/2, lambda L.S with lambda < 0 isolates J = 15/2, g_J = 4/3:
// chi T = 0.125049 g_J^2 J (J + 1) = 14.1723, to its last digit and the
// rounding of 66 levels within |lambda| (L + 1) S = 45000 cm-1 of zero (J = 5/2
// lies there) against the square of the step's Zeeman energy: up to 0.016 at
// 30 K, the rounding of a spectrum a hundred thousand times wider than its
// Zeeman splittings.
TEST_F(Thermo, DysprosiumFreeIon) {
  model({5}, 2.0, {10});
  data::lamda(1, 1) = -3000.0;
  const std::vector<double> temps = {10.0, 30.0};
  sus_grid({0.01}, temps);
  run_sus();
  const double level_error = zan_test::solve_rounding(66.0, 45000.0 * data::energyconvert);
  for (int k = 1; k <= 2; ++k)
    EXPECT_NEAR(data::sus_calc(1, k), 14.1723,
                5e-5 + chi_t_rounding(level_error, 0.01, temps[static_cast<std::size_t>(k - 1)]))
        << k;
}

TEST_F(Thermo, CorrectionsTipZjImpurity) {
  const double curie = kCurie * 3.0;
  struct Case { double tip, zj, imp; int imps; double expect_2k, expect_300k; };
  // Weiss: chi / (1 - o chi) with o = zJ hc / (N_A beta_erg^2) = 3.835223 per cm-1.
  const double o = 3.835223;
  const auto weiss = [&](double chi) { return chi / (1 - o * -1.0 * chi); };
  const Case cases[] = {
      {0.001, 0, 0, 0, curie + 0.002, curie + 0.3},
      {0, -1.0, 0, 0, 0.218186, weiss(curie / 300) * 300},
      {0.001, -1.0, 0, 0, weiss(curie / 2 + 0.001) * 2, weiss(curie / 300 + 0.001) * 300},
      // A full impurity of spin 1/2 replaces the model, whatever it is.
      {0, 0, 1.0, 1, curie, curie},
      {0, 0, -1.0, 1, curie, curie},
      // 20 % of a spin 5/2 impurity in the spin 1/2 model.
      {0, 0, 0.2, 5, 0.8 * curie + 0.2 * kCurie * 35, 0.8 * curie + 0.2 * kCurie * 35},
      {0.001, -1.0, 0.2, 5, 0.8 * weiss(curie / 2 + 0.001) * 2 + 0.2 * kCurie * 35,
       0.8 * weiss(curie / 300 + 0.001) * 300 + 0.2 * kCurie * 35},
  };
  for (const Case& c : cases) {
    model({c.imps == 1 ? 4 : 1});  // the impurity of 2S = 1 replaces a spin 2
    data::imps = c.imps;
    sus_grid({0.001}, {2.0, 300.0});
    run_sus(c.tip, c.zj, c.imp);
    EXPECT_NEAR(data::sus_calc(1, 1), c.expect_2k, 2e-4 * c.expect_2k)
        << c.tip << " " << c.zj << " " << c.imp;
    EXPECT_NEAR(data::sus_calc(1, 2), c.expect_300k, 2e-4 * c.expect_300k)
        << c.tip << " " << c.zj << " " << c.imp;
  }
}

TEST_F(Thermo, PlotStreamAndProgress) {
  model({1});
  sus_grid({0.01, 0.1}, {2.0, 10.0, 300.0});
  data::global_total = 4;
  run_sus();
  const auto r = zan_test::recording();
  ASSERT_EQ(r.plot_data.size(), 9u);
  const double expect[9] = {2.0,  10.0, 300.0, data::sus_calc(1, 1), data::sus_calc(1, 2),
                            data::sus_calc(1, 3), data::sus_calc(2, 1), data::sus_calc(2, 2),
                            data::sus_calc(2, 3)};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(r.plot_data[i].key, "sus_cal");
    EXPECT_EQ(r.plot_data[i].n, 3);
    EXPECT_EQ(r.plot_data[i].value, expect[i]) << i;
  }
  ASSERT_EQ(r.signals, std::vector<std::string>{"susC"});
  EXPECT_EQ(r.progress, (std::vector<int>{25, 50}));
  EXPECT_EQ(data::global_percent, 2);

  // No field points: the temperatures and the signal.  While uncertainties are
  // estimated, or in a fit, no progress or nothing at all is sent.
  model({1});
  sus_grid({}, {2.0, 10.0});
  run_sus();
  EXPECT_EQ(zan_test::values_of("sus_cal"), (std::vector<double>{2.0, 10.0}));
  EXPECT_EQ(zan_test::recording().signals.size(), 1u);
  model({1});
  sus_grid({0.01}, {2.0});
  data::uncert_in_progress = 1;
  data::operationmode = "fit";
  data::global_total = 1;
  run_sus();
  EXPECT_GT(data::sus_calc(1, 1), 0.3);
  EXPECT_TRUE(zan_test::recording().plot_data.empty());
  EXPECT_TRUE(zan_test::recording().signals.empty());
  EXPECT_TRUE(zan_test::recording().progress.empty());
}

// A single field point over a powder grid: the progress counts its orientations,
// so a long point moves the bar on instead of jumping from 0 to 100 %.
TEST_F(Thermo, ProgressCountsTheOrientationsOfAFieldPoint) {
  const zan_test::WholeTeams whole;
  for (int threads : {1, 4}) {
    model({1});
    data::maxcpu = threads;
    sus_grid({0.1}, {2.0, 300.0}, 8, 1);  // a sphere of several hundred directions
    data::global_total = 1;
    run_sus();
    const std::vector<int> sent = zan_test::recording().progress;
    ASSERT_GE(sent.size(), 50u) << threads;
    EXPECT_EQ(sent.back(), 100);
    EXPECT_LE(sent.front(), 2);
    // Each percentage once, rising.
    EXPECT_EQ(std::adjacent_find(sent.begin(), sent.end(), std::greater_equal<int>()), sent.end());
    EXPECT_EQ(data::global_percent, 1);
    TearDown();
  }
}

TEST_F(Thermo, FailuresSendNoPlot) {
  struct Case { int imps; double t; double imp; const char* message; };
  const Case cases[] = {
      {8, 2.0, 0.1, "Monomer impurities with S > 3.5 are not yet implemented"},
      {0, 0.0, 0.0, "Temperatures must be positive values, please check input"},
      {0, -5.0, 0.0, "Temperatures must be positive values, please check input"},
  };
  for (const Case& c : cases) {
    model({1});
    data::imps = c.imps;
    sus_grid({0.01}, {c.t});
    run_sus(0, 0, c.imp);
    EXPECT_EQ(return_all.load(), 1);
    EXPECT_EQ(zan_test::recording().text.front(), c.message);
    EXPECT_TRUE(zan_test::recording().plot_data.empty());
    EXPECT_TRUE(zan_test::recording().signals.empty());
  }
  // imps 8 without a fraction computes normally.
  model({1});
  data::imps = 8;
  sus_grid({0.01}, {300.0});
  run_sus();
  EXPECT_EQ(return_all.load(), 0);
  EXPECT_NEAR(data::sus_calc(1, 1), kCurie * 3, 1e-4);
}

TEST_F(Thermo, AutoscaleInFitsOnly) {
  for (const char* mode : {"sim", "fit"}) {
    model({1});
    data::operationmode = mode;
    data::sus_autoscale = 1;
    sus_grid({0.01, 0.1}, {2.0, 10.0, 300.0});
    data::sus_exp.allocate(2, 3);
    data::sus_exp(1, 3) = 0.75;
    data::sus_exp(2, 3) = std::nan("");  // missing: the row before is used
    data::sus_exp(2, 2) = 0.5;
    run_sus();
    if (std::string(mode) == "sim") {
      EXPECT_NEAR(data::sus_calc(1, 3), kCurie * 3, 1e-4);
    } else {
      EXPECT_DOUBLE_EQ(data::sus_calc(1, 3), 0.75);
      EXPECT_NEAR(data::sus_calc(1, 2), 0.75, 1e-3);
      EXPECT_DOUBLE_EQ(data::sus_calc(2, 2), 0.5);
      EXPECT_TRUE(std::isfinite(data::sus_calc(2, 3)));
    }
  }
}

// An anisotropic model over a ZCW grid: the same numbers with one thread and with
// every thread; real and complex matrices agree on an isotropic model along z.
TEST_F(Thermo, ThreadCountAndMatrixKindInvariance) {
  const zan_test::WholeTeams whole;
  anisotropic_pair();
  sus_grid({0.01, 1.0}, {2.0, 20.0, 300.0}, 3, 2);
  data::maxcpu = 1;
  run_sus();
  data::RArr<2> one = data::sus_calc;
  data::maxcpu = 0;
  run_sus();
  for (int j = 1; j <= 2; ++j)
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(data::sus_calc(j, k), one(j, k)) << j << " " << k;

  model({1, 1});
  exchange(1, 2, -10.0);
  sus_grid({0.01}, {5.0, 50.0});
  data::static_field_magnitude = 0.3;
  run_sus();  // real kind
  const double real5 = data::sus_calc(1, 1), real50 = data::sus_calc(1, 2);
  data::aniso = 1;
  run_sus();  // complex kind
  EXPECT_NEAR(data::sus_calc(1, 1), real5, 1e-10 * real5);
  EXPECT_NEAR(data::sus_calc(1, 2), real50, 1e-10 * real50);
  // A static field off z takes the complex kind: along x it acts like one along z.
  data::aniso = 0;
  data::static_field_direction[0] = 1.0;
  data::static_field_direction[2] = 0.0;
  sus_grid({0.01}, {5.0, 50.0}, -2, 1);  // measuring along x: parallel to the static field
  run_sus();
  EXPECT_NEAR(data::sus_calc(1, 1), real5, 1e-5 * real5);
  EXPECT_NEAR(data::sus_calc(1, 2), real50, 1e-5 * real50);
  // Without the static field the value differs by far more than that.
  data::static_field_magnitude = 0.0;
  run_sus();
  EXPECT_GT(std::fabs(data::sus_calc(1, 1) - real5), 1e-4 * real5);
}

}  // namespace
