// Dense linear-algebra wrappers: known spectra, triangle reading, products,
// failures, and concurrent diagonalisations on every core.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <omp.h>

#include "ang_mom/hamiltonian.h"
#include "ang_mom/linalg.h"
#include "data/state.h"
#include "model.h"
#include "support/engine_fixture.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "support/tolerances.h"
#include "zan.h"

namespace {

using ang_test::Mat;
using cplx = std::complex<double>;
constexpr double kPi = 3.141592653589793;

class Linalg : public zan_test::EngineTest {};

// A random unitary from the QR-like Gram-Schmidt of a random complex matrix.
Mat random_unitary(int n, std::mt19937& g) {
  std::normal_distribution<double> d;
  Mat u(n);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) u(i, j) = cplx(d(g), d(g));
    for (int k = 0; k < j; ++k) {
      cplx dot = 0.0;
      for (int i = 0; i < n; ++i) dot += std::conj(u(i, k)) * u(i, j);
      for (int i = 0; i < n; ++i) u(i, j) -= dot * u(i, k);
    }
    double norm = 0.0;
    for (int i = 0; i < n; ++i) norm += std::norm(u(i, j));
    for (int i = 0; i < n; ++i) u(i, j) /= std::sqrt(norm);
  }
  return u;
}

// Writes NaN into the strict lower triangle, which no routine may read.
void poison_lower(Mat& m) {
  for (int j = 0; j < m.n; ++j)
    for (int i = j + 1; i < m.n; ++i) m(i, j) = cplx(std::nan(""), std::nan(""));
}

TEST_F(Linalg, TwoByTwoRealWithVectors) {
  double a[4] = {2, 1, 1, 2}, w[2];
  ang_mom::diagonalize('R', 'V', 'U', 2, a, nullptr, w);
  EXPECT_NEAR(w[0], 1.0, zan_test::kLastBits);
  EXPECT_NEAR(w[1], 3.0, zan_test::kLastBits);
  const double s = 1.0 / std::sqrt(2.0);
  EXPECT_NEAR(std::abs(a[0]), s, zan_test::kLastBits);
  EXPECT_NEAR(a[0], -a[1], zan_test::kLastBits);  // +-(1, -1)/sqrt 2
  EXPECT_NEAR(std::abs(a[2]), s, zan_test::kLastBits);
  EXPECT_NEAR(a[2], a[3], zan_test::kLastBits);   // +-(1, 1)/sqrt 2
}

TEST_F(Linalg, TridiagonalToeplitzSpectrum) {
  const int n = 60;
  for (char kind : {'R', 'I'})
    for (char jobz : {'N', 'V'}) {
      std::vector<double> r(n * n, 0.0), w(n);
      std::vector<cplx> c(n * n, 0.0);
      for (int i = 0; i < n; ++i) {
        r[i + i * n] = 2.0;
        c[i + i * n] = 2.0;
        if (i + 1 < n) {
          r[i + (i + 1) * n] = -1.0;
          c[i + (i + 1) * n] = -1.0;
        }
      }
      ang_mom::diagonalize(kind, jobz, 'U', n, r.data(), c.data(), w.data());
      for (int k = 1; k <= n; ++k)
        EXPECT_NEAR(w[k - 1], 2.0 - 2.0 * std::cos(k * kPi / (n + 1)),
                    zan_test::kLongSums) << kind << jobz;
    }
}

// A dense real symmetric matrix of known spectrum, (I - 2uu^T) diag(l) (I - 2uu^T)
// with a random unit vector u, below and above the size from which eigenvalues
// alone are found through the two-stage reduction: both drivers return l.
TEST_F(Linalg, DenseRealSpectrumWithAndWithoutVectors) {
  std::mt19937 g(3);
  std::normal_distribution<double> d;
  for (int n : {300, 1600}) {
    std::vector<double> u(n), l(n), du(n);
    double norm = 0.0;
    for (double& x : u) {
      x = d(g);
      norm += x * x;
    }
    double udu = 0.0;
    for (int i = 0; i < n; ++i) {
      u[i] /= std::sqrt(norm);
      l[i] = 1.0 + std::cos(3.0 * i);  // unsorted, in [0, 2]
      du[i] = l[i] * u[i];
      udu += u[i] * du[i];
    }
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        a[i + static_cast<std::size_t>(j) * n] =
            (i == j ? l[i] : 0.0) - 2.0 * (u[i] * du[j] + du[i] * u[j]) + 4.0 * udu * u[i] * u[j];
    std::sort(l.begin(), l.end());
    for (char jobz : {'N', 'V'}) {
      std::vector<double> m = a, w(n);
      ang_mom::diagonalize('R', jobz, 'U', n, m.data(), nullptr, w.data());
      ASSERT_EQ(return_all.load(), 0);
      for (int k = 0; k < n; ++k)
        EXPECT_NEAR(w[k], l[k], zan_test::kIterative) << "n " << n << " " << jobz << " " << k;
    }
  }
}

