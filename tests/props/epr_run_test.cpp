// EPR runs as a whole: the same spectra and stream on any number of threads, the
// stream of the level diagram with its strongest transitions, the conditions that
// leave it out, the abort flag, and the subspace simulation against the exact one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "epr_fixture.h"
#include "support/tolerances.h"

namespace {

using epr_test::Epr;
using epr_test::kBohr;
using epr_test::kGHz;
using epr_test::max_abs;

constexpr double kHc = 1.986445683269303e-23;

std::vector<std::string> keys() {
  std::vector<std::string> k;
  for (const auto& p : zan_test::recording().plot_data)
    if (k.empty() || k.back() != p.key) k.push_back(p.key);
  return k;
}

// Everything the run left: spectra, plot stream (keys, counts, values), signals.
struct Outcome {
  std::vector<double> spectra;
  std::vector<std::string> keys;
  std::vector<int> counts;
  std::vector<double> values;
  std::vector<std::string> signals;
  static Outcome now() {
    Outcome o;
    o.spectra.assign(data::epr_calc.begin(), data::epr_calc.end());
    for (const auto& p : zan_test::recording().plot_data) {
      o.keys.push_back(p.key);
      o.counts.push_back(p.n);
      o.values.push_back(p.value);
    }
    o.signals = zan_test::recording().signals;
    return o;
  }
};

class EprRun : public Epr {
 protected:
  // An S = 1 with D and E, a g strain and a mosaic spread over a small powder
  // grid, two frequencies and two temperatures, level diagram on.
  void rich_model() {
    spins({2});
    zfs(1, 0.15, 0.03);
    settings({9.5, 9.8}, 0.3, 0.6, {5.0, 15.0}, sweep(0.0, 0.6, 47), 1, 2, 2, 1.5);
    data::epr_strain_gfactor(1, 1) = 0.01;
    data::epr_strain_gfactor(3, 1) = 0.02;
    data::epr_strain_a2(1, 0) = 0.002;
    data::epr_normalise = 1;
    epr_do_zeeman.store(1);
  }
  Outcome run_with(int maxcpu, int subdim = 0) {
    data::maxcpu = maxcpu;
    zan_test::reset_recording();
    if (subdim == 0) run_exact();
    else run_subspace(subdim);
    return Outcome::now();
  }
};

TEST_F(EprRun, SameSpectraAndStreamOnAnyNumberOfThreads) {
  const zan_test::WholeTeams whole;
  rich_model();
  const Outcome one = run_with(1);
  ASSERT_EQ(return_all.load(), 0) << zan_test::text_log();
  for (int threads : {2, 3, 7}) {
    const Outcome many = run_with(threads);
    EXPECT_EQ(many.spectra, one.spectra) << threads;
    EXPECT_EQ(many.keys, one.keys) << threads;
    EXPECT_EQ(many.counts, one.counts) << threads;
    EXPECT_EQ(many.values, one.values) << threads;
  }
  // The subspace simulation of an S = 5/2 in its lowest four zero-field states.
  spins({5});
  zfs(1, 2.0, 0.3);
  settings({9.5}, 0.3, 1.0, {4.0}, sweep(0.05, 1.0, 41), 0, 2, 2, 2.0);
  data::epr_strain_a2(1, 2) = 0.01;
  epr_do_zeeman.store(1);
  const Outcome sub = run_with(1, 4);
  ASSERT_EQ(return_all.load(), 0) << zan_test::text_log();
  for (int threads : {2, 7}) {
    const Outcome many = run_with(threads, 4);
    EXPECT_EQ(many.spectra, sub.spectra) << threads;
    EXPECT_EQ(many.values, sub.values) << threads;
  }
}

TEST_F(EprRun, LevelDiagramStream) {
  // A spin 1/2 along the three axes, three field points around resonance, two
  // frequencies and temperatures: directions, fields and spectra, the absolute
  // levels of every direction, and per frequency and direction the field point
  // of the strongest line with its two levels and its intensity.
  spins({1});
  const double b0 = 9.5 * kGHz / (2.0 * kBohr);
  const std::vector<double> b = {b0 - 0.002, b0 + 0.0001, b0 + 0.003};
  settings({9.5, 9.4}, 0.27, 1.0, {5.0, 10.0}, b, 0, -1);
  epr_do_zeeman.store(1);
  run_exact();
  ASSERT_EQ(return_all.load(), 0);
  EXPECT_EQ(keys(), (std::vector<std::string>{"eprCalD", "epr_dir", "epr_cal", "epr_zee", "epr_tra"}));
  EXPECT_EQ(zan_test::recording().signals, std::vector<std::string>{"eprC"});
  const auto& rec = zan_test::recording().plot_data;
  EXPECT_EQ(rec[0].n, 3);
  EXPECT_EQ(zan_test::values_of("epr_dir"), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  const std::vector<double> cal = zan_test::values_of("epr_cal");
  ASSERT_EQ(cal.size(), 3u + 2u * 2u * 3u);
  EXPECT_EQ(std::vector<double>(cal.begin(), cal.begin() + 3), b);
  EXPECT_EQ(cal[3 + 3 * 3 + 1], data::epr_calc(2, 2, 2));  // frequency 2, temperature 2, point 2
  for (const auto& p : rec) {
    if (p.key != "eprCalD" && p.key != "epr_dir") {
      EXPECT_EQ(p.n, 3) << p.key;
    }
  }

  const std::vector<double> zee = zan_test::values_of("epr_zee");
  ASSERT_EQ(zee.size(), 3u * 2u * 3u);
  for (int d = 0; d < 3; ++d)
    for (int k = 0; k < 3; ++k) {
      const double half = kBohr * b[static_cast<std::size_t>(k)] / kHc;  // g beta B / 2, cm-1
      EXPECT_NEAR(zee[static_cast<std::size_t>(d * 6 + k)], -half, zan_test::kIterative);
      EXPECT_NEAR(zee[static_cast<std::size_t>(d * 6 + 3 + k)], half, zan_test::kIterative);
    }
  // Every direction sees the same line with weight 1/3; 9.5 GHz peaks at the
  // second point, 9.4 GHz at the first.
  const std::vector<double> tra = zan_test::values_of("epr_tra");
  ASSERT_EQ(tra.size(), 2u * 3u * 4u);
  for (int f = 1; f <= 2; ++f)
    for (int d = 0; d < 3; ++d) {
      const double* t = &tra[static_cast<std::size_t>(((f - 1) * 3 + d) * 4)];
      const int k = f == 1 ? 2 : 1;
      EXPECT_EQ(t[0], b[static_cast<std::size_t>(k - 1)]);
      EXPECT_NEAR(t[1], -kBohr * t[0] / kHc, zan_test::kIterative);
      EXPECT_NEAR(t[2], kBohr * t[0] / kHc, zan_test::kIterative);
      EXPECT_NEAR(t[3], data::epr_calc(f, 1, k) / 3.0, 1e-12 * data::epr_calc(f, 1, k));
    }
}

TEST_F(EprRun, TiesAndMissingTransitionsInTheRecord) {
  // Parallel excitation of a spin 1/2 along z: every intensity is exactly 0, so
  // the record holds the last pair of the last field point; without temperatures
  // nothing is recorded and the four values are zeros.
  spins({1});
  data::epr_parallel_mode = 1;
  settings({9.5}, 0.27, 1.0, {5.0}, {0.2, 0.3, 0.4});
  epr_do_zeeman.store(1);
  run_exact();
  std::vector<double> tra = zan_test::values_of("epr_tra");
  ASSERT_EQ(tra.size(), 4u);
  EXPECT_EQ(tra[0], 0.4);
  EXPECT_NEAR(tra[2], kBohr * 0.4 / kHc, zan_test::kIterative);
  EXPECT_EQ(tra[3], 0.0);

  zan_test::reset_recording();
  settings({9.5}, 0.27, 1.0, {}, {0.2, 0.3, 0.4});
  run_exact();
  tra = zan_test::values_of("epr_tra");
  EXPECT_EQ(tra, (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(zan_test::recording().signals, std::vector<std::string>{"eprC"});
}

TEST_F(EprRun, WhatIsSentAndWhenNothingIs) {
  spins({1});
  settings({9.5}, 0.27, 1.0, {5.0}, sweep(0.3, 0.38, 9));
  // Without the level diagram (setting off, or a fit) only the spectra go out,
  // also while the fit estimates its uncertainties.
  const struct {
    int zeeman;
    const char* mode;
    int uncert;
  } quiet[] = {{0, "sim", 0}, {1, "fit", 0}, {1, "sur", 1}};
  for (const auto& c : quiet) {
    zan_test::reset_recording();
    epr_do_zeeman.store(c.zeeman);
    data::operationmode = c.mode;
    data::uncert_in_progress = c.uncert;
    run_exact();
    EXPECT_EQ(keys(), std::vector<std::string>{"epr_cal"}) << c.mode;
    EXPECT_EQ(zan_test::values_of("epr_cal").size(), 18u);
    EXPECT_EQ(zan_test::recording().signals, std::vector<std::string>{"eprC"});
  }
  data::operationmode = "sim";
  data::uncert_in_progress = 0;
  // An abort flag set on entry: nothing computed, sent or even zeroed.
  data::epr_calc.fill(7.0);
  zan_test::reset_recording();
  return_all.store(1);
  run_exact();
  run_subspace(1);
  return_all.store(0);
  EXPECT_TRUE(zan_test::recording().plot_data.empty());
  EXPECT_TRUE(zan_test::recording().signals.empty());
  EXPECT_EQ(data::epr_calc(1, 1, 5), 7.0);
}

TEST_F(EprRun, FailureInsideTheRegion) {
  // A field point that makes the Hamiltonian unusable ends the run from a worker:
  // the directions went out before the region, nothing goes out after it, the
  // spectra stay zero; the subspace simulation still writes its empty line.
  const struct {
    int subdim;
    const char* message;
  } cases[] = {{0, "Element        1       1 is NaN"}, {2, "Diagonalization Error        -4"}};
  const zan_test::WholeTeams whole;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subdim);
    rich_model();
    data::epr_fields(17) = std::nan("");
    data::maxcpu = 3;
    zan_test::reset_recording();
    testing::internal::CaptureStdout();
    if (c.subdim == 0) run_exact();
    else run_subspace(c.subdim);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(return_all.load(), 1);
    EXPECT_NE(zan_test::text_log().find(c.message), std::string::npos) << zan_test::text_log();
    EXPECT_EQ(keys(), (std::vector<std::string>{"eprCalD", "epr_dir"}));
    EXPECT_TRUE(zan_test::recording().signals.empty());
    EXPECT_EQ(max_abs(spectrum(1, 1)), 0.0);
    EXPECT_EQ(out, c.subdim == 0 ? "" : "\n");
    return_all.store(0);
    data::clear_free_pending();
  }
}

TEST_F(EprRun, NegativeCountsSizeNothing) {
  // Counts below zero are empty sweeps and lists: no allocation, no work, the
  // signal alone; with the level diagram on, the directions still go out.
  const struct {
    int numb, numf, numt;
  } cases[] = {{-4, 1, 1}, {3, -2, 1}, {3, 1, -7}, {0, 1, 1}};
  for (const auto& c : cases) {
    spins({1});
    settings({9.5}, 0.27, 1.0, {5.0}, {0.3, 0.33, 0.36});
    data::epr_numb = c.numb;
    data::epr_numf = c.numf;
    data::epr_numt = c.numt;
    epr_do_zeeman.store(1);
    zan_test::reset_recording();
    run_exact();
    EXPECT_EQ(return_all.load(), 0) << zan_test::text_log();
    EXPECT_EQ(zan_test::recording().signals, std::vector<std::string>{"eprC"});
    EXPECT_EQ(zan_test::values_of("epr_dir").size(), 3u);
    if (c.numb <= 0) {
      EXPECT_TRUE(zan_test::values_of("epr_cal").empty());
    }
  }
}

TEST_F(EprRun, SubspaceEqualsExactWhenItHoldsEveryPopulatedLevel) {
  // Two spins 1/2, ferromagnetic J = +100 cm-1: the triplet 200 cm-1 under the
  // singlet, which the field does not mix in (isotropic g) and which holds no
  // population at 5 K.  With mosaic spread, g strain and a powder grid the
  // spectrum of the triplet subspace is the exact one.
  spins({1, 1});
  exchange(1, 2, 100.0);
  settings({9.5}, 0.3, 0.5, {5.0}, sweep(0.2, 0.5, 61), 1, 1, 2, 3.0);
  data::epr_strain_gfactor(1, 1) = 0.01;
  data::epr_strain_gfactor(3, 2) = 0.02;
  epr_do_zeeman.store(1);
  run_exact();
  const std::vector<double> exact = spectrum();
  zan_test::reset_recording();
  run_subspace(3);
  ASSERT_EQ(return_all.load(), 0) << zan_test::text_log();
  const std::vector<double> sub = spectrum();
  const double scale = max_abs(exact);
  ASSERT_GT(scale, 0.0);
  for (std::size_t k = 0; k < exact.size(); ++k) EXPECT_NEAR(sub[k], exact[k], 1e-10 * scale) << k;
  // The level diagram carries the three subspace levels per direction and point.
  EXPECT_EQ(zan_test::values_of("epr_zee").size(), 34u * 3u * 61u);
}

TEST_F(EprRun, SubspaceDimensionIsChecked) {
  // Four product states: 2 and 3 are accepted, 1 and 4 or more end the run.
  const struct {
    int subdim;
    const char* message;
  } cases[] = {{1, "Subspace dimension must be at least 2"},
               {4, "Subspace dimension must be less than the total dimension"},
               {5, "Subspace dimension must be less than the total dimension"},
               {2, nullptr},
               {3, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subdim);
    spins({1, 1});
    exchange(1, 2, 10.0);
    settings({9.5}, 0.27, 1.0, {5.0}, {0.3, 0.34});
    epr_do_zeeman.store(1);
    data::epr_calc.fill(7.0);
    zan_test::reset_recording();
    testing::internal::CaptureStdout();
    run_subspace(c.subdim);
    testing::internal::GetCapturedStdout();
    if (c.message != nullptr) {
      EXPECT_NE(zan_test::text_log().find(c.message), std::string::npos);
      EXPECT_EQ(return_all.load(), 1);
      EXPECT_TRUE(zan_test::recording().signals.empty());
      EXPECT_EQ(data::epr_calc(1, 1, 1), 7.0);
      return_all.store(0);
      data::clear_free_pending();
    } else {
      EXPECT_EQ(return_all.load(), 0) << zan_test::text_log();
      EXPECT_EQ(zan_test::values_of("epr_zee").size(), static_cast<std::size_t>(c.subdim) * 2u);
    }
  }
}

}  // namespace
