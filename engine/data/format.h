// Fortran edit descriptors, as the engine's fixed text layouts use them.
//
// Aw, Iw, Fw.d, Ew.d and Ew.dEe (mantissa 0.ddd), with asterisks when a value does
// not fit its field and "NaN" / "Infinity" ("Inf" in narrow fields) for IEEE
// specials.  Locale-independent: never printf for engine files.
#pragma once

#include <string>
#include <string_view>

namespace data {

std::string fmt_a(std::string_view text, int w);   // Aw: left-aligned, cut or padded to w
std::string fmt_a(std::string_view text);          // A: the text as it is
std::string fmt_i(long long value, int w);         // Iw
std::string fmt_f(double value, int w, int d);     // Fw.d
std::string fmt_e(double value, int w, int d, int e = 0);  // Ew.d (e = 0) or Ew.dEe

}  // namespace data
