// Fortran edit descriptors.
//
// The numeric descriptors follow what gfortran writes, character for character:
// digits come from std::to_chars with an explicit precision, which rounds the exact
// binary value half-to-even (as the C library's %e/%f does for gfortran) and never
// looks at the locale.  Each value is assembled in a stack buffer and appended to the
// caller's line in one step, so writing a table costs no allocation per value once
// the line has grown.
#include "data/format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace data {
namespace {

// Room for any double in fixed form with this many decimals: a sign, 309 integer
// digits, the point and the decimals.
std::size_t fixed_room(int decimals) { return 312 + static_cast<std::size_t>(decimals); }
// Room for "d.ddde-308" with this many digits after the point.
std::size_t scientific_room(int decimals) { return 8 + static_cast<std::size_t>(decimals); }

// A scratch area on the stack for ordinary widths and precisions, on the heap only
// for absurd ones.
class Scratch {
 public:
  explicit Scratch(std::size_t n) {
    if (n > sizeof(stack_)) {
      heap_ = std::make_unique<char[]>(n);
      ptr_ = heap_.get();
    }
    size_ = n;
  }
  char* data() { return ptr_; }
  std::size_t size() const { return size_; }

 private:
  char stack_[400];
  std::unique_ptr<char[]> heap_;
  char* ptr_ = stack_;
  std::size_t size_ = 0;
};

void append_stars(std::string& out, int w) {
  if (w > 0) out.append(static_cast<std::size_t>(w), '*');
}

// Right-aligns `len` characters in a field of w (len <= w).
void append_right(std::string& out, const char* text, int len, int w) {
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(w), ' ');
  std::memcpy(out.data() + start + (w - len), text, static_cast<std::size_t>(len));
}

// NaN and the infinities, as every numeric descriptor writes them: "NaN" without a
// sign; "Infinity" / "-Infinity" when the field has room for the long word,
// otherwise "Inf" / "-Inf"; asterisks when even that does not fit.  Returns false
// for a finite value.
bool append_special(std::string& out, double v, int w) {
  if (std::isfinite(v)) return false;
  if (std::isnan(v)) {
    if (w < 3)
      append_stars(out, w);
    else
      append_right(out, "NaN", 3, w);
    return true;
  }
  const bool neg = std::signbit(v);
  const char* word = neg ? "-Infinity" : "Infinity";
  const int long_len = neg ? 9 : 8;
  if (w >= long_len)
    append_right(out, word, long_len, w);
  else if (w >= long_len - 5)
    append_right(out, neg ? "-Inf" : "Inf", long_len - 5, w);
  else
    append_stars(out, w);
  return true;
}

}  // namespace

std::string fmt_a(std::string_view text, int w) {
  // The engine keeps character variables without their trailing blanks; a field
  // wider than the text gives the blanks back, as the padded variable would print.
  std::string s(text.substr(0, static_cast<std::size_t>(w < 0 ? 0 : w)));
  if (static_cast<int>(s.size()) < w) s.append(static_cast<std::size_t>(w) - s.size(), ' ');
  return s;
}

std::string fmt_a(std::string_view text) { return std::string(text); }

std::string fmt_i(long long value, int w) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof(buf), value);
  const int len = static_cast<int>(res.ptr - buf);
  std::string s;
  if (len > w)
    append_stars(s, w);
  else
    append_right(s, buf, len, w);
  return s;
}

void append_f(std::string& out, double v, int w, int d) {
  if (w <= 0) return;
  if (d < 0) d = 0;
  if (append_special(out, v, w)) return;
  if (d >= w) {  // not even the point and the decimals fit
    append_stars(out, w);
    return;
  }
  Scratch buf(fixed_room(d));
  char* p = buf.data();
  // The magnitude goes to to_chars; the sign is the value's own, so a negative
  // value that rounds to zero (and -0.0 itself) keeps its minus sign.
  const bool neg = std::signbit(v);
  char* digits = p + 1;
  const auto res = std::to_chars(digits, p + buf.size(), std::fabs(v), std::chars_format::fixed, d);
  int len = static_cast<int>(res.ptr - digits);
  if (d == 0) digits[len++] = '.';  // to_chars writes no point for zero decimals
  // A zero before the point is dropped when the field is too narrow for it, but
  // only when decimals follow: "F5.4" of 0.5 is ".5000", while "F1.0" of 0.4 is "*".
  if (digits[0] == '0' && d > 0 && len + (neg ? 1 : 0) > w) {
    ++digits;
    --len;
  }
  if (neg) {
    *--digits = '-';
    ++len;
  }
  if (len > w)
    append_stars(out, w);
  else
    append_right(out, digits, len, w);
}

