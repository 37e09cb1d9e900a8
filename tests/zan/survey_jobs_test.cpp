// Surveys run through ZanFort: grid order and the table's number formats, the
// recorded quantities, snapshots, progress, the survey's own evaluation count and
// its refusals; and through the developer runner in a child process: a table that
// cannot be written, a run stopped by a signal, the run after a killed one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/run_log.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "zan/child_run.h"
#include "zan_driver.h"

namespace {

using Strings = std::vector<std::string>;

Strings lines_of(const std::string& text) {
  Strings out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A free spin 1/2 measured at one field and three temperatures.
const char* const kSpinTable = "2 0.394\n5 0.3941\n10 0.3941\n";

std::string spin_input(const std::string& survey, const std::string& params,
                       const std::string& letters = "s") {
  return "****Spin\n1\n****GFactor\n1 2.0\n****Sus\nbsus 0.1\n****Mag\ntmag 2 5\n"
         "****Survey\n" +
         survey + "****Params\nopmode sur " + letters + "\n" + params + "****End\n";
}

class SurveyJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("sv_sus.exp", kSpinTable);
    dir_.write("sv_mag.exp", "1 0.5 0.3\n3 0.9 0.7\n");
  }
  void TearDown() override { return_all.store(0); }
  void run(const std::string& input) {
    dir_.write("sv.input", input);
    testing::internal::CaptureStdout();
    zan_test::run_job(dir_.str(), "sv");
    testing::internal::GetCapturedStdout();
  }
  zan_test::TempDir dir_;
};

TEST_F(SurveyJobs, GridOrderAndTableFormats) {
  struct Case {
    std::string params;
    Strings lines;
  };
  const std::string grid = "residual\n1.9 2.1 3\ngf 1 4\n--\n0 0.001 2\nti\n--\n";
  run(spin_input(grid, ""));
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  const Strings t = lines_of(dir_.read("sv_survey.res"));
  ASSERT_EQ(t.size(), 6u);
  // The first parameter changes slowest.
  const double g[] = {1.9, 1.9, 2.0, 2.0, 2.1, 2.1};
  const double tip[] = {0, 0.001, 0, 0.001, 0, 0.001};
  for (std::size_t k = 0; k < t.size(); ++k) {
    ASSERT_EQ(t[k].size(), 45u) << t[k];
    EXPECT_NEAR(std::stod(t[k].substr(0, 15)), g[k], 1e-6);
    EXPECT_NEAR(std::stod(t[k].substr(15, 15)), tip[k], 1e-9);
    EXPECT_GT(std::stod(t[k].substr(30)), 0.0);
  }
  EXPECT_EQ(t[0].substr(0, 30), "  0.190000E+001  0.000000E+000");
  EXPECT_EQ(t[3].substr(0, 30), "  0.200000E+001  0.100000E-002");
  EXPECT_EQ(zan_test::recording().progress, (std::vector<int>{16, 33, 50, 66, 83, 100}));

  // With high precision every field has 24 columns.
  run(spin_input("residual\n1.0 2.0 5\ngf 1 4\n--\n", "highprec\n"));
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  const Strings h = lines_of(dir_.read("sv_survey.res"));
  ASSERT_EQ(h.size(), 5u);
  const char* values[] = {"  0.100000000000000E+001", "  0.125000000000000E+001",
                          "  0.150000000000000E+001", "  0.175000000000000E+001",
                          "  0.200000000000000E+001"};
  for (std::size_t k = 0; k < h.size(); ++k) {
    EXPECT_EQ(h[k].size(), 48u);
    EXPECT_EQ(h[k].substr(0, 24), values[k]);
  }
}

