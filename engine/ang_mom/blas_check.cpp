#include "ang_mom/blas_check.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <type_traits>
#include <vector>

#include "data/linalg_c.h"

namespace ang_mom {
namespace {

using cplx = std::complex<double>;

constexpr double kEps = std::numeric_limits<double>::epsilon();

// The sizes.  Every order and side is a prime beyond the largest register tile
// of BLIS's kernel sets (32 rows, 16 columns), so that full tiles and edge
// tiles both run.
// The eigen-solves' order is beyond the crossover (32) above which LAPACK
// reduces to tridiagonal form in blocks, with rank-2k updates (dsyr2k, zher2k)
// of up to n - 32 rows through BLIS's packed kernels, and back-transforms with
// products of the same sizes.  The products' inner dimension is beyond the
// largest kc block of BLIS's sets (384 real, 320 complex), so that C sums over
// two packed panels, and the real product's sides are beyond those below which
// BLIS takes its small-matrix kernels (256 on zen3) instead of the packed ones.
// The whole check takes 20 to 30 ms (on a Zen 5 processor, generic kernels the
// slower), most of it in the eigen-solves and in first touching about 2 MB.
constexpr int kSolveOrder = 151;
constexpr int kComplexRows = 97, kComplexColumns = 89, kComplexInner = 331;
constexpr int kRealRows = 263, kRealColumns = 257, kRealInner = 389;

// Uniform numbers in [-1, 1) from a fixed seed, so that every run checks the
// same matrices.
class Draws {
 public:
  template <class T>
  T next() {
    if constexpr (std::is_same_v<T, double>) {
      return uniform();
    } else {
      const double re = uniform();
      return {re, uniform()};
    }
  }

 private:
  double uniform() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state_ >> 11) * 0x1p-52 - 1.0;
  }
  std::uint64_t state_ = 0x2545f4914f6cdd1du;
};

// |re| + |im|: at least the modulus, so bounds built on it hold.
double mag(double x) { return std::abs(x); }
double mag(cplx z) { return std::abs(z.real()) + std::abs(z.imag()); }
double conj_of(double x) { return x; }
cplx conj_of(cplx z) { return std::conj(z); }

// C (m x n, leading dimension m) = op(A) B with A k x m and B k x n (leading
// dimension k), op the (conjugate) transpose, as the engine's V^H M V products.
void product(int m, int n, int k, const double* a, const double* b, double* c) {
  const char ta = 'C', tb = 'N';
  const double one = 1.0, zero = 0.0;
  dgemm_(&ta, &tb, &m, &n, &k, &one, a, &k, b, &k, &zero, c, &m, 1, 1);
}
void product(int m, int n, int k, const cplx* a, const cplx* b, cplx* c) {
  const char ta = 'C', tb = 'N';
  const cplx one = 1.0, zero = 0.0;
  zgemm_(&ta, &tb, &m, &n, &k, &one, a, &k, b, &k, &zero, c, &m, 1, 1);
}

// All eigenvalues (ascending, in w) and eigenvectors (in z) of the upper
// triangle of a (n x n, overwritten), with the relatively robust
// representations the engine uses (dsyevr, zheevr); false when LAPACK reports a
// failure.  The engine's own ang_mom::diagonalize is not called here: the check
// runs while the engine's static objects are still being set up, and that
// routine reports through the run log.
template <class T>
bool solve(int n, T* a, double* w, T* z) {
  std::vector<int> isuppz(2 * static_cast<std::size_t>(n));
  int found = 0, info = 0;
  const auto call = [&](T* work, int lwork, double* rwork, int lrwork, int* iwork, int liwork) {
    const char jobz = 'V', range = 'A', uplo = 'U';
    const double vl = 0.0, vu = 0.0, abstol = 0.0;
    const int il = 0, iu = 0;
    if constexpr (std::is_same_v<T, double>)
      dsyevr_(&jobz, &range, &uplo, &n, a, &n, &vl, &vu, &il, &iu, &abstol, &found, w, z, &n,
              isuppz.data(), work, &lwork, iwork, &liwork, &info, 1, 1, 1);
    else
      zheevr_(&jobz, &range, &uplo, &n, a, &n, &vl, &vu, &il, &iu, &abstol, &found, w, z, &n,
              isuppz.data(), work, &lwork, rwork, &lrwork, iwork, &liwork, &info, 1, 1, 1);
  };
  T work_size(0.0);
  double rwork_size = 0.0;
  int iwork_size = 0;
  call(&work_size, -1, &rwork_size, -1, &iwork_size, -1);
  if (info != 0) return false;
  std::vector<T> work(static_cast<std::size_t>(std::real(work_size)));
  std::vector<double> rwork(std::max<std::size_t>(1, static_cast<std::size_t>(rwork_size)));
  std::vector<int> iwork(static_cast<std::size_t>(iwork_size));
  call(work.data(), static_cast<int>(work.size()), rwork.data(), static_cast<int>(rwork.size()),
       iwork.data(), iwork_size);
  return info == 0 && found == n;
}

