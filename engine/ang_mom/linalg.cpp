// Dense linear algebra on the reference LAPACK over BLIS.
//
// Eigensolvers.  Every driver returns the eigenvalues of dsyev/zheev to rounding
// and orthonormal eigenvectors (within a degenerate level any basis is as good as
// another, with any driver); they differ in speed and workspace, measured on
// spin Hamiltonians of 64 to 2048 states by bench/hamiltonian_bench.cpp:
// - complex Hermitian: zheevr (relatively robust representations).  With vectors
//   it is 1.5 to 2.6 times faster than zheev from 216 states on, level with the
//   divide-and-conquer zheevd up to ~1300 states and 1.3 times faster at 2048,
//   with a linear workspace where zheevd needs 2n^2 reals per call (per thread);
// - real symmetric: dsyevd on the large, block-diagonal isotropic models (3 to 5
//   times faster than dsyev, 1.4 to 3.8 times faster than dsyevr), dsyevr on
//   small matrices (below 200 it is the fastest of the three on dense blocks).
// Eigenvalues only ('N') reduce to the same tridiagonal QL/QR step (dsterf) in
// every driver; what differs is the reduction to tridiagonal form.  For large
// real matrices (the total-spin blocks) the two-stage reduction, through a band
// matrix with level-3 BLAS, is 1.1 to 1.2 times faster than dsyevd's at 2000
// states, 1.1 to 2.5 times at 3150 and 1.7 times at 6000 (bench/coupled_bench.cpp,
// on a shared machine under load); below 1000 it is the slower.
// Work sizes are queried once per kind, jobz and dimension on each thread; the
// arrays themselves are allocated per call, so concurrent calls share nothing.
//
// BLIS runs single-threaded: the engine's parallelism is OpenMP over orientations
// and field points, and BLIS threads spinning next to those workers (or next to
// other processes) are many times slower than one thread.
#include "ang_mom/linalg.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "ang_mom/blas_kernels.h"
#include "data/format.h"
#include "data/blas_threads.h"
#include "data/linalg_c.h"
#include "data/memory.h"
#include "data/run_log.h"

namespace ang_mom {
namespace {

using cplx = std::complex<double>;

// Made while the program starts, before any of its code can call BLAS: the
// kernel set is chosen, then BLIS is set up on this thread.
const bool g_kernels_chosen = (choose_blas_kernels(), data::set_up_blas(), true);

// Every wrapper calls it first, on whichever thread it runs.
void blas_single_thread() { data::blas_on_this_thread(); }

// Null when the memory cannot be had (a large request is compared with the
// available memory first, as data::Array does).
template <class T>
std::unique_ptr<T[]> work_array(std::int64_t size) {
  const std::int64_t count = std::max<std::int64_t>(size, 1);
  const double bytes = static_cast<double>(count) * static_cast<double>(sizeof(T));
  if (bytes >= data::kCheckedAllocationBytes && !data::memory_fits(bytes)) return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]);
}

void report_failure(int info) {
  data::fatal_lines({data::fmt_a("Diagonalization Error", 21) + data::fmt_i(info, 10)});
}

void report_memory(const char* what, int n) {
  data::fatal_lines({std::string("Not enough memory for ") + what + " of dimension " +
                     std::to_string(n)});
}

// The LAPACK and BLAS routines of one arithmetic.
template <class T>
struct Blas;

// Divide and conquer needs 1 + 6n + 2n^2 reals of workspace with vectors, which a
// 32-bit LAPACK integer cannot count from n ~ 32768 on.
bool divide_and_conquer_fits(int n) {
  const double nn = n;
  return 1.0 + 6.0 * nn + 2.0 * nn * nn < 2147483647.0;
}

