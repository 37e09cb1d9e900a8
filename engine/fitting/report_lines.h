// The lines of the fit's run-log reports, the best-parameter file and the
// survey table: numbers in fixed notation within magnitude bands and in exponent
// notation outside them, target lines, rules.
#pragma once

#include <string>
#include <string_view>

namespace fitting {

// A parameter value: for 0.001 < |v| < 1000 fixed notation, 18 columns (19 when
// negative) with 14, 15 or 16 decimals for |v| from 100, from 10, below 10;
// otherwise (also NaN) exponent notation 0.ddd...E+eee with 13 digits in 22
// columns.
std::string value_text(double v);
// True when value_text writes v in fixed notation.
bool value_is_fixed(double v);

// A residual-like number x: for 0.001 < x < 1000 fixed notation with 14, 15 or 16
// decimals in 18 columns (x from 100, from 10, from 1) or 17 decimals in 19
// columns (x below 1); otherwise exponent notation with `exp_digits` digits in
// `exp_width` columns.
std::string banded_text(double x, int exp_width, int exp_digits);
bool banded_is_fixed(double x);
// "Residual: " and the residual (exponent form 26 columns, 17 digits).
std::string residual_line(double res);

// "Iteration: " and the evaluation count in 11 columns.
std::string iteration_line(int fevals);

// A target line: the code in upper case, a blank and the indices, each in three
// columns ("EX   1  2  4").  `count` is the number of indices printed.
std::string target_line(std::string_view code, const int nums[3], int count);

inline std::string rule(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

}  // namespace fitting
