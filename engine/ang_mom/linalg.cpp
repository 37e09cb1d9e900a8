// Dense linear algebra on the reference LAPACK over BLIS.
//
// Eigensolver choice.  With eigenvectors the engine uses the divide-and-conquer
// drivers dsyevd/zheevd: on this project's LAPACK they return the same
// eigenvalues as dsyev/zheev to rounding, with eigenvectors at least as
// orthogonal, several times faster from dimension ~200 on (spin Hamiltonians
// deflate strongly); bench/hamiltonian_bench.cpp measures them against zheev.
// For eigenvalues only ('N') every driver reduces to the same tridiagonal QR/QL
// (dsterf) step, and dsyevd/zheevd need the least workspace.  Work sizes are
// queried once per kind, jobz and dimension on each thread; the arrays themselves
// are allocated per call, so concurrent calls share nothing.
//
// BLIS runs single-threaded: the engine's parallelism is OpenMP over orientations
// and field points, and BLIS threads spinning next to those workers (or next to
// other processes) are many times slower than one thread.
#include "ang_mom/linalg.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "data/format.h"
#include "data/linalg_c.h"
#include "data/run_log.h"

namespace ang_mom {
namespace {

using cplx = std::complex<double>;

void blas_single_thread() {
  static std::once_flag once;
  std::call_once(once, [] { bli_thread_set_num_threads(1); });
}

template <class T>
std::unique_ptr<T[]> work_array(std::int64_t size) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(std::max<std::int64_t>(size, 1))]);
}

void report_failure(int info) {
  data::fatal_lines({data::fmt_a("Diagonalization Error", 21) + data::fmt_i(info, 10)});
}

void report_memory(const char* what, int n) {
  data::fatal_lines({std::string("Not enough memory for ") + what + " of dimension " +
                     std::to_string(n)});
}

// Work sizes of one (kind, jobz, n) on this thread.
struct WorkSizes {
  char kind = 0, jobz = 0;
  int n = -1;
  int lwork = 1, lrwork = 1, liwork = 1;
  bool divide_and_conquer = true;
};

// The work sizes of this thread, looked up or queried once.
template <class Query>
WorkSizes sizes_for(char kind, char jobz, int n, Query query) {
  thread_local std::vector<WorkSizes> cache;
  for (const WorkSizes& s : cache)
    if (s.kind == kind && s.jobz == jobz && s.n == n) return s;
  const WorkSizes s = query();
  if (cache.size() >= 16) cache.erase(cache.begin());
  cache.push_back(s);
  return s;
}

