// The BLIS kernel set a user names in BLIS_ARCH_TYPE, through the developer
// runner in a child process (the choice is made once, when a process starts): a
// set that cannot be used is replaced by the engine's own choice, and the run
// log says so after the start banner.  The decision when no child process can
// be run is tested through the runner it takes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ang_mom/blas_kernels.h"
#include "data/constants.h"
#include "data/linalg_c.h"
#include "props/calculator_frame.h"
#include "support/test_util.h"
#include "support/tolerances.h"
#include "zan/child_run.h"

namespace {

// The number of the kernel set of this name in BLIS's table, -1 when none.
int set_number(const std::string& name) {
  for (int id = 0; id < 64; ++id) {
    const char* s = bli_arch_string(id);
    if (s == nullptr) return -1;
    if (name == s) return id;
    if (std::string(s) == "generic") return -1;
  }
  return -1;
}

// A kernel set whose instructions this processor lacks, "" when there is none
// among those checked: bulldozer's kernels use FMA4, skx's AVX-512, haswell's
// AVX2.
std::string set_this_processor_cannot_run() {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("fma4")) return "bulldozer";
  if (!__builtin_cpu_supports("avx512f")) return "skx";
  if (!__builtin_cpu_supports("avx2")) return "haswell";
  return "";
}

// A job run through zan_run with BLIS_ARCH_TYPE set to value, or left as the
// test runs in when there is none.
struct JobRun {
  int status = -1;
  bool lock_left = true;
  std::vector<std::string> log;
  zan_test::Table levels, sus;
};

JobRun run_with(const std::filesystem::path& job_dir, const std::string& job,
                const std::optional<std::string>& value) {
  zan_test::TempDir dir;
  std::filesystem::copy(job_dir, dir.path());
  std::vector<std::string> env;
  if (value) env.push_back("BLIS_ARCH_TYPE=" + *value);
  zan_test::ChildRun child(dir.str(), job, 0, env);
  JobRun run;
  if (!child.started()) {
    ADD_FAILURE() << child.error();
    return run;
  }
  run.status = child.wait();
  run.lock_left = dir.exists(job + ".lock");
  run.log = child.log();
  for (auto [table, suffix] : {std::pair{&run.levels, "_levels.res"}, {&run.sus, "_sus.res"}})
    if (dir.exists(job + suffix)) *table = zan_test::read_table(dir.read(job + suffix));
  return run;
}

// The line after "Job: <job>", "" when there is none.
std::string line_after_banner(const std::vector<std::string>& log, const std::string& job) {
  for (std::size_t k = 0; k + 1 < log.size(); ++k)
    if (log[k] == "Job: " + job) return log[k + 1];
  return "";
}

bool ended_normally(const JobRun& run) {
  return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0 && !run.lock_left &&
         run.log.size() >= 3 && run.log[run.log.size() - 3].rfind("ZAN exits normally", 0) == 0;
}

// The reason of the note "BLIS_ARCH_TYPE=<value> is not usable here: <reason>;
// using <set> instead", "" when the note is not of that form.
std::string reason_of(const std::string& note, const std::string& value) {
  const std::string head = "BLIS_ARCH_TYPE=" + value + " is not usable here: ";
  const std::size_t using_at = note.rfind("; using ");
  if (note.rfind(head, 0) != 0 || using_at == std::string::npos || using_at < head.size() ||
      note.size() < 8 || note.substr(note.size() - 8) != " instead")
    return "";
  return note.substr(head.size(), using_at - head.size());
}

// Runs examples/cu_dimer (its levels need LAPACK over BLIS) with the value: the
// run ends normally, with the note of the value, the reason and the set used
// instead after the start banner.
void expect_replaced(const std::string& value, const std::string& reason) {
  SCOPED_TRACE("BLIS_ARCH_TYPE=" + value);
  const JobRun run = run_with(zan_test::source_dir() / "examples" / "cu_dimer", "cu_dimer", value);
  EXPECT_TRUE(ended_normally(run)) << run.status;
  EXPECT_EQ(reason_of(line_after_banner(run.log, "cu_dimer"), value), reason)
      << line_after_banner(run.log, "cu_dimer");
}

TEST(KernelChoice, AValueBlisCannotTakeIsReplacedAndNamed) {
  expect_replaced("99", "BLIS does not know this kernel set");
  expect_replaced("-1", "BLIS does not know this kernel set");
  expect_replaced("zen3", "it is not the number of a kernel set");
  expect_replaced("", "it is not the number of a kernel set");
}

