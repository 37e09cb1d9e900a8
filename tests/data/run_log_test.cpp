// Run log, lifecycle steps and fatal reports, through the recording bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include <omp.h>

#include "data/run_log.h"
#include "data/state.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "zan_version.h"

namespace {

using zan_test::recording;
using zan_test::reset_recording;

// Each test sets this before calling into the log, and fake_clock returns it unchanged.
data::LocalTime g_fake;
data::LocalTime fake_clock() { return g_fake; }

class RunLog : public ::testing::Test {
 protected:
  void SetUp() override {
    zan_test::fresh_job();
    data::jobtitle = "job1";
    // The fake clock is installed after fresh_job, and TearDown passes nullptr in its place before
    // the next reset.
    data::set_clock_source(&fake_clock);
  }
  void TearDown() override {
    data::set_clock_source(nullptr);
    zan_test::fresh_job();
  }
};

// monotonic_ms is separate from the wall-clock fields; the stop step measures elapsed time with
// it.
data::LocalTime at(int y, int mo, int d, int h, int mi, int s, int ms, std::int64_t mono) {
  data::LocalTime t;
  t.year = y; t.month = mo; t.day = d; t.hour = h; t.minute = mi; t.second = s;
  t.millisecond = ms; t.monotonic_ms = mono;
  return t;
}

TEST_F(RunLog, StartBannerWritesDateWithoutLeadingZeros) {
  g_fake = at(2024, 3, 5, 9, 7, 3, 0, 0);
  data::control("start");
  const auto r = recording();
  ASSERT_EQ(r.text.size(), 6u);
  EXPECT_EQ(r.text[0], std::string(60, '='));
  EXPECT_EQ(r.text[1], std::string("ZAN v") + ZAN_VERSION + " starts on 5/3/2024 at 9:7:3");
  EXPECT_EQ(r.text[4], std::string(60, '='));
  EXPECT_EQ(r.text[5], "Job: job1");
  // start_time keeps the start clock: index 0 is the year and index 4 the hour.
  EXPECT_EQ(data::start_time[0], 2024);
  EXPECT_EQ(data::start_time[4], 9);
  EXPECT_EQ(data::banner_date(at(2024, 12, 31, 23, 59, 59, 0, 0)), "31/12/2024 at 23:59:59");
}

TEST_F(RunLog, ExecutionTimeLayout) {
  struct Case { std::int64_t ms; const char* line; };
  // For example, 3600000 + 120000 + 5000 + 42 ms splits into 1 hr 2 min 5 s 42 ms; days are not
  // capped.
  const Case cases[] = {
      {3600000 + 2 * 60000 + 5000 + 42, "Execution time: 0 days 1 hrs 2 min 5 s 42 ms"},
      {200, "Execution time: 0 days 0 hrs 0 min 0 s 200 ms"},
      {1, "Execution time: 0 days 0 hrs 0 min 0 s 1 ms"},
      {86400000, "Execution time: 1 days 0 hrs 0 min 0 s 0 ms"},
      {10LL * 86400000 + 11 * 3600000 + 12 * 60000 + 13000 + 7,
       "Execution time: 10 days 11 hrs 12 min 13 s 7 ms"},
  };
  for (const auto& c : cases) EXPECT_EQ(data::execution_time_line(c.ms), c.line) << c.ms;
}

// The wall clock crosses a day and a month boundary, but monotonic 5200 - 5000 gives the 200 ms
// shown.
TEST_F(RunLog, StopStepMeasuresElapsedTimeAcrossMidnight) {
  // 100 ms before the midnight that ends 31 January, stopped 100 ms after it.
  g_fake = at(2024, 1, 31, 23, 59, 59, 900, 5000);
  data::control("start");
  // Only the stop step's lines are counted after the banner is cleared.
  reset_recording();
  g_fake = at(2024, 2, 1, 0, 0, 0, 100, 5200);
  // Step names are five characters, hence the trailing blank; "stopx" and "other" are not
  // recognised.
  data::control("stop ");
  const auto r = recording();
  ASSERT_EQ(r.text.size(), 4u);
  EXPECT_EQ(r.text[1], "ZAN exits normally on 1/2/2024 at 0:0:0");
  EXPECT_EQ(r.text[2], "Execution time: 0 days 0 hrs 0 min 0 s 200 ms");
  // Stopping raises the abort flag and marks memory as pending release.
  EXPECT_EQ(return_all.load(), 1);
  EXPECT_TRUE(data::free_pending());
}

TEST_F(RunLog, FirstFatalReportWins) {
  g_fake = at(2024, 3, 5, 9, 7, 3, 0, 0);
  data::error("Title line", "Check: ****Spin block");
  data::error("Second", "ignored");
  data::control("kill ");
  const auto r = recording();
  // 53 '<' plus " ERROR!" make a 60-character banner, as wide as the '=' rule.
  const std::string banner = std::string(53, '<') + " ERROR!";
  // Seven lines are two banners around the first report's title and hint, then three from the kill
  // step; the second error adds nothing.
  ASSERT_EQ(r.text.size(), 7u);
  EXPECT_EQ(r.text[0], banner);
  EXPECT_EQ(r.text[1], "Title line");
  EXPECT_EQ(r.text[2], "Check: ****Spin block");
  EXPECT_EQ(r.text[3], banner);
  EXPECT_EQ(r.text[5], "ZAN exits erroneously on 5/3/2024 at 9:7:3");
  EXPECT_EQ(return_all.load(), 1);
}

TEST_F(RunLog, IoErrorAndBlankTitle) {
  // The status takes four columns, and the line's trailing blanks are dropped.
  data::io_error(-1, "bad line   ", "Check: ****Fit block");
  auto r = recording();
  ASSERT_GE(r.text.size(), 5u);
  EXPECT_EQ(r.text[1], "IO error  -1");
  EXPECT_EQ(r.text[2], "bad line");

  reset_recording();
  // The flag is cleared between cases because the first report raised it and would silence the
  // next one.
  return_all.store(0);
  // 5010 does not fit the narrow field and prints as ***.
  data::io_error(5010, "x", "h");
  EXPECT_EQ(recording().text[1], "IO error ***");

  reset_recording();
  return_all.store(0);
  data::error("   ", "  ");
  r = recording();
  // A blank title sends no line, while the blank hint still sends an empty one.
  ASSERT_EQ(r.text.size(), 6u);  // banner, empty hint, banner, kill banner (3 lines)
  EXPECT_EQ(r.text[1], "");
}

// System error numbers get their words beside the status; the reader's own
// statuses and numbers the C library does not know stay bare, in the same
// columns as before.
TEST(IoErrorLine, SystemWordsOnlyForErrorNumbers) {
  struct Case {
    int status;
    bool widen;
    const char* line;
  };
  // Without widen, the status is right-aligned in four columns and five or more characters print
  // as ***; with widen, 5010 and -1234 print in full. Only numbers the C library names get words,
  // so 0, -1 and 999 stay bare.
  for (const Case& c : {Case{13, false, "IO error  13 (Permission denied)"},
                        Case{30, false, "IO error  30 (Read-only file system)"},
                        Case{21, true, "IO error  21 (Is a directory)"},
                        Case{5, false, "IO error   5 (Input/output error)"},
                        Case{-1, false, "IO error  -1"},
                        Case{0, false, "IO error   0"},
                        Case{5010, false, "IO error ***"},
                        Case{5011, false, "IO error ***"},
                        Case{5010, true, "IO error 5010"},
                        Case{-1234, true, "IO error -1234"},
                        Case{999, false, "IO error 999"}}) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(data::io_error_line(c.status, c.widen), c.line);
  }
}

