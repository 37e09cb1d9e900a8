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
// BLIS_ARCH_TYPE, after a second child has checked that BLIS runs it correctly.
//
// A BLIS_ARCH_TYPE the user has set goes through the same check in a child
// process: BLIS aborts on a number it does not know or a set it is built
// without, and a set the processor cannot execute stops the process with
// SIGILL.  Such a value is replaced by the engine's own choice, and every job of
// the process says so at the start of its run log (blas_kernel_note).
#pragma once

#include <string>

namespace ang_mom {

// Chooses the kernel set as above; called once, by a static initialiser of the
// linear-algebra unit, through which the engine makes all its BLAS calls.
void choose_blas_kernels();

// "BLIS_ARCH_TYPE=<value> is not usable here: <reason>; using <set> instead"
// when the user's value was replaced, else empty.
const std::string& blas_kernel_note();

}  // namespace ang_mom
