// Locale-independent number reading for input files and experimental tables.
//
// Accepts what a Fortran list-directed read accepts for one item: optional sign,
// digits with an optional point, an exponent written with E or D (either case),
// and the words NaN, Inf and Infinity (any case).  A field with anything else in
// it (trailing garbage, hex floats, a comma decimal separator) is refused.
#pragma once

#include <string_view>

namespace data {

bool read_real(std::string_view field, double& out);
// Integers: an optional sign and digits only; a value outside 32 bits is refused.
bool read_int(std::string_view field, int& out);

}  // namespace data
