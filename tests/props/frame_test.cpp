// The calculator frame: thread rule, static split, steps, matrix kind, partition
// sums, autoscaling and the temperature check.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "props/calculator_frame.h"
#include "support/tolerances.h"
#include "thermo_fixture.h"

namespace {

using namespace props::frame;
using thermo_test::Thermo;

TEST(Frame, ThreadRule) {
  struct Case { int maxcpu, procs; long long items; int allowed, team; };
  const Case cases[] = {
      {0, 8, 1000, 7, 7}, {0, 1, 1000, 1, 1}, {3, 8, 1000, 3, 3}, {16, 8, 1000, 8, 8},
      {8, 8, 1000, 8, 8}, {0, 8, 3, 7, 3},    {0, 8, 89, 7, 7},   {0, 8, 1, 7, 1},
      {0, 8, 0, 7, 1},    {1, 8, 89, 1, 1},   {0, 2, 89, 1, 1},   {5, 8, 2, 5, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(allowed_threads(c.maxcpu, c.procs), c.allowed) << c.maxcpu << " " << c.procs;
    EXPECT_EQ(team_size(c.maxcpu, c.procs, c.items), c.team)
        << c.maxcpu << " " << c.procs << " " << c.items;
  }
}

TEST(Frame, SmallWorkTakesFewerThreads) {
  struct Case { long long items; double work; int team; };
  const Case cases[] = {
      {21, 27.0 * 3, 1},            // S = 1 over a small powder grid
      {89, 8000.0 * 3, 2},          // dimension 20: 89 x 24000 units
      {89, 2.6e5 * 3, 7},           // dimension 64: every allowed thread
      {1000, 1e6, 7},               // a unit's worth per item: the item rule
      {3, 1e9, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(team_for_work(0, 8, c.items, c.work), c.team) << c.items << " " << c.work;
  // With no least work per thread the item rule alone decides.
  const zan_test::WholeTeams whole;
  for (const Case& c : cases)
    EXPECT_EQ(team_for_work(0, 8, c.items, c.work), team_size(0, 8, c.items)) << c.items;
}

// The environment caps the default team; a maxcpu the job gives wins over
// OMP_NUM_THREADS, and OMP_THREAD_LIMIT (the runtime's own limit) caps both.
TEST(Frame, EnvironmentCapsTheDefaultTeam) {
  struct Case { int maxcpu, procs, num_threads, thread_limit, threads; };
  const Case cases[] = {
      {-1, 8, 0, 0, 7}, {-1, 8, 1, 0, 1},  {-1, 8, 4, 0, 4},  {-1, 8, 16, 0, 7},
      {-1, 8, 0, 2, 2}, {-1, 8, 4, 2, 2},  {-1, 1, 0, 0, 1},  {-1, 2, 3, 0, 1},
      {3, 8, 1, 0, 3},  {0, 8, 1, 0, 7},   {16, 8, 1, 0, 8},  {3, 8, 0, 2, 2},
      {6, 8, 2, 4, 4},  {1, 8, 0, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(data::job_threads(c.maxcpu, c.procs, {c.num_threads, c.thread_limit}), c.threads)
        << c.maxcpu << " " << c.procs << " " << c.num_threads << " " << c.thread_limit;
}

// OMP_NUM_THREADS and OMP_THREAD_LIMIT as the OpenMP runtime reads them: a
// positive decimal number with blanks around it, the first item of a list for
// OMP_NUM_THREADS; anything else leaves the variable unused.
TEST(Frame, EnvironmentNumbers) {
  struct Case { const char* value; bool list; int n; };
  const Case cases[] = {
      {"4", false, 4},    {" 4 ", false, 4},  {"4,2", true, 4},  {"4,2", false, 0},
      {" 3 ,1", true, 3}, {"0", true, 0},     {"-2", true, 0},   {"", true, 0},
      {"  ", true, 0},    {"four", true, 0},  {"4x", true, 0},   {"2.5", true, 0},
      {"99999999999999999999", true, 0},      {"2147483648", false, 2147483647},
      {nullptr, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(data::environment_number(c.value, c.list), c.n)
        << (c.value ? c.value : "(unset)") << " list " << c.list;
}

TEST_F(Thermo, StepsUseTheLinearAlgebraEpsilon) {
  // eps = 2^-53: eps^(1/6) = 2.1923e-3, eps^(2/9) = 2.8480e-4, eps^(1/3) = 4.8062e-6,
  // eps^(1/2) = 1.0537e-8 (with 2^-52 the first would be 2.46e-3).
  EXPECT_NEAR(field_step(0.01, props::kStepSixth), 2.1923e-3, 1e-7);
  EXPECT_NEAR(field_step(0.01, props::kStepTwoNinths), 2.8480e-4, 1e-8);
  EXPECT_NEAR(field_step(0.5, props::kStepThird), 4.8062e-6, zan_test::kAmplified);
  EXPECT_NEAR(field_step(0.0, props::kStepHalf), 1.0537e-8, zan_test::kIterative);
  // Above 1 T the step grows with the field, and x + h reproduces the stored sum.
  const double h = field_step(7.0, props::kStepSixth);
  EXPECT_NEAR(h, 7 * 2.1923e-3, 1e-6);
  EXPECT_EQ(7.0 + h, std::pow(data::eps, props::kStepSixth) * 7.0 + 7.0);
  EXPECT_TRUE(std::isnan(field_step(std::nan(""), props::kStepSixth)));
}

TEST_F(Thermo, MatrixKind) {
  data::RArr<2> v;
  v.allocate(1, 10);
  v(1, 3) = 1.0;
  EXPECT_EQ(matrix_kind(1, v), 'R');
  data::aniso = 1;
  EXPECT_EQ(matrix_kind(1, v), 'I');
  data::aniso = 0;
  EXPECT_EQ(matrix_kind(3, v), 'I');
  // A static field off the z axis would lose its x and y parts in the real kind.
  data::static_field_magnitude = 0.5;
  data::static_field_direction[0] = 0.6;
  data::static_field_direction[2] = 0.8;
  EXPECT_EQ(matrix_kind(1, v), 'I');
  data::static_field_direction[0] = 0.0;
  data::static_field_direction[2] = 1.0;
  EXPECT_EQ(matrix_kind(1, v), 'R');
  v(1, 2) = 0.6;
  v(1, 3) = 0.8;
  EXPECT_EQ(matrix_kind(1, v), 'I');
  v(1, 2) = std::nan("");
  EXPECT_EQ(matrix_kind(1, v), 'I');
}

TEST(Frame, MinimumAndPartitionSums) {
  const double nan = std::nan("");
  const double v[4] = {nan, 3.0, -1.0, nan};
  EXPECT_EQ(min_ignoring_nan(v, 4), -1.0);
  const double all_nan[2] = {nan, nan};
  EXPECT_TRUE(std::isnan(min_ignoring_nan(all_nan, 2)));
  // Two levels 0 and E: ln(1 + exp(-E/kT)); far levels add exactly nothing.
  const double kt = 2.0;
  const double e[3] = {0.0, 1.0, 5000.0};
  EXPECT_DOUBLE_EQ(log_partition(e, 3, kt), std::log(1.0 + std::exp(-0.5)));
  const double unordered[3] = {5000.0, 1.0, 0.0};
  EXPECT_DOUBLE_EQ(log_partition(unordered, 3, kt), std::log(std::exp(-0.5) + 1.0));
  // A column whose levels all lie far above the common zero (the other field of
  // a difference near 0 K): -E0/kT + ln(1 + exp(-(E1 - E0)/kT)), not ln 0.
  const double far[2] = {2000.0, 2001.0};
  EXPECT_DOUBLE_EQ(log_partition(far, 2, kt), -1000.0 + std::log(1.0 + std::exp(-0.5)));
  const double farther[2] = {1e30, 1e30 + 2e14};
  EXPECT_DOUBLE_EQ(log_partition(farther, 2, 1e-3), -1e33 + std::log(1.0 + std::exp(-2e17)));
}

// ln Z(col) - ln Z(ref) of shifted levels where the two sums agree to 12 digits
// (a difference of their logarithms would keep four), and where they do not.
TEST(Frame, ChangesOfLnZKeepTheirDigits) {
  const double nan = std::nan("");
  const double d = std::ldexp(1.0, -40), a = std::ldexp(1.0, -10);
  // A spin 1/2 at +-a and at +-(a + d), shifted by -(a + d): ln cosh(a + d) -
  // ln cosh a, from its series (the a^7 term is 1e-19 of the result).
  const auto lncosh_change = [](double x, double e) {
    const double x2 = x * x;
    return x * e + 0.5 * e * e - (4 * x2 * x * e + 6 * x2 * e * e) / 12.0 +
           6 * x2 * x2 * x * e / 45.0;
  };
  struct Case {
    const char* what;
    std::vector<double> ref, col;
    double kt, want;
  } cases[] = {
      {"every level moved by d", {0.0, 0.25, 0.5, 3.0}, {d, 0.25 + d, 0.5 + d, 3.0 + d}, 1.0, -d},
      {"Zeeman pair", {d, 2 * a + d}, {0.0, 2 * a + 2 * d}, 1.0, lncosh_change(a, d)},
      {"same pair at kT 2", {d, 2 * a + d}, {0.0, 2 * a + 2 * d}, 2.0,
       lncosh_change(a / 2, d / 2)},
      // The reference lies 1000 kT above the column (near 0 K): the ratio is
      // e^1000 and the difference of the logarithms is exact.
      {"far reference", {2000.0, 2001.0}, {0.0, 1.0}, 2.0, 1000.0},
      {"far column", {0.0, 1.0}, {2000.0, 2001.0}, 2.0, -1000.0},
      {"NaN level", {0.0, nan}, {0.0, 1.0}, 1.0, nan},
  };
  for (const Case& c : cases) {
    double got = 0.0;
    const double* col = c.col.data();
    log_partition_changes(c.ref.data(), &col, 1, static_cast<long long>(c.ref.size()), c.kt, &got);
    if (std::isnan(c.want))
      EXPECT_TRUE(std::isnan(got)) << c.what;
    else
      EXPECT_NEAR(got, c.want, 1e-13 * std::fabs(c.want)) << c.what;
  }
  // Several columns against one reference, each on its own.
  const double ref[2] = {d, 2 * a + d}, same[2] = {d, 2 * a + d}, pair[2] = {0.0, 2 * a + 2 * d};
  const double* cols[2] = {pair, same};
  double got[2] = {1.0, 1.0};
  log_partition_changes(ref, cols, 2, 2, 1.0, got);
  EXPECT_NEAR(got[0], lncosh_change(a, d), 1e-13 * lncosh_change(a, d));
  EXPECT_EQ(got[1], 0.0);
}

TEST(Frame, AutoscaleUsesTheLastUsablePoint) {
  const double nan = std::nan("");
  struct Case { double calc[3]; double exp[3]; double scaled[3]; };
  const Case cases[] = {
      {{1, 2, 4}, {3, 5, 8}, {2, 4, 8}},          // the last point
      {{1, 2, 4}, {3, 5, nan}, {2.5, 5, 10}},     // missing last measurement
      {{1, 2, 0}, {3, 5, 8}, {2.5, 5, 0}},        // calculated zero at the end
      {{1, 2, 4}, {3, 0, nan}, {3, 6, 12}},       // zero measurement passed over
      {{1, 2, 4}, {nan, nan, nan}, {1, 2, 4}},    // nothing usable: unscaled
  };
  for (const Case& c : cases) {
    double calc[3] = {c.calc[0], c.calc[1], c.calc[2]};
    autoscale(3, [&](int k) -> double& { return calc[k - 1]; }, [&](int k) { return c.exp[k - 1]; });
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(calc[k], c.scaled[k]) << k;
  }
}

TEST_F(Thermo, TemperaturesMustBePositive) {
  data::RArr<1> t;
  thermo_test::set_vector(t, {1e-100, 300.0});
  EXPECT_TRUE(temperatures_valid(t, 2));
  const struct {
    double bad;
    const char* message;
  } cases[] = {
      {0.0, "Temperatures must be positive values, please check input"},
      {-1.0, "Temperatures must be positive values, please check input"},
      {std::nan(""), "Temperatures must be positive values, please check input"},
      {HUGE_VAL, "Temperatures must be finite values, please check input"},
      // k_B T * k_B T would no longer be a normal double.
      {1e-200, "Temperatures below 1e-100 K cannot be computed, please check input"},
  };
  for (const auto& c : cases) {
    fresh();
    thermo_test::set_vector(t, {2.0, c.bad});
    EXPECT_FALSE(temperatures_valid(t, 2));
    EXPECT_EQ(return_all.load(), 1);
    EXPECT_EQ(zan_test::recording().text.front(), c.message);
  }
}

}  // namespace
