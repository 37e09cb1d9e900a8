// A ring of six spins 5/2 in the total-spin approximation, H = -2J sum S_i.S_i+1
// with J = -5 cm-1 (4332 states in 16 blocks, the largest of 609), as a user runs
// it: the levels, heat capacity, susceptibility and magnetisation against the
// tables the engine wrote before its block solver took eigenvalues alone and kept
// eigenvectors block by block (tests/zan/golden/ring6*.res, written with
// highprec; chi T and M rewritten once their differences of ln Z were taken
// as the logarithm of a ratio).  Equal g-values need no eigenvector at all;
// alternating ones need them for the effective g of every state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data/constants.h"
#include "props/calculator_frame.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "support/tolerances.h"

namespace {

using zan_test::Table;

std::string ring_input(bool alternating_g) {
  std::string in = "****Spin\n";
  for (int i = 1; i <= 6; ++i) in += "5\n";
  in += "****GFactor\n";
  for (int i = 1; i <= 6; ++i)
    in += std::to_string(i) + (alternating_g && i % 2 == 0 ? " 2.1\n" : " 2.0\n");
  in += "****Exchange\n";
  for (int i = 1; i < 6; ++i) in += std::to_string(i) + " " + std::to_string(i + 1) + " -5.0\n";
  in += "1 6 -5.0\n";
  in +=
      "****Sus\nbsus 0.1\nsweep 2 300 150\n"
      "****Mag\ntmag 2 5\nsweep 0 7 8\n"
      "****HeatCapacity\nbheat 0 1\nsweep 2 50 20\n"
      "****Params\nopmode sim smhl\napprox\nmaxcpu 8\nhighprec\n****End\n";
  return in;
}

Table golden(const std::string& name) {
  return zan_test::read_table(
      zan_test::read_file(zan_test::source_dir() / "tests/zan/golden" / name));
}

// Every value after the first column within tol(abscissa, column, value).
template <class Tolerance>
void expect_table(const Table& got, const Table& want, Tolerance tol, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t r = 0; r < want.size(); ++r) {
    ASSERT_EQ(got[r].size(), want[r].size()) << what << " row " << r;
    EXPECT_EQ(got[r][0], want[r][0]) << what << " row " << r;
    for (std::size_t c = 1; c < want[r].size(); ++c)
      EXPECT_NEAR(got[r][c], want[r][c], tol(want[r][0], c, want[r][c]))
          << what << " row " << r << " column " << c;
  }
}

TEST(TotalSpinRing, SixSpinsFiveHalvesAsBefore) {
  for (const bool alternating : {false, true}) {
    SCOPED_TRACE(alternating ? "g 2.0 and 2.1" : "g 2.0");
    zan_test::TempDir dir;
    dir.write("ring.input", ring_input(alternating));
    testing::internal::CaptureStdout();
    zan_test::run_job(dir.str(), "ring");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    const std::string prefix = alternating ? "ring6g_" : "ring6_";

    // Each level carries the rounding of its block's solve (order 609 at most,
    // levels within 815 cm-1 of each other about zero), and so does each value
    // kept from before: results agree within twice what that rounding does to
    // each of them.  A level above the lowest is off by at most twice the
    // rounding of one.
    const double level_error =
        zan_test::solve_rounding(609.0, 815.0 * data::kPlanck * data::kLightSpeed);
    const double level_error_cm = level_error / (data::kPlanck * data::kLightSpeed);

    // Levels (cm-1 above the ground level, each multiplet 2S+1 times): their
    // number, sums and the top level as before.
    const Table levels = zan_test::read_table(dir.read("ring_levels.res"));
    ASSERT_EQ(levels.size(), 46656u);
    double sum = 0.0, squares = 0.0, top = 0.0;
    for (const auto& row : levels) {
      sum += row[0];
      squares += row[0] * row[0];
      top = std::max(top, row[0]);
    }
    const double n = static_cast<double>(levels.size()), each = 2.0 * 2.0 * level_error_cm;
    EXPECT_EQ(levels[0][0], 0.0);
    EXPECT_NEAR(sum, 20498178.54396524, n * each);
    EXPECT_NEAR(squares, 9720235406.813202, 2.0 * top * n * each);
    EXPECT_NEAR(top, 814.347105280461, each);

    // chi T (M/B form at 0.1 T) and M are differences of ln Z over steps of
    // eps^(2/9) and eps^(1/3) max(1, B) tesla.
    const double bsus = 0.1;
    expect_table(
        zan_test::read_table(dir.read("ring_heat.res")), golden(prefix + "heat.res"),
        [&](double t, std::size_t, double c) {
          return 2.0 * zan_test::heat_capacity_rounding(level_error / (data::kBoltzmann * t), c);
        },
        "heat capacity");
    expect_table(
        zan_test::read_table(dir.read("ring_sus.res")), golden(prefix + "sus.res"),
        [&](double t, std::size_t, double) {
          const double h = props::frame::field_step(bsus, props::kStepTwoNinths);
          return 2.0 * 0.1 * data::kAvogadro * zan_test::moment_rounding(level_error, h) / bsus * t;
        },
        "chi T");
    expect_table(
        zan_test::read_table(dir.read("ring_mag.res")), golden(prefix + "mag.res"),
        [&](double b, std::size_t, double) {
          const double h = props::frame::field_step(b, props::kStepThird);
          return 2.0 * zan_test::moment_rounding(level_error, h, b < h) / data::kBohrMagneton;
        },
        "magnetisation");
  }
}

}  // namespace