template <>
struct Blas<double> {
  static constexpr char kind = 'R';
  // Large real matrices are the isotropic models, block diagonal in the total
  // projection, where divide and conquer deflates so well that it beats the
  // relatively robust representations: dsyevd from 200 states on (dsyevr beyond
  // dsyevd's workspace).  Below, dsyevr is the faster on dense matrices such as
  // the total-spin blocks.
  static bool vectors_in_z(int n, char jobz) {
    return jobz == 'V' && (n < 200 || !divide_and_conquer_fits(n));
  }
  static constexpr int kTwoStageFrom = 1500;
  static void evr(char jobz, char uplo, int n, double* a, int lda, double* w, double* z, int ldz,
                  int* isuppz, double* work, int lwork, double* /*rwork*/, int /*lrwork*/,
                  int* iwork, int liwork, int* info) {
    if (jobz == 'N' && n >= kTwoStageFrom) {
      dsyevd_2stage_(&jobz, &uplo, &n, a, &lda, w, work, &lwork, iwork, &liwork, info, 1, 1);
      return;
    }
    if (!vectors_in_z(n, jobz)) {
      dsyevd_(&jobz, &uplo, &n, a, &lda, w, work, &lwork, iwork, &liwork, info, 1, 1);
      return;
    }
    const char range = 'A';
    const double vl = 0.0, vu = 0.0, abstol = 0.0;
    const int il = 0, iu = 0;
    int m = 0;
    dsyevr_(&jobz, &range, &uplo, &n, a, &lda, &vl, &vu, &il, &iu, &abstol, &m, w, z, &ldz, isuppz,
            work, &lwork, iwork, &liwork, info, 1, 1, 1);
  }
  static double work_size(double q) { return q; }
  static void gemm(char ta, char tb, int n, const double* a, int lda, const double* b, int ldb,
                   double* c, int ldc) {
    const double one = 1.0, zero = 0.0;
    dgemm_(&ta, &tb, &n, &n, &n, &one, a, &lda, b, &ldb, &zero, c, &ldc, 1, 1);
  }
  static void symm(int n, const double* m, int ldm, const double* v, int ldv, double* c, int ldc) {
    const char side = 'L', uplo = 'U';
    const double one = 1.0, zero = 0.0;
    dsymm_(&side, &uplo, &n, &n, &one, m, &ldm, v, &ldv, &zero, c, &ldc, 1, 1);
  }
  static void symv(int n, const double* m, const double* x, double* y) {
    const char uplo = 'U';
    const double one = 1.0, zero = 0.0;
    const int inc = 1;
    dsymv_(&uplo, &n, &one, m, &n, x, &inc, &zero, y, &inc, 1);
  }
  static void gemv_c(int n, const double* a, const double* x, double* y) {
    const char trans = 'T';
    const double one = 1.0, zero = 0.0;
    const int inc = 1;
    dgemv_(&trans, &n, &n, &one, a, &n, x, &inc, &zero, y, &inc, 1);
  }
  static double conj(double x) { return x; }
};

template <>
struct Blas<cplx> {
  static constexpr char kind = 'I';
  static bool vectors_in_z(int /*n*/, char jobz) { return jobz == 'V'; }
  static void evr(char jobz, char uplo, int n, cplx* a, int lda, double* w, cplx* z, int ldz,
                  int* isuppz, cplx* work, int lwork, double* rwork, int lrwork, int* iwork,
                  int liwork, int* info) {
    const char range = 'A';
    const double vl = 0.0, vu = 0.0, abstol = 0.0;
    const int il = 0, iu = 0;
    int m = 0;
    zheevr_(&jobz, &range, &uplo, &n, a, &lda, &vl, &vu, &il, &iu, &abstol, &m, w, z, &ldz, isuppz,
            work, &lwork, rwork, &lrwork, iwork, &liwork, info, 1, 1, 1);
  }
  static double work_size(cplx q) { return q.real(); }
  static void gemm(char ta, char tb, int n, const cplx* a, int lda, const cplx* b, int ldb, cplx* c,
                   int ldc) {
    const cplx one = 1.0, zero = 0.0;
    zgemm_(&ta, &tb, &n, &n, &n, &one, a, &lda, b, &ldb, &zero, c, &ldc, 1, 1);
  }
  static void symm(int n, const cplx* m, int ldm, const cplx* v, int ldv, cplx* c, int ldc) {
    const char side = 'L', uplo = 'U';
    const cplx one = 1.0, zero = 0.0;
    zhemm_(&side, &uplo, &n, &n, &one, m, &ldm, v, &ldv, &zero, c, &ldc, 1, 1);
  }
  static void symv(int n, const cplx* m, const cplx* x, cplx* y) {
    const char uplo = 'U';
    const cplx one = 1.0, zero = 0.0;
    const int inc = 1;
    zhemv_(&uplo, &n, &one, m, &n, x, &inc, &zero, y, &inc, 1);
  }
  static void gemv_c(int n, const cplx* a, const cplx* x, cplx* y) {
    const char trans = 'C';
    const cplx one = 1.0, zero = 0.0;
    const int inc = 1;
    zgemv_(&trans, &n, &n, &one, a, &n, x, &inc, &zero, y, &inc, 1);
  }
  static cplx conj(cplx x) { return std::conj(x); }
};