TEST_F(SurveyJobs, ResidualHasItsMinimumAtTheExchangeOfTheData) {
  // chi*T of a copper dimer with J = -10 cm-1 made by the engine, surveyed over J.
  const std::string model = "****Spin\n1\n1\n****GFactor\n1 2.1\n2 2.1\n****Exchange\n1 2 -10\n"
                            "****Sus\nbsus 0.1\n";
  dir_.write("made.input", model + "sweep 2 300 30\n****Params\nopmode sim s\nhighprec\n****End\n");
  testing::internal::CaptureStdout();
  zan_test::run_job(dir_.str(), "made");
  testing::internal::GetCapturedStdout();
  dir_.write("sv_sus.exp", dir_.read("made_sus.res"));
  run(model + "****Survey\nresidual\n-12 -8 5\nex 1 2 4\n--\n****Params\nopmode sur s\n****End\n");
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  const Strings t = lines_of(dir_.read("sv_survey.res"));
  ASSERT_EQ(t.size(), 5u);
  std::vector<double> r;
  for (const auto& l : t) r.push_back(std::stod(l.substr(15)));
  EXPECT_EQ(t[2].substr(0, 15), " -0.100000E+002");
  EXPECT_LT(r[2], 1e-10);
  for (int k : {0, 1, 3, 4}) EXPECT_GT(r[k], 1e3 * r[2] + 1e-6);
}

TEST_F(SurveyJobs, RecordedQuantitiesAndSnapshots) {
  // Susceptibility at field 1, temperature 3 and magnetisation at field 2,
  // temperature 1, against the snapshots of the same point.
  // A target with indices holds a comma, inside its brackets: quoted or not, it
  // is one word, and blanks in the brackets do not matter.
  for (const std::string target : {"s(1,3)", "m(2,1)", "s(1, 3)"}) {
    SCOPED_TRACE(target);
    const std::string written = target == "s(1,3)" ? "'" + target + "'" : target;
    run(spin_input(written + "\n1.9 2.1 4\ngf 1 4\n--\n", "save\n", "ms"));
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    const Strings t = lines_of(dir_.read("sv_survey.res"));
    ASSERT_EQ(t.size(), 4u);
    for (int point = 1; point <= 4; ++point) {
      for (const char* table : {"_mag", "_sus"})
        EXPECT_TRUE(dir_.exists(std::string("sv") + table + ".survey." + std::to_string(point)));
      const Strings snap = lines_of(
          dir_.read(std::string(target[0] == 's' ? "sv_sus" : "sv_mag") + ".survey." +
                    std::to_string(point)));
      // Rows are the abscissae (temperatures for s, fields for m), columns the curves.
      const std::string& row = snap[target[0] == 's' ? 2 : 1];
      const double expected = std::stod(row.substr(15, 15));
      EXPECT_NEAR(std::stod(t[point - 1].substr(15)), expected, 1e-6 * std::fabs(expected));
    }
    EXPECT_FALSE(dir_.exists("sv_mag.res"));
    EXPECT_FALSE(dir_.exists("sv_sus.res"));
  }
}

// A snapshot that cannot be saved under its numbered name is named, with the
// system's reason; the snapshots before it stay.
TEST_F(SurveyJobs, ASnapshotThatCannotBeSavedIsNamed) {
  std::filesystem::create_directory(dir_.path() / "sv_sus.survey.2");
  run(spin_input("residual\n1.9 2.1 3\ngf 1 4\n--\n", "save\n"));
  const Strings log = zan_test::recording().text;
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log[log.size() - 2].rfind("ZAN exits erroneously", 0), 0u) << zan_test::text_log();
  EXPECT_EQ(Strings(log.end() - 6, log.end() - 3),
            (Strings{"IO error  21 (Is a directory)", "Error saving survey for Susceptibility",
                     "Check: sv_sus.survey.2"}));
  EXPECT_TRUE(dir_.exists("sv_sus.survey.1"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "sv_sus.survey.2"));
}