TEST(KernelChoice, ASetThisProcessorCannotRunIsReplacedAndNamed) {
  const std::string lacking = set_this_processor_cannot_run();
  if (set_number(lacking) < 0) GTEST_SKIP() << "every kernel set checked runs on this processor";
  expect_replaced(std::to_string(set_number(lacking)),
                  "its kernels (" + lacking + ") stop this processor (SIGILL)");
}

TEST(KernelChoice, AUsableSetIsKeptWithoutANote) {
  const JobRun run = run_with(zan_test::source_dir() / "examples" / "cu_dimer", "cu_dimer",
                              std::to_string(set_number("generic")));
  EXPECT_TRUE(ended_normally(run)) << run.status;
  EXPECT_EQ(line_after_banner(run.log, "cu_dimer").rfind("BLIS_ARCH_TYPE", 0), std::string::npos);
}

// Three spins 5/2 with exchange and antisymmetric terms: a complex Hermitian
// Hamiltonian of order 216, whose solve (zheevr) reduces it to tridiagonal form
// in blocks through zher2k.  Under a kernel set that gets that wrong, the job
// ends normally with levels missing and chi T of the wrong sign.
constexpr const char* kThreeSpins =
    "****Spin\n5\n5\n5\n"
    "****GFactor\n1 2.0\n2 2.0\n3 2.0\n"
    "****Exchange\n1 2 -5.0\n1 3 -3.0\n2 3 -4.0\n"
    "****Antisymmetric\n1 2 0.5 0.7 0.3\n2 3 0.2 -0.6 0.4\n"
    "****Sus\nbsus 0.1\nsweep 2 300 30\n"
    "****Params\nopmode sim sl\nhighprec\n****End\n";

JobRun run_three_spins(const std::optional<std::string>& value) {
  zan_test::TempDir dir;
  dir.write("tri.input", kThreeSpins);
  return run_with(dir.path(), "tri", value);
}

// The levels and chi T of two runs of the three spins agree within twice what
// the rounding of one solve of order 216 does to each (levels within 266 cm-1
// of each other about zero), as in tests/zan/total_spin_ring_test.cpp.  The
// first value of each table that differs is named.
void expect_same_numbers(const JobRun& got, const JobRun& want) {
  zan_test::fresh_job();  // the constants, of which field_step takes eps
  const double level_error =
      zan_test::solve_rounding(216.0, 266.0 * data::kPlanck * data::kLightSpeed);
  const double level_error_cm = level_error / (data::kPlanck * data::kLightSpeed);
  ASSERT_EQ(want.levels.size(), 216u);
  ASSERT_EQ(got.levels.size(), want.levels.size());
  for (std::size_t r = 0; r < want.levels.size(); ++r)
    if (!(std::abs(got.levels[r][0] - want.levels[r][0]) <= 2.0 * 2.0 * level_error_cm)) {
      ADD_FAILURE() << "level " << r << ": " << got.levels[r][0] << " cm-1, not "
                    << want.levels[r][0];
      break;
    }
  const double bsus = 0.1, h = props::frame::field_step(bsus, props::kStepTwoNinths);
  ASSERT_EQ(want.sus.size(), 30u);
  ASSERT_EQ(got.sus.size(), want.sus.size());
  for (std::size_t r = 0; r < want.sus.size(); ++r) {
    const double t = want.sus[r][0];
    const double tol =
        2.0 * 0.1 * data::kAvogadro * zan_test::moment_rounding(level_error, h) / bsus * t;
    if (got.sus[r][0] != t || !(std::abs(got.sus[r][1] - want.sus[r][1]) <= tol)) {
      ADD_FAILURE() << "chi T at " << got.sus[r][0] << " K: " << got.sus[r][1] << ", not "
                    << want.sus[r][1] << " at " << t << " K";
      break;
    }
  }
}

// Kernel sets this processor may execute that a small product under them does
// not tell apart from right ones: knl (AVX-512 with the instructions of the Xeon
// Phi, which other processors lack: SIGILL in the middle of a job), and
// excavator, steamroller and piledriver, whose complex products sum wrongly
// over more than one kc panel on some processors that execute them (AMD Zen 5).
// Each is replaced, or kept where it computes the job right; the job ends
// normally either way, with the numbers of the set the test runs under.
class ASetThisProcessorMayExecute : public testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() { reference_ = new JobRun(run_three_spins(std::nullopt)); }
  static void TearDownTestSuite() {
    delete reference_;
    reference_ = nullptr;
  }
  static const JobRun* reference_;
};
const JobRun* ASetThisProcessorMayExecute::reference_ = nullptr;

