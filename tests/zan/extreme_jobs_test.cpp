// Whole jobs at the edges of what a model or a setting can be: each ends either
// normally with finite tables or with a report that names what to check, never
// with a crash, a hang, a process killed for its memory or a table of noise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_bridge.h"
#include "support/test_util.h"

namespace {

class ExtremeJobs : public ::testing::Test {
 protected:
  zan_test::TempDir dir;

  // Runs the input as job "job" and returns the run-log lines between "Job: job"
  // and the closing banner.
  std::vector<std::string> run(const std::string& input) {
    dir.write("job.input", input);
    testing::internal::CaptureStdout();
    zan_test::run_job(dir.str(), "job");
    testing::internal::GetCapturedStdout();
    std::vector<std::string> body;
    bool in = false;
    for (const auto& line : zan_test::recording().text) {
      if (in && line == std::string(60, '=')) break;
      if (in) body.push_back(line);
      if (line == "Job: job") in = true;
    }
    return body;
  }
  static bool ended_normally() {
    const auto& text = zan_test::recording().text;
    return text.size() >= 3 && text[text.size() - 2].rfind("Execution time:", 0) == 0;
  }
};

TEST_F(ExtremeJobs, MatricesBeyondTheMachinesMemoryAreRefusedBeforeTheyAreMade) {
  // Three spins S = 100: 201^3 = 8120601 states, two real matrices of 5e14 bytes.
  const auto body = run("****Spin\n200\n200\n200\n****Params\nopmode sim l\n****End\n");
  ASSERT_FALSE(body.empty());
  EXPECT_EQ(body.back(), "Not enough memory for the matrices of dimension 8120601, please check input");
  EXPECT_FALSE(ended_normally());
}

}  // namespace