// The divide-and-conquer workspace of dimension n with vectors grows as 2n^2,
// which the 32-bit LAPACK integers cannot count from n ~ 32768; such matrices take
// the simple driver, whose workspace is linear in n.
bool dc_fits(int n, char jobz) {
  const double nn = static_cast<double>(n);
  const double need = jobz == 'V' ? 1.0 + 6.0 * nn + 2.0 * nn * nn : 2.0 * nn + 1.0;
  return need < static_cast<double>(std::numeric_limits<int>::max());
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

WorkSizes query_real(char jobz, char uplo, int n, double* a, int lda, double* w) {
  WorkSizes s;
  s.kind = 'R';
  s.jobz = jobz;
  s.n = n;
  s.divide_and_conquer = dc_fits(n, jobz);
  int info = 0, lwork = -1, liwork = -1, iq = 0;
  double q = 0.0;
  if (s.divide_and_conquer) {
    dsyevd_(&jobz, &uplo, &n, a, &lda, w, &q, &lwork, &iq, &liwork, &info, 1, 1);
    s.liwork = std::max(1, iq);
  } else {
    dsyev_(&jobz, &uplo, &n, a, &lda, w, &q, &lwork, &info, 1, 1);
  }
  s.lwork = std::max(1, static_cast<int>(std::lround(q)));
  return s;
}

WorkSizes query_complex(char jobz, char uplo, int n, cplx* a, int lda, double* w) {
  WorkSizes s;
  s.kind = 'I';
  s.jobz = jobz;
  s.n = n;
  s.divide_and_conquer = dc_fits(n, jobz);
  int info = 0, lwork = -1, lrwork = -1, liwork = -1, iq = 0;
  cplx q = 0.0;
  double rq = 0.0;
  if (s.divide_and_conquer) {
    zheevd_(&jobz, &uplo, &n, a, &lda, w, &q, &lwork, &rq, &lrwork, &iq, &liwork, &info, 1, 1);
    s.lrwork = std::max(1, static_cast<int>(std::lround(rq)));
    s.liwork = std::max(1, iq);
  } else {
    double rw = 0.0;  // the query does not touch rwork
    zheev_(&jobz, &uplo, &n, a, &lda, w, &q, &lwork, &rw, &info, 1, 1);
    s.lrwork = std::max(1, 3 * n - 2);
  }
  s.lwork = std::max(1, static_cast<int>(std::lround(q.real())));
  return s;
}

void diag_real(char jobz, char uplo, int n, double* a, int lda, double* w) {
  const WorkSizes sz = sizes_for('R', jobz, n, [&] { return query_real(jobz, uplo, n, a, lda, w); });
  const WorkSizes* s = &sz;
  auto work = work_array<double>(s->lwork);
  auto iwork = work_array<int>(s->liwork);
  if (!work || !iwork) return report_memory("the eigensolver's work arrays", n);
  int info = 0;
  if (s->divide_and_conquer)
    dsyevd_(&jobz, &uplo, &n, a, &lda, w, work.get(), &s->lwork, iwork.get(), &s->liwork, &info, 1, 1);
  else
    dsyev_(&jobz, &uplo, &n, a, &lda, w, work.get(), &s->lwork, &info, 1, 1);
  if (info != 0) report_failure(info);
}

void diag_complex(char jobz, char uplo, int n, cplx* a, int lda, double* w) {
  const WorkSizes sz = sizes_for('I', jobz, n, [&] { return query_complex(jobz, uplo, n, a, lda, w); });
  const WorkSizes* s = &sz;
  auto work = work_array<cplx>(s->lwork);
  auto rwork = work_array<double>(s->lrwork);
  auto iwork = work_array<int>(s->liwork);
  if (!work || !rwork || !iwork) return report_memory("the eigensolver's work arrays", n);
  int info = 0;
  if (s->divide_and_conquer)
    zheevd_(&jobz, &uplo, &n, a, &lda, w, work.get(), &s->lwork, rwork.get(), &s->lrwork,
            iwork.get(), &s->liwork, &info, 1, 1);
  else
    zheev_(&jobz, &uplo, &n, a, &lda, w, work.get(), &s->lwork, rwork.get(), &info, 1, 1);
  if (info != 0) report_failure(info);
}

// LAPACK stops the program on an illegal argument; the wrapper reports it as
// LAPACK's code instead (jobz 1, uplo 2, n 3, the matrix 4).
int argument_fault(char jobz, char uplo, int n) {
  if (jobz != 'V' && jobz != 'N') return -1;
  if (uplo != 'U' && uplo != 'L') return -2;
  if (n < 0) return -3;
  return 0;
}

void diagonalize_ld(char kind, char jobz, char uplo, int n, double* a_r, data::Index lda_r,
                    cplx* a_c, data::Index lda_c, double* w) {
  if (data::aborted()) return;
  if (kind != 'R' && kind != 'I') return;
  blas_single_thread();
  if (const int info = argument_fault(jobz, uplo, n); info != 0) return report_failure(info);
  if (n == 0) return;
  if (kind == 'R') {
    if (!all_finite(a_r, n, lda_r, uplo)) return report_failure(-4);
    diag_real(jobz, uplo, n, a_r, static_cast<int>(lda_r), w);
  } else {
    if (!all_finite(a_c, n, lda_c, uplo)) return report_failure(-4);
    diag_complex(jobz, uplo, n, a_c, static_cast<int>(lda_c), w);
  }
}

void multiply_ld(char kind, char transa, char transb, int n, double* a_r, data::Index lda_r,
                 cplx* a_c, data::Index lda_c, const double* b_r, data::Index ldb_r,
                 const cplx* b_c, data::Index ldb_c) {
  if (data::aborted()) return;
  if (kind != 'R' && kind != 'I') return;
  if (n <= 0) return;
  blas_single_thread();
  const data::Index nn = static_cast<data::Index>(n) * n;
  const int ld = n;
  if (kind == 'R') {
    auto t = work_array<double>(nn);
    if (!t) return report_memory("a matrix product", n);
    const double one = 1.0, zero = 0.0;
    const int la = static_cast<int>(lda_r), lb = static_cast<int>(ldb_r);
    dgemm_(&transa, &transb, &n, &n, &n, &one, a_r, &la, b_r, &lb, &zero, t.get(), &ld, 1, 1);
    for (data::Index j = 0; j < n; ++j) std::copy_n(t.get() + j * n, n, a_r + j * lda_r);
  } else {
    auto t = work_array<cplx>(nn);
    if (!t) return report_memory("a matrix product", n);
    const cplx one = 1.0, zero = 0.0;
    const int la = static_cast<int>(lda_c), lb = static_cast<int>(ldb_c);
    zgemm_(&transa, &transb, &n, &n, &n, &one, a_c, &la, b_c, &lb, &zero, t.get(), &ld, 1, 1);
    for (data::Index j = 0; j < n; ++j) std::copy_n(t.get() + j * n, n, a_c + j * lda_c);
  }
}

void expectation_ld(char kind, int n, const double* v_r, data::Index ldv_r, const cplx* v_c,
                    data::Index ldv_c, double* m_r, data::Index ldm_r, cplx* m_c,
                    data::Index ldm_c) {
  if (data::aborted()) return;
  if (kind != 'R' && kind != 'I') return;
  if (n <= 0) return;
  blas_single_thread();
  const data::Index nn = static_cast<data::Index>(n) * n;
  const int ld = n;
  const char left = 'L', up = 'U', conj = 'C', none = 'N';
  if (kind == 'R') {
    auto t = work_array<double>(nn);
    if (!t) return report_memory("an operator transformation", n);
    const double one = 1.0, zero = 0.0;
    const int lv = static_cast<int>(ldv_r), lm = static_cast<int>(ldm_r);
    dsymm_(&left, &up, &n, &n, &one, m_r, &lm, v_r, &lv, &zero, t.get(), &ld, 1, 1);
    dgemm_(&conj, &none, &n, &n, &n, &one, v_r, &lv, t.get(), &ld, &zero, m_r, &lm, 1, 1);
  } else {
    auto t = work_array<cplx>(nn);
    if (!t) return report_memory("an operator transformation", n);
    const cplx one = 1.0, zero = 0.0;
    const int lv = static_cast<int>(ldv_c), lm = static_cast<int>(ldm_c);
    zhemm_(&left, &up, &n, &n, &one, m_c, &lm, v_c, &lv, &zero, t.get(), &ld, 1, 1);
    zgemm_(&conj, &none, &n, &n, &n, &one, v_c, &lv, t.get(), &ld, &zero, m_c, &lm, 1, 1);
  }
}

template <class T>
data::Index lead(const data::Array<T, 2>& a, int n) {
  if (a.extent(1) < n || a.extent(2) < n) data::array_index_fault("square operand", a.extent(1), n, n);
  return a.extent(1);
}

}  // namespace

