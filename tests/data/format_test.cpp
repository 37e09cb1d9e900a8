// Fortran edit descriptors against strings gfortran writes for the same
// descriptor and value.
#include <gtest/gtest.h>

#include <cmath>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "data/format.h"
#include "data/numread.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Applies a descriptor written as in a format ("E15.6E3", "E24.15", "F10.4").
std::string apply(const std::string& desc, double v) {
  const char* p = desc.c_str() + 1;
  const char* end = desc.c_str() + desc.size();
  int w = 0, d = 0, e = 0;
  p = std::from_chars(p, end, w).ptr + 1;  // skip '.'
  p = std::from_chars(p, end, d).ptr;
  if (p != end) std::from_chars(p + 1, end, e);  // skip 'E'
  return desc[0] == 'E' ? data::fmt_e(v, w, d, e) : data::fmt_f(v, w, d);
}

struct Case {
  const char* desc;
  double value;
  const char* expected;
};

TEST(EditDescriptors, RealsMatchGfortran) {
  const std::vector<Case> cases = {
      // The reference table of the reading notes.
      {"E15.6E3", 0, "  0.000000E+000"},
      {"E15.6E3", 1, "  0.100000E+001"},
      {"E15.6E3", -1.5e-300, " -0.150000E-299"},
      {"E15.6E3", 123456.75, "  0.123457E+006"},
      {"E15.6E3", 9.9999995, "  0.100000E+002"},
      {"E15.6E3", -0.0, " -0.000000E+000"},
      {"E15.6E3", kNaN, "            NaN"},
      {"E15.6E3", kInf, "       Infinity"},
      {"E15.6E3", -kInf, "      -Infinity"},
      {"E24.15E3", -1e-120, " -0.100000000000000E-119"},
      {"E24.15", -1e-120, "  -0.100000000000000-119"},
      {"F10.4", -1e-05, "   -0.0000"},
      {"F10.4", 12345.6789, "12345.6789"},
      {"F10.4", -12345.6789, "**********"},
      {"F10.4", kInf, "  Infinity"},
      {"F6.4", kInf, "   Inf"},
      // E: extreme magnitudes, rounding that carries into the exponent, exact ties.
      {"E15.6E3", 5e-324, "  0.494066E-323"},
      {"E15.6E3", 1.7976931348623157e+308, "  0.179769E+309"},
      {"E24.15E3", 1.7976931348623157e+308, "  0.179769313486232E+309"},
      {"E24.15E3", 0.1, "  0.100000000000000E+000"},
      {"E24.15E3", -0.0, " -0.000000000000000E+000"},
      {"E15.6E3", -0.99999995, " -0.100000E+001"},
      {"E15.6E3", 0.099999996, "  0.100000E+000"},
      {"E9.2", 0.125, " 0.12E+00"},
      {"E9.2", 0.375, " 0.38E+00"},
      {"E8.1", 2.5, " 0.2E+01"},
      {"E8.1", 3.5, " 0.4E+01"},
      {"E8.1", 9.5, " 0.1E+02"},
      // Ew.d without Ee: E±dd up to 99, then ±ddd without the letter.
      {"E24.15", 0.3333333333333333, "   0.333333333333333E+00"},
      {"E24.15", 1e-99, "   0.100000000000000E-98"},
      {"E24.15", 1e-100, "   0.100000000000000E-99"},
      {"E24.15", 1e+99, "   0.100000000000000+100"},
      {"E24.15", 0, "   0.000000000000000E+00"},
      {"E12.3", 1e+100, "   0.100+101"},
      {"E12.3", -1e+100, "  -0.100+101"},
      {"E14.6", 1e-310, "  0.100000-309"},
      // Narrow E fields drop the zero before the point, then give asterisks.
      {"E7.1", 1, "0.1E+01"},
      {"E6.1", 1, ".1E+01"},
      {"E5.1", 1, "*****"},
      {"E8.1", -1, "-0.1E+01"},
      {"E7.1", -1, "-.1E+01"},
      {"E6.1", -1, "******"},
      {"E13.6E3", 1, "0.100000E+001"},
      {"E13.6E3", -1, "-.100000E+001"},
      {"E14.6E3", -1, "-0.100000E+001"},
      // Ee narrower than the exponent needs, or wider.
      {"E10.3E1", 1, "  0.100E+1"},
      {"E10.3E1", 0, "  0.000E+0"},
      {"E10.3E1", 1e+10, "**********"},
      {"E10.3E1", 1e-10, "  0.100E-9"},
      {"E12.3E2", 1e+300, "************"},
      {"E12.3E4", 1e+300, " 0.100E+0301"},
      {"E12.3E4", -2.5e-7, "-0.250E-0006"},
      // IEEE specials at every width: the long word, the short word, asterisks.
      {"E2.1", kInf, "**"},
      {"E3.1", kInf, "Inf"},
      {"E7.1", kInf, "    Inf"},
      {"E8.1", kInf, "Infinity"},
      {"E3.1", -kInf, "***"},
      {"E4.1", -kInf, "-Inf"},
      {"E8.1", -kInf, "    -Inf"},
      {"E9.1", -kInf, "-Infinity"},
      {"E2.1", kNaN, "**"},
      {"E3.1", kNaN, "NaN"},
      {"F10.4", -kNaN, "       NaN"},
      {"F6.4", -kInf, "  -Inf"},
      {"F9.4", -kInf, "-Infinity"},
      {"F1.0", kNaN, "*"},
      // F: the zero before the point only when it fits.
      {"F6.4", 0.5, "0.5000"},
      {"F5.4", 0.5, ".5000"},
      {"F4.4", 0.5, "****"},
      {"F6.4", -0.5, "-.5000"},
      {"F7.4", -0.5, "-0.5000"},
      {"F5.4", -0.5, "*****"},
      {"F3.1", 0.96, "1.0"},
      {"F2.1", 0.94, ".9"},
      {"F3.1", -0.04, "-.0"},
      {"F2.1", -0.04, "**"},
      {"F3.1", -0.96, "***"},
      {"F4.1", -0.96, "-1.0"},
      // F with no decimals: the point is always written and the zero kept.
      {"F5.0", 0.4, "   0."},
      {"F2.0", 0.4, "0."},
      {"F1.0", 0.4, "*"},
      {"F1.0", 0, "*"},
      {"F2.0", -0.4, "**"},
      {"F3.0", -0.4, "-0."},
      {"F8.0", -1234.5, "  -1234."},
      {"F8.0", 1234.5, "   1234."},
      {"F4.0", 2.5, "  2."},
      {"F4.0", 3.5, "  4."},
      // F rounds the exact binary value half to even; a negative zero keeps its sign.
      {"F5.2", 0.125, " 0.12"},
      {"F5.2", 0.375, " 0.38"},
      {"F4.1", 0.15, " 0.1"},
      {"F4.1", 0.25, " 0.2"},
      {"F4.1", 0.35, " 0.3"},
      {"F10.4", 9999.99995, " 9999.9999"},
      {"F10.4", 99999.99995, "99999.9999"},
      {"F12.6", 0.3333333333333333, "    0.333333"},
      {"F12.6", -0.0000005, "   -0.000000"},
      {"F12.6", -0.0000004, "   -0.000000"},
      {"F10.4", -0.0, "   -0.0000"},
      {"F10.4", 0, "    0.0000"},
      // Wide F fields.
      {"F20.4", 1e+15, "********************"},
      {"F21.4", 1e+15, "1000000000000000.0000"},
      {"F30.4", 1e+23, "  99999999999999991611392.0000"},
      {"F40.20", 1e-20, "                  0.00000000000000000001"},
      {"F40.20", 5e-21, "                  0.00000000000000000000"},
      {"F6.1", 2.5, "   2.5"},
      {"F6.1", -99.96, "-100.0"},
      {"F6.1", -999.96, "******"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.desc) + " of " + std::to_string(c.value));
    EXPECT_EQ(apply(c.desc, c.value), c.expected);
  }
}

