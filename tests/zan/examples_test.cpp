// Every job under examples/ runs to its normal end (never to an input error, a
// crash or without a closing banner).  The jobs run on copies, so the examples
// folder is left as shipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/recording_bridge.h"
#include "support/test_util.h"

namespace {

TEST(Examples, EveryExampleJobRunsToItsEnd) {
  namespace fs = std::filesystem;
  const fs::path examples = zan_test::source_dir() / "examples";
  int jobs = 0;
  for (const auto& entry : fs::directory_iterator(examples)) {
    if (!entry.is_directory()) continue;
    const std::string job = entry.path().filename().string();
    if (!fs::exists(entry.path() / (job + ".input"))) continue;
    SCOPED_TRACE(job);
    ++jobs;
    zan_test::TempDir copy;
    fs::copy(entry.path(), copy.path(), fs::copy_options::recursive);
    testing::internal::CaptureStdout();
    zan_test::run_job(copy.str(), job);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  }
  EXPECT_GE(jobs, 1);
}

}  // namespace