TEST_F(RunLog, OutputTextTrimsAndSendsBlankLines) {
  // Leading blanks are kept and trailing ones cut; with a second argument of 1 the line arrives as
  // a single blank whatever its text, and all-blank text arrives empty.
  data::output_text("  lead kept   ");
  data::output_text("whatever", 1);
  data::output_text("     ");
  const auto r = recording();
  ASSERT_EQ(r.text.size(), 3u);
  EXPECT_EQ(r.text[0], "  lead kept");
  EXPECT_EQ(r.text[1], " ");
  EXPECT_EQ(r.text[2], "");
}

// While aborted, nothing is printed and the stop step does not set free_pending.
TEST_F(RunLog, NothingHappensOnceAborted) {
  return_all.store(1);
  data::output_text("x");
  data::error("t", "h");
  data::control("stop ");
  data::control("start");
  EXPECT_TRUE(recording().text.empty());
  EXPECT_FALSE(data::free_pending());
  return_all.store(0);
  // With the flag clear, unknown step names print nothing and leave it at 0.
  data::control("other");
  data::control("stopx");
  EXPECT_TRUE(recording().text.empty());
  EXPECT_EQ(return_all.load(), 0);
}

TEST_F(RunLog, WorkersFailingTogetherGiveOneReport) {
  // Eight threads fail at once for twenty rounds, so a race between them would show as a second
  // report.
  for (int round = 0; round < 20; ++round) {
    reset_recording();
    return_all.store(0);
#pragma omp parallel num_threads(8)
    { data::error("worker failure", "Check: something"); }
    const auto r = recording();
    ASSERT_EQ(r.text.size(), 7u) << "round " << round;
    EXPECT_EQ(r.text[1], "worker failure");
    EXPECT_EQ(std::count(r.text_kinds.begin(), r.text_kinds.end(), ZAN_TEXT_ERROR), 1);
    EXPECT_EQ(r.text_kinds[0], ZAN_TEXT_ERROR);
  }
}

