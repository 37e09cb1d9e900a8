// The examples of docs/input.md, read from the page at run time, run whole through
// the engine entry: every accepted example computes to its normal end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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

}  // namespace