// Work sizes of one (kind, jobz, n), queried once per thread.
struct WorkSizes {
  char kind = 0, jobz = 0;
  int n = -1;
  int lwork = 1, lrwork = 1, liwork = 1;
};

template <class T>
WorkSizes work_sizes(char jobz, char uplo, int n, T* a, int lda, double* w) {
  thread_local std::vector<WorkSizes> cache;
  for (const WorkSizes& s : cache)
    if (s.kind == Blas<T>::kind && s.jobz == jobz && s.n == n) return s;
  WorkSizes s;
  s.kind = Blas<T>::kind;
  s.jobz = jobz;
  s.n = n;
  T q{};
  double rq = 0.0, z = 0.0;
  int iq = 0, isuppz[2] = {0, 0}, info = 0;
  // The query touches neither the matrix nor the vectors.
  Blas<T>::evr(jobz, uplo, n, a, lda, w, reinterpret_cast<T*>(&z), std::max(1, n), isuppz, &q, -1,
               &rq, -1, &iq, -1, &info);
  s.lwork = std::max(1, static_cast<int>(std::lround(Blas<T>::work_size(q))));
  s.lrwork = std::max(1, static_cast<int>(std::lround(rq)));
  s.liwork = std::max(1, iq);
  if (cache.size() >= 16) cache.erase(cache.begin());
  cache.push_back(s);
  return s;
}

template <class T>
bool all_finite(const T* a, int n, data::Index lda, char uplo) {
  for (data::Index j = 0; j < n; ++j) {
    const data::Index lo = uplo == 'U' ? 0 : j, hi = uplo == 'U' ? j + 1 : n;
    for (data::Index i = lo; i < hi; ++i) {
      const T x = a[i + j * lda];
      if constexpr (std::is_same_v<T, double>) {
        if (!std::isfinite(x)) return false;
      } else {
        if (!std::isfinite(x.real()) || !std::isfinite(x.imag())) return false;
      }
    }
  }
  return true;
}

// LAPACK stops the program on an illegal argument; the wrapper reports it as
// LAPACK's code instead (jobz 1, uplo 2, n 3, the matrix 4).
int argument_fault(char jobz, char uplo, int n) {
  if (jobz != 'V' && jobz != 'N') return -1;
  if (uplo != 'U' && uplo != 'L') return -2;
  if (n < 0) return -3;
  return 0;
}

// The work arrays of one eigensolver call.
template <class T>
struct EigenBuffers {
  T* z = nullptr;
  int* isuppz = nullptr;
  T* work = nullptr;
  double* rwork = nullptr;
  int* iwork = nullptr;
  WorkSizes sizes;
};

// Checks the arguments and the matrix; false (after the report, or for n = 0)
// when there is nothing to solve.
template <class T>
bool ready_to_solve(char jobz, char uplo, int n, const T* a, data::Index lda) {
  blas_single_thread();
  if (const int fault = argument_fault(jobz, uplo, n); fault != 0) {
    report_failure(fault);
    return false;
  }
  if (n == 0) return false;
  if (!all_finite(a, n, lda, uplo)) {
    report_failure(-4);
    return false;
  }
  return true;
}

