// Fortran LAPACK/BLAS symbols the engine calls directly, with the hidden
// character-length arguments of the gfortran calling convention last.
#pragma once

#include <complex>
#include <cstddef>

extern "C" {
double dlamch_(const char* cmach, std::size_t cmach_len);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc, std::size_t ta_len, std::size_t tb_len);
void zgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k,
            const std::complex<double>* alpha, const std::complex<double>* a, const int* lda,
            const std::complex<double>* b, const int* ldb, const std::complex<double>* beta,
            std::complex<double>* c, const int* ldc, std::size_t ta_len,
            std::size_t tb_len);
// BLIS: the number of threads of its own kernels (kept at 1; the engine's
// parallelism is OpenMP over orientations and field points).
void bli_thread_set_num_threads(long n_threads);
}
