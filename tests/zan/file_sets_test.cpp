// The files of a run as a set, through the engine entry: a stop during the
// write-out leaves either the older files of the job or the new ones, never a
// mix, and so does a write-out that fails; a run that takes over the lock of a
// run killed outright puts back the older files of the job, or leaves the set
// that run ended, removes what that run recorded as its own, and touches no
// other file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/job_files.h"
#include "data/job_lock.h"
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
// "noprint" leaves the run log without the evaluations' reports.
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

// The same spin surveyed over three g values, keeping every point's
// magnetisation and susceptibility tables as snapshots.
void write_survey_job(const zan_test::TempDir& dir) {
  dir.write("sur.input",
            "****Spin\n1\n****GFactor\n1 2.0\n****Sus\nbsus 0.1\n****Mag\ntmag 2 5\n"
            "****Survey\nresidual\n1.9 2.1 3\ngf 1 4\n--\n****Params\nopmode sur ms\nsave\n"
            "****End\n");
  dir.write("sur_sus.exp", "2 0.394\n5 0.3941\n10 0.3941\n");
  dir.write("sur_mag.exp", "1 0.5 0.3\n3 0.9 0.7\n");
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
      // The fit places its tables and then fit.best at its first evaluation and
      // at every improvement, and again at the end of the run.
      {"fit", false, "fit_mag.res", "first of the first evaluation's set"},
      {"fit", false, "fit_sus.res", "middle of the first evaluation's set"},
      {"fit", false, "fit.best", "last of the first evaluation's set"},
      {"fit", true, "fit_sus.res", "middle of the first evaluation's set"},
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

// The record of the journal that cannot be written in a test (its first word,
// or "header"), as on a full disk; empty: every one can.
std::string g_full_at;
const data::detail::FileCalls g_engine_calls = data::detail::file_calls();

ssize_t write_until_full(int fd, const void* data, std::size_t size, off_t offset) {
  const std::string_view text(static_cast<const char*>(data), size);
  const std::string_view record = offset == 0 ? "header" : text.substr(0, text.find(' '));
  if (record == g_full_at) {
    errno = ENOSPC;
    return -1;
  }
  return g_engine_calls.write(fd, data, size, offset);
}

// A journal that cannot be written, at its header or at any record a
// write-out needs, ends the run naming the lock file that holds it, and the
// older files stay whole, with nothing stray; one that cannot take the end of
// the run's set leaves the new set whole.
TEST(FileSets, AJournalThatCannotBeWrittenIsNamedAndLeavesTheOlderFiles) {
  zan_test::TempDir fresh;
  run_example(fresh, "s_half");
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  const Names written = outputs(fresh);
  data::detail::FileCalls calls = g_engine_calls;
  calls.write = &write_until_full;
  data::detail::set_file_calls(calls);
  for (const char* record : {"header", "make", "tmp", "keep", "new"}) {
    SCOPED_TRACE(std::string("full at ") + record);
    g_full_at = record;
    zan_test::TempDir dir;
    bool keep = true;
    for (const std::string& name : written) {
      if (keep) dir.write(name, "older " + name + "\n");
      keep = !keep;
    }
    fs::copy(zan_test::source_dir() / "examples" / "s_half", dir.path());
    const std::map<std::string, std::string> older = zan_test::contents_of(dir.path());
    zan_test::run_job(dir.str(), "s_half");
    EXPECT_FALSE(zan_test::ended_normally());
    const std::vector<std::string> log = zan_test::recording().text;
    const auto at = std::find(log.begin(), log.end(), "IO error  28 (No space left on device)");
    ASSERT_NE(at, log.end()) << zan_test::text_log();
    ASSERT_NE(at + 1, log.end());
    EXPECT_EQ(at[1], "Check: s_half.lock");
    EXPECT_EQ(zan_test::contents_of(dir.path()), older);
  }
  // The journal full at its last record, once every file is in place: the
  // new set stays whole, and nothing is left of the run.
  g_full_at = "done";
  zan_test::TempDir dir;
  for (const std::string& name : written) dir.write(name, "older " + name + "\n");
  run_example(dir, "s_half");
  EXPECT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  EXPECT_EQ(outputs(dir), written);
  for (const std::string& name : written) EXPECT_EQ(dir.read(name), fresh.read(name)) << name;
  data::detail::set_file_calls(g_engine_calls);
  g_full_at.clear();
  return_all.store(0);
}

// Files of a user's whose names look like those of the engine's temporary files
// and older files kept aside: dated copies, a backup, a file being downloaded.
std::vector<std::string> look_alikes(const std::string& job) {
  return {job + "_sus.res.old241215", job + ".best.oldbackup", job + "_zeeman.res.old241215",
          job + "_mag.res.old0a1b2c", job + "_sus.res.tmpabc123", job + ".best.tmpzzzzzz",
          job + "_levels.res.tmp000000"};
}

// zan_kill_run on dir and job, killed before or after the step-th system call
// of the run's write-outs (0: never); nolink: older files are moved aside.  What
// it prints goes to the file `out`.  Its wait status.
int run_killed(const zan_test::TempDir& dir, const std::string& job, bool after, int step,
               bool nolink, const std::string& out = "/dev/null") {
  const std::string dir_arg = dir.str(), when = after ? "after" : "before",
                    n = std::to_string(step);
  std::vector<char*> argv = {const_cast<char*>(ZAN_KILL_RUN_PATH),
                             const_cast<char*>(dir_arg.c_str()), const_cast<char*>(job.c_str()),
                             const_cast<char*>(when.c_str()), const_cast<char*>(n.c_str())};
  if (nolink) argv.push_back(const_cast<char*>("nolink"));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0666);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, ZAN_KILL_RUN_PATH, &quiet, nullptr, argv.data(), environ) == 0)
    ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&quiet);
  return status;
}