// A = U diag(l) U^H: the eigenvalues come back sorted, the vectors orthonormal,
// and V^H A V is diagonal; the strict lower triangle is never read.
TEST_F(Linalg, HermitianFromKnownUnitary) {
  std::mt19937 g(5);
  const int n = 40;
  const Mat u = random_unitary(n, g);
  Mat lam(n);
  std::vector<double> l(n);
  for (int i = 0; i < n; ++i) {
    l[i] = std::uniform_real_distribution<double>(-3, 3)(g);
    lam(i, i) = l[i];
  }
  const Mat a = u * lam * ang_test::adjoint(u);
  Mat v = a;
  poison_lower(v);
  std::vector<double> w(n);
  ang_mom::diagonalize('I', 'V', 'U', n, nullptr, v.a.data(), w.data());
  std::sort(l.begin(), l.end());
  for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], l[i], zan_test::kLongSums);
  EXPECT_LT(ang_test::max_abs(ang_test::adjoint(v) * v - ang_test::identity(n)), 1e-12);
  Mat m = a;
  poison_lower(m);
  ang_mom::expectation('I', n, nullptr, v.a.data(), nullptr, m.a.data());
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) EXPECT_NEAR(std::abs(m(i, j) - (i == j ? w[i] : 0.0)), 0.0,
                                            zan_test::kIterative);
  // <v_k|A|v_k> = w_k with a vanishing imaginary part.
  Mat m2 = a;
  poison_lower(m2);
  for (int k : {0, n / 2, n - 1}) {
    cplx res = 0.0;
    double unused = 0.0;
    ang_mom::vector_expectation('I', n, nullptr, &v(0, k), nullptr, m2.a.data(), nullptr, &v(0, k),
                                unused, res);
    EXPECT_NEAR(res.real(), w[k], zan_test::kLongSums);
    EXPECT_NEAR(res.imag(), 0.0, zan_test::kLongSums);
  }
}

// The workspace forms, on both sides of the size where the transformations
// change from column-by-column to whole-matrix products, and re-sized between
// calls: the same eigenvalues, orthonormal vectors, V^H M V as the plain
// transformation, its diagonal alone, and the projection on k columns.
TEST_F(Linalg, WorkspaceFormsAgreeWithThePlainOnes) {
  std::mt19937 g(11);
  std::normal_distribution<double> d;
  ang_mom::Workspace ws;
  for (int n : {3, 19, 20, 45, 3}) {
    SCOPED_TRACE(n);
    const Mat u = random_unitary(n, g);
    Mat lam(n);
    for (int i = 0; i < n; ++i) lam(i, i) = 0.5 * i + 0.1 * d(g);
    const Mat a = u * lam * ang_test::adjoint(u);
    Mat plain = a, work = a;
    poison_lower(work);
    std::vector<double> w1(n), w2(n);
    ang_mom::diagonalize('I', 'V', 'U', n, nullptr, plain.a.data(), w1.data());
    ang_mom::diagonalize('I', 'V', 'U', n, nullptr, work.a.data(), w2.data(), ws);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(w2[i], w1[i], zan_test::kLongSums);
    EXPECT_LT(ang_test::max_abs(ang_test::adjoint(work) * work - ang_test::identity(n)), 1e-12);

    Mat m(n);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i <= j; ++i) {
        m(i, j) = cplx(d(g), i == j ? 0.0 : d(g));
        m(j, i) = std::conj(m(i, j));
      }
    const Mat want = ang_test::adjoint(work) * m * work;
    Mat full = m;
    poison_lower(full);
    Mat diag_in = full;
    ang_mom::expectation('I', n, nullptr, work.a.data(), nullptr, full.a.data(), ws);
    EXPECT_LT(ang_test::max_abs(full - want), 1e-12);
    std::vector<double> diag(n);
    ang_mom::diagonal_expectation('I', n, nullptr, work.a.data(), nullptr, diag_in.a.data(),
                                  diag.data(), ws);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(diag[i], want(i, i).real(), zan_test::kIterative);

    const int k = std::max(1, n / 3);
    std::vector<cplx> p(static_cast<std::size_t>(k) * k);
    ASSERT_TRUE(ang_mom::project('I', n, k, nullptr, work.a.data(), nullptr, diag_in.a.data(),
                                 nullptr, p.data()));
    for (int j = 0; j < k; ++j)
      for (int i = 0; i < k; ++i) EXPECT_LT(std::abs(p[i + j * k] - want(i, j)), 1e-12);
  }
}