void diagonalize(char kind, char jobz, char uplo, int n, double* a_r, cplx* a_c, double* w) {
  diagonalize_ld(kind, jobz, uplo, n, a_r, n, a_c, n, w);
}

void diagonalize(char kind, char jobz, char uplo, int n, data::Array<double, 2>& a_r,
                 data::Array<cplx, 2>& a_c, data::Array<double, 1>& w) {
  if (data::aborted() || (kind != 'R' && kind != 'I')) return;
  if (w.size() < n) data::array_index_fault("eigenvalue vector", w.size(), n, n);
  if (kind == 'R') diagonalize_ld(kind, jobz, uplo, n, a_r.data(), lead(a_r, n), nullptr, n, w.data());
  else diagonalize_ld(kind, jobz, uplo, n, nullptr, n, a_c.data(), lead(a_c, n), w.data());
}

void multiply(char kind, char transa, char transb, int n, double* a_r, cplx* a_c,
              const double* b_r, const cplx* b_c) {
  multiply_ld(kind, transa, transb, n, a_r, n, a_c, n, b_r, n, b_c, n);
}

void multiply(char kind, char transa, char transb, int n, data::Array<double, 2>& a_r,
              data::Array<cplx, 2>& a_c, const data::Array<double, 2>& b_r,
              const data::Array<cplx, 2>& b_c) {
  if (data::aborted() || (kind != 'R' && kind != 'I')) return;
  if (kind == 'R')
    multiply_ld(kind, transa, transb, n, a_r.data(), lead(a_r, n), nullptr, n, b_r.data(), lead(b_r, n), nullptr, n);
  else
    multiply_ld(kind, transa, transb, n, nullptr, n, a_c.data(), lead(a_c, n), nullptr, n, b_c.data(), lead(b_c, n));
}

