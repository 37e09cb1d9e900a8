// Zeeman diagrams against closed forms: free spins, the axial S = 1 along and
// across its axis, a static field, the total-spin twin, threads and the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "props/props.h"
#include "support/tolerances.h"
#include "thermo_fixture.h"

namespace {

using thermo_test::States;
using thermo_test::Thermo;

// g beta / hc for g = 2: the Zeeman splitting of a spin 1/2 in cm-1 per tesla.
constexpr double kTwoBetaCm = 2 * 9.27400968e-24 / 1.986445683269303e-23;

class Zeeman : public Thermo {
 protected:
  static void run() {
    props::calc_zee(data::job.model);
  }
  // The levels of field point k, ascending, cm-1.
  static std::vector<double> column(int k) {
    std::vector<double> c;
    for (int i = 1; i <= data::totaldim; ++i) c.push_back(data::zee_calc(i, k));
    return c;
  }
  // An S = 1 with D (cm-1) on the z axis.
  void axial_spin_one(double d) {
    model({2});
    data::metaltype(1) = 2;
    data::a2(1, 0) = d / 3.0;
    data::aniso = 1;
  }
};

TEST_F(Zeeman, FreeSpinHalfAlongEveryAxis) {
  model({1});
  // Along z the isotropic model takes real matrices, along x and a general
  // direction complex ones: the levels are the same.
  const struct {
    int cover;
    std::vector<double> vec;
  } dirs[] = {{3, {0, 0, 1}}, {1, {0, 0, 1}}, {0, {0.3, -0.4, 0.866}}};
  for (const auto& d : dirs) {
    zee_grid({0.0, 0.5, 1.0, 7.0}, -2, d.cover, d.vec);
    run();
    ASSERT_EQ(return_all.load(), 0) << zan_test::text_log();
    const double b[] = {0.0, 0.5, 1.0, 7.0};
    for (int k = 1; k <= 4; ++k) {
      EXPECT_NEAR(data::zee_calc(1, k), -0.5 * kTwoBetaCm * b[k - 1], 1e-9) << d.cover;
      EXPECT_NEAR(data::zee_calc(2, k), 0.5 * kTwoBetaCm * b[k - 1], 1e-9) << d.cover;
    }
  }
  EXPECT_NEAR(data::zee_calc(2, 3), 0.46686, 5e-6);
}

// S = 1, H = D (Sz^2 - 2/3) + g beta B.S: along z the levels -2D/3 and
// D/3 +- g beta B; across the axis D/3 and -D/6 +- sqrt(D^2/4 + (g beta B)^2).
TEST_F(Zeeman, AxialSpinOneAlongAndAcrossTheAxis) {
  const double d = 0.1;
  axial_spin_one(d);
  const std::vector<double> fields = {0.0, 0.25, 0.5, 1.5};
  for (int cover : {3, 1}) {
    zee_grid(fields, -2, cover);
    run();
    ASSERT_EQ(return_all.load(), 0) << zan_test::text_log();
    for (int k = 1; k <= 4; ++k) {
      const double z = kTwoBetaCm * fields[static_cast<std::size_t>(k - 1)];
      std::vector<double> want;
      if (cover == 3) {
        want = {-2 * d / 3, d / 3 - z, d / 3 + z};
      } else {
        const double r = std::sqrt(d * d / 4 + z * z);
        want = {d / 3, -d / 6 - r, -d / 6 + r};
      }
      std::sort(want.begin(), want.end());
      const std::vector<double> got = column(k);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i],
                                              zan_test::kAmplified) << cover << " " << k;
    }
  }
  // The reference values at 0.5 T.
  zee_grid({0.5}, -2, 3);
  run();
  EXPECT_NEAR(data::zee_calc(1, 1), -0.4335312, 1e-7);
  EXPECT_NEAR(data::zee_calc(2, 1), -0.0666667, 1e-7);
  EXPECT_NEAR(data::zee_calc(3, 1), 0.5001978, 1e-7);
}