// A spin Hamiltonian with highly degenerate levels (an isotropic triangle of
// spins 5/2 in a field: 216 states): orthonormal vectors and small residuals.
TEST_F(Linalg, DegenerateSpectrumVectors) {
  ang_test::set_model({{5}, {5}, {5}});
  zan_test::Params p;
  for (int s = 1; s <= 3; ++s) p.isotropic_g(s, 2.0);
  p.isotropic_j(1, 2, -10.0);
  p.isotropic_j(2, 3, -10.0);
  p.isotropic_j(1, 3, -10.0);
  const int d = data::totaldim;
  data::Array<cplx, 2> h;
  data::Array<double, 2> dummy;
  h.allocate(d, d);
  const double b[3] = {0.0, 0.0, 0.5};
  ang_mom::matrix_elements('I', 'A', dummy, h, b, p, 0, 1, 1, 0, 0);
  Mat hm(d), v(d);
  std::copy(h.begin(), h.end(), hm.a.begin());
  v = hm;
  std::vector<double> w(d);
  ang_mom::diagonalize('I', 'V', 'U', d, nullptr, v.a.data(), w.data());
  const double scale = std::max(std::abs(w.front()), std::abs(w.back()));
  EXPECT_LT(ang_test::max_abs(ang_test::adjoint(v) * v - ang_test::identity(d)), 1e-12);
  Mat wd(d);
  for (int i = 0; i < d; ++i) wd(i, i) = w[i];
  EXPECT_LT(ang_test::max_abs(hm * v - v * wd) / scale, 1e-12);

  // The same model as a real matrix (the isotropic path), same levels.
  data::Array<double, 2> hr;
  data::Array<cplx, 2> none;
  hr.allocate(d, d);
  ang_mom::matrix_elements('R', 'A', hr, none, b, p, 0, 1, 1, 0, 0);
  std::vector<double> vr(hr.begin(), hr.end()), wr(d);
  ang_mom::diagonalize('R', 'V', 'U', d, vr.data(), nullptr, wr.data());
  for (int i = 0; i < d; ++i) EXPECT_NEAR(wr[i], w[i], 1e-12 * scale);
  Mat vm(d);
  std::copy(vr.begin(), vr.end(), vm.a.begin());
  EXPECT_LT(ang_test::max_abs(ang_test::adjoint(vm) * vm - ang_test::identity(d)), 1e-12);
  EXPECT_LT(ang_test::max_abs(hm * vm - vm * wd) / scale, 1e-12);
}

TEST_F(Linalg, ProductsAndRealExpectation) {
  std::mt19937 g(11);
  const int n = 17;
  const Mat u = random_unitary(n, g);
  Mat a = u;
  ang_mom::multiply('I', 'C', 'N', n, nullptr, a.a.data(), nullptr, u.a.data());
  EXPECT_LT(ang_test::max_abs(a - ang_test::identity(n)), 1e-14);
  Mat b = u;
  ang_mom::multiply('I', 'N', 'T', n, nullptr, b.a.data(), nullptr, u.a.data());
  Mat ut(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) ut(i, j) = u(j, i);
  EXPECT_LT(ang_test::max_abs(b - u * ut), 1e-13);

  // V = 1: M becomes its symmetrised upper triangle.
  std::vector<double> m(n * n), v(n * n, 0.0);
  for (int j = 0; j < n; ++j) {
    v[j + j * n] = 1.0;
    for (int i = 0; i < n; ++i) m[i + j * n] = i <= j ? i + 10.0 * j : -999.0;
  }
  ang_mom::expectation('R', n, v.data(), nullptr, m.data(), nullptr);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) EXPECT_EQ(m[i + j * n], std::min(i, j) + 10.0 * std::max(i, j));
}