TEST(EditDescriptors, NaNIsNeverSigned) {
  // sqrt(-1) gives a NaN with the sign bit set.
  const double neg_nan = -std::numeric_limits<double>::quiet_NaN();
  ASSERT_TRUE(std::signbit(neg_nan));
  EXPECT_EQ(data::fmt_e(neg_nan, 15, 6, 3), "            NaN");
  EXPECT_EQ(data::fmt_e(neg_nan, 24, 15), "                     NaN");
  EXPECT_EQ(data::fmt_f(neg_nan, 3, 1), "NaN");
}

// Descriptors no layout uses must still give a field of w characters, without
// huge scratch buffers.
TEST(EditDescriptors, DegenerateDescriptors) {
  EXPECT_EQ(data::fmt_e(1.0, 8, 0), "********");
  EXPECT_EQ(data::fmt_e(1.0, 12, 2000000000, 3), std::string(12, '*'));
  EXPECT_EQ(data::fmt_e(1.0, 12, 3, 2000000000), std::string(12, '*'));
  EXPECT_EQ(data::fmt_f(1.0, 12, 2000000000), std::string(12, '*'));
  EXPECT_EQ(data::fmt_f(1.0, 0, 2), "");
  EXPECT_EQ(data::fmt_e(kNaN, 0, 2), "");
  // A wide field is padded, however wide.
  EXPECT_EQ(data::fmt_f(-0.5, 500, 1), std::string(496, ' ') + "-0.5");
}