// A diagonalisation cannot be interrupted, so a stop waits for its end; the
// window shows what it waits for by zan_diag_dimension, the largest dimension
// being diagonalised.  Calls below kAnnouncedFrom end within milliseconds and
// are not announced, which keeps the lock out of the hot loops of the spectra,
// where every worker diagonalises small matrices.
constexpr int kAnnouncedFrom = 64;

class DiagonalisationNotice {
 public:
  explicit DiagonalisationNotice(int n) : n_(n >= kAnnouncedFrom ? n : 0) {
    if (n_ == 0) return;
    std::lock_guard<std::mutex> lock(mutex());
    running().push_back(n_);
    publish();
  }
  ~DiagonalisationNotice() {
    if (n_ == 0) return;
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<int>& r = running();
    r.erase(std::find(r.begin(), r.end(), n_));
    publish();
  }
  DiagonalisationNotice(const DiagonalisationNotice&) = delete;
  DiagonalisationNotice& operator=(const DiagonalisationNotice&) = delete;

 private:
  static void publish() {
    const std::vector<int>& r = running();
    zan_diag_dimension.store(r.empty() ? 0 : *std::max_element(r.begin(), r.end()));
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<int>& running() {
    static std::vector<int> r;
    return r;
  }
  int n_;
};

template <class T>
void solve(char jobz, char uplo, int n, T* a, data::Index lda, double* w, const EigenBuffers<T>& b) {
  const WorkSizes& s = b.sizes;
  int info = 0;
  {
    const DiagonalisationNotice notice(n);
    Blas<T>::evr(jobz, uplo, n, a, static_cast<int>(lda), w, b.z, n, b.isuppz, b.work, s.lwork,
                 b.rwork, s.lrwork, b.iwork, s.liwork, &info);
  }
  if (info != 0) return report_failure(info);
  if (Blas<T>::vectors_in_z(n, jobz))
    for (data::Index j = 0; j < n; ++j) std::copy_n(b.z + j * n, n, a + j * lda);
}

template <class T>
void diagonalize_t(char jobz, char uplo, int n, T* a, data::Index lda, double* w) {
  if (!ready_to_solve(jobz, uplo, n, a, lda)) return;
  EigenBuffers<T> b;
  b.sizes = work_sizes(jobz, uplo, n, a, static_cast<int>(lda), w);
  const bool in_z = Blas<T>::vectors_in_z(n, jobz);
  const data::Index nz = in_z ? static_cast<data::Index>(n) * n : 1;
  auto z = work_array<T>(nz);
  auto isuppz = work_array<int>(2 * static_cast<data::Index>(n));
  auto work = work_array<T>(b.sizes.lwork);
  auto rwork = work_array<double>(b.sizes.lrwork);
  auto iwork = work_array<int>(b.sizes.liwork);
  if (!z || !isuppz || !work || !rwork || !iwork)
    return report_memory("the eigensolver's work arrays", n);
  b.z = z.get();
  b.isuppz = isuppz.get();
  b.work = work.get();
  b.rwork = rwork.get();
  b.iwork = iwork.get();
  solve(jobz, uplo, n, a, lda, w, b);
}

template <class T>
void multiply_t(char transa, char transb, int n, T* a, data::Index lda, const T* b,
                data::Index ldb) {
  if (n <= 0) return;
  blas_single_thread();
  auto t = work_array<T>(static_cast<data::Index>(n) * n);
  if (!t) return report_memory("a matrix product", n);
  Blas<T>::gemm(transa, transb, n, a, static_cast<int>(lda), b, static_cast<int>(ldb), t.get(), n);
  for (data::Index j = 0; j < n; ++j) std::copy_n(t.get() + j * n, n, a + j * lda);
}

template <class T>
void expectation_t(int n, const T* v, data::Index ldv, T* m, data::Index ldm) {
  if (n <= 0) return;
  blas_single_thread();
  auto t = work_array<T>(static_cast<data::Index>(n) * n);
  if (!t) return report_memory("an operator transformation", n);
  const int lv = static_cast<int>(ldv), lm = static_cast<int>(ldm);
  Blas<T>::symm(n, m, lm, v, lv, t.get(), n);                // T = M V
  Blas<T>::gemm('C', 'N', n, v, lv, t.get(), n, m, lm);      // M = V^H T
}

template <class T>
void vector_expectation_t(int n, const T* vl, const T* m, const T* vr, T& res) {
  if (n <= 0) {
    res = T(0.0);
    return;
  }
  blas_single_thread();
  auto y = work_array<T>(n);
  if (!y) return report_memory("a matrix-vector product", n);
  Blas<T>::symv(n, m, vr, y.get());
  T sum = T(0.0);
  for (int i = 0; i < n; ++i) sum += Blas<T>::conj(vl[i]) * y[i];
  res = sum;
}

template <class T>
data::Index lead(const data::Array<T, 2>& a, int n) {
  if (a.extent(1) < n || a.extent(2) < n)
    data::array_index_fault("square operand", a.extent(1), n, n);
  return a.extent(1);
}

bool skip(char kind) { return data::aborted() || (kind != 'R' && kind != 'I'); }

}  // namespace