TEST_F(Linalg, OtherKindOrAbortFlagDoNothing) {
  double a[4] = {2, 1, 1, 2}, w[2] = {-7, -7};
  ang_mom::diagonalize('X', 'V', 'U', 2, a, nullptr, w);
  EXPECT_EQ(w[0], -7.0);
  EXPECT_EQ(a[1], 1.0);
  return_all.store(1);
  ang_mom::diagonalize('R', 'V', 'U', 2, a, nullptr, w);
  ang_mom::multiply('R', 'N', 'N', 2, a, nullptr, a, nullptr);
  EXPECT_EQ(w[0], -7.0);
  EXPECT_EQ(a[1], 1.0);
  return_all.store(0);
  EXPECT_TRUE(zan_test::recording().text.empty());
}

// LAPACK would stop the program on an illegal argument and returns garbage with
// info = 0 for a NaN matrix: both are reported as a failed diagonalisation.
TEST_F(Linalg, FailuresAreReportedWithTheLapackCode) {
  struct Case { char jobz; double corner; const char* line; };
  const Case cases[] = {{'V', std::nan(""), "Diagonalization Error        -4"},
                        {'N', INFINITY, "Diagonalization Error        -4"},
                        {'Q', 1.0, "Diagonalization Error        -1"}};
  for (const Case& c : cases) {
    ang_test::clear_abort();
    zan_test::reset_recording();
    double a[4] = {2, 1, 1, c.corner}, w[2];
    ang_mom::diagonalize('R', c.jobz, 'U', 2, a, nullptr, w);
    EXPECT_NE(return_all.load(), 0);
    EXPECT_EQ(zan_test::recording().text.at(0), c.line);
  }
}

// Complex diagonalisations on every core at once, each worker assembling its own
// Hamiltonian (dimensions 216 and 512), repeated: the same results as serial
// calls.  Guards the choice of BLAS: OpenBLAS 0.3.21 crashes here.
TEST_F(Linalg, ConcurrentComplexDiagonalisation) {
  for (int twos : {5, 7}) {  // three spins 5/2 (216 states) and 7/2 (512 states)
    ang_test::set_model({{twos, 0, 2}, {twos, 0, 2}, {twos, 0, 2}});
    zan_test::Params p;
    for (int s = 1; s <= 3; ++s) {
      p.isotropic_g(s, 2.0);
      p.gmat(1, 3, s) = 0.05 * s;
      p.a2(s, 0) = -1.0 + 0.3 * s;
      p.a2(s, 1) = 0.4;
      p.a2(s, -2) = 0.2 * s;
    }
    p.isotropic_j(1, 2, -2.0);
    p.isotropic_j(2, 3, -1.0);
    p.exmat(1, 2, 1, 3) = 0.3;
    const int d = data::totaldim;
    data::Array<cplx, 2> h0;
    data::Array<double, 2> dummy;
    h0.allocate(d, d);
    const double zero[3] = {0, 0, 0};
    ang_mom::matrix_elements('I', 'U', dummy, h0, zero, p, 1, 1, 0, 1, 0);
    ang_mom::ZeemanSplit split;
    split.build('I', 'U', p);
    const int threads = std::max(2, omp_get_num_procs());
    const int points = 2 * threads;
    auto field = [](int k) {
      return std::vector<double>{0.3 * std::sin(k), 0.2 * std::cos(k), 0.5 + 0.1 * k};
    };
    auto solve = [&](int k, char jobz, std::vector<double>& w) {
      data::Array<cplx, 2> h;
      const std::vector<double> b = field(k);
      split.hamiltonian(b.data(), h0, h);
      w.assign(d, 0.0);
      ang_mom::diagonalize('I', jobz, 'U', d, nullptr, h.data(), w.data());
    };
    std::vector<std::vector<double>> serial(points);
    for (int k = 0; k < points; ++k) solve(k, k % 2 ? 'N' : 'V', serial[k]);
    for (int round = 0; round < (twos == 5 ? 3 : 1); ++round) {
      std::vector<std::vector<double>> parallel(points);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
      for (int k = 0; k < points; ++k) solve(k, k % 2 ? 'N' : 'V', parallel[k]);
      ASSERT_EQ(return_all.load(), 0);
      for (int k = 0; k < points; ++k)
        for (int i = 0; i < d; ++i)
          ASSERT_NEAR(parallel[k][i], serial[k][i], 1e-12 * std::abs(serial[k][0])) << k << " " << i;
    }
  }
}

