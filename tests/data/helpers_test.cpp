// Numeric and string helpers: sort permutation, binomial coefficient, matrix
// inverse, KISS generator, bracket and blank counting, case conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "data/helpers.h"
#include "data/run_log.h"
#include "data/state.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "support/tolerances.h"

namespace {

using zan_test::recording;
using zan_test::reset_recording;

// Banner line that opens and closes each error report; it is compared exactly against the recorded
// run log.
const std::string kBanner = std::string(53, '<') + " ERROR!";
// Non-finite values that re_order must refuse, placed one at a time into an otherwise ordinary
// input.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Clock reading returned by fake_clock. The seed test fills it and installs fake_clock through
// set_clock_source, so random_kiss_seed sees a fixed time.
data::LocalTime g_fake;
data::LocalTime fake_clock() { return g_fake; }

class Helpers : public ::testing::Test {
 protected:
  void SetUp() override { zan_test::fresh_job(); }
  // Every test starts and ends from a fresh job state. TearDown also removes any installed clock
  // source, so a later test cannot inherit the fixed reading.
  void TearDown() override {
    data::set_clock_source(nullptr);
    zan_test::fresh_job();
  }
};

// The recorded run log holds a kill banner after the given lines.
void expect_report_then_kill(const std::vector<std::string>& lines) {
  // Expected layout: the given lines, then a rule of sixty '=', then a line starting with the exit
  // message, then one further line; the +3 counts those three. return_all equal to 1 marks the job
  // as killed.
  const auto r = recording();
  ASSERT_EQ(r.text.size(), lines.size() + 3) << zan_test::text_log();
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(r.text[i], lines[i]);
  EXPECT_EQ(r.text[lines.size()], std::string(60, '='));
  // rfind with start position 0 tests only for a prefix, so the rest of the exit line is not
  // compared.
  EXPECT_EQ(r.text[lines.size() + 1].rfind("ZAN exits erroneously on ", 0), 0u);
  EXPECT_EQ(return_all.load(), 1);
}

// ------------------------------------------------------------------ re_order

TEST_F(Helpers, ReOrderIsAStableIndexSort) {
  struct Case {
    std::vector<double> values;
    std::vector<int> ascending;
  };
  // Expected orders are 1-based indices into values, and ties keep input order. For example
  // {3,1,2,1} gives 2 and 4 (the two 1s), then 3 (value 2), then 1 (value 3).
  const Case cases[] = {
      {{3, 1, 2, 1}, {2, 4, 3, 1}},
      {{7.5}, {1}},
      {{5, 5, 5}, {1, 2, 3}},
      {{0.0, -0.0, -1.0}, {3, 1, 2}},  // -0 and +0 are a tie
      // Values far apart (more than 1e99 above the minimum) are all placed.
      {{1e300, -1e300, 0.0, 2e200}, {2, 3, 4, 1}},
      {{-2, 4, -2, 4, 0}, {1, 3, 5, 2, 4}},
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.values.size());
    // Filled with -7, so any entry that re_order leaves unset shows up as a mismatch.
    std::vector<int> order(n, -7);
    data::re_order(n, c.values.data(), order.data(), "min");
    EXPECT_EQ(order, c.ascending);

    // "max" (and any mode beginning with it) is the exact reverse.
    std::vector<int> desc(c.ascending.rbegin(), c.ascending.rend());
    // "max" reverses the whole ascending order, ties included. So {5,5,5} gives {3,2,1} rather
    // than keeping the input order.
    data::re_order(n, c.values.data(), order.data(), "max");
    EXPECT_EQ(order, desc);
    data::re_order(n, c.values.data(), order.data(), "maximum");
    EXPECT_EQ(order, desc);
  }
  EXPECT_TRUE(recording().text.empty());
}

TEST_F(Helpers, ReOrderTakesOneBasedArrays) {
  // The Array overload is indexed from 1 and writes 1-based positions. For {3,1,2,1} under "max",
  // the expected {1,3,4,2} is the reverse of the ascending {2,4,3,1}.
  data::Array<double, 1> v;
  data::Array<int, 1> order;
  ASSERT_TRUE(v.allocate(4));
  ASSERT_TRUE(order.allocate(4));
  const double vals[] = {3, 1, 2, 1};
  for (int i = 1; i <= 4; ++i) v(i) = vals[i - 1];
  data::re_order(4, v, order, "max");
  const int expected[] = {1, 3, 4, 2};
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(order(i), expected[i - 1]);
}

