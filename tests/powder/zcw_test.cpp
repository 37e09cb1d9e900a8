// Orientation sets: sizes, weights, geometry, moments and the error reports.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "data/run_log.h"
#include "data/state.h"
#include "powder/zcw.h"
#include "support/engine_fixture.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "support/tolerances.h"

namespace {

using zan_test::fresh_job;
using zan_test::recording;
using zan_test::reset_recording;
using Table = data::Array<double, 2>;

// Every test runs with the EngineTest fixture; cases within one test that need a clean job call
// fresh_job themselves.
class Powder : public zan_test::EngineTest {};

// The direction argument for calls in which the checked rows do not depend on it.
constexpr double kNoVec[3] = {0.0, 0.0, 1.0};

// Returns the dot product of the three columns starting at a and b in row r. The columns are
// 1-based: 1-3 hold the direction, 4-6 the theta vector, 7-9 the phi vector and 10 the weight.
double dot(const Table& t, int r, int a, int b) {
  return t(r, a) * t(r, b) + t(r, a + 1) * t(r, b + 1) + t(r, a + 2) * t(r, b + 2);
}

// Mean of u_a * u_b over the table, weighted.
double moment(const Table& t, int n, int a, int b) {
  double s = 0.0;
  // The weights sum to 1, so this plain weighted sum is already the mean.
  for (int r = 1; r <= n; ++r) s += t(r, 10) * t(r, a) * t(r, b);
  return s;
}

TEST_F(Powder, GridSizesWeightsAndFrames) {
  // The row count depends only on the level, running through the Fibonacci numbers from 21 at
  // level 0 to 2584 at level 10, and every coverage from 1 to 3 gives the same counts.
  const int sizes[] = {21, 34, 55, 89, 144, 233, 377, 610, 987, 1597, 2584};
  for (int cover = 1; cover <= 3; ++cover) {
    for (int level = 0; level <= 10; ++level) {
      Table t;
      int n = -1;
      powder::zcw(level, cover, kNoVec, n, t);
      ASSERT_EQ(n, sizes[level]) << "cover " << cover << " level " << level;
      ASSERT_EQ(t.extent(1), n);
      ASSERT_EQ(t.extent(2), 10);
      double wsum = 0.0;
      for (int r = 1; r <= n; ++r) {
        wsum += t(r, 10);
        // Each row has the equal weight 1/n, for example 1/21 at level 0.
        EXPECT_DOUBLE_EQ(t(r, 10), 1.0 / n);
        // Unit direction, unit theta vector perpendicular to it, phi vector of
        // length sin(theta) perpendicular to both.
        const double sin_t = std::sqrt(std::max(0.0, 1.0 - t(r, 3) * t(r, 3)));
        EXPECT_NEAR(dot(t, r, 1, 1), 1.0, zan_test::kShortSums);
        EXPECT_NEAR(dot(t, r, 4, 4), 1.0, zan_test::kShortSums);
        EXPECT_NEAR(dot(t, r, 7, 7), sin_t * sin_t, zan_test::kShortSums);
        EXPECT_NEAR(dot(t, r, 1, 4), 0.0, zan_test::kShortSums);
        EXPECT_NEAR(dot(t, r, 1, 7), 0.0, zan_test::kShortSums);
        EXPECT_NEAR(dot(t, r, 4, 7), 0.0, zan_test::kShortSums);
        // Coverages 2 and 3 keep every direction strictly above the equator; coverage 3 also holds
        // the phi angle within a quarter turn.
        if (cover >= 2) {
          EXPECT_GT(t(r, 3), 0.0);
        }
        if (cover == 3) {
          const double phi = std::atan2(t(r, 8), -t(r, 7));  // from the phi vector
          // The pole row is skipped, since there the phi vector has length sin(theta) = 0 and
          // gives no angle. The -1e-15 bound allows for rounding just below zero.
          if (t(r, 3) < 1.0) {
            EXPECT_GE(phi, -1e-15);
            EXPECT_LT(phi, std::numbers::pi / 2);
          }
        }
      }
      // Summing up to 2584 weights needs the looser kLongSums tolerance.
      EXPECT_NEAR(wsum, 1.0, zan_test::kLongSums);
    }
  }
  // Valid settings must not record any message.
  EXPECT_EQ(recording().text.size(), 0u);
}

TEST_F(Powder, FirstRowsOfSphereAndHemisphere) {
  Table t;
  int n = 0;
  powder::zcw(0, 2, kNoVec, n, t);
  ASSERT_EQ(n, 21);
  // Row 1 of the hemisphere is the pole: direction (0,0,1), theta vector (1,0,0), a zero phi
  // vector and weight 1/21.
  const double hemi[10] = {0, 0, 1, 1, 0, 0, 0, 0, 0, 1.0 / 21};
  for (int c = 1; c <= 10; ++c) EXPECT_DOUBLE_EQ(t(1, c), hemi[c - 1]) << c;
  // The hemisphere runs down to cos(theta) = 1/N.
  EXPECT_NEAR(t(21, 3), 1.0 / 21, zan_test::kLastBits);

  powder::zcw(0, 1, kNoVec, n, t);
  EXPECT_NEAR(t(1, 1), 0.0, zan_test::kLastBits);
  EXPECT_NEAR(t(1, 2), 0.0, zan_test::kLastBits);
  // The full sphere instead starts at cos(theta) = -1 and ends at 1 - 2/21 = 19/21, twice the span
  // of the hemisphere.
  EXPECT_DOUBLE_EQ(t(1, 3), -1.0);
  EXPECT_NEAR(t(21, 3), 1.0 - 2.0 / 21, zan_test::kLastBits);
}

// Second moments test the generator, the fractional parts and the coverage
// constants together: they tend to 1/3 (and 0 off the diagonal) on the sphere,
// and the octant's <u_x u_y> tends to 2/(3 pi).
TEST_F(Powder, SecondMoments) {
  struct Case { int level, cover; int a, b; double value; };
  // The sphere values approach 1/3 as the level rises: <u_z u_z> is 0.3348 at level 0 and 0.333338
  // at level 6.
  const Case cases[] = {
      {0, 1, 3, 3, 0.334845049130763}, {0, 1, 1, 1, 0.327676043581216},
      {3, 1, 3, 3, 0.333417497790683}, {3, 1, 1, 1, 0.333014354110618},
      {6, 1, 3, 3, 0.333338023907858}, {6, 1, 1, 1, 0.333315568899806},
      {6, 1, 1, 2, 0.0},               {3, 3, 1, 2, 0.212243633079755},
      {6, 3, 1, 2, 0.212209643913909}, {6, 2, 3, 3, 0.334660765923914},
  };
  for (const Case& c : cases) {
    Table t;
    int n = 0;
    powder::zcw(c.level, c.cover, kNoVec, n, t);
    EXPECT_NEAR(moment(t, n, c.a, c.b), c.value, zan_test::kLongSums)
        << "level " << c.level << " cover " << c.cover << " <u" << c.a << " u" << c.b << ">";
  }
  Table t;
  int n = 0;
  powder::zcw(10, 3, kNoVec, n, t);
  // Level 10 is compared with the limit itself, 2/(3 pi), about 0.21221, at a 1e-5 tolerance.
  EXPECT_NEAR(moment(t, n, 1, 2), 2.0 / (3.0 * std::numbers::pi), 1e-5);
}

TEST_F(Powder, AxialGridIsNormalised) {
  for (int level : {1, 2, 10, 50}) {
    Table t;
    int n = -1;
    // Coverage 4 gives level rows at theta = (pi/2) i/level for i from 1, so the pole is left out
    // and the last row lies on the equator.
    powder::zcw(level, 4, kNoVec, n, t);
    ASSERT_EQ(n, level);
    double wsum = 0.0;
    for (int i = 1; i <= n; ++i) {
      const double theta = (std::numbers::pi / 2) * i / level;
      EXPECT_NEAR(t(i, 1), std::sin(theta), zan_test::kLastBits);
      EXPECT_DOUBLE_EQ(t(i, 2), 0.0);
      EXPECT_NEAR(t(i, 3), std::cos(theta), zan_test::kLastBits);
      EXPECT_NEAR(t(i, 4), std::cos(theta), zan_test::kLastBits);
      EXPECT_NEAR(t(i, 6), -std::sin(theta), zan_test::kLastBits);
      EXPECT_NEAR(t(i, 8), std::sin(theta), zan_test::kLastBits);
      if (i > 1) {
        // The weights are proportional to sin(theta); at level 2 they are 0.7071 and 1 divided by
        // 1.7071, giving 0.4142 and 0.5858.
        EXPECT_NEAR(t(i, 10) / t(1, 10), std::sin(theta) / t(1, 1), zan_test::kLongSums);
      }
      wsum += t(i, 10);
    }
    EXPECT_NEAR(wsum, 1.0, zan_test::kShortSums) << level;
  }
  Table t;
  int n = -1;
  // Level 0 gives zero rows but an allocated, empty table, and it does not abort.
  powder::zcw(0, 4, kNoVec, n, t);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(t.allocated());
  EXPECT_EQ(t.size(), 0);
  EXPECT_EQ(return_all.load(), 0);
}

TEST_F(Powder, AxesAverageAndSingleDirections) {
  Table t;
  int n = 0;
  // Level -1 gives the three axes x, y and z, each with zeroed frame columns and the weight
  // 0.3333333333333333, whatever the coverage.
  powder::zcw(-1, 99, kNoVec, n, t);  // the coverage is not examined
  ASSERT_EQ(n, 3);
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 9; ++c) EXPECT_EQ(t(r, c), c == r ? 1.0 : 0.0);
    EXPECT_EQ(t(r, 10), 0.3333333333333333);
  }

  struct Case { int cover; double vec[3]; double dir[3]; };
  // For level -2, coverages 1 to 3 pick the x, y and z axes and ignore the vector; coverage 0
  // normalises it, so (0,3,4) divided by 5 gives (0,0.6,0.8).
  const Case cases[] = {
      {1, {0, 0, 0}, {1, 0, 0}},
      {2, {0, 0, 0}, {0, 1, 0}},
      {3, {0, 0, 0}, {0, 0, 1}},
      {0, {0, 3, 4}, {0, 0.6, 0.8}},
      {0, {-2, 0, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    powder::zcw(-2, c.cover, c.vec, n, t);
    ASSERT_EQ(n, 1);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(t(1, k + 1), c.dir[k]) << c.cover;
    for (int k = 4; k <= 9; ++k) EXPECT_EQ(t(1, k), 0.0);
    EXPECT_EQ(t(1, 10), 1.0);
  }
  EXPECT_EQ(return_all.load(), 0);
}

// In a static field the directions n and -n give different total fields, so
// every average takes the opposite of each of its directions at half weight,
// the frame of -n being (theta vector of n, minus phi vector of n); a named
// direction stays one row, and without a static field the set is zcw's own.
TEST_F(Powder, StaticFieldAveragesTakeEachDirectionWithItsOpposite) {
  const double vec[3] = {0.0, 3.0, 4.0};
  struct Case { int level, cover; int rows; };
  // The rows column gives zcw's own count for each setting; only the level -2, coverage 0 case
  // takes its direction from vec.
  const Case cases[] = {{3, 2, 89}, {2, 3, 55}, {0, 1, 21}, {5, 4, 5}, {-1, 0, 3}, {-2, 0, 1},
                        {-2, 1, 1}};
  // A field of zero leaves the set unchanged, while both signs of a nonzero field double it.
  for (const double b0 : {0.0, 0.7, -0.7}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "B0 " << b0 << " level " << c.level << " cover "
                                      << c.cover);
      fresh_job();
      // Each case starts from fresh_job and only then sets the static field it needs.
      data::static_field_magnitude = b0;
      Table own, t;
      int n_own = 0, n = 0;
      powder::zcw(c.level, c.cover, vec, n_own, own);
      powder::orientations(c.level, c.cover, vec, n, t);
      ASSERT_EQ(return_all.load(), 0);
      ASSERT_EQ(n_own, c.rows);
      // With no static field, or for a named direction, orientations copies zcw's rows exactly.
      if (b0 == 0.0 || c.level == -2) {
        ASSERT_EQ(n, n_own);
        for (int r = 1; r <= n; ++r)
          for (int k = 1; k <= 10; ++k) EXPECT_EQ(t(r, k), own(r, k)) << r << " " << k;
        continue;
      }
      // The first n_own rows keep zcw's rows and the next n_own hold their opposites, so 89 rows
      // become 178.
      ASSERT_EQ(n, 2 * n_own);
      double wsum = 0.0, first[3] = {0.0, 0.0, 0.0};
      for (int r = 1; r <= n_own; ++r) {
        const int o = r + n_own;
        for (int k = 1; k <= 3; ++k) {
          EXPECT_EQ(t(r, k), own(r, k));
          EXPECT_EQ(t(o, k), -own(r, k));
          EXPECT_EQ(t(r, k + 3), own(r, k + 3));
          EXPECT_EQ(t(o, k + 3), own(r, k + 3));
          EXPECT_EQ(t(r, k + 6), own(r, k + 6));
          EXPECT_EQ(t(o, k + 6), -own(r, k + 6));
        }
        EXPECT_EQ(t(r, 10), 0.5 * own(r, 10));
        EXPECT_EQ(t(o, 10), 0.5 * own(r, 10));
        // The frame of -n is a frame of -n: theta vector perpendicular to it.
        EXPECT_NEAR(dot(t, o, 1, 4), 0.0, zan_test::kShortSums);
        EXPECT_NEAR(dot(t, o, 1, 7), 0.0, zan_test::kShortSums);
        wsum += t(r, 10) + t(o, 10);
      }
      // Every first moment vanishes: the set is symmetric under inversion.
      for (int r = 1; r <= n; ++r)
        for (int k = 0; k < 3; ++k) first[k] += t(r, 10) * t(r, k + 1);
      for (double m : first) EXPECT_NEAR(m, 0.0, zan_test::kLongSums);
      EXPECT_NEAR(wsum, 1.0, zan_test::kLongSums);
    }
  }
}