void diagonalize(char kind, char jobz, char uplo, int n, double* a_r, cplx* a_c, double* w) {
  if (skip(kind)) return;
  if (kind == 'R') diagonalize_t(jobz, uplo, n, a_r, n, w);
  else diagonalize_t(jobz, uplo, n, a_c, n, w);
}

void diagonalize(char kind, char jobz, char uplo, int n, data::Array<double, 2>& a_r,
                 data::Array<cplx, 2>& a_c, data::Array<double, 1>& w) {
  if (skip(kind)) return;
  if (w.size() < n) data::array_index_fault("eigenvalue vector", w.size(), n, n);
  if (kind == 'R') diagonalize_t(jobz, uplo, n, a_r.data(), lead(a_r, n), w.data());
  else diagonalize_t(jobz, uplo, n, a_c.data(), lead(a_c, n), w.data());
}

void multiply(char kind, char transa, char transb, int n, double* a_r, cplx* a_c,
              const double* b_r, const cplx* b_c) {
  if (skip(kind)) return;
  if (kind == 'R') multiply_t(transa, transb, n, a_r, n, b_r, n);
  else multiply_t(transa, transb, n, a_c, n, b_c, n);
}

void multiply(char kind, char transa, char transb, int n, data::Array<double, 2>& a_r,
              data::Array<cplx, 2>& a_c, const data::Array<double, 2>& b_r,
              const data::Array<cplx, 2>& b_c) {
  if (skip(kind)) return;
  if (kind == 'R') multiply_t(transa, transb, n, a_r.data(), lead(a_r, n), b_r.data(), lead(b_r, n));
  else multiply_t(transa, transb, n, a_c.data(), lead(a_c, n), b_c.data(), lead(b_c, n));
}

void expectation(char kind, int n, const double* v_r, const cplx* v_c, double* m_r, cplx* m_c) {
  if (skip(kind)) return;
  if (kind == 'R') expectation_t(n, v_r, n, m_r, n);
  else expectation_t(n, v_c, n, m_c, n);
}

void expectation(char kind, int n, const data::Array<double, 2>& v_r,
                 const data::Array<cplx, 2>& v_c, data::Array<double, 2>& m_r,
                 data::Array<cplx, 2>& m_c) {
  if (skip(kind)) return;
  if (kind == 'R') expectation_t(n, v_r.data(), lead(v_r, n), m_r.data(), lead(m_r, n));
  else expectation_t(n, v_c.data(), lead(v_c, n), m_c.data(), lead(m_c, n));
}

void vector_expectation(char kind, int n, const double* vl_r, const cplx* vl_c,
                        const double* m_r, const cplx* m_c, const double* vr_r,
                        const cplx* vr_c, double& res_r, cplx& res_c) {
  if (skip(kind)) return;
  if (kind == 'R') vector_expectation_t(n, vl_r, m_r, vr_r, res_r);
  else vector_expectation_t(n, vl_c, m_c, vr_c, res_c);
}

