// The files of a run as a set, through the engine entry: a stop during the
// write-out leaves either the older files of the job or the new ones, never a
// mix, and so does a write-out that fails; a run that takes over the lock of a
// run that ended without cleaning up removes that run's temporary files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "data/job_files.h"
#include "data/run_log.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "zan_driver.h"

namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;
using M = const data::ModelParams&;

const data::DriverServices g_real = data::default_driver_services();

void stop() { return_all.store(1); }

// Copies examples/<job> into dir and runs it.
void run_example(const zan_test::TempDir& dir, const std::string& job) {
  fs::copy(zan_test::source_dir() / "examples" / job, dir.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  zan_test::run_job(dir.str(), job);
}

// Every file in the folder but the job's input and experimental tables.
Names outputs(const zan_test::TempDir& dir) {
  Names names;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string ext = e.path().extension().string();
    if (ext != ".input" && ext != ".exp") names.insert(e.path().filename().string());
  }
  return names;
}

// Stand-ins that run the engine's own step, then stop the run.
void states_then_stop(M p) {
  g_real.calc_states(p);
  stop();
}
void tables_then_stop() {
  g_real.print_results();
  stop();
}
void tables_then_stop_once_in_place() {
  g_real.print_results();
  data::when_in_place(stop);
}
void matrices_then_stop(M p) {
  g_real.print_matrix_elements(p);
  stop();
}
void site_operators_then_stop() {
  g_real.site_operators();
  stop();
}
void wavefunction_then_stop(M p) {
  g_real.print_wave_function(p);
  stop();
}

using Services = data::DriverServices;

struct StopCase {
  const char* job;
  const char* moment;
  void (*install)(Services& s);  // nullptr: the run is not stopped
  bool new_set;                  // the new files are in place afterwards
};

TEST(FileSets, AStopDuringTheWriteOutLeavesTheOlderFilesOrTheNewOnesWhole) {
  const StopCase cases[] = {
      {"cu_dimer", "after the states report and its operator files",
       [](Services& s) { s.calc_states = states_then_stop; }, false},
      {"cu_dimer", "after the result tables",
       [](Services& s) { s.print_results = tables_then_stop; }, false},
      {"cu_dimer", "once the files are in place",
       [](Services& s) { s.print_results = tables_then_stop_once_in_place; }, true},
      {"cu_dimer", "not stopped", nullptr, true},
      {"s_one_zfs_mat", "after the matrix files",
       [](Services& s) { s.print_matrix_elements = matrices_then_stop; }, false},
      {"s_one_zfs_mat", "after the site operator files",
       [](Services& s) { s.site_operators = site_operators_then_stop; }, false},
      {"s_one_zfs_mat", "not stopped", nullptr, true},
      {"s_one_zfs_wav", "after the wavefunction and the levels",
       [](Services& s) { s.print_wave_function = wavefunction_then_stop; }, false},
      {"cu_dimer_fit", "after the tables of the first evaluation",
       [](Services& s) { s.print_results = tables_then_stop; }, false},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(std::string(c.job) + ", " + c.moment);
    // The files the job writes, from a run of its own.
    zan_test::TempDir fresh;
    run_example(fresh, c.job);
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    const Names written = outputs(fresh);
    ASSERT_GE(written.size(), 2u);

    zan_test::TempDir dir;
    for (const std::string& name : written) dir.write(name, "older\n");
    if (c.install != nullptr) c.install(data::driver_services());
    run_example(dir, c.job);
    data::driver_services() = data::default_driver_services();
    EXPECT_EQ(zan_test::ended_normally(), c.install == nullptr);

    EXPECT_EQ(outputs(dir), written);  // no temporary file, no lock
    for (const std::string& name : written)
      EXPECT_EQ(dir.read(name) == "older\n", !c.new_set) << name;
  }
  return_all.store(0);
}

// A spin 1/2 whose g-factor is fitted to its susceptibility and magnetisation;
// with "noprint" the result tables are written only at the end.
std::string fit_input(bool noprint) {
  return std::string("****Spin\n1\n****GFactor\n1 2.0\n****Sus\nbsus 0.1\n****Mag\ntmag 2 5\n"
                     "****Fit\npowell\n2.1\ngf 1 4\n--\n****Params\nopmode fit ms\n") +
         (noprint ? "noprint\n" : "") + "****End\n";
}

void write_fit_job(const zan_test::TempDir& dir, bool noprint) {
  dir.write("fit.input", fit_input(noprint));
  dir.write("fit_sus.exp", "2 0.394\n5 0.3941\n10 0.3941\n");
  dir.write("fit_mag.exp", "1 0.5 0.3\n3 0.9 0.7\n");
}