TEST_F(Zeeman, StaticFieldAddsToTheSweep) {
  // Along the sweep: the diagram at B equals the diagram without it at B + 1 T.
  axial_spin_one(0.1);
  zee_grid({0.0, 0.3, 0.7});
  data::static_field_magnitude = 1.0;
  run();
  const std::vector<double> with = column(2);
  data::static_field_magnitude = 0.0;
  zee_grid({1.3});
  run();
  const std::vector<double> shifted = column(1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(with[i], shifted[i], zan_test::kIterative);

  // An isotropic spin swept along z with a static field along x: the field is
  // the vector sum, not its z component alone.
  model({1});
  zee_grid({0.0, 0.75});
  data::static_field_magnitude = 1.0;
  data::static_field_direction[0] = 1.0;
  data::static_field_direction[2] = 0.0;
  run();
  EXPECT_NEAR(data::zee_calc(2, 1), 0.5 * kTwoBetaCm, zan_test::kAmplified);
  EXPECT_NEAR(data::zee_calc(2, 2), 0.5 * kTwoBetaCm * 1.25, zan_test::kAmplified);
}

TEST_F(Zeeman, SameLevelsOnOneThreadAndOnMany) {
  const zan_test::WholeTeams whole;
  model({1, 2});
  exchange(1, 2, -1.5);
  data::aniso = 1;
  data::metaltype(2) = 2;
  data::a2(2, 2) = 0.2;
  std::vector<double> fields;
  for (int k = 0; k < 37; ++k) fields.push_back(0.1 * k);
  zee_grid(fields, -2, 0, {1.0, 2.0, 3.0});
  data::maxcpu = 1;
  run();
  const std::vector<double> one(data::zee_calc.begin(), data::zee_calc.end());
  data::maxcpu = 4;
  run();
  const std::vector<double> many(data::zee_calc.begin(), data::zee_calc.end());
  EXPECT_EQ(one, many);
}

TEST_F(Zeeman, TwinFollowsEachBranchAndMatchesTheExactLevels) {
  // Two spins 1/2 with J = -2 cm-1 (H = -2J S1.S2): singlet at -3, triplet at
  // +1 cm-1, the lowest triplet branch crossing the singlet near 4.28 T.
  model({1, 1});
  exchange(1, 2, -2.0);
  zee_grid({0.0, 2.0, 6.0});
  run();
  ASSERT_EQ(return_all.load(), 0);
  std::vector<std::vector<double>> exact;
  for (int k = 1; k <= 3; ++k) exact.push_back(column(k));

  zan_test::reset_recording();
  States st({0, 2}, {-3.0, 1.0});
  props::calc_zee_coupled(st.spins, st.energies, st.gfactors);
  for (int k = 1; k <= 3; ++k) {
    std::vector<double> twin = column(k);
    const double b = data::zee_fields(k);
    // Rows: the singlet, then the triplet from M = -1 to 1.
    EXPECT_NEAR(twin[0], -3.0, zan_test::kIterative);
    for (int m = -1; m <= 1; ++m)
      EXPECT_NEAR(twin[static_cast<std::size_t>(m + 2)], 1.0 + m * kTwoBetaCm * b, 1e-9);
    std::sort(twin.begin(), twin.end());
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(twin[static_cast<std::size_t>(i)], exact[k - 1][static_cast<std::size_t>(i)], 1e-9);
  }
  // The stream: fields, then one column per level, count = field points.
  const std::vector<double> sent = zan_test::values_of("zee_cal");
  ASSERT_EQ(sent.size(), 3u * 5u);
  EXPECT_EQ(sent[2], 6.0);
  EXPECT_EQ(sent[3 + 3 * 3 + 2], data::zee_calc(4, 3));
  for (const auto& p : zan_test::recording().plot_data) EXPECT_EQ(p.n, 3);
  EXPECT_EQ(zan_test::recording().signals, std::vector<std::string>{"zeeC"});
}

TEST_F(Zeeman, EmptySweepAndUncertaintyRun) {
  model({1});
  zee_grid({});
  run();
  EXPECT_TRUE(zan_test::recording().plot_data.empty());
  EXPECT_EQ(zan_test::recording().signals, std::vector<std::string>{"zeeC"});
  // A count below zero is an empty sweep too.
  zan_test::reset_recording();
  data::zee_numb = -5;
  run();
  EXPECT_EQ(return_all.load(), 0);
  EXPECT_EQ(zan_test::recording().signals, std::vector<std::string>{"zeeC"});
  // While uncertainties are estimated the diagram is computed but not sent.
  zan_test::reset_recording();
  zee_grid({1.0});
  data::uncert_in_progress = 1;
  run();
  EXPECT_NEAR(data::zee_calc(2, 1), 0.5 * kTwoBetaCm, zan_test::kAmplified);
  EXPECT_TRUE(zan_test::recording().signals.empty());
  data::uncert_in_progress = 0;
}

}  // namespace