TEST_F(Helpers, ReOrderRejectsNaNAndInfinity) {
  const double bad[] = {kNaN, kInf, -kInf};
  for (double b : bad) {
    for (int pos = 0; pos < 3; ++pos) {
      // Each non-finite value is tried at every position, so the refusal cannot depend on where
      // the value sits.
      SCOPED_TRACE(testing::Message() << b << " at " << pos);
      // The abort flag, pending frees and recorded log are reset before each call. Otherwise the
      // kill from the previous case would make re_order return at once, as
      // NothingChangesOnceAborted shows, and the reports would pile up.
      return_all.store(0);
      data::clear_free_pending();
      reset_recording();
      std::vector<double> values = {2.0, 1.0, 3.0};
      values[pos] = b;
      std::vector<int> order(3, 0);
      data::re_order(3, values.data(), order.data(), "min");
      expect_report_then_kill({"NaN or Infinity on entry to re_order"});
      // Whatever a caller does before testing the flag, it never indexes with 0.
      for (int o : order) EXPECT_TRUE(o >= 1 && o <= 3);
    }
  }
}

// ------------------------------------------------------------------- binom

TEST_F(Helpers, BinomMatchesFactorialRatio) {
  // Pascal's triangle in exact integers.
  std::vector<std::vector<std::uint64_t>> pascal(31);
  // Rows are built by Pascal's rule in uint64_t. The largest entry, C(30,15) = 155117520, fits and
  // converts to double exactly.
  for (int n = 0; n <= 30; ++n) {
    pascal[n].assign(n + 1, 1);
    for (int k = 1; k < n; ++k) pascal[n][k] = pascal[n - 1][k - 1] + pascal[n - 1][k];
  }
  for (int n = 0; n <= 30; ++n)
    for (int k = 0; k <= n; ++k) {
      const double exact = static_cast<double>(pascal[n][k]);
      // The relative tolerance of 1e-13 leaves room for binom to round, since it returns a double
      // rather than an exact integer.
      EXPECT_NEAR(data::binom(n, k), exact, 1e-13 * exact) << n << " " << k;
    }

  struct Case { int n, k; double value; };
  // Out-of-range arguments give 0 instead of a report: k above n, a negative n, or a negative k.
  const Case cases[] = {{5, 2, 10}, {4, 0, 1}, {0, 0, 1}, {2, 3, 0}, {-1, 0, 0},
                        {3, -1, 0}, {7, 1, 7}, {6, 6, 1}};
  for (const auto& c : cases) EXPECT_EQ(data::binom(c.n, c.k), c.value) << c.n << " " << c.k;
}

// ----------------------------------------------------------------- inverse

TEST_F(Helpers, InverseOfHilbertMatrix) {
  // Exact inverse of the 3x3 Hilbert matrix. It is symmetric, so the column-major index i + 3j and
  // a row-major reading agree.
  const double expected[9] = {9, -36, 30, -36, 192, -180, 30, -180, 180};
  double h[9];
  // Column-major fill with 0-based indices, so h(i,j) = 1/(i+j+1); for example h(0,0) = 1 and
  // h(2,2) = 1/5.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) h[i + 3 * j] = 1.0 / (i + j + 1);
  data::inverse(h, 3);
  // The Hilbert matrix is ill-conditioned, so rounding in the inverse is amplified beyond plain
  // double precision; hence the wider tolerance.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(h[i], expected[i], zan_test::kAmplified) << i;

  // The 2-D Array overload takes 1-based (i,j), so 1/(i+j-1) builds the same matrix as the
  // raw-pointer fill above.
  data::Array<double, 2> a;
  ASSERT_TRUE(a.allocate(3, 3));
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) a(i, j) = 1.0 / (i + j - 1);
  data::inverse(a);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(a(i, j), expected[(i - 1) + 3 * (j - 1)],
                                             zan_test::kAmplified);

  // A 1x1 matrix inverts to its exact reciprocal, 1/4 = 0.25, with nothing logged and no abort.
  double one[1] = {4.0};
  data::inverse(one, 1);
  EXPECT_EQ(one[0], 0.25);
  EXPECT_TRUE(recording().text.empty());
  EXPECT_EQ(return_all.load(), 0);
}