// A write-out that meets a folder standing at one of its targets places
// nothing, and the files the run placed before it go back: every target holds
// its older file byte for byte, the folder stays, and no temporary file or
// older file kept aside is left.
TEST(FileSets, AWriteOutMeetingAFolderLeavesTheOlderFilesWhole) {
  const struct {
    const char* job;
    bool noprint;  // fit only
    const char* folder_at;
    const char* where;
  } cases[] = {
      // The simulation's one write-out: the total operators, the states report,
      // then the result tables.
      {"s_half", false, "s_half_Sx.res", "first of the set"},
      {"s_half", false, "s_half_mag.res", "middle of the set"},
      {"s_half", false, "s_half_G.res", "last of the set"},
      // The fit places its tables after every evaluation, with fit.best first
      // from the first improvement on, and last at the end of the run.
      {"fit", false, "fit_mag.res", "first of the first evaluation's set"},
      {"fit", false, "fit_sus.res", "last of the first evaluation's set"},
      {"fit", false, "fit.best", "first of an improvement's set, tables placed before"},
      {"fit", true, "fit_sus.res", "last of the run's last set, fit.best placed before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.job) + (c.noprint ? " (noprint)" : "") + ": " + c.folder_at +
                 ", " + c.where);
    const bool fit = std::string(c.job) == "fit";
    const auto prepare = [&](const zan_test::TempDir& dir) {
      if (fit) {
        write_fit_job(dir, c.noprint);
        zan_test::run_job(dir.str(), c.job);
      } else {
        run_example(dir, c.job);
      }
    };
    // The files the job writes, from a run of its own.
    zan_test::TempDir fresh;
    prepare(fresh);
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    const Names written = outputs(fresh);
    ASSERT_GE(written.size(), 3u);
    ASSERT_TRUE(written.contains(c.folder_at));

    zan_test::TempDir dir;
    for (const std::string& name : written)
      if (name != c.folder_at) dir.write(name, "older " + name + "\n");
    fs::create_directory(dir.path() / c.folder_at);
    prepare(dir);
    EXPECT_FALSE(zan_test::ended_normally());
    const std::vector<std::string> log = zan_test::recording().text;
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[log.size() - 5], "IO error  21 (Is a directory)");
    EXPECT_EQ(log[log.size() - 4], std::string("Check: ") + c.folder_at);

    EXPECT_EQ(outputs(dir), written);  // no temporary file, no older file kept aside, no lock
    EXPECT_TRUE(fs::is_directory(dir.path() / c.folder_at));
    EXPECT_TRUE(fs::is_empty(dir.path() / c.folder_at));
    for (const std::string& name : written) {
      if (name == c.folder_at) continue;
      EXPECT_EQ(dir.read(name), "older " + name + "\n") << name;
    }
  }
  return_all.store(0);
}

// A lock file with no holder is what a run leaves when it is killed: the next
// run takes it over, removes the temporary files of that job and says so; those
// of another job, even one whose name begins with this job's, stay.  An older
// file the killed run kept aside goes back to its place when that is empty (the
// run had moved it away and not yet placed the new one), else it goes too.
TEST(FileSets, TakingOverALeftLockRemovesThatJobsTemporaryFiles) {
  const std::vector<std::string> left = {"s_half_states.res.tmp0a1b2c",
                                         "s_half_survey.res.tmpzz9zz9", "s_half_Sx.res.tmpabcdef"};
  const std::vector<std::string> others = {"s_half_b_survey.res.tmp0a1b2c", "s_half_b.lock",
                                           "s_half_sus.res.tmp", "notes.txt"};
  for (const bool stale_lock : {true, false}) {
    SCOPED_TRACE(stale_lock ? "with the lock left behind" : "without a lock");
    zan_test::TempDir dir;
    if (stale_lock) dir.write("s_half.lock", "");
    for (const std::string& name : left) dir.write(name, "left\n");
    for (const std::string& name : others) dir.write(name, "other\n");
    run_example(dir, "s_half");
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();

    std::vector<std::string> removed;
    for (const std::string& line : zan_test::run_log_body("s_half"))
      if (line.rfind("Removed ", 0) == 0) removed.push_back(line);
    const std::string whose = ", a temporary file of an earlier run that ended without cleaning up";
    if (stale_lock)
      EXPECT_EQ(removed, (std::vector<std::string>{"Removed " + left[2] + whose,
                                                   "Removed " + left[0] + whose,
                                                   "Removed " + left[1] + whose}));
    else
      EXPECT_TRUE(removed.empty());
    for (const std::string& name : left) EXPECT_EQ(dir.exists(name), !stale_lock) << name;
    for (const std::string& name : others) EXPECT_EQ(dir.read(name), "other\n") << name;
    EXPECT_FALSE(dir.exists("s_half.lock"));
  }
  // s_half computes no magnetocaloric effect and keeps no .best: its run leaves both alone.
  for (const bool stale_lock : {true, false}) {
    SCOPED_TRACE(stale_lock ? "older files, with the lock left behind" : "older files, no lock");
    zan_test::TempDir dir;
    if (stale_lock) dir.write("s_half.lock", "");
    dir.write("s_half.best.old0a1b2c", "older best\n");
    dir.write("s_half_mce.res.oldzz9zz9", "older mce\n");
    dir.write("s_half_mce.res", "newer mce\n");
    run_example(dir, "s_half");
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    std::vector<std::string> lines;
    for (const std::string& line : zan_test::run_log_body("s_half"))
      if (line.rfind("Removed ", 0) == 0 || line.rfind("Put back ", 0) == 0) lines.push_back(line);
    if (stale_lock) {
      EXPECT_EQ(lines, (std::vector<std::string>{
                           "Put back s_half.best, an older file kept aside by an earlier run "
                           "that ended without cleaning up",
                           "Removed s_half_mce.res.oldzz9zz9, an older file kept aside by an "
                           "earlier run that ended without cleaning up"}));
      EXPECT_EQ(dir.read("s_half.best"), "older best\n");
      EXPECT_FALSE(dir.exists("s_half.best.old0a1b2c"));
      EXPECT_FALSE(dir.exists("s_half_mce.res.oldzz9zz9"));
    } else {
      EXPECT_TRUE(lines.empty());
      EXPECT_FALSE(dir.exists("s_half.best"));
    }
    EXPECT_EQ(dir.read("s_half_mce.res"), "newer mce\n");
  }
}

}  // namespace
