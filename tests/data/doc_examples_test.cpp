// The examples of docs/input.md, read from the page at run time, through the input
// reader: each is accepted, or refused with the message the page prints, and the
// worked rotation example turns the g matrix into the page's numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/model_params.h"
#include "reader_fixture.h"
#include "support/doc_examples.h"
#include "support/tolerances.h"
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

// The page's worked rotation: the table | g | x | y | z | and the job just above it.
// Read, then prepared as a simulation prepares the model, the job's g matrix is the
// table's, to the rounding of a 3x3 rotation.
TEST_F(DocExamples, WorkedRotationGivesThePrintedGMatrix) {
  const auto [table, job] = zan_test::worked_rotation(page_);
  ASSERT_TRUE(table != nullptr && job != nullptr)
      << "no table | g | x | y | z | below an example in docs/input.md";
  ASSERT_EQ(table->rows.size(), 3u);
  SCOPED_TRACE(job->job);

  ASSERT_TRUE(read(job->job)) << zan_test::text_log();
  data::apply_model_relations(data::job.model, data::job.epr, true);
  const char* axes = "xyz";
  for (int r = 1; r <= 3; ++r) {
    const auto& row = table->rows[static_cast<std::size_t>(r - 1)];
    ASSERT_EQ(row.size(), 4u);
    ASSERT_EQ(row[0], std::string(1, axes[r - 1]));
    for (int c = 1; c <= 3; ++c)
      EXPECT_NEAR(data::gmat(r, c, 1), std::stod(row[static_cast<std::size_t>(c)]),
                  zan_test::kShortSums)
          << "g" << axes[r - 1] << axes[c - 1];
  }
}

}  // namespace