// The system calls of the write-outs of a run of job in dir that is not killed,
// as zan_kill_run lists them ("create j_sus.res.tmp0a1b2c", "write done", ...).
std::vector<std::string> calls_of_run(const zan_test::TempDir& dir, const std::string& job,
                                      bool nolink) {
  zan_test::TempDir listing;
  const std::string out = listing.str() + "/calls";
  const int status = run_killed(dir, job, false, 0, nolink, out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<std::string> calls;
  std::istringstream in(zan_test::read_file(out));
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  return calls;
}

// The number (from 1) of the first call that begins with `what`; 0 when none does.
int first_call(const std::vector<std::string>& calls, const std::string& what) {
  for (std::size_t k = 0; k < calls.size(); ++k)
    if (calls[k].starts_with(what)) return static_cast<int>(k) + 1;
  return 0;
}

// Two sets of a fit are equal but for the uncertainties in its .best, which
// come from random steps: there only the name counts.
bool same_set(const std::map<std::string, std::string>& a,
              const std::map<std::string, std::string>& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [name, content] : a) {
    if (!b.contains(name)) return false;
    if (!name.ends_with(".best") && b.at(name) != content) return false;
  }
  return true;
}

// A run killed outright at any system call of its write-outs (SIGKILL: no
// clean-up of its own), each create, journal write, flush, link, rename and
// removal, is undone by the run that takes over its lock, or, once its journal
// says its set has ended, left with its set: every file the job writes holds,
// byte for byte, what it held before the killed run (one the job did not have
// is gone), or what a run to the end leaves, and no temporary file, older file
// kept aside or lock is left; the user's files with names like the engine's
// own stay as they are.  A simulation's one write-out of several tables, and a
// fit's many (its tables with fit.best at its first evaluation and after each
// improvement), with the older files kept as second names and moved aside.
// A survey with snapshots, which moves each point's tables on to numbered
// names and places its table at the end, over an earlier survey's snapshots
// and a table of a simulation that its first point replaces and moves away.
// Run to its end, the job leaves the user's files as they are too.
TEST(FileSets, TheRunAfterAKillLeavesTheOlderOrTheNewerSetAndTouchesNoUsersFile) {
  const struct {
    const char* job;
    bool nolink;
  } cases[] = {{"j", false},   {"j", true},   {"fit", false},
               {"fit", true},  {"sur", false}, {"sur", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.job) + (c.nolink ? ", older files moved aside" : ", linked"));
    const bool fit = std::string(c.job) == "fit";
    const bool survey = std::string(c.job) == "sur";
    // The job's input and measured tables.
    const auto prepare = [fit, survey](const zan_test::TempDir& dir) {
      if (survey) {
        write_survey_job(dir);
      } else if (fit) {
        write_fit_job(dir, false);
        // Five evaluations from a start that the 4th and the 5th improve: the
        // tables and fit.best are placed three times, at the 1st, 4th and 5th.
        std::string input = fit_input(false);
        input.replace(input.find("2.1\n"), 3, "2.3");
        input.insert(input.find("****End"), "fititer 5\n");
        dir.write("fit.input", input);
      } else {
        dir.write("j.input", zan_test::read_file(zan_test::source_dir() / "examples" / "s_half" /
                                                 "s_half.input"));
      }
    };
    // The files the job writes, from a run of its own.
    zan_test::TempDir fresh;
    prepare(fresh);
    zan_test::run_job(fresh.str(), c.job);
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    const Names written = outputs(fresh);
    ASSERT_GE(written.size(), 3u);
    if (survey) {
      EXPECT_EQ(written, (Names{"sur_survey.res", "sur_mag.survey.1", "sur_mag.survey.2",
                                "sur_mag.survey.3", "sur_sus.survey.1", "sur_sus.survey.2",
                                "sur_sus.survey.3"}));
    }

    // Before the run: every other file the job writes, the others missing.
    zan_test::TempDir start;
    prepare(start);
    std::map<std::string, std::string> older = zan_test::contents_of(start.path());
    bool keep = true;
    for (const std::string& name : written) {
      if (keep) older[name] = "older " + name + "\n";
      keep = !keep;
    }
    for (const std::string& name : look_alikes(c.job)) older[name] = "the user's " + name + "\n";
    if (survey) {
      // A table the survey's first point replaces and moves away, and a
      // snapshot of a point beyond its grid, which it leaves.
      older["sur_sus.res"] = "older sur_sus.res\n";
      older["sur_sus.survey.4"] = "older sur_sus.survey.4\n";
      for (const char* name : {"sur_sus.survey.1.old0a1b2c", "sur_mag.survey.2.tmpabc123"})
        older[name] = std::string("the user's ") + name + "\n";
    }
    std::map<std::string, std::string> newer = older;
    for (const std::string& name : written) newer[name] = fresh.read(name);
    if (survey) newer.erase("sur_sus.res");

    // A run to the end: the newer set, and the calls it made.
    zan_test::TempDir whole;
    for (const auto& [name, content] : older) whole.write(name, content);
    const std::vector<std::string> calls = calls_of_run(whole, c.job, c.nolink);
    EXPECT_TRUE(same_set(zan_test::contents_of(whole.path()), newer));
    // The set ends with the journal's "done", then the older files kept aside
    // and the lock are removed.
    const int done = first_call(calls, "write done");
    ASSERT_GT(done, 0);
    for (const char* kind : {"write make", "create", "write tmp", "write ready", "write keep", "write new",
                             "fdatasync", "fsync", "link", "rename", "unlink"})
      EXPECT_GT(first_call(calls, kind), 0) << kind;
    EXPECT_GT(first_call(std::vector<std::string>(calls.begin() + done, calls.end()), "unlink"), 0)
        << "no removal after done";

    for (int step = 1; step <= static_cast<int>(calls.size()); ++step) {
      for (const bool after : {false, true}) {
        SCOPED_TRACE(std::string(after ? "after" : "before") + " call " + std::to_string(step) +
                     ", " + calls[step - 1]);
        zan_test::TempDir dir;
        for (const auto& [name, content] : older) dir.write(name, content);
        const int status = run_killed(dir, c.job, after, step, c.nolink);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        const bool lock_left = dir.exists(std::string(c.job) + ".lock");
        EXPECT_TRUE(lock_left || (after && step == static_cast<int>(calls.size())));
        data::JobLock next;
        ASSERT_EQ(next.acquire(dir.str(), c.job), data::JobLock::locked);
        EXPECT_EQ(next.took_over(), lock_left);
        next.release();
        const bool set_ended = step > done || (step == done && after);
        const std::map<std::string, std::string> now = zan_test::contents_of(dir.path());
        if (set_ended) {
          EXPECT_TRUE(same_set(now, newer));
        } else {
          EXPECT_EQ(now, older);
        }
      }
    }
  }
}