TEST_F(SurveyJobs, RefusalsAndTheirTables) {
  const auto target_rule = [](const std::string& letter) {
    return "A survey target of " + letter +
           " takes two whole numbers in brackets, the index of a field and of a temperature, "
           "as in " + letter + "(1,3). Check: ****Survey block";
  };
  struct Case {
    std::string name, survey, letters;
    Strings lines;       // the run log's last lines before the error banner
    int table_lines;     // -1: no table
  };
  const std::vector<Case> cases = {
      {"indices out of range", "'s(2,3)'\n1.9 2.1 3\ngf 1 4\n--\n", "s",
       {"Indices out of range for susceptibility survey", "s(2,3)", "Num. Sus. Fields =  1",
        "Num. Sus. Temps =  3"},
       1},
      {"magnetisation indices out of range", "'m(3,1)'\n1.9 2.1 3\ngf 1 4\n--\n", "m",
       {"Indices out of range for magnetization survey", "m(3,1)", "Num. Mag. Fields =  2",
        "Num. Mag. Temps =  2"},
       1},
      // A target of an observable takes two indices, refused when the input is read.
      {"target without indices", "s\n1.9 2.1 3\ngf 1 4\n--\n", "s",
       {"s", target_rule("s"), std::string(53, '<') + " ERROR!"}, -1},
      {"index not a number", "'m(a,1)'\n1.9 2.1 3\ngf 1 4\n--\n", "m",
       {"'m(a,1)'", target_rule("m"), std::string(53, '<') + " ERROR!"}, -1},
      {"three indices", "s(1,3,5)\n1.9 2.1 3\ngf 1 4\n--\n", "s",
       {"s(1,3,5)", target_rule("s"), std::string(53, '<') + " ERROR!"}, -1},
      {"grid too large", "residual\n1 2 50000\ngf 1 4\n--\n1 2 50000\nti\n--\n", "s",
       {"1 2 50000",
        "A survey may have at most 1000000 points (the steps of all parameters multiplied). "
        "Check: ****Survey block",
        std::string(53, '<') + " ERROR!"},
       -1},
      {"code without its observable", "residual\n0 0.001 3\nti\n--\n", "m",
       {"TI in survey but not calculating Susceptibility?"}, -1},
      {"negative g", "residual\n-0.1 1 3\ngf 1 4\n--\n", "s",
       {"G-Factors have gone negative. Best that we stop here...",
        "Trial value of parameter 1 (GF   1  4): -0.1000000000000000"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.path() / "sv_survey.res");
    run(spin_input(c.survey, "", c.letters));
    const Strings log = zan_test::recording().text;
    ASSERT_GE(log.size(), c.lines.size() + 3);
    EXPECT_EQ(log[log.size() - 2].rfind("ZAN exits erroneously", 0), 0u) << zan_test::text_log();
    for (std::size_t k = 0; k < c.lines.size(); ++k)
      EXPECT_EQ(log[log.size() - 3 - c.lines.size() + k], c.lines[k]);
    if (c.table_lines < 0) {
      EXPECT_FALSE(dir_.exists("sv_survey.res"));
      continue;
    }
    ASSERT_TRUE(dir_.exists("sv_survey.res"));
    const Strings t = lines_of(dir_.read("sv_survey.res"));
    ASSERT_EQ(static_cast<int>(t.size()), c.table_lines);
    if (c.table_lines == 1) {
      EXPECT_EQ(t[0], "  0.190000E+001");  // the values only
    }
  }
}

TEST_F(SurveyJobs, CountsItsOwnEvaluations) {
  // A fit first, in the same process, then a survey stopped by its limit of 3:
  // the third evaluation ends the job before its line is written.
  dir_.write("fit.input",
             "****Spin\n1\n****GFactor\n1 2.0\n****Sus\nbsus 0.1\n****Fit\npowell\n2.0\ngf 1 4\n--\n"
             "****Params\nopmode fit s\nnouncert\n****End\n");
  dir_.write("fit_sus.exp", kSpinTable);
  testing::internal::CaptureStdout();
  zan_test::run_job(dir_.str(), "fit");
  testing::internal::GetCapturedStdout();
  run(spin_input("residual\n1.9 2.1 7\ngf 1 4\n--\n", "fititer 3\n"));
  const Strings log = zan_test::recording().text;
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[log.size() - 5], "Fit iteration limit reached.");
  EXPECT_TRUE(zan_test::ended_normally());
  EXPECT_EQ(lines_of(dir_.read("sv_survey.res")).size(), 2u);
}

// ---------------------------------------------------------------------------
// The developer runner zan_run as a child process.

using zan_test::ChildRun;
using zan_test::files_in;

bool temporary_or_lock(const std::string& name) {
  return name.find(".tmp") != std::string::npos || name.find(".lock") != std::string::npos;
}

