#include "ang_mom/blas_kernels.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ang_mom/blas_check.h"
#include "data/linalg_c.h"

namespace ang_mom {
namespace {

using detail::ChildEnd;
using detail::ChildRunner;
using detail::Probe;

// The number BLIS gives the kernel set of this name, or -1.  The names are
// BLIS's own table, which ends with "generic" in every version.
int arch_id(const char* name) {
  for (int id = 0; id < 64; ++id) {
    const char* s = bli_arch_string(id);
    if (s == nullptr) return -1;
    if (std::strcmp(s, name) == 0) return id;
    if (std::strcmp(s, "generic") == 0) return -1;
  }
  return -1;
}

// The kernel set BLIS takes here under the present BLIS_ARCH_TYPE (its own
// choice when the variable is unset).
int set_blis_takes() {
  bli_init();
  return bli_arch_query_id();
}

// What check_of_the_set finds: runs_right, runs_another_set, or kWrongFrom plus
// the KernelCheck that came out wrong.
enum Outcome { runs_right = 0, runs_another_set = 1 };
constexpr int kWrongFrom = 16;

// Under the kernel set of BLIS_ARCH_TYPE: runs_right when BLIS takes that set
// and it computes right what the engine relies on.  BLIS runs single-threaded,
// as in the engine.
int check_of_the_set() {
  bli_thread_set_num_threads(1);
  const char* want = std::getenv("BLIS_ARCH_TYPE");
  if (want == nullptr || set_blis_takes() != std::atoi(want)) return runs_another_set;
  const KernelCheck wrong = first_wrong_computation();
  return wrong == KernelCheck::all_right ? runs_right : kWrongFrom + static_cast<int>(wrong);
}

// Runs the probe in a child process.  The child's output goes nowhere, so that
// BLIS's own words on a kernel set it cannot run do not reach the run's output.
ChildEnd in_child(Probe probe) {
  const pid_t pid = fork();
  if (pid < 0) return {-1, 0, "fork", errno};
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      ::dup2(null_fd, STDOUT_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
    }
    _exit(probe == Probe::set_blis_takes ? set_blis_takes() : check_of_the_set());
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return {-1, 0, "waitpid", errno};
  if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
  if (WIFSIGNALED(status)) return {-1, WTERMSIG(status)};
  return {};
}

// The engine's own choice, with BLIS_ARCH_TYPE unset.
void choose_for_this_processor(ChildRunner run) {
#if defined(__x86_64__)
  const int generic = arch_id("generic");
  if (generic < 0 || run(Probe::set_blis_takes).exit_code != generic) return;
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return;
  const int id = arch_id(__builtin_cpu_is("intel") ? "haswell" : "zen3");
  if (id < 0) return;
  setenv("BLIS_ARCH_TYPE", std::to_string(id).c_str(), 1);
  if (run(Probe::check_of_the_set).exit_code != runs_right) unsetenv("BLIS_ARCH_TYPE");
#else
  (void)run;
#endif
}

// Why the kernel set the user's BLIS_ARCH_TYPE names cannot be used here, ""
// when it can; checked is false when no child could be run to find out.
struct Verdict {
  std::string reason;
  bool checked = true;
};

// BLIS itself reads the number of a set from the variable; a set it does not
// know, or one it is built without, makes it abort at its first call.
Verdict unusable_because(const std::string& value, ChildRunner run) {
  int id = -1;
  const char* end = value.data() + value.size();
  const auto [rest, ec] = std::from_chars(value.data(), end, id);
  if (ec != std::errc() || rest != end) return {"it is not the number of a kernel set"};
  const int generic = arch_id("generic");
  if (id < 0 || id > generic) return {"BLIS does not know this kernel set"};
  const std::string name = bli_arch_string(id);
  const ChildEnd child = run(Probe::check_of_the_set);
  if (child.failed_call != nullptr) {
    const std::string why = std::strcmp(child.failed_call, "fork") == 0
                                ? "no child process could be started"
                                : "its child process could not be waited for";
    return {"it could not be checked, as " + why + " (" + std::strerror(child.error) + ")", false};
  }
  if (child.exit_code == runs_right) return {};
  if (child.signal == SIGILL) return {"its kernels (" + name + ") stop this processor (SIGILL)"};
  if (child.signal == SIGABRT) return {"this BLIS is built without the kernel set " + name};
  if (child.exit_code == runs_another_set)
    return {"BLIS runs another kernel set in place of " + name};
  const int wrong = child.exit_code - kWrongFrom;
  if (wrong > static_cast<int>(KernelCheck::all_right) &&
      wrong <= static_cast<int>(KernelCheck::real_product))
    return {"the kernel set " + name + " computes " +
            computation_of(static_cast<KernelCheck>(wrong)) + " wrongly"};
  const char* sig = child.signal != 0 ? sigabbrev_np(child.signal) : nullptr;
  return {"a computation under the kernel set " + name + " ends with " +
          (sig != nullptr ? "SIG" + std::string(sig)
                          : "exit code " + std::to_string(child.exit_code))};
}

// The set BLIS runs in this process, by name.
std::string set_in_use(ChildRunner run) {
  const ChildEnd child = run(Probe::set_blis_takes);
  const int generic = arch_id("generic");
  if (child.exit_code < 0 || child.exit_code > generic) return "BLIS's own choice";
  return std::string("the kernel set ") + bli_arch_string(child.exit_code);
}

std::string& note() {
  static std::string text;
  return text;
}

}  // namespace

std::string detail::choose_blas_kernels(ChildRunner run) {
  const char* user = std::getenv("BLIS_ARCH_TYPE");
  if (user == nullptr) {
    choose_for_this_processor(run);
    return "";
  }
  const std::string value = user;
  const Verdict verdict = unusable_because(value, run);
  if (verdict.reason.empty()) return "";  // the user's choice
  unsetenv("BLIS_ARCH_TYPE");
  // Without a child, the engine's own choice cannot be checked either.
  std::string instead = "BLIS's own choice";
  if (verdict.checked) {
    choose_for_this_processor(run);
    instead = set_in_use(run);
  }
  return "BLIS_ARCH_TYPE=" + value + " is not usable here: " + verdict.reason + "; using " +
         instead + " instead";
}

void choose_blas_kernels() { note() = detail::choose_blas_kernels(in_child); }

const std::string& blas_kernel_note() { return note(); }

}  // namespace ang_mom