TEST_P(ASetThisProcessorMayExecute, IsReplacedOrComputesTheJobRight) {
  ASSERT_TRUE(ended_normally(*reference_)) << reference_->status;
  const std::string name = GetParam();
  if (set_number(name) < 0) GTEST_SKIP() << "this BLIS has no kernel set " << name;
  const std::string value = std::to_string(set_number(name));
  const JobRun run = run_three_spins(value);
  ASSERT_TRUE(ended_normally(run)) << run.status;
  expect_same_numbers(run, *reference_);

  const std::string note = line_after_banner(run.log, "tri");
  const std::string reason = reason_of(note, value);
  const std::string stops = "its kernels (" + name + ") stop this processor (SIGILL)";
  __builtin_cpu_init();
  if (name == "knl" && !__builtin_cpu_supports("avx512er")) {
    EXPECT_EQ(reason, stops) << note;
  }
  if (note.rfind("BLIS_ARCH_TYPE", 0) != 0) {  // kept: right where its numbers are
    if (!HasFailure())
      GTEST_SKIP() << "the kernel set " << name << " computes right on this processor, and is kept";
    return;
  }
  const std::string computes = "the kernel set " + name + " computes ";
  EXPECT_TRUE(reason == stops ||
              (reason.rfind(computes, 0) == 0 && reason.size() > computes.size() + 8 &&
               reason.substr(reason.size() - 8) == " wrongly"))
      << note;
}

INSTANTIATE_TEST_SUITE_P(KernelChoice, ASetThisProcessorMayExecute,
                         testing::Values("knl", "excavator", "steamroller", "piledriver"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// ----------------------------------------------- when no child process runs.

using ang_mom::detail::ChildEnd;
using ang_mom::detail::ChildRunner;
using ang_mom::detail::Probe;

int g_children = 0;  // the children the runners below were asked for

ChildEnd fork_fails(Probe) {
  ++g_children;
  return {-1, 0, "fork", EAGAIN};
}
ChildEnd waitpid_fails(Probe) {
  ++g_children;
  return {-1, 0, "waitpid", ECHILD};
}
ChildEnd set_runs_right(Probe) {
  ++g_children;
  return {0, 0};
}

// BLIS_ARCH_TYPE set (or unset) for one case, and put back as it was after it.
class ArchVariable {
 public:
  explicit ArchVariable(const std::optional<std::string>& value) {
    if (const char* v = std::getenv("BLIS_ARCH_TYPE")) saved_ = v;
    if (value)
      setenv("BLIS_ARCH_TYPE", value->c_str(), 1);
    else
      unsetenv("BLIS_ARCH_TYPE");
  }
  ~ArchVariable() {
    if (saved_)
      setenv("BLIS_ARCH_TYPE", saved_->c_str(), 1);
    else
      unsetenv("BLIS_ARCH_TYPE");
  }
  ArchVariable(const ArchVariable&) = delete;
  ArchVariable& operator=(const ArchVariable&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A user's set that no child can check is removed, not kept unchecked, and
// without a child the engine makes no choice of its own either: BLIS chooses.
TEST(KernelChoice, AValueNoChildCanCheckIsRemovedAndNamed) {
  const std::string unchecked = "BLIS_ARCH_TYPE=3 is not usable here: it could not be checked, as ";
  const std::string own_choice = "; using BLIS's own choice instead";
  struct Case {
    std::optional<std::string> value;
    ChildRunner run;
    std::string note;
    std::optional<std::string> after;  // BLIS_ARCH_TYPE after the choice
  };
  const Case cases[] = {
      {"3", fork_fails,
       unchecked + "no child process could be started (" + std::strerror(EAGAIN) + ")" + own_choice,
       std::nullopt},
      {"3", waitpid_fails,
       unchecked + "its child process could not be waited for (" + std::strerror(ECHILD) + ")" +
           own_choice,
       std::nullopt},
      {"zen3", fork_fails,
       "BLIS_ARCH_TYPE=zen3 is not usable here: it is not the number of a kernel set" + own_choice,
       std::nullopt},
      {std::nullopt, fork_fails, "", std::nullopt},
      {"3", set_runs_right, "", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("BLIS_ARCH_TYPE=" + c.value.value_or("(unset)") + ", " + c.note);
    const ArchVariable variable(c.value);
    g_children = 0;
    EXPECT_EQ(ang_mom::detail::choose_blas_kernels(c.run), c.note);
    const char* after = std::getenv("BLIS_ARCH_TYPE");
    EXPECT_EQ(after != nullptr ? std::optional<std::string>(after) : std::nullopt, c.after);
    // The check of a number is the one child asked for: none for the
    // engine's own choice after it.
    if (c.value == "3") {
      EXPECT_EQ(g_children, 1);
    }
  }
}

}  // namespace