void expectation(char kind, int n, const double* v_r, const cplx* v_c, double* m_r, cplx* m_c) {
  expectation_ld(kind, n, v_r, n, v_c, n, m_r, n, m_c, n);
}

void expectation(char kind, int n, const data::Array<double, 2>& v_r,
                 const data::Array<cplx, 2>& v_c, data::Array<double, 2>& m_r,
                 data::Array<cplx, 2>& m_c) {
  if (data::aborted() || (kind != 'R' && kind != 'I')) return;
  if (kind == 'R')
    expectation_ld(kind, n, v_r.data(), lead(v_r, n), nullptr, n, m_r.data(), lead(m_r, n), nullptr, n);
  else
    expectation_ld(kind, n, nullptr, n, v_c.data(), lead(v_c, n), nullptr, n, m_c.data(), lead(m_c, n));
}

void vector_expectation(char kind, int n, const double* vl_r, const cplx* vl_c,
                        const double* m_r, const cplx* m_c, const double* vr_r,
                        const cplx* vr_c, double& res_r, cplx& res_c) {
  if (data::aborted()) return;
  if (kind != 'R' && kind != 'I') return;
  blas_single_thread();
  const char up = 'U';
  const int one_step = 1;
  if (kind == 'R') {
    if (n <= 0) {
      res_r = 0.0;
      return;
    }
    auto y = work_array<double>(n);
    if (!y) return report_memory("a matrix-vector product", n);
    const double one = 1.0, zero = 0.0;
    dsymv_(&up, &n, &one, m_r, &n, vr_r, &one_step, &zero, y.get(), &one_step, 1);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += vl_r[i] * y[i];
    res_r = sum;
  } else {
    if (n <= 0) {
      res_c = 0.0;
      return;
    }
    auto y = work_array<cplx>(n);
    if (!y) return report_memory("a matrix-vector product", n);
    const cplx one = 1.0, zero = 0.0;
    zhemv_(&up, &n, &one, m_c, &n, vr_c, &one_step, &zero, y.get(), &one_step, 1);
    cplx sum = 0.0;
    for (int i = 0; i < n; ++i) sum += std::conj(vl_c[i]) * y[i];
    res_c = sum;
  }
}

}  // namespace ang_mom