// The big arrays of the checks share one block of memory: in a fresh process
// a page touched for the first time costs more than the arithmetic done on it,
// so each check reuses the pages of the one before.  Real arrays are views of
// the complex block, as std::complex allows.
class Scratch {
 public:
  explicit Scratch(std::size_t doubles) : block_((doubles + 1) / 2) {}
  // The array of numbers of type T from the offset-th one on.
  template <class T>
  T* at(std::size_t offset) {
    if constexpr (std::is_same_v<T, double>)
      return reinterpret_cast<double*>(block_.data()) + offset;
    else
      return block_.data() + offset;
  }

 private:
  std::vector<cplx> block_;
};

// The numbers of a check's big arrays, in doubles.
template <class T>
constexpr std::size_t doubles_of(std::size_t count) {
  return count * (sizeof(T) / sizeof(double));
}
template <class T>
constexpr std::size_t solve_doubles(std::size_t n) {
  return doubles_of<T>(2 * n * n);
}
constexpr std::size_t kShift = 5;  // see product_right
template <class T>
constexpr std::size_t product_doubles(std::size_t m, std::size_t n, std::size_t k) {
  return doubles_of<T>(k * std::max(m, kShift + n) + m * n);
}

// The eigenvalues, ascending, of the dense matrix made from the first row c
// (A(r, s) = c((s - r) mod n) for T complex, c((r + s) mod n) for T real),
// from the discrete Fourier transform of c, d_j = sum_m c(m) w^(jm) with
// w = exp(2 pi i / n), summed in plain loops.
//  - complex: c(n - m) = conj(c(m)) makes A a Hermitian circulant matrix, and
//    its eigenvalues are the d_j (real), with the eigenvectors (w^(js))_s;
//  - real: A is a real symmetric circulant of reversed rows, whose eigenvalues
//    are d_0 and +-|d_j| for 0 < j < n/2 (n odd), each pair on the span of the
//    vectors of j and -j.  It is chosen over the symmetric circulant, whose
//    eigenvalues come in equal pairs, which dsyevr solves twice as slowly.
template <class T>
std::vector<double> eigenvalues_of_first_row(const std::vector<T>& c) {
  const std::size_t n = c.size();
  std::vector<double> cos_of(n), sin_of(n), lambda(n);
  for (std::size_t p = 0; p < n; ++p) {
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(p) / static_cast<double>(n);
    cos_of[p] = std::cos(angle);
    sin_of[p] = std::sin(angle);
  }
  const auto d = [&](std::size_t j) {
    cplx sum = 0.0;
    for (std::size_t m = 0, p = 0; m < n; ++m, p = (p + j) % n)
      sum += c[m] * cplx(cos_of[p], sin_of[p]);
    return sum;
  };
  if constexpr (std::is_same_v<T, double>) {
    lambda[0] = d(0).real();
    for (std::size_t j = 1; 2 * j < n; ++j) {
      lambda[2 * j - 1] = std::abs(d(j));
      lambda[2 * j] = -lambda[2 * j - 1];
    }
  } else {
    for (std::size_t j = 0; j < n; ++j) lambda[j] = d(j).real();
  }
  std::sort(lambda.begin(), lambda.end());
  return lambda;
}

// The eigen-solve of the matrix above for an odd order n and a random first
// row.  The solve carries up to n eps ||A|| in each eigenvalue and in the
// residual ||A v - lambda v|| of a unit eigenvector, and so do the plain sums
// (with sum_m |c(m)| >= ||A||, || |A| ||): twice that is allowed, and a
// vector's length may be off from 1 by 2 n eps.
template <class T>
bool solve_right(int n, Scratch& scratch) {
  const auto un = static_cast<std::size_t>(n);
  Draws draw;
  std::vector<T> c(un);
  if constexpr (std::is_same_v<T, double>) {
    for (T& x : c) x = draw.next<T>();
  } else {
    c[0] = std::real(draw.next<T>());
    for (std::size_t m = 1; 2 * m < un; ++m) {
      c[m] = draw.next<T>();
      c[un - m] = std::conj(c[m]);
    }
  }
  double norm = 0.0;
  for (const T& x : c) norm += mag(x);
  const std::vector<double> lambda = eigenvalues_of_first_row(c);

  // A(r, s) for r = 0 .. n-1 of column s.
  const auto column = [&](std::size_t s, auto&& use) {
    if constexpr (std::is_same_v<T, double>) {
      for (std::size_t r = 0, m = s; r < un; ++r, m = m + 1 == un ? 0 : m + 1) use(r, c[m]);
    } else {
      for (std::size_t r = 0, m = s; r < un; ++r, m = m == 0 ? un - 1 : m - 1) use(r, c[m]);
    }
  };
  T* a = scratch.at<T>(0);
  T* z = scratch.at<T>(un * un);
  std::vector<double> w(un);
  for (std::size_t s = 0; s < un; ++s) column(s, [&](std::size_t r, T x) { a[r + s * un] = x; });
  if (!solve(n, a, w.data(), z)) return false;

  const double tol = 2.0 * n * kEps * norm;
  for (std::size_t j = 0; j < un; ++j)
    if (!(std::abs(w[j] - lambda[j]) <= tol)) return false;
  // Six eigenvectors across the spectrum, from the lowest to the highest.
  std::vector<T> av(un);
  for (std::size_t q = 0; q < 6; ++q) {
    const std::size_t j = q * (un - 1) / 5;
    const T* v = z + j * un;
    std::fill(av.begin(), av.end(), T(0.0));
    for (std::size_t s = 0; s < un; ++s) column(s, [&](std::size_t r, T x) { av[r] += x * v[s]; });
    double residual = 0.0, length = 0.0;
    for (std::size_t r = 0; r < un; ++r) {
      residual += std::norm(av[r] - w[j] * v[r]);
      length += std::norm(v[r]);
    }
    if (!(std::sqrt(residual) <= tol && std::abs(std::sqrt(length) - 1.0) <= 2.0 * n * kEps))
      return false;
  }
  return true;
}

