// The coupling report of "cou" mode, from the input file to the run log.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/coupling_report.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"

namespace {

TEST(CouplingReport, ThreeSpinsHalfFromTheInputFile) {
  zan_test::TempDir dir;
  dir.write("tri.input",
            "****Spin\n1\n1\n1\n****Exchange\n1 2 -10.0\n2 3 -10.0\n1 3 -10.0\n"
            "****Params\nopmode cou l\n****End\n");
  zan_test::run_job(dir.str(), "tri");
  const auto text = zan_test::recording().text;
  const auto dim = std::find(text.begin(), text.end(), " Dim:          8");
  ASSERT_NE(dim, text.end()) << zan_test::text_log();
  const std::vector<std::string> report(dim + 1, text.end() - 4);
  EXPECT_EQ(report, zan_test::kThreeSpinsHalfCouplingReport) << zan_test::text_log();
  EXPECT_EQ(text[text.size() - 3].rfind("ZAN exits normally", 0), 0u);
  // Nothing is written besides the run log.
  EXPECT_FALSE(dir.exists("tri_levels.res"));
}

}  // namespace
