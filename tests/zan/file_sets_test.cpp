// The files of a run as a set, through the engine entry: a stop during the
// write-out leaves either the older files of the job or the new ones, never a
// mix; a run that takes over the lock of a run that ended without cleaning up
// removes that run's temporary files.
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

// A lock file with no holder is what a run leaves when it is killed: the next
// run takes it over, removes the temporary files of that job and says so; those
// of another job, even one whose name begins with this job's, stay.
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
}

}  // namespace
