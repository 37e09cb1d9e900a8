// Test support for the angular-momentum layer: the model state of a test (with
// the builders of support/model.h) and small dense matrices for references.
#pragma once

#include <complex>
#include <vector>

#include "ang_mom/basis.h"
#include "data/array.h"
#include "support/model.h"

namespace ang_test {

using cplx = std::complex<double>;
using zan_test::Params;
using zan_test::Site;

// Frees the model state and clears the abort flag and the recording.
void reset_state();
// The same, then fills the sites and builds the basis (the recording is cleared
// after the spin-system table).
void set_model(const std::vector<Site>& sites);
// data::totaldim.
int basis_dim();
// Clears the abort flag and the pending free after a test that ended the job.
void clear_abort();

// A dense complex matrix, column-major, with textbook indexing m(row, col).
struct Mat {
  int n = 0;
  std::vector<cplx> a;
  explicit Mat(int size = 0) : n(size), a(static_cast<std::size_t>(size) * size) {}
  cplx& operator()(int i, int j) { return a[i + static_cast<std::size_t>(j) * n]; }
  cplx operator()(int i, int j) const { return a[i + static_cast<std::size_t>(j) * n]; }
};
Mat operator*(const Mat& x, const Mat& y);
Mat operator+(const Mat& x, const Mat& y);
Mat operator-(const Mat& x, const Mat& y);
Mat operator*(cplx s, const Mat& x);
Mat adjoint(const Mat& x);
Mat identity(int n);
Mat kron(const Mat& x, const Mat& y);
double max_abs(const Mat& x);

// Angular-momentum matrices of doubled j in the basis m = -j..j (index 0 is -j),
// textbook convention: element (bra, ket).
Mat jz(int twoj);
Mat jplus(int twoj);
Mat jminus(int twoj);

// The textbook matrix T(bra, ket) of an element function f(ket, bra) of an
// operator on the basis columns own, over the job's whole basis: 0 where another
// column differs (T is the transpose of what the engine stores).
template <class F>
Mat textbook(F f, std::vector<int> own);

// Eigenvalues of a Hermitian matrix, ascending (through the engine's wrapper).
std::vector<double> eigenvalues(const Mat& h);
// Eigenvalues of the engine's real or complex matrix (upper triangle read).
template <class T>
std::vector<double> eigenvalues(const data::Array<T, 2>& h);

bool others_agree(int r, int c, const std::vector<int>& own);

template <class F>
Mat textbook(F f, std::vector<int> own) {
  const int d = basis_dim();
  Mat m(d);
  for (int r = 1; r <= d; ++r)
    for (int c = 1; c <= d; ++c)
      if (others_agree(r, c, own)) m(c - 1, r - 1) = f(ang_mom::basis_row(r), ang_mom::basis_row(c));
  return m;
}

}  // namespace ang_test
