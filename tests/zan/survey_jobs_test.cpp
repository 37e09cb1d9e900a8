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

#include "data/job_files.h"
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
// system's reason, and the survey takes back the snapshots it saved before:
// the folder holds the earlier snapshot and table again.
TEST_F(SurveyJobs, ASnapshotThatCannotBeSavedIsNamed) {
  const std::string input = spin_input("residual\n1.9 2.1 3\ngf 1 4\n--\n", "save\n");
  dir_.write("sv.input", input);
  dir_.write("sv_sus.survey.1", "an earlier snapshot\n");
  dir_.write("sv_survey.res", "an earlier table\n");
  std::filesystem::create_directory(dir_.path() / "sv_sus.survey.2");
  const auto before = zan_test::contents_of(dir_.path());
  run(input);
  const Strings log = zan_test::recording().text;
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log[log.size() - 2].rfind("ZAN exits erroneously", 0), 0u) << zan_test::text_log();
  EXPECT_EQ(Strings(log.end() - 6, log.end() - 3),
            (Strings{"IO error  21 (Is a directory)", "Error saving survey for Susceptibility",
                     "Check: sv_sus.survey.2"}));
  EXPECT_EQ(zan_test::contents_of(dir_.path()), before);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "sv_sus.survey.2"));
}

// The system calls with which the engine makes, places and removes the files
// of a job, as "create <name>", "rename <from> <to>", "link <name>" and "unlink
// <name>", in the order made.
Strings g_file_calls;
data::detail::FileCalls g_engine_calls;

std::string file_name(const char* path) { return std::filesystem::path(path).filename().string(); }

int recorded_create(const char* path) {
  g_file_calls.push_back("create " + file_name(path));
  return g_engine_calls.create(path);
}
int recorded_rename(const char* from, const char* to) {
  g_file_calls.push_back("rename " + file_name(from) + " " + file_name(to));
  return g_engine_calls.rename(from, to);
}
int recorded_link(const char* from, const char* to) {
  g_file_calls.push_back("link " + file_name(to));
  return g_engine_calls.link(from, to);
}
int recorded_unlink(const char* path) {
  g_file_calls.push_back("unlink " + file_name(path));
  return g_engine_calls.unlink(path);
}

// A survey that fails leaves the folder as the survey before it left it: its
// table and snapshots, and a table of a simulation, byte for byte, with
// nothing of the failed run.  A target beyond its grid is refused before the
// first point, without a file made or renamed; a g value below zero fails at
// the first point, or at the third, after the survey has saved two points'
// snapshots (moving the simulation's table away) and written two lines.
TEST_F(SurveyJobs, AFailedSurveyLeavesTheEarlierTableAndSnapshots) {
  const std::string gone_negative = "G-Factors have gone negative. Best that we stop here...";
  struct Case {
    std::string name, survey, letters, params;
    Strings lines;  // the run log's last lines before the error banner
    bool refused;   // before the first point
  };
  const std::vector<Case> cases = {
      {"susceptibility indices out of range", "'s(1,9)'\n1.9 2.1 3\ngf 1 4\n--\n", "ms", "save\n",
       {"Indices out of range for susceptibility survey", "s(1,9)", "Num. Sus. Fields =  1",
        "Num. Sus. Temps =  3"},
       true},
      {"magnetisation indices out of range", "'m(3,1)'\n1.9 2.1 3\ngf 1 4\n--\n", "m", "",
       {"Indices out of range for magnetization survey", "m(3,1)", "Num. Mag. Fields =  2",
        "Num. Mag. Temps =  2"},
       true},
      {"negative g at the first point", "residual\n-0.1 1 3\ngf 1 4\n--\n", "ms", "save\n",
       {gone_negative, "Trial value of parameter 1 (GF   1  4): -0.1000000000000000"}, false},
      {"negative g at the third point", "residual\n0.5 -0.5 3\ngf 1 4\n--\n", "ms", "save\n",
       {gone_negative, "Trial value of parameter 1 (GF   1  4): -0.5000000000000000"}, false},
      {"negative g at the third point, no snapshots", "residual\n0.5 -0.5 3\ngf 1 4\n--\n", "ms",
       "", {gone_negative, "Trial value of parameter 1 (GF   1  4): -0.5000000000000000"}, false},
  };
  // The earlier survey, with snapshots, and a simulation's table.
  run(spin_input("residual\n1.9 2.1 3\ngf 1 4\n--\n", "save\n", "ms"));
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  ASSERT_EQ(lines_of(dir_.read("sv_survey.res")).size(), 3u);
  dir_.write("sv_sus.res", "a simulation's table\n");
  const auto earlier = zan_test::contents_of(dir_.path());
  ASSERT_EQ(earlier.size(), 11u);  // input, 2 measured tables, 1 + 6 of the survey, 1 simulated
  g_engine_calls = data::detail::file_calls();
  data::detail::FileCalls calls = g_engine_calls;
  calls.create = &recorded_create;
  calls.rename = &recorded_rename;
  calls.link = &recorded_link;
  calls.unlink = &recorded_unlink;
  data::detail::set_file_calls(calls);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = spin_input(c.survey, c.params, c.letters);
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directory(dir_.path());
    for (const auto& [name, content] : earlier) dir_.write(name, content);
    dir_.write("sv.input", input);
    const auto before = zan_test::contents_of(dir_.path());
    g_file_calls.clear();
    run(input);
    const Strings log = zan_test::recording().text;
    ASSERT_GE(log.size(), c.lines.size() + 3);
    EXPECT_EQ(log[log.size() - 2].rfind("ZAN exits erroneously", 0), 0u) << zan_test::text_log();
    for (std::size_t k = 0; k < c.lines.size(); ++k)
      EXPECT_EQ(log[log.size() - 3 - c.lines.size() + k], c.lines[k]);
    EXPECT_EQ(zan_test::contents_of(dir_.path()), before);
    if (c.refused) {
      EXPECT_EQ(g_file_calls, Strings{"unlink sv.lock"});
    } else {
      EXPECT_GT(g_file_calls.size(), 1u);
    }
  }
  data::detail::set_file_calls(g_engine_calls);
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
  };
  const std::vector<Case> cases = {
      // A target of an observable takes two indices, refused when the input is read.
      {"target without indices", "s\n1.9 2.1 3\ngf 1 4\n--\n", "s",
       {"s", target_rule("s"), std::string(53, '<') + " ERROR!"}},
      {"index not a number", "'m(a,1)'\n1.9 2.1 3\ngf 1 4\n--\n", "m",
       {"'m(a,1)'", target_rule("m"), std::string(53, '<') + " ERROR!"}},
      {"three indices", "s(1,3,5)\n1.9 2.1 3\ngf 1 4\n--\n", "s",
       {"s(1,3,5)", target_rule("s"), std::string(53, '<') + " ERROR!"}},
      {"grid too large", "residual\n1 2 50000\ngf 1 4\n--\n1 2 50000\nti\n--\n", "s",
       {"1 2 50000",
        "A survey may have at most 1000000 points (the steps of all parameters multiplied). "
        "Check: ****Survey block",
        std::string(53, '<') + " ERROR!"}},
      {"code without its observable", "residual\n0 0.001 3\nti\n--\n", "m",
       {"TI in survey but not calculating Susceptibility?"}},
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
    EXPECT_FALSE(dir_.exists("sv_survey.res"));
  }
}

