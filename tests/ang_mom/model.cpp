/*
 * Implements the test helpers declared in model.h: resetting or building the model state, checking
 * which basis rows agree outside chosen columns, simple dense column-major Mat arithmetic,
 * angular-momentum matrices and eigenvalue shortcuts. The model functions reset or fill the shared
 * model state and clear the recording. The eigenvalue helpers copy their input and pass it to
 * ang_mom::diagonalize with jobz 'N'.
 */
#include "model.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "ang_mom/basis.h"
#include "ang_mom/linalg.h"
#include "data/run_log.h"
#include "data/state.h"
#include "support/recording_bridge.h"

namespace ang_test {

int basis_dim() { return data::totaldim; }

// Compares rows r and c column by column through basis_lookup, skipping the columns listed in own;
// one mismatch is enough to return false.
bool others_agree(int r, int c, const std::vector<int>& own) {
  for (int col = 1; col <= ang_mom::basis_columns(); ++col) {
    if (std::find(own.begin(), own.end(), col) != own.end()) continue;
    if (data::basis_lookup(r, col) != data::basis_lookup(c, col)) return false;
  }
  return true;
}

void clear_abort() {
  return_all.store(0);
  data::clear_free_pending();
}

void reset_state() {
  zan_test::reset_model_state();
  zan_test::reset_recording();
}

void set_model(const std::vector<Site>& sites) {
  // The recording is cleared both before and after filling, so it holds nothing written while the
  // model was built.
  zan_test::reset_recording();
  zan_test::fill_model_state(sites);
  zan_test::reset_recording();
}

Mat operator*(const Mat& x, const Mat& y) {
  Mat r(x.n);
  for (int j = 0; j < x.n; ++j)
    for (int k = 0; k < x.n; ++k) {
      const cplx b = y(k, j);
      // Zero factors are skipped, so a NaN or infinity in x never reaches a result entry whose
      // factor in y is zero.
      if (b == cplx(0.0, 0.0)) continue;
      for (int i = 0; i < x.n; ++i) r(i, j) += x(i, k) * b;
    }
  return r;
}
Mat operator+(const Mat& x, const Mat& y) {
  Mat r(x.n);
  for (std::size_t i = 0; i < r.a.size(); ++i) r.a[i] = x.a[i] + y.a[i];
  return r;
}
Mat operator-(const Mat& x, const Mat& y) {
  Mat r(x.n);
  for (std::size_t i = 0; i < r.a.size(); ++i) r.a[i] = x.a[i] - y.a[i];
  return r;
}
Mat operator*(cplx s, const Mat& x) {
  Mat r(x.n);
  for (std::size_t i = 0; i < r.a.size(); ++i) r.a[i] = s * x.a[i];
  return r;
}
Mat adjoint(const Mat& x) {
  Mat r(x.n);
  for (int i = 0; i < x.n; ++i)
    for (int j = 0; j < x.n; ++j) r(i, j) = std::conj(x(j, i));
  return r;
}
Mat identity(int n) {
  Mat r(n);
  for (int i = 0; i < n; ++i) r(i, i) = 1.0;
  return r;
}
Mat kron(const Mat& x, const Mat& y) {
  Mat r(x.n * y.n);
  for (int i = 0; i < x.n; ++i)
    for (int j = 0; j < x.n; ++j)
      for (int k = 0; k < y.n; ++k)
        for (int l = 0; l < y.n; ++l) r(i * y.n + k, j * y.n + l) = x(i, j) * y(k, l);
  return r;
}
double max_abs(const Mat& x) {
  double m = 0.0;
  for (const cplx& v : x.a) m = std::max(m, std::abs(v));
  return m;
}

Mat jz(int twoj) {
  Mat r(twoj + 1);
  // Index i holds m = i - j: twoj = 3 gives -1.5, -0.5, 0.5, 1.5.
  for (int i = 0; i <= twoj; ++i) r(i, i) = 0.5 * (-twoj + 2 * i);
  return r;
}
Mat jplus(int twoj) {
  Mat r(twoj + 1);
  const double j = 0.5 * twoj;
  for (int i = 0; i < twoj; ++i) {
    const double m = 0.5 * (-twoj + 2 * i);
    // For twoj = 1 and i = 0, m = -0.5 and the element at (1,0) is sqrt(0.75 + 0.25) = 1.
    r(i + 1, i) = std::sqrt(j * (j + 1) - m * (m + 1));
  }
  return r;
}
Mat jminus(int twoj) { return adjoint(jplus(twoj)); }

std::vector<double> eigenvalues(const Mat& h) {
  Mat a = h;
  std::vector<double> w(h.n);
  ang_mom::diagonalize('I', 'N', 'U', h.n, nullptr, a.a.data(), w.data());
  return w;
}

template <class T>
std::vector<double> eigenvalues(const data::Array<T, 2>& h) {
  // Only the array matching kind is filled; the other stays empty when passed to diagonalize.
  const char kind = std::is_same_v<T, double> ? 'R' : 'I';
  data::Array<double, 2> r;
  data::Array<cplx, 2> c;
  data::Array<double, 1> w;
  w.allocate(h.extent(1));
  if constexpr (std::is_same_v<T, double>) r = h;
  else c = h;
  ang_mom::diagonalize(kind, 'N', 'U', static_cast<int>(h.extent(1)), r, c, w);
  return std::vector<double>(w.begin(), w.end());
}
template std::vector<double> eigenvalues(const data::Array<double, 2>&);
template std::vector<double> eigenvalues(const data::Array<cplx, 2>&);

}  // namespace ang_test
