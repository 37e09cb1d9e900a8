// The BLIS kernel set a user names in BLIS_ARCH_TYPE, through the developer
// runner in a child process (the choice is made once, when a process starts): a
// set that cannot be used is replaced by the engine's own choice, and the run
// log says so after the start banner.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/linalg_c.h"
#include "support/test_util.h"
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

// Runs examples/cu_dimer (its levels need LAPACK over BLIS) with the value.
std::vector<std::string> run_with(const std::string& value, int& status) {
  zan_test::TempDir dir;
  std::filesystem::copy(zan_test::source_dir() / "examples" / "cu_dimer", dir.path());
  zan_test::ChildRun run(dir.str(), "cu_dimer", 0, {"BLIS_ARCH_TYPE=" + value});
  if (!run.started()) return {};
  status = run.wait();
  EXPECT_FALSE(dir.exists("cu_dimer.lock"));
  return run.log();
}

// The line after "Job: cu_dimer", "" when there is none.
std::string line_after_banner(const std::vector<std::string>& log) {
  for (std::size_t k = 0; k + 1 < log.size(); ++k)
    if (log[k] == "Job: cu_dimer") return log[k + 1];
  return "";
}

// The run ends normally, with the note of the value, the reason and the set
// used instead after the start banner.
void expect_replaced(const std::string& value, const std::string& reason) {
  SCOPED_TRACE("BLIS_ARCH_TYPE=" + value);
  int status = -1;
  const std::vector<std::string> log = run_with(value, status);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string head =
      "BLIS_ARCH_TYPE=" + value + " is not usable here: " + reason + "; using ";
  const std::string note = line_after_banner(log);
  EXPECT_EQ(note.substr(0, head.size()), head);
  ASSERT_GE(note.size(), 8u);
  EXPECT_EQ(note.substr(note.size() - 8), " instead") << note;
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3].rfind("ZAN exits normally", 0), 0u);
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
  int status = -1;
  const std::vector<std::string> log = run_with(std::to_string(set_number("generic")), status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(line_after_banner(log).rfind("BLIS_ARCH_TYPE", 0), std::string::npos);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3].rfind("ZAN exits normally", 0), 0u);
}

}  // namespace
