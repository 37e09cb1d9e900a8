// Small numeric and string helpers shared by the whole engine.
#pragma once

#include <string>
#include <string_view>

#include "data/array.h"

namespace data {

// Replaces the square matrix a (n x n, column-major) by its inverse; reports a
// singular matrix or a failed inversion and runs the kill step (the caller tests
// the abort flag).  n = 0 does nothing.
void inverse(Array<double, 2>& a);
void inverse(double* a, int n);

void random_kiss_seed();
double random_kiss();

// order(1..n) receives the indices of values(1..n) in ascending order (equal values
// in ascending index order), or the exact reverse when mode begins with "max".
// NaN or infinite values end the job; order then holds 1..n.  Re-entrant.
void re_order(int n, const double* values, int* order, std::string_view mode);
void re_order(int n, const Array<double, 1>& values, Array<int, 1>& order, std::string_view mode);

double binom(int n, int k);
double radial(const double v[3]);
double angle(const double u[3], const double v[3]);
int count_brackets(std::string_view text);
int count_spaces(std::string_view text);
void uppercase(std::string& text);
void lowercase(std::string& text);
// Opaque to the optimiser: the finite-difference steps t = B + h; donothing(t);
// h = t - B are exact differences of representable doubles.
void donothing(double& x);

}  // namespace data