// ------------------------------------------------------------------ workspace

// Below this dimension the workspace form takes the QR driver zheev for complex
// matrices with vectors: on a few levels the relatively robust representations
// cost more than they save (zheev 10 to 40 % faster from 4 to 10 states, zheevr
// ahead from 16 on, one thread).  Eigenvalues only go through the same
// tridiagonal QL/QR step in both.
constexpr int kSmallQr = 12;

template <class T>
bool small_qr(int n, char jobz) {
  return std::is_same_v<T, cplx> && jobz == 'V' && n < kSmallQr;
}

namespace detail {

template <class T>
struct WorkspaceView {
  // Elements of the eigenvector buffer z at the start of the typed storage: the
  // vectors when the driver writes them apart from the matrix, else one.
  static data::Index z_elements(int n, char jobz) {
    const bool in_z = Blas<T>::vectors_in_z(n, jobz) && !small_qr<T>(n, jobz);
    return in_z ? static_cast<data::Index>(n) * n : 1;
  }
  // The eigensolver's buffers and the product scratch inside ws, which reserve()
  // laid out for the kind of T.
  static EigenBuffers<T> buffers(Workspace& ws) {
    EigenBuffers<T> b;
    const data::Index n = ws.n_;
    const data::Index nz = z_elements(ws.n_, ws.jobz_);
    std::vector<T>& typed = storage(ws);
    b.z = typed.data();
    b.work = typed.data() + nz;
    b.rwork = std::is_same_v<T, double> ? nullptr : ws.reals_.data();
    b.isuppz = ws.ints_.data();
    b.iwork = ws.ints_.data() + 2 * n;
    b.sizes.kind = Blas<T>::kind;
    b.sizes.jobz = ws.jobz_;
    b.sizes.n = ws.n_;
    b.sizes.lwork = ws.lwork_;
    b.sizes.lrwork = ws.lrwork_;
    b.sizes.liwork = ws.liwork_;
    return b;
  }
  static bool sized(const Workspace& ws, int n) { return ws.kind_ == Blas<T>::kind && ws.n_ == n; }
  static T* scratch(Workspace& ws) {
    std::vector<T>& typed = storage(ws);
    return typed.data() + typed.size() - static_cast<std::size_t>(ws.n_) * ws.n_;
  }
  static std::vector<T>& storage(Workspace& ws) {
    if constexpr (std::is_same_v<T, double>) return ws.reals_;
    else return ws.cplxs_;
  }
  static bool reserve(Workspace& ws, char jobz, int n) {
    if (ws.kind_ == Blas<T>::kind && ws.jobz_ == jobz && ws.n_ == n) return true;
    ws.kind_ = 0;
    const char uplo = 'U';
    T a{};
    double w = 0.0;
    WorkSizes s = work_sizes(jobz, uplo, std::max(n, 1), &a, std::max(n, 1), &w);
    if constexpr (std::is_same_v<T, cplx>) {
      if (small_qr<T>(n, jobz)) {
        cplx q;
        double r = 0.0;
        int info = 0, lwork = -1, nq = std::max(n, 1);
        zheev_(&jobz, &uplo, &nq, &a, &nq, &w, &q, &lwork, &r, &info, 1, 1);
        s.lwork = std::max(1, static_cast<int>(std::lround(q.real())));
        s.lrwork = std::max(1, 3 * n - 2);
        s.liwork = 1;
      }
    }
    const data::Index nn = n;
    const data::Index nz = z_elements(n, jobz);
    try {
      storage(ws).assign(static_cast<std::size_t>(nz + s.lwork + nn * nn), T{});
      if constexpr (!std::is_same_v<T, double>) ws.reals_.assign(static_cast<std::size_t>(s.lrwork), 0.0);
      ws.ints_.assign(static_cast<std::size_t>(2 * nn + s.liwork), 0);
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const std::length_error&) {
      return false;
    }
    ws.kind_ = Blas<T>::kind;
    ws.jobz_ = jobz;
    ws.n_ = n;
    ws.lwork_ = s.lwork;
    ws.lrwork_ = s.lrwork;
    ws.liwork_ = s.liwork;
    return true;
  }
};

}  // namespace detail

