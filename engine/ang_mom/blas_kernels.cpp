#include "ang_mom/blas_kernels.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// Runs probe() in a child process and returns its exit status (0..255), or -1
// when the child could not be run or did not exit normally (killed by SIGILL, an
// abort of BLIS).
int in_child(int (*probe)()) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) _exit(probe());
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The kernel set BLIS takes by itself here (BLIS_ARCH_TYPE is unset).
int probe_default() { return bli_arch_query_id(); }

// A small product under the kernel set of BLIS_ARCH_TYPE: 0 when BLIS takes that
// set and computes it right.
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
      if (c[i + j * n] != s) return 1;
    }
  const char* want = std::getenv("BLIS_ARCH_TYPE");
  return (want != nullptr && bli_arch_query_id() == std::atoi(want)) ? 0 : 1;
}

}  // namespace

void choose_blas_kernels() {
  if (std::getenv("BLIS_ARCH_TYPE") != nullptr) return;  // the user's choice
#if defined(__x86_64__)
  const int generic = arch_id("generic");
  if (generic < 0 || in_child(probe_default) != generic) return;
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return;
  const int id = arch_id(__builtin_cpu_is("intel") ? "haswell" : "zen3");
  if (id < 0) return;
  setenv("BLIS_ARCH_TYPE", std::to_string(id).c_str(), 1);
  if (in_child(probe_selected) != 0) unsetenv("BLIS_ARCH_TYPE");
#endif
}

}  // namespace ang_mom
