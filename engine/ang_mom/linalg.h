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
#pragma once

#include <complex>

#include "data/array.h"

namespace ang_mom {

// Eigenvalues (ascending, into w(1..n)) and, with jobz 'V', the orthonormal
// eigenvectors in the columns of the matrix (column k belongs to w(k)); with 'N'
// the matrix is destroyed.  A failure prints "Diagonalization Error" with the
// LAPACK code and ends the job; a matrix with a NaN or infinite element in the
// triangle read fails with code -4 (the matrix argument), before LAPACK sees it.
void diagonalize(char kind, char jobz, char uplo, int n, double* a_r, std::complex<double>* a_c,
                 double* w);
void diagonalize(char kind, char jobz, char uplo, int n, data::Array<double, 2>& a_r,
                 data::Array<std::complex<double>, 2>& a_c, data::Array<double, 1>& w);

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

// res_r := vl^T M vr ('R') or res_c := vl^H M vr ('I'), M read from its upper
// triangle; the other result is not written.
void vector_expectation(char kind, int n, const double* vl_r, const std::complex<double>* vl_c,
                        const double* m_r, const std::complex<double>* m_c, const double* vr_r,
                        const std::complex<double>* vr_c, double& res_r,
                        std::complex<double>& res_c);

}  // namespace ang_mom
