// Text files of a job: written whole, or not at all when a number in them is not
// finite.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "data/format.h"
#include "data/run_log.h"
#include "data/state.h"
#include "props/job_file.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"

namespace {

class JobFiles : public ::testing::Test {
 protected:
  zan_test::TempDir dir;
  void SetUp() override { fresh(); }
  void TearDown() override { zan_test::fresh_job(); }
  // A fresh job "job" in the test's folder.
  void fresh() {
    zan_test::fresh_job();
    data::workdir = dir.str();
    data::jobtitle = "job";
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      out.push_back(e.path().filename().string());
    return out;
  }
};

TEST_F(JobFiles, ANumberThatIsNotFiniteKeepsTheFileFromBeingWritten) {
  struct Case {
    const char* name;
    double value;
    bool fixed;  // F8.3 instead of E24.15E3
  };
  const Case cases[] = {
      {"NaN", std::nan(""), false},
      {"Infinity", -HUGE_VAL, false},
      {"too large for F8.3", 123456.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    {
      props::JobFile f("_states.res", true);
      f.line("a title");
      if (c.fixed)
        f.line(data::fmt_f(c.value, 8, 3));
      else
        data::append_e(f.out(), c.value, 24, 15, 3);
      f.end_line();
      EXPECT_FALSE(f.commit());
    }
    EXPECT_NE(return_all.load(), 0);
    const auto text = zan_test::recording().text;
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text[0], "A value for job_states.res is not a finite number");
    EXPECT_EQ(text[1], "job_states.res is not written, please check input");
    EXPECT_TRUE(names().empty());  // neither the file nor its temporary file
  }
  fresh();
  props::JobFile f("_states.res", true);
  f.line(data::fmt_f(12.5, 8, 3));
  EXPECT_TRUE(f.commit());
  EXPECT_EQ(dir.read("job_states.res"), "  12.500\n");
  // Other files (a fit's summary, say) may state an undefined value as NaN.
  props::JobFile summary(".best");
  summary.line("+/- NaN");
  EXPECT_TRUE(summary.commit());
}

// The states reports' E12.4E2 cells: a magnitude below 1e-100, whose exponent
// two digits cannot hold, is written as an unsigned 0; a number that is not
// finite still shows as such, so that the report is refused.
TEST(ReportCells, MagnitudesBelowTwoExponentDigitsAreZero) {
  struct Case {
    double value;
    const char* cell;
  };
  const Case cases[] = {
      {1e-100, "  0.1000E-99"},   {-1e-100, " -0.1000E-99"},  {9.9e-101, "  0.0000E+00"},
      {-4e-302, "  0.0000E+00"}, {5e-324, "  0.0000E+00"},   {0.6667, "  0.6667E+00"},
      {std::nan(""), "         NaN"},
  };
  for (const Case& c : cases) {
    std::string out;
    props::append_report_e(out, c.value);
    EXPECT_EQ(out, c.cell) << c.value;
  }
}

}  // namespace