TEST_F(Helpers, SingularMatrixIsReportedAndKillsTheJob) {
  const std::vector<std::vector<double>> singular = {
      {1, 2, 2, 4},                      // 2x2 of rank 1
      {0, 0, 0, 0, 0, 0, 0, 0, 0},       // 3x3 zero
      {1, 0, 0, 0, 1, 0, 0, 0, 0},       // 3x3 with a zero row and column
  };
  for (auto m : singular) {
    return_all.store(0);
    data::clear_free_pending();
    reset_recording();
    // Dimension from element count: 4 gives 2 and 9 gives 3. lround guards against sqrt landing
    // just below the integer.
    const int n = static_cast<int>(std::lround(std::sqrt(m.size())));
    data::inverse(m.data(), n);
    // The report is the message framed by two banners, followed by the kill lines that
    // expect_report_then_kill checks.
    expect_report_then_kill(
        {kBanner, "Matrix is numerically singular and cannot be inverted!", kBanner});
  }
}

// -------------------------------------------------------------------- KISS

TEST_F(Helpers, KissSequenceFromAFixedState) {
  // Setting all four state words to 1 gives a fixed start, so the first three outputs and the
  // state after one call can be pinned exactly.
  data::random_kiss_x = data::random_kiss_y = data::random_kiss_z = data::random_kiss_w = 1;
  EXPECT_DOUBLE_EQ(data::random_kiss(), 0.08927170996534567);
  // One call advances all four state words; these are their values after the first call.
  EXPECT_EQ(data::random_kiss_x, 1327286954u);
  EXPECT_EQ(data::random_kiss_y, 270369u);
  EXPECT_EQ(data::random_kiss_z, 18000u);
  EXPECT_EQ(data::random_kiss_w, 30903u);
  EXPECT_DOUBLE_EQ(data::random_kiss(), 0.5002824216236559);
  EXPECT_DOUBLE_EQ(data::random_kiss(), 0.0498670142249385);
}

TEST_F(Helpers, KissSeedFromTheClock) {
  // hour < minute: (h - mi) * s / (ms + 1) is negative and truncates toward zero.
  g_fake = data::LocalTime{};
  g_fake.hour = 1;
  g_fake.minute = 30;
  g_fake.second = 7;
  g_fake.millisecond = 5;
  data::set_clock_source(&fake_clock);
  data::random_kiss_seed();
  EXPECT_EQ(data::random_kiss_x, 4920u);                            // 5 * 8 * 123
  EXPECT_EQ(data::random_kiss_y, 3620u);                            // (30/6 + 5) * 362
  EXPECT_EQ(data::random_kiss_z, 24487u);                           // (7 + 30 + 10) * 521
  // The product is negative, so the unsigned state word holds its wrapped uint32_t value.
  EXPECT_EQ(data::random_kiss_w, static_cast<std::uint32_t>(-25648));  // (-33 + 5) * 916

  // The same clock reading gives the same sequence; every value lies strictly
  // inside (0, 1), within the generator's range [0.0066, 0.9934].
  std::vector<double> first;
  // lo and hi start at opposite ends of the range, so the first value replaces both.
  double lo = 1.0, hi = 0.0;
  for (int i = 0; i < 100000; ++i) {
    const double v = data::random_kiss();
    if (i < 10) first.push_back(v);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_GT(lo, 0.0066);
  EXPECT_LT(hi, 0.9934);
  // Reseeding from the unchanged fake clock must restart the sequence, so the first ten values
  // repeat exactly.
  data::random_kiss_seed();
  for (double v : first) EXPECT_EQ(data::random_kiss(), v);
}

// --------------------------------------------------------- vector helpers

TEST_F(Helpers, RadialAndAngle) {
  const double v345[3] = {3, 4, 0};
  // The 3-4-5 triangle gives an exactly representable length of 5.
  EXPECT_EQ(data::radial(v345), 5.0);
  struct Case { double u[3], v[3], degrees; };
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, 90.0},
      {{1, 1, 1}, {2, 2, 2}, 0.0},  // parallel: cosine may round past 1
      {{0.1, 0.7, 0.3}, {-0.2, -1.4, -0.6}, 180.0},
      {{1, 0, 0}, {1, 1, 0}, 45.0},
  };
  // Near 0 and 180 degrees arccos turns a cosine rounding of 1e-16 into 1e-6 degrees.
  for (const auto& c : cases) EXPECT_NEAR(data::angle(c.u, c.v), c.degrees, 1e-5);
}

