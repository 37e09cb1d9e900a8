#include "model.h"

#include <algorithm>
#include <cmath>

#include "ang_mom/basis.h"
#include "ang_mom/linalg.h"
#include "data/run_log.h"
#include "data/state.h"
#include "support/recording_bridge.h"

namespace ang_test {

int basis_dim() { return data::totaldim; }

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
  clear_abort();
  zan_test::reset_recording();
  data::free_model_state();
  data::set_consts();
  data::beta = kBeta;
  data::energyconvert = kEnergyConvert;
  data::mpi_rank = 0;
  data::operationmode = "sim";
  data::approx = 0;
  data::aniso = 1;
  data::given_multiplicities = 0;
  data::done_ion = 0;
  data::use_interaction_matrix = 0;
  data::ored_only_zeeman = 0;
  data::n = 0;
}

void set_model(const std::vector<Site>& sites) {
  reset_state();
  const int n = static_cast<int>(sites.size());
  data::n = n;
  data::twos.allocate(n);
  data::twol.allocate(n);
  data::metaltype.allocate(n);
  data::ln_j.allocate(n);
  data::jj_not_ss.allocate(n, n);
  for (int i = 1; i <= n; ++i) {
    const Site& s = sites[i - 1];
    data::twos(i) = s.twos;
    data::twol(i) = s.twol;
    data::metaltype(i) = s.metaltype;
    data::ln_j(i) = s.ln_j;
    if (s.ln_j != 0) data::done_ion = 1;
  }
  ang_mom::set_totaldim();
  ang_mom::construct_map();
  zan_test::reset_recording();
}

Params::Params() {
  const int n = data::n;
  lamda.allocate(n, 6);
  orbred.allocate(n);
  exmat.allocate(3, 3, n, n);
  gmat.allocate(3, 3, n);
  a2.allocate(n, data::Dim{-2, 2});
  a4.allocate(n, data::Dim{-4, 4});
  a6.allocate(n, data::Dim{-6, 6});
  for (int s = 1; s <= n; ++s) orbred(s) = 1.0;
}

void Params::isotropic_g(int site, double g) {
  for (int p = 1; p <= 3; ++p) gmat(p, p, site) = g;
}

void Params::isotropic_j(int a, int b, double j) {
  for (int p = 1; p <= 3; ++p) exmat(p, p, a, b) = j;
}

Mat operator*(const Mat& x, const Mat& y) {
  Mat r(x.n);
  for (int j = 0; j < x.n; ++j)
    for (int k = 0; k < x.n; ++k) {
      const cplx b = y(k, j);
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
  for (int i = 0; i <= twoj; ++i) r(i, i) = 0.5 * (-twoj + 2 * i);
  return r;
}
Mat jplus(int twoj) {
  Mat r(twoj + 1);
  const double j = 0.5 * twoj;
  for (int i = 0; i < twoj; ++i) {
    const double m = 0.5 * (-twoj + 2 * i);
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

std::vector<double> eigenvalues(const data::Array<cplx, 2>& h) {
  data::Array<cplx, 2> a = h;
  data::Array<double, 2> dummy;
  data::Array<double, 1> w;
  w.allocate(h.extent(1));
  ang_mom::diagonalize('I', 'N', 'U', static_cast<int>(h.extent(1)), dummy, a, w);
  return std::vector<double>(w.begin(), w.end());
}

std::vector<double> eigenvalues(const data::Array<double, 2>& h) {
  data::Array<double, 2> a = h;
  data::Array<cplx, 2> dummy;
  data::Array<double, 1> w;
  w.allocate(h.extent(1));
  ang_mom::diagonalize('R', 'N', 'U', static_cast<int>(h.extent(1)), a, dummy, w);
  return std::vector<double>(w.begin(), w.end());
}

}  // namespace ang_test