TEST(EditDescriptors, IntegersAndTexts) {
  // Layouts of the run log: "(A9,I3)" and "(I2,A21,I2,A10)".
  EXPECT_EQ(data::fmt_a("IO error ", 9) + data::fmt_i(-1, 3), "IO error  -1");
  EXPECT_EQ(data::fmt_a("IO error ", 9) + data::fmt_i(5010, 3), "IO error ***");
  EXPECT_EQ(data::fmt_i(3, 2) + data::fmt_a(" field(s) found, but ", 21) + data::fmt_i(2, 2) +
                data::fmt_a(" expected.", 10),
            " 3 field(s) found, but  2 expected.");
  EXPECT_EQ(data::fmt_i(0, 3), "  0");
  EXPECT_EQ(data::fmt_i(-10, 2), "**");  // the sign needs its column too
  EXPECT_EQ(data::fmt_i(std::numeric_limits<long long>::min(), 20), "-9223372036854775808");
  EXPECT_EQ(data::fmt_i(std::numeric_limits<long long>::min(), 19), std::string(19, '*'));
  // A text longer than its field is cut; a shorter one is blank-padded like the
  // character variable it stands for.
  EXPECT_EQ(data::fmt_a("Diagonalization Error", 15), "Diagonalization");
  EXPECT_EQ(data::fmt_a("ab", 4), "ab  ");
  EXPECT_EQ(data::fmt_a(" | "), " | ");
}

TEST(EditDescriptors, ListDirectedRealsMatchGfortran) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {1.5, "   1.5000000000000000     "},
      {-1.5, "  -1.5000000000000000     "},
      {0.1, "  0.10000000000000001     "},
      {0.09999, "   9.9989999999999996E-002"},
      {123456.789, "   123456.78900000000     "},
      {1e17, "   1.0000000000000000E+017"},
      {9.9e16, "   99000000000000000.     "},
      {-2.5e-300, "  -2.5000000000000000E-300"},
      {0.0, "   0.0000000000000000     "},
      {0.99999999999999999, "   1.0000000000000000     "},
      {1e300, "   1.0000000000000001E+300"},
      {kInf, "                  Infinity"},
      {kNaN, "                       NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(data::fmt_list(c.v), c.text) << c.v;
  std::string two;
  data::append_list(two, 12.0);
  data::append_list(two, -3.25);
  EXPECT_EQ(two, "   12.000000000000000       -3.2500000000000000     ");
}

