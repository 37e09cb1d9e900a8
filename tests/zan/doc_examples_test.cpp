// The examples of docs/input.md, read from the page at run time, run whole through
// the engine entry: every accepted example computes to its normal end, and the
// worked rotation example's g-tensor report holds the page's g matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/doc_examples.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "zan.h"

namespace {

zan_test::DocPage doc_page() {
  const std::string text = zan_test::read_file(zan_test::input_doc_path());
  EXPECT_FALSE(text.empty()) << "cannot read " << zan_test::input_doc_path();
  return zan_test::read_doc_page(text);
}

TEST(DocExampleJobs, EveryAcceptedExampleRunsToItsEnd) {
  const auto page = doc_page();
  ASSERT_FALSE(page.examples.empty()) << "no example found in " << zan_test::input_doc_path();
  for (const auto& ex : page.examples) {
    if (!ex.refused.empty()) continue;
    SCOPED_TRACE("docs/input.md line " + std::to_string(ex.line) + ":\n" + ex.job);
    zan_test::TempDir dir;
    dir.write("example.input", ex.job);
    testing::internal::CaptureStdout();  // a ****Shift block lists its shifts there
    zan_test::run_job(dir.str(), "example");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    const auto kinds = zan_test::recording().text_kinds;
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ZAN_TEXT_WARNING), 0)
        << zan_test::text_log();
  }
}

// The principal g values and directions of the "Gx =", "Gy =", "Gz =" lines of a
// states report: g followed by its direction, on each line.
std::vector<std::array<double, 4>> principal_g(const std::string& report) {
  std::vector<std::array<double, 4>> out;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Gx =", 0) != 0 && line.rfind("Gy =", 0) != 0 && line.rfind("Gz =", 0) != 0)
      continue;
    std::istringstream fields(line.substr(4));
    std::array<double, 4> g{};
    for (double& v : g) fields >> v;
    if (fields) out.push_back(g);
  }
  return out;
}

// The page's worked rotation: the job just above the table | g | x | y | z |.  The
// g-tensor of its one doublet, sum of g_i v_i v_i^T over the report's principal
// values and directions, is the table's matrix, whatever sign each direction
// has and however the two equal values share their plane.
TEST(DocExampleJobs, WorkedRotationReportsThePrintedGMatrix) {
  const auto page = doc_page();
  const auto [table, ex] = zan_test::worked_rotation(page);
  ASSERT_TRUE(table != nullptr && ex != nullptr)
      << "no table | g | x | y | z | below an example in docs/input.md";
  ASSERT_EQ(table->rows.size(), 3u);
  SCOPED_TRACE(ex->job);

  zan_test::TempDir dir;
  dir.write("rot.input", ex->job);
  zan_test::run_job(dir.str(), "rot");
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  const auto g = principal_g(dir.read("rot_states.res"));
  ASSERT_EQ(g.size(), 3u) << dir.read("rot_states.res");

  // The report prints g with 4 decimals and directions with 8.  An element
  // sum_i g_i v_ri v_ci is off by at most half a unit of the 4th decimal through
  // the g_i (the weights v_ri v_ci add up to at most 1 in magnitude), and through
  // the directions by g_i times the rounding of its two components in each of
  // the three terms.
  const double g_rounding = 0.5e-4, v_rounding = 0.5e-8;
  double gmax = 0.0;
  for (const auto& p : g) gmax = std::max(gmax, p[0]);
  const double tol = g_rounding + 3.0 * gmax * 2.0 * v_rounding;
  for (std::size_t r = 0; r < 3; ++r) {
    const auto& row = table->rows[r];
    ASSERT_EQ(row.size(), 4u);
    for (std::size_t c = 0; c < 3; ++c) {
      double m = 0.0;
      for (const auto& p : g) m += p[0] * p[1 + r] * p[1 + c];
      EXPECT_NEAR(m, std::stod(row[1 + c]), tol) << row[0] << " column " << c + 1;
    }
  }
}

}  // namespace