namespace {

template <class T>
void diagonalize_ws(char jobz, char uplo, int n, T* a, double* w, Workspace& ws) {
  if (!ready_to_solve(jobz, uplo, n, a, n)) return;
  if (!detail::WorkspaceView<T>::reserve(ws, jobz, n))
    return report_memory("the eigensolver's work arrays", n);
  const EigenBuffers<T> b = detail::WorkspaceView<T>::buffers(ws);
  if constexpr (std::is_same_v<T, cplx>) {
    if (small_qr<T>(n, jobz)) {
      int info = 0, lwork = b.sizes.lwork;
      zheev_(&jobz, &uplo, &n, a, &n, w, b.work, &lwork, b.rwork, &info, 1, 1);
      if (info != 0) report_failure(info);
      return;
    }
  }
  solve(jobz, uplo, n, a, n, w, b);
}

// The product scratch of ws for n x n matrices of T (re-sized when needed).
template <class T>
T* product_scratch(Workspace& ws, int n) {
  using View = detail::WorkspaceView<T>;
  if (!View::sized(ws, n) && !View::reserve(ws, 'V', n)) {
    report_memory("an operator transformation", n);
    return nullptr;
  }
  return View::scratch(ws);
}

// Below this dimension the transformations of the workspace overloads take
// matrix-vector products column by column.  BLIS's level-3 routines draw their
// packing buffers from one pool under a global lock, so on small matrices
// threads that transform concurrently queue behind each other: on seven threads
// a 6 x 6 to 16 x 16 zhemm + zgemm pair costs 6 to 13 times its one-thread time,
// the column-by-column products 2 to 4 times (on a shared machine); from about
// 20 rows the whole-matrix products are ahead again (bench/epr_bench,
// BM_Transform).
constexpr int kSmallProduct = 20;

// T := M V, M read from its upper triangle.
template <class T>
void product_mv(int n, const T* m, const T* v, T* t) {
  if (n >= kSmallProduct) return Blas<T>::symm(n, m, n, v, n, t, n);
  for (data::Index j = 0; j < n; ++j) Blas<T>::symv(n, m, v + j * n, t + j * n);
}

template <class T>
void expectation_ws(int n, const T* v, T* m, Workspace& ws) {
  if (n <= 0) return;
  blas_single_thread();
  T* t = product_scratch<T>(ws, n);
  if (t == nullptr) return;
  product_mv(n, m, v, t);  // T = M V
  if (n >= kSmallProduct) return Blas<T>::gemm('C', 'N', n, v, n, t, n, m, n);  // M = V^H T
  for (data::Index j = 0; j < n; ++j) Blas<T>::gemv_c(n, v, t + j * n, m + j * n);
}

template <class T>
void diagonal_expectation_t(int n, const T* v, const T* m, double* d, Workspace& ws) {
  if (n <= 0) return;
  blas_single_thread();
  T* t = product_scratch<T>(ws, n);
  if (t == nullptr) return;
  product_mv(n, m, v, t);  // T = M V
  for (data::Index i = 0; i < n; ++i) {
    const T* vi = v + i * n;
    const T* ti = t + i * n;
    double sum = 0.0;
    for (data::Index r = 0; r < n; ++r) {
      if constexpr (std::is_same_v<T, double>) sum += vi[r] * ti[r];
      else sum += vi[r].real() * ti[r].real() + vi[r].imag() * ti[r].imag();
    }
    d[i] = sum;
  }
}

// The blocks V_g^H T_g of the runs that have an offset, T = M V left in the
// product scratch by diagonal_expectation_t.
template <class T>
void run_blocks(int n, const T* v, const T* t, int runs, const int* first, const int* size,
                const std::ptrdiff_t* offset, T* blocks) {
  for (int g = 0; g < runs; ++g) {
    if (offset[g] < 0) continue;
    const data::Index f = first[g], m = size[g];
    T* b = blocks + offset[g];
    for (data::Index c = 0; c < m; ++c) {
      const T* tc = t + (f + c) * n;
      for (data::Index r = 0; r < m; ++r) {
        const T* vr = v + (f + r) * n;
        T sum{};
        for (data::Index k = 0; k < n; ++k) {
          if constexpr (std::is_same_v<T, double>) sum += vr[k] * tc[k];
          else sum += std::conj(vr[k]) * tc[k];
        }
        b[r + c * m] = sum;
      }
    }
  }
}

template <class T>
bool project_t(int n, int k, const T* v, const T* m, T* p) {
  if (n <= 0 || k <= 0) return true;
  blas_single_thread();
  auto t = work_array<T>(static_cast<data::Index>(n) * k);
  if (!t) {
    report_memory("a projection", n);
    return false;
  }
  const char side = 'L', uplo = 'U', ta = 'C', tb = 'N';
  const T one = T(1.0), zero = T(0.0);
  if constexpr (std::is_same_v<T, double>) {
    dsymm_(&side, &uplo, &n, &k, &one, m, &n, v, &n, &zero, t.get(), &n, 1, 1);
    dgemm_(&ta, &tb, &k, &k, &n, &one, v, &n, t.get(), &n, &zero, p, &k, 1, 1);
  } else {
    zhemm_(&side, &uplo, &n, &k, &one, m, &n, v, &n, &zero, t.get(), &n, 1, 1);
    zgemm_(&ta, &tb, &k, &k, &n, &one, v, &n, t.get(), &n, &zero, p, &k, 1, 1);
  }
  return true;
}

}  // namespace

