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

#include "data/linalg_c.h"

namespace ang_mom {
namespace {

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

// How a child process ended: its exit status (0..255), or the signal that
// ended it (signal != 0, exit_code -1); both -1 and 0 when it could not be run.
struct ChildEnd {
  int exit_code = -1;
  int signal = 0;
};

// Runs probe() in a child process.  The child's output goes nowhere, so that
// BLIS's own words on a kernel set it cannot run do not reach the run's output.
ChildEnd in_child(int (*probe)()) {
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      ::dup2(null_fd, STDOUT_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
    }
    _exit(probe());
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return {};
  if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
  if (WIFSIGNALED(status)) return {-1, WTERMSIG(status)};
  return {};
}

// The kernel set BLIS takes here under the present BLIS_ARCH_TYPE (its own
// choice when the variable is unset).
int probe_default() {
  bli_init();
  return bli_arch_query_id();
}

// What probe_selected finds.
enum Probe { runs_right = 0, computes_wrongly = 1, runs_another_set = 2 };

// A small product under the kernel set of BLIS_ARCH_TYPE: runs_right when BLIS
// takes that set and computes it right.
int probe_selected() {
  constexpr int n = 8;
  double a[n * n], b[n * n], c[n * n];
  for (int i = 0; i < n * n; ++i) {
    a[i] = 1.0 + i % 5;
    b[i] = 0.5 * (i % 3);
    c[i] = 0.0;
  }
  const double one = 1.0, zero = 0.0;
  dgemm_("N", "N", &n, &n, &n, &one, a, &n, b, &n, &zero, c, &n, 1, 1);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += a[i + k * n] * b[k + j * n];
      if (c[i + j * n] != s) return computes_wrongly;
    }
  const char* want = std::getenv("BLIS_ARCH_TYPE");
  return (want != nullptr && bli_arch_query_id() == std::atoi(want)) ? runs_right
                                                                     : runs_another_set;
}

// The engine's own choice, with BLIS_ARCH_TYPE unset.
void choose_for_this_processor() {
#if defined(__x86_64__)
  const int generic = arch_id("generic");
  if (generic < 0 || in_child(probe_default).exit_code != generic) return;
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return;
  const int id = arch_id(__builtin_cpu_is("intel") ? "haswell" : "zen3");
  if (id < 0) return;
  setenv("BLIS_ARCH_TYPE", std::to_string(id).c_str(), 1);
  if (in_child(probe_selected).exit_code != runs_right) unsetenv("BLIS_ARCH_TYPE");
#endif
}

// Why the kernel set the user's BLIS_ARCH_TYPE names cannot be used here, ""
// when it can (or when no child could be run to find out).  BLIS itself reads
// the number of a set from the variable; a set it does not know, or one it is
// built without, makes it abort at its first call.
std::string unusable_because(const std::string& value) {
  int id = -1;
  const char* end = value.data() + value.size();
  const auto [rest, ec] = std::from_chars(value.data(), end, id);
  if (ec != std::errc() || rest != end) return "it is not the number of a kernel set";
  const int generic = arch_id("generic");
  if (id < 0 || id > generic) return "BLIS does not know this kernel set";
  const std::string name = bli_arch_string(id);
  const ChildEnd child = in_child(probe_selected);
  if (child.exit_code == runs_right || (child.exit_code < 0 && child.signal == 0)) return "";
  if (child.signal == SIGILL) return "its kernels (" + name + ") stop this processor (SIGILL)";
  if (child.signal == SIGABRT) return "this BLIS is built without the kernel set " + name;
  if (child.exit_code == computes_wrongly) return "the kernel set " + name + " computes wrongly";
  if (child.exit_code == runs_another_set)
    return "BLIS runs another kernel set in place of " + name;
  const char* sig = child.signal != 0 ? sigabbrev_np(child.signal) : nullptr;
  return "a product under the kernel set " + name + " ends with " +
         (sig != nullptr ? "SIG" + std::string(sig)
                         : "exit code " + std::to_string(child.exit_code));
}

// The set BLIS runs in this process, by name.
std::string set_in_use() {
  const ChildEnd child = in_child(probe_default);
  const int generic = arch_id("generic");
  if (child.exit_code < 0 || child.exit_code > generic) return "BLIS's own choice";
  return std::string("the kernel set ") + bli_arch_string(child.exit_code);
}

std::string& note() {
  static std::string text;
  return text;
}

}  // namespace

void choose_blas_kernels() {
  const char* user = std::getenv("BLIS_ARCH_TYPE");
  if (user == nullptr) {
    choose_for_this_processor();
    return;
  }
  const std::string value = user;
  const std::string reason = unusable_because(value);
  if (reason.empty()) return;  // the user's choice
  unsetenv("BLIS_ARCH_TYPE");
  choose_for_this_processor();
  note() = "BLIS_ARCH_TYPE=" + value + " is not usable here: " + reason + "; using " +
           set_in_use() + " instead";
}

const std::string& blas_kernel_note() { return note(); }

}  // namespace ang_mom