void append_e(std::string& out, double v, int w, int d, int e) {
  if (w <= 0) return;
  if (append_special(out, v, w)) return;
  // No significant digit to show, or not even ".ddd" and the shortest exponent fit.
  if (d < 1 || e < 0 || static_cast<long long>(d) + e + 3 > w) {
    append_stars(out, w);
    return;
  }
  // d significant digits as "D.DDDe±XX"; the 0.DDD form has the exponent one higher.
  // A rounding carry (9.9999995 -> 1.00000e+01) is already in to_chars' result.
  Scratch buf(scientific_room(d - 1));
  const char* sci = buf.data();
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v),
                                 std::chars_format::scientific, d - 1);
  const char* epos = sci + 1 + (d > 1 ? d : 0);  // after "D" or "D.DDD"
  int x = 0;
  for (const char* c = epos + 2; c < res.ptr; ++c) x = 10 * x + (*c - '0');
  if (epos[1] == '-') x = -x;
  const int exponent = v == 0.0 ? 0 : x + 1;
  const int mag = exponent < 0 ? -exponent : exponent;

  // Exponent field: "E±" and e digits; without Ee, "E±dd" up to 99 and "±ddd" above.
  char expo[16];
  int elen = 0;
  int edigits = e;
  if (e == 0) {
    if (mag <= 99) {
      expo[elen++] = 'E';
      edigits = 2;
    } else {
      edigits = 3;
    }
  } else {
    expo[elen++] = 'E';
  }
  int limit = 1;  // 10^edigits, capped where every double exponent fits
  for (int i = 0; i < edigits && limit <= 1000; ++i) limit *= 10;
  if (mag >= limit) {  // the exponent does not fit its digits
    append_stars(out, w);
    return;
  }
  expo[elen++] = exponent < 0 ? '-' : '+';

  const bool neg = std::signbit(v);
  // sign, "0." or ".", the d digits, the exponent field
  const int body = (neg ? 1 : 0) + 1 + d + elen + edigits;
  if (body > w) {
    append_stars(out, w);
    return;
  }
  const bool lead_zero = body + 1 <= w;
  // The field is filled from its right end inside the line: one growth, no
  // intermediate strings.
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(w), ' ');
  char* q = out.data() + start + w;
  for (int i = 0, m = mag; i < edigits; ++i, m /= 10) *--q = static_cast<char>('0' + m % 10);
  q -= elen;
  std::memcpy(q, expo, static_cast<std::size_t>(elen));
  q -= d - 1;
  std::memcpy(q, sci + 2, static_cast<std::size_t>(d - 1));
  *--q = sci[0];
  *--q = '.';
  if (lead_zero) *--q = '0';
  if (neg) *--q = '-';
}

void append_list(std::string& out, double v) {
  out.push_back(' ');
  if (append_special(out, v, 25)) return;
  // The exponent of the value rounded to 17 significant digits chooses the form.
  char sci[40];
  const auto res = std::to_chars(sci, sci + sizeof(sci), std::fabs(v),
                                 std::chars_format::scientific, 16);
  const char* epos = sci + 18;  // after "D.DDDDDDDDDDDDDDDD"
  int x = 0;
  for (const char* c = epos + 2; c < res.ptr; ++c) x = 10 * x + (*c - '0');
  if (epos[1] == '-') x = -x;
  if (v == 0.0 || (x >= -1 && x <= 16)) {
    append_f(out, v, 20, 16 - (v == 0.0 ? 0 : x));
    out.append(5, ' ');
    return;
  }
  char field[32];
  int len = 0;
  if (std::signbit(v)) field[len++] = '-';
  std::memcpy(field + len, sci, 18);
  len += 18;
  field[len++] = 'E';
  field[len++] = x < 0 ? '-' : '+';
  const int mag = x < 0 ? -x : x;
  field[len++] = static_cast<char>('0' + mag / 100);
  field[len++] = static_cast<char>('0' + mag / 10 % 10);
  field[len++] = static_cast<char>('0' + mag % 10);
  append_right(out, field, len, 25);
}

std::string fmt_list(double value) {
  std::string s;
  s.reserve(26);
  append_list(s, value);
  return s;
}

std::string fmt_f(double value, int w, int d) {
  std::string s;
  s.reserve(static_cast<std::size_t>(w > 0 ? w : 0));
  append_f(s, value, w, d);
  return s;
}

std::string fmt_e(double value, int w, int d, int e) {
  std::string s;
  s.reserve(static_cast<std::size_t>(w > 0 ? w : 0));
  append_e(s, value, w, d, e);
  return s;
}

}  // namespace data
