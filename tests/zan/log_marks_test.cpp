// The lines of the run log that the window looks for: whole jobs mark the first
// line of the report of the error that ends them, and the first line of each
// warning, through zan_text_kind; every other line is plain.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "zan.h"

namespace {

using Marks = std::vector<std::pair<int, std::string>>;

// A free spin 1/2 with the given GFactor line, further blocks and Params lines,
// whose susceptibility is simulated (or fitted, surveyed: the mode).
std::string spin_input(const std::string& g_line, const std::string& blocks = "",
                       const std::string& params = "", const std::string& mode = "sim") {
  // Blocks are inserted before ****Params and params after the opmode line, so each must end in
  // its own newline; spin_input("1 2.0") gives the GFactor line "1 2.0" and "opmode sim s".
  return "****Spin\n1\n****GFactor\n" + g_line + "\n****Sus\nbsus 0.1\nsweep 2 300 5\n" +
         blocks + "****Params\nopmode " + mode + " s\n" + params + "****End\n";
}

// One TempDir serves a whole test, so a test that loops over cases runs every case in the same
// folder, rewriting job.input each time.
class LogMarks : public ::testing::Test {
 protected:
  // return_all is put back to 0 after each test, so a value left by one test does not reach the
  // next.
  void TearDown() override { return_all.store(0); }
  // Runs the job and returns its marked lines, with their kinds.
  Marks run(const std::string& input, const std::string& extra_file = "",
            const std::string& extra_text = "") {
    dir_.write("job.input", input);
    if (!extra_file.empty()) dir_.write(extra_file, extra_text);
    // The job's console output is captured and dropped; the marks are read from the recording, not
    // from stdout.
    testing::internal::CaptureStdout();
    zan_test::run_job(dir_.str(), "job");
    testing::internal::GetCapturedStdout();
    const zan_test::Recording r = zan_test::recording();
    // The loop below pairs kinds with lines by index, so both lists must have the same length.
    EXPECT_EQ(r.text_kinds.size(), r.text.size());
    Marks marks;
    // Only lines whose kind is not ZAN_TEXT_PLAIN are kept, in log order, so a test compares the
    // whole list and sees any extra mark.
    for (std::size_t i = 0; i < r.text.size(); ++i)
      if (r.text_kinds[i] != ZAN_TEXT_PLAIN) marks.emplace_back(r.text_kinds[i], r.text[i]);
    return marks;
  }
  zan_test::TempDir dir_;
};

TEST_F(LogMarks, RefusalsMarkTheFirstLineOfTheirReport) {
  struct Case {
    const char* name;
    std::string input;
    std::string first_line;
  };
  // When the report sits between banners, its first line is the banner itself: 53 '<' and "
  // ERROR!".
  const std::string banner = std::string(53, '<') + " ERROR!";
  const Case cases[] = {
      {"decimal comma in GFactor", spin_input("1 2,0"), "G-factors incorrectly specified!"},
      {"decimal comma in Exchange",
       "****Spin\n1\n1\n****Exchange\n1 2 -5,5\n****Sus\nbsus 0.1\n****Params\nopmode sim s\n"
       "****End\n",
       "Exchange interactions incorrectly specified!"},
      {"trailing comment", spin_input("1 2.0 ! free electron"),
       "G-factors incorrectly specified!"},
      {"report between banners",
       "****Spin\n1\n****Sus\nbsus -1\n****Params\nopmode sim s\n****End\n", banner},
      {"refusal of a survey's trial model",
       spin_input("1 2.0", "****Survey\nresidual\n-0.1 1 3\ngf 1 4\n--\n", "", "sur"),
       "G-Factors have gone negative. Best that we stop here..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same extra file is written in every case, so cases differ only in their input.
    const Marks marks = run(c.input, "job_sus.exp", "2 0.394\n5 0.3941\n");
    EXPECT_FALSE(zan_test::ended_normally());
    // A refused job must mark exactly one line, the first of its report, as an error; every later
    // line of the report stays plain.
    EXPECT_EQ(marks, (Marks{{ZAN_TEXT_ERROR, c.first_line}})) << zan_test::text_log();
  }
}

TEST_F(LogMarks, WarningsMarkTheirFirstLine) {
  struct Case {
    const char* name;
    std::string input;
    std::string first_line;
  };
  const Case cases[] = {
      {"unknown residual weighting", spin_input("1 2.0", "", "residual foo\n"),
       "Unknown residual weighting foo is ignored. Check: ****Params block"},
      {"unknown block before the first", "****Notes\n" + spin_input("1 2.0"),
       "Unknown block ****Notes is ignored. Check: job.input"},
      {"fit bound beyond the model's limits",
       spin_input("1 2.0", "****Fit\nsimplex\n1.5 2.0 1e9\ngf 1 4\n--\n", "fititer 2\nnouncert\n",
                  "fit"),
       "Warning: a bound of parameter 1 lies beyond what the model accepts: 1.5 2.0 1e9"},
      {"approx mode for a single centre", spin_input("1 2.0", "", "approx\n"),
       "Cannot apply Approx mode to a single centre"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Marks marks = run(c.input, "job_sus.exp", "2 0.394\n5 0.3941\n");
    // A warning does not stop the job: it still ends normally, and only the warning's first line
    // is marked.
    EXPECT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    EXPECT_EQ(marks, (Marks{{ZAN_TEXT_WARNING, c.first_line}})) << zan_test::text_log();
  }
}

TEST_F(LogMarks, AJobWithoutWarningsMarksNothing) {
  // A job without warnings marks no line at all, not even the banner or the exit line.
  EXPECT_TRUE(run(spin_input("1 2.0")).empty()) << zan_test::text_log();
  EXPECT_TRUE(zan_test::ended_normally());
}

}  // namespace
