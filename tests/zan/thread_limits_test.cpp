// Limits on threads, through the developer runner in a child process: under a
// limit on the processes of its user (RLIMIT_NPROC, as prlimit --nproc or a
// cluster's cgroup sets it) a job whose regions ask for more threads than can
// be created runs on fewer, says so once and ends normally with the numbers of
// an unlimited run, its lock and temporary files gone; OMP_NUM_THREADS and
// OMP_THREAD_LIMIT, which the OpenMP runtime reads when the process starts,
// change nothing in the numbers either.
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/teams.h"
#include "support/test_util.h"
#include "zan/child_run.h"

namespace {

// Three spins 3/2 (dimension 64, complex matrices over a powder grid): every
// kind of region of the engine asks for a team (orientations of two powder
// calculators, tensor components, Zeeman field points).
constexpr const char* kJob =
    "****Spin\n3\n3\n3\n"
    "****CrystalField\n1 2 0 -0.5\n2 2 2 0.1\n3 2 0 0.3\n"
    "****Exchange\n1 2 -2.0\n2 3 -1.5\n"
    "****Sus\nfield powder 3\nbsus 0.1\nsweep 2 300 20\n"
    "****Mag\nfield powder 3\ntmag 2\nsweep 0 5 6\n"
    "****Tensor\nbsus 0.01\nsweep 2 300 5\n"
    "****Zeeman\nfield x\nsweep 0 2 21\n"
    "****Params\nopmode sim smtz\nhighprec\n";  // the Params lines of a case follow

constexpr const char* kTables[] = {"_sus.res", "_mag.res", "_tensor.res", "_zeeman.res"};

// The user a test run as root runs the job as, since root ignores RLIMIT_NPROC:
// a uid no process has (the limit counts every process and thread of the user,
// so even nobody's would count), one of its own for each test process.  0 when
// the test is not root: the limit would then count the processes of the test's
// user, whatever they are.
uid_t job_user() {
  if (::geteuid() != 0) return 0;
  const auto in_use = [](uid_t uid) {
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
      const std::string pid = e.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream status(e.path() / "status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0) {
          if (std::stoul(line.substr(4)) == uid) return true;
          break;
        }
    }
    return false;
  };
  uid_t uid = 4000000000u + static_cast<uid_t>(::getpid() % 1000000);
  while (in_use(uid)) ++uid;
  return uid;
}

struct Outcome {
  std::string failure;  // why the job could not be run, "" when it ran
  int status = -1;
  std::vector<std::string> log;
  std::vector<std::string> tables;  // the text of each of kTables, "" when missing
  std::vector<std::string> left;    // files of the folder but the input and tables
};

Outcome run_job(const std::string& params, const std::vector<std::string>& env,
                zan_test::ProcessLimit limit = {}) {
  Outcome out;
  // A user of its own reaches the job's folder only under a folder every user
  // can enter, and must be able to write it.
  const std::filesystem::path base = limit.user != 0 ? zan_test::folder_all_can_enter()
                                                     : std::filesystem::temp_directory_path();
  if (base.empty()) {
    out.failure = "no folder every user can enter for the job: neither the system temporary "
                  "folder nor /tmp";
    return out;
  }
  zan_test::TempDir dir(base);
  dir.write("tl.input", std::string(kJob) + params + "****End\n");
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  zan_test::ChildRun child(dir.str(), "tl", 0, env, limit);
  if (!child.started()) {
    out.failure = child.error();
    return out;
  }
  out.status = child.wait();
  out.log = child.log();
  for (const char* t : kTables)
    out.tables.push_back(dir.exists(std::string("tl") + t) ? dir.read(std::string("tl") + t) : "");
  for (const std::string& name : zan_test::files_in(dir.path())) {
    const bool table = std::any_of(std::begin(kTables), std::end(kTables),
                                   [&](const char* t) { return name == std::string("tl") + t; });
    if (name != "tl.input" && !table) out.left.push_back(name);
  }
  return out;
}

bool ended_normally(const Outcome& run) {
  return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0 && run.log.size() >= 3 &&
         run.log[run.log.size() - 3].rfind("ZAN exits normally", 0) == 0;
}

// The lines that say a team was cut.
std::vector<std::string> cut_notes(const Outcome& run) {
  std::vector<std::string> notes;
  for (const std::string& l : run.log)
    if (l.rfind("Only ", 0) == 0 && l.find(" threads could be created") != std::string::npos)
      notes.push_back(l);
  return notes;
}

void expect_as_unlimited(const Outcome& run, const Outcome& free) {
  ASSERT_EQ(run.failure, "");
  EXPECT_TRUE(ended_normally(run)) << run.status << "\n" << testing::PrintToString(run.log);
  EXPECT_EQ(run.tables, free.tables);
  EXPECT_TRUE(run.left.empty()) << testing::PrintToString(run.left);
}