// --------------------------------------------------------- string helpers

TEST_F(Helpers, CountBrackets) {
  struct Case { const char* line; int count; const char* message; };
  // A well-formed line counts its opening brackets, nested ones included. Every malformed line
  // returns 0 and reports one of the two messages, with the line echoed.
  const Case cases[] = {
      {"a(b)c(d)", 2, nullptr},
      {"lamda(1,2) 3   ", 1, nullptr},
      {"a(b(c))", 2, nullptr},
      {"no brackets", 0, nullptr},
      {"", 0, nullptr},
      {"   ", 0, nullptr},
      {"x)(", 0, "Incorrect brackets detected!"},
      {"a(b   ", 0, "Incorrect brackets detected!"},
      {"a)b", 0, "Incomplete brackets detected!"},
      {"(a(b)", 0, "Incomplete brackets detected!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    return_all.store(0);
    data::clear_free_pending();
    reset_recording();
    EXPECT_EQ(data::count_brackets(c.line), c.count);
    if (c.message) {
      std::string line = c.line;
      // The echoed line loses its trailing blanks, so "a(b   " appears in the report as "a(b".
      line.erase(line.find_last_not_of(' ') + 1);
      expect_report_then_kill({kBanner, c.message, line, kBanner});
    } else {
      EXPECT_TRUE(recording().text.empty());
      EXPECT_EQ(return_all.load(), 0);
    }
  }
}

TEST_F(Helpers, CountSpacesAndCaseConversion) {
  // An all-blank line and an empty line both count 0, like a line without blanks.
  EXPECT_EQ(data::count_spaces("  a b   "), 3);
  EXPECT_EQ(data::count_spaces("ab"), 0);
  EXPECT_EQ(data::count_spaces("    "), 0);
  EXPECT_EQ(data::count_spaces(""), 0);

  // Only ASCII letters change case. The digit, blank, underscore and the two non-ASCII bytes pass
  // through both conversions unchanged.
  std::string s = "Jx1 \xC3\x84q_z";
  data::uppercase(s);
  EXPECT_EQ(s, "JX1 \xC3\x84Q_Z");
  data::lowercase(s);
  EXPECT_EQ(s, "jx1 \xC3\x84q_z");
}

TEST_F(Helpers, DoNothingKeepsTheStepRepresentable) {
  // t holds the rounded double sum, so step = t - b is what was actually added to b. Adding 1e-7
  // to 0.1 rounds, which makes step differ from h while b + step still reproduces t.
  const double b = 0.1, h = 1e-7;
  double t = b + h;
  data::donothing(t);
  const double step = t - b;
  EXPECT_EQ(t, b + h);
  EXPECT_EQ(b + step, t);  // the step is an exact difference of doubles
  EXPECT_NE(step, h);      // and not the requested 1e-7
}

TEST_F(Helpers, NothingChangesOnceAborted) {
  // With return_all already set, every helper returns at once. Outputs keep their prior contents,
  // numeric results are 0, strings are untouched and nothing is logged, not even the bracket
  // report for "x)(".
  return_all.store(1);
  const double values[] = {3, 1, 2};
  int order[] = {9, 9, 9};
  data::re_order(3, values, order, "min");
  EXPECT_EQ(order[0], 9);
  EXPECT_EQ(order[2], 9);
  const double u[3] = {3, 4, 0}, v[3] = {0, 1, 0};
  EXPECT_EQ(data::radial(u), 0.0);
  EXPECT_EQ(data::angle(u, v), 0.0);
  EXPECT_EQ(data::count_brackets("x)("), 0);
  EXPECT_EQ(data::count_spaces(" a b"), 0);
  std::string s = "Ab";
  data::uppercase(s);
  data::lowercase(s);
  EXPECT_EQ(s, "Ab");
  EXPECT_TRUE(recording().text.empty());
}

}  // namespace