// The product C = op(A) B (m x n, inner dimension k) by Freivalds' test: for a
// vector x, C x must equal op(A) (B x), both sides summed in plain loops.  Each
// sum of k (or n) products carries up to k eps (n eps) times the sum of the
// products' magnitudes, complex products included, so the two sides may differ
// by 2 (k + n) eps (|op(A)| |B| |x|) in each row.  C starts as NaN, so that a
// product that leaves an entry unwritten fails too.
template <class T>
bool product_right(int m, int n, int k, Scratch& scratch) {
  const auto um = static_cast<std::size_t>(m), un = static_cast<std::size_t>(n),
             uk = static_cast<std::size_t>(k);
  // B is columns kShift onwards of A's array: another matrix than A, so that
  // op(A) B is no Gram matrix, whose symmetry would hide a transposed result.
  const std::size_t ab_size = uk * std::max(um, kShift + un);
  T* ab = scratch.at<T>(0);
  T* c = scratch.at<T>(ab_size);
  Draws draw;
  for (std::size_t e = 0; e < ab_size; ++e) ab[e] = draw.next<T>();
  std::vector<T> x(un);
  for (T& e : x) e = draw.next<T>();
  std::fill(c, c + um * un, T(std::numeric_limits<double>::quiet_NaN()));
  const T* a = ab;
  const T* b = ab + kShift * uk;
  product(m, n, k, a, b, c);

  std::vector<T> cx(um, T(0.0)), bx(uk, T(0.0));
  std::vector<double> bx_mag(uk, 0.0);
  for (std::size_t j = 0; j < un; ++j) {
    for (std::size_t i = 0; i < um; ++i) cx[i] += c[i + j * um] * x[j];
    for (std::size_t l = 0; l < uk; ++l) {
      bx[l] += b[l + j * uk] * x[j];
      bx_mag[l] += mag(b[l + j * uk]) * mag(x[j]);
    }
  }
  const double per_bound = 2.0 * (k + n) * kEps;
  for (std::size_t i = 0; i < um; ++i) {
    T abx(0.0);
    double bound = 0.0;
    for (std::size_t l = 0; l < uk; ++l) {
      abx += conj_of(a[l + i * uk]) * bx[l];
      bound += mag(a[l + i * uk]) * bx_mag[l];
    }
    if (!(std::abs(cx[i] - abx) <= per_bound * bound)) return false;
  }
  return true;
}

}  // namespace

KernelCheck first_wrong_computation() {
  Scratch scratch(std::max({solve_doubles<cplx>(kSolveOrder), solve_doubles<double>(kSolveOrder),
                            product_doubles<cplx>(kComplexRows, kComplexColumns, kComplexInner),
                            product_doubles<double>(kRealRows, kRealColumns, kRealInner)}));
  if (!solve_right<cplx>(kSolveOrder, scratch)) return KernelCheck::hermitian_solve;
  if (!solve_right<double>(kSolveOrder, scratch)) return KernelCheck::symmetric_solve;
  if (!product_right<cplx>(kComplexRows, kComplexColumns, kComplexInner, scratch))
    return KernelCheck::complex_product;
  if (!product_right<double>(kRealRows, kRealColumns, kRealInner, scratch))
    return KernelCheck::real_product;
  return KernelCheck::all_right;
}

const char* computation_of(KernelCheck check) {
  switch (check) {
    case KernelCheck::hermitian_solve: return "a Hermitian eigen-solve (zheevr)";
    case KernelCheck::symmetric_solve: return "a real symmetric eigen-solve (dsyevr)";
    case KernelCheck::complex_product: return "a complex matrix product (zgemm)";
    case KernelCheck::real_product: return "a real matrix product (dgemm)";
    case KernelCheck::all_right: break;
  }
  return "nothing";
}

}  // namespace ang_mom