// A target that the user replaces after the kill, whether it still held its
// older file or already the killed run's new one, or whose new table the user
// writes into, keeps the user's file: the older file kept aside stays beside
// it under its second name, and the run log names both.  Everything else goes
// back to the older set.
TEST(FileSets, AFileTheUserPutInPlaceAfterAKillStaysAndTheOlderOneBesideIt) {
  const struct {
    bool after;       // killed after the first rename, else before it
    bool written_to;  // the user writes into the file there, else puts a new one there
  } cases[] = {{false, false}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    const bool after = c.after;
    SCOPED_TRACE(std::string(after ? "killed after the first rename" : "killed before the first rename") +
                 (c.written_to ? ", the new table written to" : ", a new file put there"));
    zan_test::TempDir dir;
    write_fit_job(dir, false);
    for (const char* name : {"fit_sus.res", "fit_mag.res"})
      dir.write(name, std::string("older ") + name + "\n");
    const std::map<std::string, std::string> older = zan_test::contents_of(dir.path());
    int first_rename = 0;
    std::string target;
    {
      zan_test::TempDir listing;
      write_fit_job(listing, false);
      for (const auto& [name, content] : older) listing.write(name, content);
      const std::vector<std::string> calls = calls_of_run(listing, "fit", false);
      first_rename = first_call(calls, "rename ");
      ASSERT_GT(first_rename, 0);
      target = calls[first_rename - 1].substr(calls[first_rename - 1].rfind(' ') + 1);
    }
    ASSERT_TRUE(older.contains(target)) << target;
    ASSERT_EQ(WTERMSIG(run_killed(dir, "fit", after, first_rename, false)), SIGKILL);
    std::string kept;
    for (const std::string& name : outputs(dir))
      if (name.starts_with(target + ".old")) kept = name;
    ASSERT_FALSE(kept.empty());
    if (c.written_to) {
      dir.write(target, "the user's table\n");
    } else {
      dir.write("copy", "the user's table\n");
      fs::rename(dir.path() / "copy", dir.path() / target);
    }

    // The next run computes only operator files, which are none of the fit's.
    dir.write("fit.input", "****Spin\n1\n****Params\nopmode mat l\n****End\n");
    zan_test::run_job(dir.str(), "fit");
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    const std::string line = "Did not put back " + target +
                             ", an older file kept aside by an earlier run that ended without "
                             "cleaning up: " + target +
                             " now holds another file, and the older one stays as " + kept;
    const std::vector<std::string> log = zan_test::run_log_body("fit");
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << zan_test::text_log();
    std::map<std::string, std::string> now = zan_test::contents_of(dir.path());
    EXPECT_EQ(now[target], "the user's table\n");
    EXPECT_EQ(now[kept], older.at(target));
    for (const auto& [name, content] : older) {
      if (name != target && name != "fit.input") {
        EXPECT_EQ(now[name], content) << name;
      }
    }
    // Besides, only the operator files of the next run.
    for (const auto& [name, content] : now) {
      if (older.contains(name) || name == kept) continue;
      EXPECT_TRUE(name.find(".old") == name.npos && name.find(".tmp") == name.npos &&
                  name.find(".lock") == name.npos && name.find(".best") == name.npos)
          << name;
    }
  }
}