TEST_F(Powder, BadSettingsEndTheJobWithTheirMessage) {
  const double zero[3] = {0, 0, 0};
  const double nan3[3] = {NAN, 0, 1};
  struct Case { int level, cover; const double* vec; const char* message; int rows; };
  // The level errors (-3, -7, 39 and INT_MAX) and the range errors (coverage 0 or 5) leave n at -1
  // and the table unallocated. The direction errors at level -2 come from the coverage, a zero
  // vector or a NaN component, and leave one row.
  const Case cases[] = {
      {-3, 1, kNoVec, "Incorrect integration scheme selected, please check input", -1},
      {-7, 0, kNoVec, "Incorrect integration scheme selected, please check input", -1},
      {39, 2, kNoVec, "Incorrect integration scheme selected, please check input", -1},
      {2147483647, 1, kNoVec, "Incorrect integration scheme selected, please check input", -1},
      {2, 0, kNoVec, "Incorrect integration range for ZCW, please check input", -1},
      {2, 5, kNoVec, "Incorrect integration range for ZCW, please check input", -1},
      {-2, 5, kNoVec, "Single field direction incorrect, please check input", 1},
      {-2, -1, kNoVec, "Single field direction incorrect, please check input", 1},
      {-2, 0, zero, "Single field direction incorrect, please check input", 1},
      {-2, 0, nan3, "Single field direction incorrect, please check input", 1},
  };
  for (const Case& c : cases) {
    // fresh_job is the only reset between cases, and each case expects return_all to read exactly
    // 1.
    fresh_job();
    Table t;
    // n starts at -1, so a result of -1 shows that n was never written.
    int n = -1;
    powder::zcw(c.level, c.cover, c.vec, n, t);
    EXPECT_EQ(return_all.load(), 1) << c.level << " " << c.cover;
    const auto r = recording();
    ASSERT_FALSE(r.text.empty());
    EXPECT_EQ(r.text.front(), c.message) << c.level << " " << c.cover;
    EXPECT_NE(zan_test::text_log().find("ZAN exits erroneously"), std::string::npos);
    EXPECT_EQ(n, c.rows);
    EXPECT_EQ(t.allocated(), c.rows == 1);
    if (c.rows == 1) {
      // The one-row table is left zero with weight 1 for the caller to free.
      for (int k = 1; k <= 9; ++k) EXPECT_EQ(t(1, k), 0.0);
      EXPECT_EQ(t(1, 10), 1.0);
    }
  }
}

