// The BLIS kernel set of the process.
//
// BLIS picks its kernels at run time from the processor, and falls back to its
// slow generic kernels on a processor its table does not know (AMD processors
// newer than the BLIS of Debian 12, which runs their work 2 to 3 times slower
// than with the kernels they can execute).  Before BLIS is first used, the
// engine asks BLIS (in a short-lived child process, as the choice cannot be
// undone once made) which set it would take; when that is the generic one on an
// x86-64 processor with AVX2 and FMA, it selects the set written for such
// processors (zen3 on AMD and other vendors, haswell on Intel) through
// BLIS_ARCH_TYPE, after a second child has checked that the set computes right
// what the engine relies on (blas_check.h: a Hermitian and a real symmetric
// eigen-solve, a complex and a real matrix product).
//
// A BLIS_ARCH_TYPE the user has set goes through the same check in a child
// process: BLIS aborts on a number it does not know or a set it is built
// without, a set the processor cannot execute stops the process with SIGILL,
// and some sets the processor executes compute wrongly.  Such a value is
// replaced by the engine's own choice, and every job of the process says so at
// the start of its run log (blas_kernel_note).  When no child process can be
// run, the user's value cannot be checked: it is removed and BLIS makes its own
// choice (the engine's choice needs a child too), and the note says so.
#pragma once

#include <string>

namespace ang_mom {

// Chooses the kernel set as above; called once, by a static initialiser of the
// linear-algebra unit, through which the engine makes all its BLAS calls.
void choose_blas_kernels();

// "BLIS_ARCH_TYPE=<value> is not usable here: <reason>; using <set> instead"
// when the user's value was replaced, else empty.
const std::string& blas_kernel_note();

namespace detail {

// What a child process is asked: the number of the kernel set BLIS takes under
// the present BLIS_ARCH_TYPE, or whether the set BLIS_ARCH_TYPE names is run
// and computes right.
enum class Probe { set_blis_takes, check_of_the_set };

// How a child process ended: its exit status (0..255), or the signal that ended
// it (signal != 0, exit_code -1).  When no child could be run, failed_call
// names the call that failed ("fork", "waitpid") and error is its errno.
struct ChildEnd {
  int exit_code = -1;
  int signal = 0;
  const char* failed_call = nullptr;
  int error = 0;
};

using ChildRunner = ChildEnd (*)(Probe probe);

// choose_blas_kernels with the child processes run by run: sets or unsets
// BLIS_ARCH_TYPE, and returns the note (empty when the user's value is kept or
// there is none).
std::string choose_blas_kernels(ChildRunner run);

}  // namespace detail

}  // namespace ang_mom
