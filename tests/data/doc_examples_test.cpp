// The examples of docs/input.md, read from the page at run time, through the input
// reader: each is accepted, or refused with the message the page prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reader_fixture.h"
#include "support/doc_examples.h"
#include "zan.h"

namespace {

using namespace reader_test;

class DocExamples : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    const std::string text = zan_test::read_file(zan_test::input_doc_path());
    ASSERT_FALSE(text.empty()) << "cannot read " << zan_test::input_doc_path();
    page_ = zan_test::read_doc_page(text);
    ASSERT_FALSE(page_.examples.empty())
        << "no example found in " << zan_test::input_doc_path()
        << ": the page's code blocks are indented by four spaces or fenced";
  }
  zan_test::DocPage page_;
};

bool warned() {
  const auto kinds = zan_test::recording().text_kinds;
  return std::find(kinds.begin(), kinds.end(), ZAN_TEXT_WARNING) != kinds.end();
}

// Every example as the page completes it: read without an error or a warning, or,
// marked refused, refused with a report line that is the page's message.
TEST_F(DocExamples, EveryExampleIsReadAsThePageSays) {
  for (const auto& ex : page_.examples) {
    SCOPED_TRACE("docs/input.md line " + std::to_string(ex.line) + ":\n" + ex.job);
    ASSERT_EQ(ex.problem, "");
    testing::internal::CaptureStdout();  // a ****Shift block lists its shifts there
    const bool accepted = read(ex.job);
    testing::internal::GetCapturedStdout();
    if (ex.refused.empty()) {
      EXPECT_TRUE(accepted) << zan_test::text_log();
      EXPECT_FALSE(warned()) << zan_test::text_log();
    } else {
      EXPECT_FALSE(accepted);
      const Log lines = log();
      EXPECT_NE(std::find(lines.begin(), lines.end(), ex.refused), lines.end())
          << zan_test::text_log();
    }
  }
}

}  // namespace