// A table that cannot be written ends the run with the other tables' "IO error"
// report; no partial table replaces the older one and no temporary file stays.
TEST_F(SurveyJobs, WriteFailuresOfTheTableAndTheSnapshotsEndWithTheErrorExit) {
  struct Case {
    std::string name, survey, params, table;
  };
  // 2000 lines of 31 bytes in the survey table; with "save", 1000 temperature rows
  // in each point's susceptibility table.
  const std::vector<Case> cases = {
      {"survey table", "residual\n1.9 2.1 2000\ngf 1 4\n--\n", "", "sv_survey.res"},
      {"snapshot", "residual\n1.9 2.1 3\ngf 1 4\n--\n", "save\n", "sv_sus.res"},
  };
  std::string many_temps;
  for (int k = 1; k <= 1000; ++k) many_temps += std::to_string(k) + " 0.375\n";
  dir_.write("sv_sus.exp", many_temps);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("sv.input", spin_input(c.survey, c.params));
    dir_.write("sv_survey.res", "an older table\n");
    ChildRun run(dir_.str(), "sv", 16384);
    ASSERT_TRUE(run.started()) << run.error();
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const Strings log = run.log();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[log.size() - 5], "IO error  27 (File too large)");  // EFBIG
    EXPECT_EQ(log[log.size() - 4], "Check: " + c.table);
    EXPECT_EQ(log[log.size() - 2].rfind("ZAN exits erroneously", 0), 0u);
    if (c.table == "sv_survey.res") {
      EXPECT_EQ(dir_.read("sv_survey.res"), "an older table\n");
    }
    for (const std::string& f : files_in(dir_.path())) EXPECT_FALSE(temporary_or_lock(f)) << f;
  }
}

// The name of the survey table's temporary file once the survey has written
// some lines into it (waiting up to a minute), "" when it has not.
std::string table_being_written(const zan_test::TempDir& dir) {
  const auto writing = [&dir]() -> std::string {
    for (const std::string& f : files_in(dir.path()))
      if (f.rfind("sv_survey.res.tmp", 0) == 0 && std::filesystem::file_size(dir.path() / f) > 0)
        return f;
    return "";
  };
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (writing().empty() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return writing();
}

const char* const kLongSurvey = "residual\n1.9 2.1 1000000\ngf 1 4\n--\n";

// SIGINT stops the run as the window's Stop does: the engine unwinds, the table of
// the points done so far is in place, no temporary file or lock stays.
TEST_F(SurveyJobs, RunnerStoppedBySignalTakesTheNormalStopPath) {
  dir_.write("sv.input", spin_input(kLongSurvey, ""));
  dir_.write("sv_survey.res", "an older table\n");
  ChildRun run(dir_.str(), "sv");
  ASSERT_TRUE(run.started()) << run.error();
  // Stop once the survey has written some lines.
  ASSERT_FALSE(table_being_written(dir_).empty());
  run.signal(SIGINT);
  const int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  const Strings log = run.log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Run stopped by SIGINT");
  for (const std::string& f : files_in(dir_.path())) EXPECT_FALSE(temporary_or_lock(f)) << f;
  // This run's table, whole lines only, fewer than the grid's.
  const Strings t = lines_of(dir_.read("sv_survey.res"));
  ASSERT_FALSE(t.empty());
  EXPECT_LT(t.size(), 1000000u);
  for (const std::string& l : t) EXPECT_EQ(l.size(), 30u) << l;
}

// A run killed outright (SIGKILL, the out-of-memory killer) leaves its lock file
// and its temporary table; the next run of the job takes the lock over, removes
// that table and says so in its run log.
TEST_F(SurveyJobs, TheRunAfterAKilledOneRemovesItsTemporaryTable) {
  dir_.write("sv.input", spin_input(kLongSurvey, ""));
  std::string left;
  {
    ChildRun killed(dir_.str(), "sv");
    ASSERT_TRUE(killed.started()) << killed.error();
    left = table_being_written(dir_);
    ASSERT_FALSE(left.empty());
    killed.signal(SIGKILL);
    killed.wait();
  }
  ASSERT_TRUE(dir_.exists("sv.lock"));
  ASSERT_TRUE(dir_.exists(left));

  dir_.write("sv.input", spin_input("residual\n1.9 2.1 3\ngf 1 4\n--\n", ""));
  ChildRun next(dir_.str(), "sv");
  ASSERT_TRUE(next.started()) << next.error();
  const int status = next.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const Strings log = next.log();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Removed " + left +
                          ", a temporary file of an earlier run that ended without cleaning up"),
            log.end());
  for (const std::string& f : files_in(dir_.path())) EXPECT_FALSE(temporary_or_lock(f)) << f;
  EXPECT_EQ(lines_of(dir_.read("sv_survey.res")).size(), 3u);
}

}  // namespace