TEST(EditDescriptors, RowsAbutWithoutSeparator) {
  // A magnetisation row with two temperatures, "(3E15.6E3)": 45 characters.
  std::string row;
  for (double v : {1.0, -2.5e-3, kNaN}) data::append_e(row, v, 15, 6, 3);
  EXPECT_EQ(row, "  0.100000E+001 -0.250000E-002            NaN");
  // A g-tensor row: 120 characters with "(12F10.4)", 288 with "(12E24.15)".
  std::string g_f, g_e;
  for (int i = 0; i < 12; ++i) {
    const double v = 2.0023 - 0.5 * i;
    data::append_f(g_f, v, 10, 4);
    data::append_e(g_e, v, 24, 15);
    EXPECT_EQ(g_f.substr(static_cast<std::size_t>(10 * i)), data::fmt_f(v, 10, 4));
    EXPECT_EQ(g_e.substr(static_cast<std::size_t>(24 * i)), data::fmt_e(v, 24, 15));
  }
  EXPECT_EQ(g_f.size(), 120u);
  EXPECT_EQ(g_e.size(), 288u);
  EXPECT_EQ(g_f.substr(0, 20), "    2.0023    1.5023");
}

// What the engine writes with 17 significant digits reads back as the same double,
// bit for bit; with the result tables' 15 digits, rewriting what was read gives the
// same text.  Both sides have to round correctly for this to hold everywhere.
// A table reader splits rows at blanks, so a field reaches read_real without them.
std::string field_of(const std::string& written) {
  return written.substr(written.find_first_not_of(' '));
}

TEST(EditDescriptors, WrittenValuesReadBack) {
  std::mt19937_64 rng(20240305);
  for (int i = 0; i < 20000; ++i) {
    double v;
    do {
      const std::uint64_t bits = rng();
      std::memcpy(&v, &bits, sizeof v);
    } while (!std::isfinite(v));
    double back = 0.0;
    const std::string exact = data::fmt_e(v, 26, 17, 3);
    ASSERT_TRUE(data::read_real(field_of(exact), back)) << exact;
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << exact;
    const std::string table = data::fmt_e(v, 24, 15, 3);
    ASSERT_TRUE(data::read_real(field_of(table), back)) << table;
    ASSERT_EQ(data::fmt_e(back, 24, 15, 3), table);
  }
}

// The window sets the user's locale; a German one writes and reads a decimal comma
// through printf and strtod.  Neither the formatter nor the reader may notice.
TEST(EditDescriptors, GermanLocaleChangesNothing) {
  const char* german = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      german = name;
      break;
    }
  }
  if (german == nullptr) GTEST_SKIP() << "no German locale installed";
  // Make sure the locale really uses a decimal comma before trusting the checks.
  const bool comma = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
  std::string f, e, e_plain;
  double x = 0.0, y = 0.0;
  int n = 0;
  const bool read_point = data::read_real("-1.25D-3", x);
  const bool read_comma = data::read_real("1,5", y);
  const bool read_int = data::read_int("-42", n);
  f = data::fmt_f(-1234.5678, 10, 3);
  e = data::fmt_e(123456.75, 15, 6, 3);
  e_plain = data::fmt_e(-1e-120, 24, 15);
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(comma) << german << " does not use a decimal comma";
  EXPECT_EQ(f, " -1234.568");
  EXPECT_EQ(e, "  0.123457E+006");
  EXPECT_EQ(e_plain, "  -0.100000000000000-119");
  EXPECT_TRUE(read_point);
  EXPECT_EQ(x, -1.25e-3);
  EXPECT_FALSE(read_comma);
  EXPECT_TRUE(read_int);
  EXPECT_EQ(n, -42);
}

}  // namespace