// The same complex solve and product on the test's thread, on a thread of its
// own and on the workers of a parallel region give the same bits: BLIS keeps the
// method of its complex products per thread, and on a kernel set without an
// optimised complex kernel (skx) the thread that set BLIS up would otherwise use
// another method than every other thread.
TEST_F(Linalg, ComplexSolvesAndProductsRoundAlikeOnEveryThread) {
  const int n = 64;
  std::mt19937 g(2024);
  const Mat u = random_unitary(n, g);
  std::vector<cplx> a(static_cast<std::size_t>(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      cplx sum = 0.0;
      for (int k = 0; k < n; ++k) sum += u(i, k) * (0.5 * k - 7.0) * std::conj(u(j, k));
      a[i + static_cast<std::size_t>(j) * n] = sum;
    }
  struct Result {
    std::vector<double> w;
    std::vector<cplx> v, p;
  };
  const auto compute = [&] {
    Result r;
    r.w.assign(n, 0.0);
    r.v = a;
    ang_mom::diagonalize('I', 'V', 'U', n, nullptr, r.v.data(), r.w.data());
    r.p = a;
    ang_mom::multiply('I', 'C', 'N', n, nullptr, r.p.data(), nullptr, r.v.data());
    return r;
  };
  const auto same_bits = [](const Result& x, const Result& y) {
    return std::memcmp(x.w.data(), y.w.data(), x.w.size() * sizeof(double)) == 0 &&
           std::memcmp(x.v.data(), y.v.data(), x.v.size() * sizeof(cplx)) == 0 &&
           std::memcmp(x.p.data(), y.p.data(), x.p.size() * sizeof(cplx)) == 0;
  };
  const Result here = compute();
  Result apart;
  std::thread([&] { apart = compute(); }).join();
  EXPECT_TRUE(same_bits(here, apart));
  const int threads = std::max(2, omp_get_num_procs());
  std::vector<Result> workers(static_cast<std::size_t>(threads));
#pragma omp parallel num_threads(threads)
  workers[static_cast<std::size_t>(omp_get_thread_num())] = compute();
  for (int t = 0; t < threads; ++t) EXPECT_TRUE(same_bits(here, workers[t])) << "thread " << t;
}

// While a large matrix is being diagonalised the window can read its dimension
// (a stop waits for that call); small ones are not announced, and nothing is
// left announced after the call.
TEST_F(Linalg, AnnouncesTheDimensionOfALongDiagonalisation) {
  struct Case {
    int n, announced;
  };
  for (const Case c : {Case{8, 0}, Case{700, 700}}) {
    const int n = c.n;
    std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0), w(n);
    for (int i = 0; i < n; ++i) {
      a[i + i * static_cast<std::size_t>(n)] = 2.0;
      if (i + 1 < n) a[i + (i + 1) * static_cast<std::size_t>(n)] = -1.0;
    }
    std::atomic<bool> done{false};
    std::atomic<int> seen{0};
    std::thread watcher([&] {
      while (!done.load()) seen.store(std::max(seen.load(), int(zan_diag_dimension.load())));
    });
    ang_mom::diagonalize('R', 'V', 'U', n, a.data(), nullptr, w.data());
    done.store(true);
    watcher.join();
    EXPECT_EQ(seen.load(), c.announced) << n;
    EXPECT_EQ(zan_diag_dimension.load(), 0);
    EXPECT_NEAR(w[0], 2.0 - 2.0 * std::cos(kPi / (n + 1)), 1e-12);
  }
}

}  // namespace
