// Checks that the BLAS and LAPACK computations the engine relies on come out
// right under the kernel set BLIS runs in this process: a Hermitian and a real
// symmetric eigen-solve (zheevr, dsyevr) and a complex and a real matrix product
// (zgemm, dgemm), at sizes that reach BLIS's blocked and packed kernels, against
// answers known without BLAS.  A kernel set that computes wrongly is off by
// O(1), far beyond the rounding the checks allow.
//
// The checks use BLIS, which fixes its kernel set at its first call: they are
// run in a short-lived child process (blas_kernels.cpp).
#pragma once

namespace ang_mom {

// The computations checked, in the order they are run.
enum class KernelCheck { all_right, hermitian_solve, symmetric_solve, complex_product, real_product };

// Runs the checks: the first computation that comes out wrong, all_right when
// none does.
KernelCheck first_wrong_computation();

// What a check computes, for a message: "a Hermitian eigen-solve (zheevr)".
const char* computation_of(KernelCheck check);

}  // namespace ang_mom