TEST_F(SurveyJobs, CountsItsOwnEvaluations) {
  // A fit first, in the same process, then a survey stopped by its limit of 3:
  // the third evaluation ends the job before its line is written.  Stopped so,
  // a survey that keeps snapshots keeps those of the points it wrote, and the
  // tables of the third.
  dir_.write("fit.input",
             "****Spin\n1\n****GFactor\n1 2.0\n****Sus\nbsus 0.1\n****Fit\npowell\n2.0\ngf 1 4\n--\n"
             "****Params\nopmode fit s\nnouncert\n****End\n");
  dir_.write("fit_sus.exp", kSpinTable);
  testing::internal::CaptureStdout();
  zan_test::run_job(dir_.str(), "fit");
  testing::internal::GetCapturedStdout();
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "with snapshots" : "without snapshots");
    run(spin_input("residual\n1.9 2.1 7\ngf 1 4\n--\n", save ? "fititer 3\nsave\n" : "fititer 3\n"));
    const Strings log = zan_test::recording().text;
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[log.size() - 5], "Fit iteration limit reached.");
    EXPECT_TRUE(zan_test::ended_normally());
    EXPECT_EQ(lines_of(dir_.read("sv_survey.res")).size(), 2u);
    EXPECT_EQ(dir_.exists("sv_sus.survey.1") && dir_.exists("sv_sus.survey.2"), save);
    EXPECT_FALSE(dir_.exists("sv_sus.survey.3"));
    EXPECT_EQ(dir_.exists("sv_sus.res"), save);
  }
}

// ---------------------------------------------------------------------------
// The developer runner zan_run as a child process.

using zan_test::ChildRun;
using zan_test::files_in;

bool temporary_or_lock(const std::string& name) {
  return name.find(".tmp") != std::string::npos || name.find(".lock") != std::string::npos;
}

// A table that cannot be written ends the run with the other tables' "IO error"
// report; no partial table replaces the older one (a survey that fails at its
// result tables leaves the older survey table as well), and no temporary file
// stays.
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
    EXPECT_EQ(dir_.read("sv_survey.res"), "an older table\n");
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
// the points done so far is in place, no temporary file or lock stays; with
// snapshots, those of the points in the table stay, and no older file kept aside.
TEST_F(SurveyJobs, RunnerStoppedBySignalTakesTheNormalStopPath) {
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "with snapshots" : "without snapshots");
    zan_test::TempDir dir;
    dir.write("sv_sus.exp", kSpinTable);
    dir.write("sv.input", spin_input(kLongSurvey, save ? "save\n" : ""));
    dir.write("sv_survey.res", "an older table\n");
    ChildRun run(dir.str(), "sv");
    ASSERT_TRUE(run.started()) << run.error();
    // Stop once the survey has written some lines.
    ASSERT_FALSE(table_being_written(dir).empty());
    run.signal(SIGINT);
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    const Strings log = run.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Run stopped by SIGINT");
    std::size_t snapshots = 0;
    for (const std::string& f : files_in(dir.path())) {
      EXPECT_FALSE(temporary_or_lock(f) || f.find(".old") != std::string::npos) << f;
      if (f.starts_with("sv_sus.survey.")) ++snapshots;
    }
    // This run's table, whole lines only, fewer than the grid's.
    const Strings t = lines_of(dir.read("sv_survey.res"));
    ASSERT_FALSE(t.empty());
    EXPECT_LT(t.size(), 1000000u);
    for (const std::string& l : t) EXPECT_EQ(l.size(), 30u) << l;
    if (save) {
      EXPECT_EQ(snapshots, t.size());
      EXPECT_TRUE(dir.exists("sv_sus.survey." + std::to_string(t.size())));
    } else {
      EXPECT_EQ(snapshots, 0u);
    }
  }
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
