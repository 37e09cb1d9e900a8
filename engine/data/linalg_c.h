// Fortran LAPACK/BLAS symbols the engine calls directly, with the hidden
// character-length arguments of the gfortran calling convention last.
#pragma once

#include <complex>
#include <cstddef>

extern "C" {
double dlamch_(const char* cmach, std::size_t cmach_len);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info,
             std::size_t uplo_len);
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
// Symmetric and Hermitian eigensolvers (simple, divide-and-conquer and
// relatively robust representations) and the products the engine's wrappers use.
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
            double* w, double* work, const int* lwork, int* info, std::size_t jobz_len,
            std::size_t uplo_len);
void zheev_(const char* jobz, const char* uplo, const int* n, std::complex<double>* a,
            const int* lda, double* w, std::complex<double>* work, const int* lwork,
            double* rwork, int* info, std::size_t jobz_len, std::size_t uplo_len);
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
             double* w, double* work, const int* lwork, int* iwork, const int* liwork,
             int* info, std::size_t jobz_len, std::size_t uplo_len);
void dsyevd_2stage_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                    double* w, double* work, const int* lwork, int* iwork, const int* liwork,
                    int* info, std::size_t jobz_len, std::size_t uplo_len);
void zheevd_(const char* jobz, const char* uplo, const int* n, std::complex<double>* a,
             const int* lda, double* w, std::complex<double>* work, const int* lwork,
             double* rwork, const int* lrwork, int* iwork, const int* liwork, int* info,
             std::size_t jobz_len, std::size_t uplo_len);
void dsyevr_(const char* jobz, const char* range, const char* uplo, const int* n, double* a,
             const int* lda, const double* vl, const double* vu, const int* il, const int* iu,
             const double* abstol, int* m, double* w, double* z, const int* ldz, int* isuppz,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info,
             std::size_t jobz_len, std::size_t range_len, std::size_t uplo_len);
void zheevr_(const char* jobz, const char* range, const char* uplo, const int* n,
             std::complex<double>* a, const int* lda, const double* vl, const double* vu,
             const int* il, const int* iu, const double* abstol, int* m, double* w,
             std::complex<double>* z, const int* ldz, int* isuppz, std::complex<double>* work,
             const int* lwork, double* rwork, const int* lrwork, int* iwork, const int* liwork,
             int* info, std::size_t jobz_len, std::size_t range_len, std::size_t uplo_len);
void dsymm_(const char* side, const char* uplo, const int* m, const int* n, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta,
            double* c, const int* ldc, std::size_t side_len, std::size_t uplo_len);
void zhemm_(const char* side, const char* uplo, const int* m, const int* n,
            const std::complex<double>* alpha, const std::complex<double>* a, const int* lda,
            const std::complex<double>* b, const int* ldb, const std::complex<double>* beta,
            std::complex<double>* c, const int* ldc, std::size_t side_len, std::size_t uplo_len);
void dsymv_(const char* uplo, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy,
            std::size_t uplo_len);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, std::size_t trans_len);
void zgemv_(const char* trans, const int* m, const int* n, const std::complex<double>* alpha,
            const std::complex<double>* a, const int* lda, const std::complex<double>* x,
            const int* incx, const std::complex<double>* beta, std::complex<double>* y,
            const int* incy, std::size_t trans_len);
void zhemv_(const char* uplo, const int* n, const std::complex<double>* alpha,
            const std::complex<double>* a, const int* lda, const std::complex<double>* x,
            const int* incx, const std::complex<double>* beta, std::complex<double>* y,
            const int* incy, std::size_t uplo_len);
// BLIS: the number of threads of its own kernels (kept at 1; the engine's
// parallelism is OpenMP over orientations and field points).
void bli_thread_set_num_threads(long n_threads);
// BLIS: argument checks of its own kernels (0 none).  The wrappers pass only
// arguments they have checked, and on matrices of a few dozen rows the checks
// cost as much as the arithmetic.
void bli_error_checking_level_set(int level);
// BLIS: the kernel set it runs (chosen from BLIS_ARCH_TYPE or the processor on
// first use, then fixed for the process) and the name of a kernel set by number.
int bli_arch_query_id(void);
const char* bli_arch_string(int id);
// BLIS: its set-up, which its first call makes otherwise (bli_arch_query_id
// needs it when BLIS_ARCH_TYPE is set).
void bli_init(void);
// BLIS: the method of complex level-3 products on the calling thread (ind_t:
// 0 "1m" through the real kernel, 1 native) for an operation (opid_t) and a
// type (num_t), and the calls that set it for a type.
int bli_ind_oper_find_avail(int oper, int dt);
void bli_ind_enable_dt(int method, int dt);
void bli_ind_disable_all_dt(int dt);
}
