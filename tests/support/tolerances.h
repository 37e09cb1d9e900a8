// Named tolerances for comparing computed numbers of order one with exact or
// closed-form values, each sized by the rounding it has to absorb.
#pragma once

#include <cfloat>
#include <cmath>

namespace zan_test {

// A handful of floating-point operations: the last bits of a double.
inline constexpr double kLastBits = 1e-15;
// Tens of operations: short sums and products (matrix elements, grid points).
inline constexpr double kShortSums = 1e-14;
// Hundreds of operations: coupling-coefficient sums, rotations of rank-6
// parameter sets, products of small matrices.
inline constexpr double kLongSums = 1e-13;
// Thousands of operations, or an iterative solver: diagonalisations and the
// quantities built from their eigenvectors.
inline constexpr double kIterative = 1e-12;
// Rounding amplified by the size of intermediate values: levels through joules
// and back to cm-1, differences of much larger numbers, high matrix powers.
inline constexpr double kAmplified = 1e-10;

// ---------------------------------------------------------------- rounding of
// levels from a dense eigen-solve, carried into what is computed from them.
//
// A dense symmetric or Hermitian solve of order n (reduction to tridiagonal form,
// then QR, divide and conquer or relatively robust representations) is backward
// stable: every computed level lies within p(n) eps ||H|| of an exact one, with
// p(n) a modest function of n that no implementation exceeds at n.  How much of
// that bound a given solve uses depends on the BLAS kernels (their blocking,
// their order of summation, their use of fused multiply-add), which BLIS picks
// at run time from the processor: a comparison of levels, or of anything
// computed from them, allows the bound, never a difference seen on one machine.
inline double solve_rounding(double order, double norm) { return order * DBL_EPSILON * norm; }

// A moment (J/T), kT times the difference of ln Z over a field step h: central,
// kT [ln Z(b + h) - ln Z(b - h)] / 2h, or forward, kT [ln Z(b + h) - ln Z(b)] / h.
// A shift of every level by at most level_error moves each ln Z by at most
// level_error / kT, so the moment by at most level_error / h (central) or twice
// that (forward), whatever the temperature: the step, not the temperature,
// decides how much of the levels' rounding reaches a magnetisation or a
// susceptibility.
inline double moment_rounding(double level_error, double step, bool forward = false) {
  return (forward ? 2.0 : 1.0) * level_error / step;
}

// A susceptibility in the differential form, kT [ln Z(b + h) + ln Z(b - h) -
// 2 ln Z(b)] / h^2 (J/T^2): the same level error reaches it as at most
// 4 level_error / h^2, the square of the step.
inline double curvature_rounding(double level_error, double step) {
  return 4.0 * level_error / (step * step);
}

// The temperature derivative of such a moment, [M(T + h_T) - M(T - h_T)] / 2h_T
// with both moments from the same levels: a level error moves the Boltzmann
// populations p_l, not the temperature, so it reaches the derivative through
// |dp_l/dT| = p_l |E_l - <E>| / kT^2, summed at most spread / kT^2 with spread
// the range of the levels: the moment rounding times spread_over_kt / T, with
// no division by the temperature step.
inline double moment_slope_rounding(double moment_error, double spread_over_kt, double t) {
  return moment_error * spread_over_kt / t;
}

// The heat capacity C/R = <u^2> - <u>^2 of the levels u_l = E_l / kT.  Its change
// with level l is p_l (2 v_l - v_l^2 + C/R), v_l = u_l - <u>; with every level
// moved by at most d = level_error / kT, C/R moves by at most
// d (2 <|v|> + <v^2> + C/R) <= 2 d (sqrt(C/R) + C/R).
inline double heat_capacity_rounding(double level_error_over_kt, double c_over_r) {
  return 2.0 * level_error_over_kt * (std::sqrt(c_over_r) + c_over_r);
}

}  // namespace zan_test
