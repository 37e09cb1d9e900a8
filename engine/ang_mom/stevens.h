// Matrix elements of the extended Stevens operator equivalents O_k^q, k = 2, 4, 6.
//
// The "p" variant is O_k^q (built from J+^q + J-^q), the "m" variant O_k^-q (built
// from (J+^q - J-^q)/i); only the first character of the variant counts, and any
// character but 'm' means "p".  The operators act on the site's orbital momentum L
// (data::metaltype 0 or 1; basis column maxsnum + orbital index) or on its spin,
// or J of a J-form lanthanide (metaltype 2; the spin column).  Each function
// returns <bra|O|ket> and looks only at that column; the caller compares the
// others.
#pragma once

#include <complex>
#include <string_view>

#include "ang_mom/basis.h"

namespace ang_mom {

double o20(int site, BasisRow ket, BasisRow bra, int orb, int spin_col);
double o40(int site, BasisRow ket, BasisRow bra, int orb, int spin_col);
double o60(int site, BasisRow ket, BasisRow bra, int orb, int spin_col);

std::complex<double> o21(int site, std::string_view variant, BasisRow ket, BasisRow bra, int orb, int spin_col);
std::complex<double> o22(int site, std::string_view variant, BasisRow ket, BasisRow bra, int orb, int spin_col);
std::complex<double> o41(int site, std::string_view variant, BasisRow ket, BasisRow bra, int orb, int spin_col);
std::complex<double> o42(int site, std::string_view variant, BasisRow ket, BasisRow bra, int orb, int spin_col);
std::complex<double> o43(int site, std::string_view variant, BasisRow ket, BasisRow bra, int orb, int spin_col);
std::complex<double> o44(int site, std::string_view variant, BasisRow ket, BasisRow bra, int orb, int spin_col);
std::complex<double> o61(int site, std::string_view variant, BasisRow ket, BasisRow bra, int orb, int spin_col);
std::complex<double> o62(int site, std::string_view variant, BasisRow ket, BasisRow bra, int orb, int spin_col);
std::complex<double> o63(int site, std::string_view variant, BasisRow ket, BasisRow bra, int orb, int spin_col);
std::complex<double> o64(int site, std::string_view variant, BasisRow ket, BasisRow bra, int orb, int spin_col);
std::complex<double> o65(int site, std::string_view variant, BasisRow ket, BasisRow bra, int orb, int spin_col);
std::complex<double> o66(int site, std::string_view variant, BasisRow ket, BasisRow bra, int orb, int spin_col);

// <m'|O_k^q|m> for one momentum: doubled j, doubled projections of ket and bra,
// q = -k..k (negative q is the "m" variant).  The functions above call it.
std::complex<double> stevens(int k, int q, int twoj, int twom_ket, int twom_bra);

}  // namespace ang_mom
