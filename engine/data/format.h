// Fortran edit descriptors, as the engine's fixed text layouts use them.
//
// Aw, Iw, Fw.d, Ew.d and Ew.dEe (mantissa 0.ddd), with asterisks when a value does
// not fit its field and "NaN" / "Infinity" ("Inf" in narrow fields) for IEEE
// specials.  The output is what gfortran writes for the same descriptor and value,
// correctly rounded (half-to-even on the exact binary value).  Locale-independent:
// never printf for engine files.
#pragma once

#include <string>
#include <string_view>

namespace data {

// Aw: the text cut to w characters, or followed by blanks up to w (the engine's
// strings stand for blank-padded character variables).
std::string fmt_a(std::string_view text, int w);
std::string fmt_a(std::string_view text);          // A: the text as it is
std::string fmt_i(long long value, int w);         // Iw
// Fw.d: d decimals; the zero before the point only when the field has room for it.
std::string fmt_f(double value, int w, int d);
// Ew.dEe (e > 0): [-][0].ddd E±eee with d significant digits; asterisks when the
// exponent needs more than e digits.  Ew.d (e = 0): E±dd, or ±ddd without the
// letter when the exponent needs three digits.  d < 1 writes asterisks.
std::string fmt_e(double value, int w, int d, int e = 0);

// A real as a list-directed write prints it: one blank, then 25 characters with 17
// significant digits: fixed notation right-aligned in 20 characters and 5 blanks
// for magnitudes from 0.1 below 1e17 (and zero), otherwise d.ddd...E+eee with 16
// decimals, right-aligned.  append_list appends it to a line, so several values
// of one write abut as they do in the list-directed record.
std::string fmt_list(double value);
void append_list(std::string& line, double value);

// The same, appended to a line being built: a table row of many values then costs
// no allocation per value.
void append_f(std::string& line, double value, int w, int d);
void append_e(std::string& line, double value, int w, int d, int e = 0);

}  // namespace data
