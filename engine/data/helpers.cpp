// Numeric and string helpers.
#include "data/helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "data/constants.h"
#include "data/linalg_c.h"
#include "data/run_log.h"
#include "data/state.h"

namespace data {
namespace {

const std::string kErrorBanner = std::string(53, '<') + " ERROR!";

// The text without trailing blanks (npos + 1 wraps to 0 for an all-blank text).
std::string_view without_trailing_blanks(std::string_view s) {
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

}  // namespace

// LU factorisation and inversion in place.  dgetri runs also after a singular
// factorisation (it stops at the zero pivot); the job is ending then, so its
// result is never used.
void inverse(double* a, int n) {
  if (n <= 0) return;  // nothing to invert; LAPACK would reject lda = 0
  std::vector<int> ipiv(static_cast<std::size_t>(n));
  std::vector<double> work(static_cast<std::size_t>(n));
  int info = 0;
  dgetrf_(&n, &n, a, &n, ipiv.data(), &info);
  if (info != 0)
    fatal_lines({kErrorBanner, "Matrix is numerically singular and cannot be inverted!",
                 kErrorBanner});
  dgetri_(&n, a, &n, ipiv.data(), work.data(), &n, &info);
  if (info != 0)
    fatal_lines({kErrorBanner, "Matrix inversion failed!", kErrorBanner});
}

void inverse(Array<double, 2>& a) {
  const Index n = a.allocated() ? a.extent(1) : 0;
  if (n == 0) return;
  // A matrix with fewer columns than rows is a programming error.
  if (a.extent(2) < n) array_index_fault("inverse: column count", a.extent(2), n, n);
  inverse(a.data(), static_cast<int>(n));
}

void random_kiss_seed() {
  const LocalTime t = now();
  const std::int64_t s = t.second, ms = t.millisecond, mi = t.minute, h = t.hour;
  // The words are taken modulo 2^32, as 32-bit integers would hold them.
  random_kiss_x = static_cast<std::uint32_t>(ms * (s + 1) * 123);
  random_kiss_y = static_cast<std::uint32_t>((mi / (ms + 1) + ms) * 362);
  random_kiss_z = static_cast<std::uint32_t>((s + mi + 2 * ms) * 521);
  random_kiss_w = static_cast<std::uint32_t>(((h - mi) * s / (ms + 1) + ms) * 916);
}

double random_kiss() {
  std::uint32_t& x = random_kiss_x;
  std::uint32_t& y = random_kiss_y;
  std::uint32_t& z = random_kiss_z;
  std::uint32_t& w = random_kiss_w;
  x = 69069u * x + 1327217885u;
  y ^= y << 13;
  y ^= y >> 17;
  y ^= y << 5;
  z = 18000u * (z & 65535u) + (z >> 16);
  w = 30903u * (w & 65535u) + (w >> 16);
  const std::int32_t k = static_cast<std::int32_t>(x + y + (z << 16) + w);
  return static_cast<double>(k) * 2.297483648e-10 + 0.5;
}

}  // namespace data

namespace data {

// A stable index sort: equal values keep ascending index order, and "max" is the
// exact reverse of the ascending order.  Every entry of order(1..n) is a valid
// index, also on the error path (the identity), so no caller can index with 0.
void re_order(int n, const double* values, int* order, std::string_view mode) {
  if (aborted() || n <= 0) return;
  std::iota(order, order + n, 1);
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(values[i])) {
      fatal_lines({"NaN or Infinity on entry to re_order"});
      return;
    }
  }
  std::stable_sort(order, order + n,
                   [values](int a, int b) { return values[a - 1] < values[b - 1]; });
  if (mode.substr(0, 3) == "max") std::reverse(order, order + n);
}

void re_order(int n, const Array<double, 1>& values, Array<int, 1>& order, std::string_view mode) {
  if (aborted() || n <= 0) return;
  // Index the last element first so that a short array is caught by the bounds check.
  (void)values(n);
  (void)order(n);
  re_order(n, &values(1), &order(1), mode);
}

// binom(n, k) = binom(n - 1, k) * (n / (n - k)) in double precision, unrolled from
// binom(k, k) = 1 upwards; the factors are multiplied in the order the recursion
// applies them.
double binom(int n, int k) {
  if (n < 0 || k < 0 || k > n) return 0.0;
  if (k == 0 || k == n) return 1.0;
  if (k == 1) return static_cast<double>(n);
  double r = 1.0;
  for (int m = k + 1; m <= n; ++m)
    r *= static_cast<double>(m) / static_cast<double>(m - k);
  return r;
}

double radial(const double v[3]) {
  if (aborted()) return 0.0;
  return std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
}

// Angle between u and v in degrees.  The cosine is clamped to [-1, 1], so that
// (anti)parallel vectors give 0 or 180 instead of NaN when it rounds past 1.
double angle(const double u[3], const double v[3]) {
  if (aborted()) return 0.0;
  const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  const double c = dot / (radial(v) * radial(u));
  return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / kPi;
}

// Number of "(" in the line after a check that the brackets open before they
// close and come in pairs.
int count_brackets(std::string_view text) {
  if (aborted()) return 0;
  const std::string_view line = without_trailing_blanks(text);
  if (line.empty()) return 0;
  const std::size_t p1 = line.find('(');
  const std::size_t p2 = line.find(')');
  // 1-based positions, 0 when absent.
  const std::size_t i1 = p1 == std::string_view::npos ? 0 : p1 + 1;
  const std::size_t i2 = p2 == std::string_view::npos ? 0 : p2 + 1;
  if (i2 < i1) {
    error("Incorrect brackets detected!", line);
    return 0;
  }
  const auto opens = std::count(line.begin(), line.end(), '(');
  const auto closes = std::count(line.begin(), line.end(), ')');
  if (opens != closes) {
    error("Incomplete brackets detected!", line);
    return 0;
  }
  return static_cast<int>(opens);
}

int count_spaces(std::string_view text) {
  if (aborted()) return 0;
  const std::string_view line = without_trailing_blanks(text);
  return static_cast<int>(std::count(line.begin(), line.end(), ' '));
}

void uppercase(std::string& text) {
  if (aborted()) return;
  for (char& ch : text)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
}

void lowercase(std::string& text) {
  if (aborted()) return;
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
}

// Never inlined and never analysed across the call: the empty asm claims to read
// and write x and all memory, so the caller must store x before the call and load
// it again afterwards, and B + h - B is not folded to h, with or without LTO.
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::noinline, gnu::noipa]]
#else
[[gnu::noinline]]
#endif
void donothing(double& x) {
  asm volatile("" : "+m"(x) : : "memory");
}

}  // namespace data