TEST_F(RunLog, ReportsAndWarningsMarkTheirFirstLineForTheWindow) {
  struct Case {
    const char* name;
    std::function<void()> print;
    std::vector<int> kinds;  // of the lines before the kill banner
  };
  const int E = ZAN_TEXT_ERROR, W = ZAN_TEXT_WARNING, P = ZAN_TEXT_PLAIN;
  const Case cases[] = {
      {"error", [] { data::error("title", "hint"); }, {E, P, P, P}},
      {"io_error", [] { data::io_error(5, "line", "hint"); }, {E, P, P, P, P}},
      {"fatal_lines", [] { data::fatal_lines({"one", "two"}); }, {E, P}},
      {"own report, then the kill step",
       [] {
         data::output_text("before");
         data::output_fatal_report({"one", "two"});
         data::output_text("dump");
         data::control("kill ");
       },
       {P, E, P, P}},
      {"warning, then an error",
       [] {
         data::output_warning("ignored");
         data::output_text("its hint");
         data::fatal_lines({"one"});
       },
       {W, P, E}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_recording();
    return_all.store(0);
    c.print();
    std::vector<int> kinds = recording().text_kinds;
    // Each case's lines are followed by the kill step's three plain lines.
    ASSERT_EQ(kinds.size(), c.kinds.size() + 3);
    EXPECT_EQ(std::vector<int>(kinds.end() - 3, kinds.end()), std::vector<int>(3, P));
    kinds.resize(c.kinds.size());
    EXPECT_EQ(kinds, c.kinds);
    // The kind is plain again once the text has been sent.
    EXPECT_EQ(zan_text_kind, P);  // outside send_text
  }
}

TEST_F(RunLog, ProgressPercentIsClampedAndSafe) {
  // A zero or negative total gives 0, and done beyond the total is clamped to 100.
  EXPECT_EQ(data::progress_percent(5, 0), 0);
  EXPECT_EQ(data::progress_percent(5, -3), 0);
  EXPECT_EQ(data::progress_percent(3, 4), 75);
  EXPECT_EQ(data::progress_percent(9, 4), 100);
  // 2e9 / 2.1e9 is 95.2 percent, truncated to 95; 100 times done would overflow a 32-bit int.
  EXPECT_EQ(data::progress_percent(2000000000, 2100000000), 95);
}

}  // namespace
