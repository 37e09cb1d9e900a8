// Dense linear algebra of the engine on LAPACK and BLAS.
//
// Every routine takes the matrix kind: 'R' real symmetric (double), 'I' complex
// Hermitian (double complex); any other kind does nothing.  Operands come in
// (real, complex) pairs of which only the one of the given kind is read or
// written; the other may be a placeholder (nullptr, or an array of any size).
// Square operands are n x n, column-major; the pointer forms take leading
// dimension n, the array forms the array's first extent.  Symmetric and
// Hermitian inputs are read from the upper triangle.  All four return at once
// while the abort flag is set, keep no state between calls and allocate their
// work per call, so OpenMP workers call them concurrently on private matrices.
//
// Public signatures:
//   void diagonalize(char kind, char jobz, char uplo, int n,
//                    double* a_r, std::complex<double>* a_c, double* w);
//   void multiply(char kind, char transa, char transb, int n,
//                 double* a_r, std::complex<double>* a_c,
//                 const double* b_r, const std::complex<double>* b_c);
//   void expectation(char kind, int n, const double* v_r, const std::complex<double>* v_c,
//                    double* m_r, std::complex<double>* m_c);
//   void vector_expectation(char kind, int n,
//                           const double* vl_r, const std::complex<double>* vl_c,
//                           const double* m_r, const std::complex<double>* m_c,
//                           const double* vr_r, const std::complex<double>* vr_c,
//                           double& res_r, std::complex<double>& res_c);
// and the same with data::Array operands.
//
// Loops that diagonalise and transform many matrices of one size (the EPR field
// loops) keep a Workspace per thread and pass it to the overloads that take one:
// those allocate nothing once the workspace is sized.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "data/array.h"

namespace ang_mom {

namespace detail {
template <class T>
struct WorkspaceView;
}

// The eigensolver's work arrays for n x n matrices of one kind (with or without
// eigenvectors) and one n x n product scratch.  reserve() sizes it; a call with
// another kind, jobz or dimension re-sizes it first.  One per thread.
class Workspace {
 public:
  // False when the memory cannot be had (nothing is reported).
  bool reserve(char kind, char jobz, int n);

 private:
  template <class T>
  friend struct detail::WorkspaceView;
  char kind_ = 0, jobz_ = 0;
  int n_ = -1;
  int lwork_ = 1, lrwork_ = 1, liwork_ = 1;
  std::vector<double> reals_;                 // 'R': z, work, scratch; 'I': rwork
  std::vector<std::complex<double>> cplxs_;   // 'I': z, work, scratch
  std::vector<int> ints_;                     // isuppz, iwork
};

// Eigenvalues (ascending, into w(1..n)) and, with jobz 'V', the orthonormal
// eigenvectors in the columns of the matrix (column k belongs to w(k)); with 'N'
// the matrix is destroyed.  A failure prints "Diagonalization Error" with the
// LAPACK code and ends the job; a matrix with a NaN or infinite element in the
// triangle read fails with code -4 (the matrix argument), before LAPACK sees it.
void diagonalize(char kind, char jobz, char uplo, int n, double* a_r, std::complex<double>* a_c,
                 double* w);
void diagonalize(char kind, char jobz, char uplo, int n, data::Array<double, 2>& a_r,
                 data::Array<std::complex<double>, 2>& a_c, data::Array<double, 1>& w);

// The same with the work arrays of ws (re-sized when it was sized for another
// kind, jobz or n).  Complex matrices of fewer than 12 rows with vectors take
// the QR driver, the fastest on so few levels.
void diagonalize(char kind, char jobz, char uplo, int n, double* a_r, std::complex<double>* a_c,
                 double* w, Workspace& ws);

// A := op(A) op(B), op 'N' (as is), 'T' (transpose) or 'C' (conjugate transpose).
void multiply(char kind, char transa, char transb, int n, double* a_r, std::complex<double>* a_c,
              const double* b_r, const std::complex<double>* b_c);
void multiply(char kind, char transa, char transb, int n, data::Array<double, 2>& a_r,
              data::Array<std::complex<double>, 2>& a_c, const data::Array<double, 2>& b_r,
              const data::Array<std::complex<double>, 2>& b_c);

// M := V^H M V (V^T M V for 'R'): M read from its upper triangle, written in full.
// With the eigenvectors in V, element (i, j) becomes the matrix element between
// eigenstates i and j.
void expectation(char kind, int n, const double* v_r, const std::complex<double>* v_c,
                 double* m_r, std::complex<double>* m_c);
void expectation(char kind, int n, const data::Array<double, 2>& v_r,
                 const data::Array<std::complex<double>, 2>& v_c, data::Array<double, 2>& m_r,
                 data::Array<std::complex<double>, 2>& m_c);

// The same with the product scratch of ws (sized for kind and n).
void expectation(char kind, int n, const double* v_r, const std::complex<double>* v_c,
                 double* m_r, std::complex<double>* m_c, Workspace& ws);

// d(i) := Re (V^H M V)(i, i), i = 1..n: the expectation value of M in each column
// of V, M read from its upper triangle and left unchanged.  One product and n
// dot products, half the cost of the full transformation.
void diagonal_expectation(char kind, int n, const double* v_r, const std::complex<double>* v_c,
                          const double* m_r, const std::complex<double>* m_c, double* d,
                          Workspace& ws);

// The same, and in addition the square blocks of V^H M V over runs of
// consecutive columns: run g covers the columns first[g] .. first[g] + size[g] - 1
// (0-based) and, when offset[g] >= 0, its block is written column-major at
// blocks + offset[g] (size[g] x size[g]).  The diagonals of the blocks equal d.
void diagonal_expectation(char kind, int n, const double* v_r, const std::complex<double>* v_c,
                          const double* m_r, const std::complex<double>* m_c, double* d,
                          int runs, const int* first, const int* size, const std::ptrdiff_t* offset,
                          double* blocks_r, std::complex<double>* blocks_c, Workspace& ws);

// P := V^H M V for the first k columns of V (n x k, leading dimension n), M n x n
// read from its upper triangle: the k x k matrix of M in the span of those
// columns, written in full.  False (after the report) when the scratch of n x k
// elements cannot be had.
bool project(char kind, int n, int k, const double* v_r, const std::complex<double>* v_c,
             const double* m_r, const std::complex<double>* m_c, double* p_r,
             std::complex<double>* p_c);

// res_r := vl^T M vr ('R') or res_c := vl^H M vr ('I'), M read from its upper
// triangle; the other result is not written.
void vector_expectation(char kind, int n, const double* vl_r, const std::complex<double>* vl_c,
                        const double* m_r, const std::complex<double>* m_c, const double* vr_r,
                        const std::complex<double>* vr_c, double& res_r,
                        std::complex<double>& res_c);

}  // namespace ang_mom