TEST_F(Powder, NothingIsTouchedOnceAborted) {
  // Once the job is aborted, neither function writes n, allocates the table or records a message.
  return_all.store(1);
  Table t;
  int n = 42;
  powder::zcw(0, 1, kNoVec, n, t);
  powder::angle_grid(5, n, t);
  EXPECT_EQ(n, 42);
  EXPECT_FALSE(t.allocated());
  EXPECT_TRUE(recording().text.empty());
}

TEST_F(Powder, PolarAngleGrid) {
  Table t;
  int n = 0;
  powder::angle_grid(4, n, t);
  // Four divisions give 5 theta values (i from 0 to 4) times 4 phi values (j from 1 to 4), which
  // is 20 rows of 9 columns with no weight column.
  ASSERT_EQ(n, 20);
  ASSERT_EQ(t.extent(2), 9);
  // Row i*ngrid + j holds theta = pi i/4, phi = 2 pi j/4.
  for (int i = 0; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) {
      // For example, i = 2 and j = 3 fall on row 11, with theta = pi/2 and phi = 3 pi/2.
      const int r = i * 4 + j;
      const double th = std::numbers::pi * i / 4, ph = 2 * std::numbers::pi * j / 4;
      EXPECT_NEAR(t(r, 1), std::sin(th) * std::cos(ph), zan_test::kLastBits);
      EXPECT_NEAR(t(r, 2), std::sin(th) * std::sin(ph), zan_test::kLastBits);
      EXPECT_NEAR(t(r, 3), std::cos(th), zan_test::kLastBits);
      EXPECT_NEAR(t(r, 6), -std::sin(th), zan_test::kLastBits);
      EXPECT_NEAR(t(r, 7), -std::sin(th) * std::sin(ph), zan_test::kLastBits);
    }
  }
  Table bad;
  // A density of 2 is rejected with its message, and the table is left unallocated.
  powder::angle_grid(2, n, bad);
  EXPECT_EQ(return_all.load(), 1);
  EXPECT_EQ(recording().text.front(), "Grid density must be greater than two");
  EXPECT_FALSE(bad.allocated());
}

}  // namespace
