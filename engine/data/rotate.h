// Active rotation of g and exchange matrices and of crystal-field parameter sets by
// Euler angles (degrees), R = Rz(alpha) Ry(beta) Rz(gamma).
#pragma once

namespace data {

// m (3x3, column-major, contiguous) becomes R m R^T.
void rotate_mat(double alpha, double beta, double gamma, double* m);
// b2, b4, b6: contiguous Stevens parameter sets, q = -k..k (5, 9, 13 values).
void rotate_cfp(double alpha, double beta, double gamma, double* b2, double* b4, double* b6);

}  // namespace data
