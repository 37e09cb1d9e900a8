// Number formats and lines of the fit reports.
#include "fitting/report_lines.h"

#include <cmath>

#include "data/format.h"
#include "data/helpers.h"

namespace fitting {

// Fixed notation is used only strictly inside the band, so 0, 0.001 and 1000 take exponent form.
// NaN also fails both tests and takes exponent form.
bool value_is_fixed(double v) {
  const double a = std::fabs(v);
  return a > 0.001 && a < 1000.0;
}

std::string value_text(double v) {
  if (!value_is_fixed(v)) return data::fmt_e(v, 22, 13, 3);
  const double a = std::fabs(v);
  // Example: -12.5 gets width 19 and 15 decimals.
  const int w = v < 0.0 ? 19 : 18;
  const int d = a >= 100.0 ? 14 : (a >= 10.0 ? 15 : 16);
  return data::fmt_f(v, w, d);
}

// This tests x itself rather than its magnitude, so every negative value is written in exponent
// form.
bool banded_is_fixed(double x) { return x > 0.001 && x < 1000.0; }

std::string banded_text(double x, int exp_width, int exp_digits) {
  if (!banded_is_fixed(x)) return data::fmt_e(x, exp_width, exp_digits, 3);
  if (x >= 100.0) return data::fmt_f(x, 18, 14);
  if (x >= 10.0) return data::fmt_f(x, 18, 15);
  if (x >= 1.0) return data::fmt_f(x, 18, 16);
  return data::fmt_f(x, 19, 17);
}

std::string residual_line(double res) { return "Residual: " + banded_text(res, 26, 17); }

std::string iteration_line(int fevals) { return "Iteration: " + data::fmt_i(fevals, 11); }

// With count 0 the line is the code alone, with no trailing blank.
std::string target_line(std::string_view code, const int nums[3], int count) {
  std::string line(code);
  data::uppercase(line);
  if (count > 0) line += ' ';
  for (int k = 0; k < count; ++k) line += data::fmt_i(nums[k], 3);
  return line;
}

}  // namespace fitting