// A lock file with no holder and no journal in it (left by a run of an older
// version, or a user's file of that name) is taken over and records nothing:
// the next run removes no file, whatever its name, and says nothing of it.
TEST(FileSets, TakingOverALockWithoutAJournalTouchesNoFile) {
  std::vector<std::string> others = look_alikes("s_half");
  for (const char* name : {"s_half_states.res.tmp0a1b2c", "s_half_survey.res.tmpzz9zz9",
                           "s_half_Sx.res.tmpabcdef", "s_half_b_survey.res.tmp0a1b2c",
                           "s_half.best.old0a1b2c", "s_half_mce.res.oldzz9zz9", "s_half_b.lock"})
    others.push_back(name);
  for (const char* lock : {"", "s_half_sus.res.tmpabc123\n", "zan-journal 1\n"}) {
    SCOPED_TRACE(std::string("lock file holding \"") + lock + "\"");
    zan_test::TempDir dir;
    dir.write("s_half.lock", lock);
    for (const std::string& name : others) dir.write(name, "other\n");
    run_example(dir, "s_half");
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    for (const std::string& line : zan_test::run_log_body("s_half"))
      EXPECT_FALSE(line.starts_with("Removed ") || line.starts_with("Put back ")) << line;
    for (const std::string& name : others) EXPECT_EQ(dir.read(name), "other\n") << name;
    EXPECT_FALSE(dir.exists("s_half.lock"));
    EXPECT_FALSE(dir.exists("s_half.best"));
  }
}