class ThreadLimits : public testing::Test {
 protected:
  static void SetUpTestSuite() { free_ = new Outcome(run_job("", {})); }
  static void TearDownTestSuite() {
    delete free_;
    free_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(free_->failure, "");
    ASSERT_TRUE(ended_normally(*free_)) << free_->status;
    ASSERT_TRUE(std::none_of(free_->tables.begin(), free_->tables.end(),
                             [](const std::string& t) { return t.empty(); }));
    EXPECT_TRUE(cut_notes(*free_).empty());
  }
  static const Outcome* free_;
};
const Outcome* ThreadLimits::free_ = nullptr;

// Two and three processes and threads: the job runs on the threads it can
// have (the child that checks the BLIS kernel set has ended before), with the
// numbers of an unlimited run.  The note names how many of those asked for
// could be created.
TEST_F(ThreadLimits, ALimitOnProcessesCutsTheTeams) {
  const uid_t user = job_user();
  if (user == 0) GTEST_SKIP() << "a limit on processes needs a user of its own: run as root";
  const int asked = data::job_threads(-1, omp_get_num_procs(), data::thread_environment());
  for (rlim_t nproc : {2, 3}) {
    SCOPED_TRACE("nproc " + std::to_string(nproc));
    const Outcome run = run_job("", {}, {nproc, user});
    ASSERT_NO_FATAL_FAILURE(expect_as_unlimited(run, *free_));
    const std::vector<std::string> notes = cut_notes(run);
    if (asked <= static_cast<int>(nproc)) continue;
    ASSERT_EQ(notes.size(), 1u) << testing::PrintToString(run.log);
    int got = 0, of = 0;
    ASSERT_EQ(std::sscanf(notes[0].c_str(), "Only %d of %d threads", &got, &of), 2) << notes[0];
    EXPECT_EQ(of, asked);
    EXPECT_EQ(got, static_cast<int>(nproc));  // the process and nproc - 1 threads
  }
}

// A single process: no thread beside the engine's.  The child process that
// checks the BLIS kernel set cannot run either, so BLIS makes its own choice and
// the numbers are those of its kernels: the tables are whole, with the rows of
// the unlimited run.
TEST_F(ThreadLimits, NoThreadBesideTheEngine) {
  const uid_t user = job_user();
  if (user == 0) GTEST_SKIP() << "a limit on processes needs a user of its own: run as root";
  const Outcome run = run_job("", {}, {1, user});
  ASSERT_EQ(run.failure, "");
  EXPECT_TRUE(ended_normally(run)) << run.status << "\n" << testing::PrintToString(run.log);
  EXPECT_TRUE(run.left.empty()) << testing::PrintToString(run.left);
  ASSERT_EQ(run.tables.size(), free_->tables.size());
  for (std::size_t t = 0; t < run.tables.size(); ++t) {
    const zan_test::Table got = zan_test::read_table(run.tables[t]), want =
                                    zan_test::read_table(free_->tables[t]);
    ASSERT_EQ(got.size(), want.size()) << kTables[t];
    for (std::size_t r = 0; r < got.size(); ++r) {
      ASSERT_EQ(got[r].size(), want[r].size()) << kTables[t] << " row " << r;
      EXPECT_EQ(got[r][0], want[r][0]) << kTables[t] << " row " << r;
      for (double v : got[r]) EXPECT_TRUE(std::isfinite(v)) << kTables[t] << " row " << r;
    }
  }
  const int asked = data::job_threads(-1, omp_get_num_procs(), data::thread_environment());
  const std::vector<std::string> notes = cut_notes(run);
  if (asked > 1) {
    ASSERT_EQ(notes.size(), 1u) << testing::PrintToString(run.log);
    EXPECT_EQ(notes[0], "Only 1 of " + std::to_string(asked) +
                            " threads could be created (a limit on processes: ulimit -u, or "
                            "pids.max of the cgroup); the calculations run on fewer threads");
  }
}

// The runtime's own reading of the environment: one thread, two at most whatever
// maxcpu asks, or maxcpu over OMP_NUM_THREADS; the same numbers every time.
TEST_F(ThreadLimits, EnvironmentVariablesChangeNoNumber) {
  struct Case { const char* params; std::vector<std::string> env; };
  const Case cases[] = {
      {"", {"OMP_NUM_THREADS=1"}},
      {"", {"OMP_THREAD_LIMIT=2"}},
      {"maxcpu 4\n", {"OMP_THREAD_LIMIT=2"}},
      {"maxcpu 3\n", {"OMP_NUM_THREADS=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env[0] + " " + c.params);
    const Outcome run = run_job(c.params, c.env);
    ASSERT_NO_FATAL_FAILURE(expect_as_unlimited(run, *free_));
    EXPECT_TRUE(cut_notes(run).empty());
  }
}

}  // namespace
