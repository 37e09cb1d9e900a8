// A ring of six spins 5/2 in the total-spin approximation, H = -2J sum S_i.S_i+1
// with J = -5 cm-1 (4332 states in 16 blocks, the largest of 609), as a user runs
// it: the levels, heat capacity, susceptibility and magnetisation against the
// tables the engine wrote before its block solver took eigenvalues alone and kept
// eigenvectors block by block (tests/zan/golden/ring6*.res, written with
// highprec; chi T and M rewritten once their differences of ln Z were taken
// as the logarithm of a ratio, which brought them from 2e-6 to 2e-10 of the
// closed-form values).  Equal g-values need no eigenvector at all; alternating ones need
// them for the effective g of every state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/recording_bridge.h"
#include "support/test_util.h"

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

// Every value after the first column within tol times the larger of |value| and
// floor times the table's largest value.
void expect_table(const Table& got, const Table& want, double tol, double floor,
                  const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  double scale = 0.0;
  for (const auto& row : want)
    for (std::size_t c = 1; c < row.size(); ++c) scale = std::max(scale, std::fabs(row[c]));
  for (std::size_t r = 0; r < want.size(); ++r) {
    ASSERT_EQ(got[r].size(), want[r].size()) << what << " row " << r;
    EXPECT_EQ(got[r][0], want[r][0]) << what << " row " << r;
    for (std::size_t c = 1; c < want[r].size(); ++c)
      EXPECT_NEAR(got[r][c], want[r][c], tol * std::max(std::fabs(want[r][c]), floor * scale))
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
    EXPECT_EQ(levels[0][0], 0.0);
    EXPECT_NEAR(sum, 20498178.54396524, 1e-12 * 20498178.54396524);
    EXPECT_NEAR(squares, 9720235406.813202, 1e-12 * 9720235406.813202);
    EXPECT_NEAR(top, 814.347105280461, 1e-12 * 814.347105280461);

    // The heat capacity, a second moment of the levels, carries their rounding
    // alone.  chi T and M come from finite differences of ln Z over field steps of
    // eps^(2/9) and eps^(1/3) T, taken as the logarithm of the ratio of the two
    // partition sums; a change of two units in the last place of the energies
    // moves chi T by up to 1e-10 and M by 1e-13 of its largest value (measured):
    // the tolerance leaves a factor of a hundred above that.  (The chi T and M
    // tables agree with M/B and M of the same states evaluated in closed form to
    // 2e-10 from 10 K up; below, the steps' own truncation reaches 6e-9.)
    expect_table(zan_test::read_table(dir.read("ring_heat.res")), golden(prefix + "heat.res"),
                 1e-12, 0.0, "heat capacity");
    expect_table(zan_test::read_table(dir.read("ring_sus.res")), golden(prefix + "sus.res"), 1e-8,
                 0.0, "chi T");
    expect_table(zan_test::read_table(dir.read("ring_mag.res")), golden(prefix + "mag.res"), 1e-8,
                 1.0, "magnetisation");
  }
}

}  // namespace