// The run that takes over says in its run log what it put back and removed.
TEST(FileSets, TheRunAfterAKillNamesWhatItPutBackAndRemoved) {
  zan_test::TempDir dir;
  write_fit_job(dir, false);
  dir.write("fit_sus.res", "older sus\n");
  // Killed after the first rename of the first write-out: fit_mag.res (new) is
  // in place, fit_sus.res and fit.best still wait.
  int first_rename = 0;
  {
    zan_test::TempDir listing;
    write_fit_job(listing, false);
    listing.write("fit_sus.res", "older sus\n");
    first_rename = first_call(calls_of_run(listing, "fit", false), "rename ");
  }
  ASSERT_GT(first_rename, 0);
  ASSERT_EQ(WTERMSIG(run_killed(dir, "fit", true, first_rename, false)), SIGKILL);
  std::string waiting, waiting_best, kept;
  for (const std::string& name : outputs(dir)) {
    if (name.starts_with("fit_sus.res.tmp")) waiting = name;
    if (name.starts_with("fit.best.tmp")) waiting_best = name;
    if (name.starts_with("fit_sus.res.old")) kept = name;
  }
  ASSERT_FALSE(waiting.empty());
  ASSERT_FALSE(waiting_best.empty());
  ASSERT_FALSE(kept.empty());
  ASSERT_TRUE(dir.exists("fit_mag.res"));
  dir.write("fit.input", "****Spin\n1\n****Params\nopmode mat l\n****End\n");
  zan_test::run_job(dir.str(), "fit");
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  std::vector<std::string> lines;
  for (const std::string& line : zan_test::run_log_body("fit"))
    if (line.starts_with("Removed ") || line.starts_with("Put back ")) lines.push_back(line);
  const std::string earlier = " an earlier run that ended without cleaning up";
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Removed fit_mag.res, made where the job had none by" + earlier,
                       "Removed " + kept + ", an older file kept aside by" + earlier,
                       "Removed " + waiting + ", a temporary file of" + earlier,
                       "Removed " + waiting_best + ", a temporary file of" + earlier}));
  EXPECT_EQ(dir.read("fit_sus.res"), "older sus\n");
  EXPECT_FALSE(dir.exists("fit_mag.res"));
}

}  // namespace
