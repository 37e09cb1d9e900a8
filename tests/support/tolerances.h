// Named tolerances for comparing computed numbers of order one with exact or
// closed-form values, each sized by the rounding it has to absorb.
#pragma once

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

}  // namespace zan_test