bool Workspace::reserve(char kind, char jobz, int n) {
  if (n < 0) return false;
  if (kind == 'R') return detail::WorkspaceView<double>::reserve(*this, jobz, n);
  if (kind == 'I') return detail::WorkspaceView<cplx>::reserve(*this, jobz, n);
  return false;
}

void diagonalize(char kind, char jobz, char uplo, int n, double* a_r, cplx* a_c, double* w,
                 Workspace& ws) {
  if (skip(kind)) return;
  if (kind == 'R') diagonalize_ws(jobz, uplo, n, a_r, w, ws);
  else diagonalize_ws(jobz, uplo, n, a_c, w, ws);
}

void expectation(char kind, int n, const double* v_r, const cplx* v_c, double* m_r, cplx* m_c,
                 Workspace& ws) {
  if (skip(kind)) return;
  if (kind == 'R') expectation_ws(n, v_r, m_r, ws);
  else expectation_ws(n, v_c, m_c, ws);
}

void diagonal_expectation(char kind, int n, const double* v_r, const cplx* v_c,
                          const double* m_r, const cplx* m_c, double* d, Workspace& ws) {
  if (skip(kind)) return;
  if (kind == 'R') diagonal_expectation_t(n, v_r, m_r, d, ws);
  else diagonal_expectation_t(n, v_c, m_c, d, ws);
}

void diagonal_expectation(char kind, int n, const double* v_r, const cplx* v_c,
                          const double* m_r, const cplx* m_c, double* d, int runs,
                          const int* first, const int* size, const std::ptrdiff_t* offset,
                          double* blocks_r, cplx* blocks_c, Workspace& ws) {
  if (skip(kind)) return;
  diagonal_expectation(kind, n, v_r, v_c, m_r, m_c, d, ws);
  if (n <= 0 || data::aborted()) return;
  if (kind == 'R')
    run_blocks(n, v_r, detail::WorkspaceView<double>::scratch(ws), runs, first, size, offset, blocks_r);
  else
    run_blocks(n, v_c, detail::WorkspaceView<cplx>::scratch(ws), runs, first, size, offset, blocks_c);
}

bool project(char kind, int n, int k, const double* v_r, const cplx* v_c, const double* m_r,
             const cplx* m_c, double* p_r, cplx* p_c) {
  if (skip(kind)) return false;
  return kind == 'R' ? project_t(n, k, v_r, m_r, p_r) : project_t(n, k, v_c, m_c, p_c);
}

}  // namespace ang_mom
