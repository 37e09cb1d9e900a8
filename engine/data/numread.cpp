// Locale-independent number reading.
#include "data/numread.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace data {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool read_real(std::string_view f, double& out) {
  if (f.empty()) return false;
  bool neg = false;
  std::string_view body = f;
  if (body[0] == '+' || body[0] == '-') {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return false;
  if (iequals(body, "nan")) {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (iequals(body, "inf") || iequals(body, "infinity")) {
    out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  // Grammar: digits [ '.' digits ] [ (e|E|d|D) [sign] digits ], at least one digit
  // in the mantissa.  The D exponent is rewritten as E for from_chars.
  // While scanning, `order` follows the decimal position of the first non-zero
  // mantissa digit (0 for 1.x, -1 for 0.1x), so an out-of-range value can be told
  // apart as too large or too small whatever the digits and exponent look like.
  std::string s;
  s.reserve(body.size());
  std::size_t i = 0;
  int mant_digits = 0;
  long long order = 0;
  bool nonzero = false;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
    if (nonzero) ++order;
    else if (body[i] != '0') nonzero = true;
    s += body[i++];
    ++mant_digits;
  }
  if (i < body.size() && body[i] == '.') {
    s += body[i++];
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
      if (!nonzero) {
        --order;
        nonzero = body[i] != '0';
      }
      s += body[i++];
      ++mant_digits;
    }
  }
  if (mant_digits == 0) return false;
  if (i < body.size()) {
    const char c = body[i];
    if (c != 'e' && c != 'E' && c != 'd' && c != 'D') return false;
    s += 'e';
    ++i;
    bool exp_neg = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      exp_neg = body[i] == '-';
      s += body[i++];
    }
    int exp_digits = 0;
    long long exp_value = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
      if (exp_value < 1000000000LL) exp_value = exp_value * 10 + (body[i] - '0');
      s += body[i++];
      ++exp_digits;
    }
    if (exp_digits == 0 || i != body.size()) return false;
    order += exp_neg ? -exp_value : exp_value;
  }
  double v = 0.0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity, underflow as zero, as a Fortran read gives them.
    v = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
    return false;
  }
  out = neg ? -v : v;
  return true;
}

bool read_int(std::string_view f, int& out) {
  if (f.empty()) return false;
  std::size_t i = 0;
  bool neg = false;
  if (f[0] == '+' || f[0] == '-') {
    neg = f[0] == '-';
    i = 1;
  }
  if (i == f.size()) return false;
  long long v = 0;
  for (; i < f.size(); ++i) {
    const char c = f[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > 2147483648LL) return false;
  }
  if (neg) v = -v;
  if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace data
