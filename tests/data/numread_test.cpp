// Locale-independent reading of reals and integers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/numread.h"

namespace {

// Expected value for every overflowing field and for the Inf and Infinity words. The negative
// forms compare against -kInf.
constexpr double kInf = std::numeric_limits<double>::infinity();

// One accepted field and the exact double read_real must store for it. EXPECT_EQ compares with ==,
// so each conversion must be correctly rounded, not merely close.
struct RealCase {
  std::string field;
  double value;
};

TEST(ReadReal, AcceptedForms) {
  // 400 zeros are far more digits than a double holds, so these cases check that the whole
  // mantissa is weighed against the exponent. "1"+zeros+"e-5" is 1e395 and still overflows.
  // "0."+zeros+"1e500" is 1e-401 times 1e500, which is exactly 1e99.
  const std::string zeros(400, '0');
  const std::vector<RealCase> cases = {
      {"1.8", 1.8}, {"-2", -2.0}, {"+4", 4.0}, {"3.5E-02", 3.5e-2}, {"3.5e-02", 3.5e-2},
      {"7.1D3", 7.1e3}, {"7.1d+3", 7.1e3}, {"1.5E3", 1.5e3},
      // A point without digits on one side.
      {"1.", 1.0}, {".5", 0.5}, {"-.5", -0.5}, {"2.e1", 20.0}, {".5D-1", 0.05},
      // Correctly rounded decimal conversion, including subnormals.
      {"0.1", 0.1}, {"2.2250738585072011e-308", 2.2250738585072009e-308}, {"1e-310", 1e-310},
      {"4.9406564584124654E-324", 4.9406564584124654e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      // Out of range: overflow reads as infinity, underflow as zero, whatever the
      // digits and the exponent look like.
      {"1e400", kInf}, {"-1D400", -kInf}, {"1e-400", 0.0}, {"1" + zeros, kInf},
      {"1" + zeros + "e-5", kInf}, {"0." + zeros + "1", 0.0}, {"0." + zeros + "1e500", 1e99},
      {"1e99999999999999999999", kInf}, {"1e-99999999999999999999", 0.0},
      // The IEEE words, in any case.
      {"Inf", kInf}, {"-inf", -kInf}, {"+INF", kInf}, {"Infinity", kInf}, {"-INFINITY", -kInf},
      {"infinity", kInf},
  };
  for (const RealCase& c : cases) {
    // Only the first 40 characters go into the trace, so the zero-padded fields don't flood the
    // failure output.
    SCOPED_TRACE(c.field.substr(0, 40));
    // -7 is a value no case expects, so a call that returns true without storing anything is
    // caught.
    double v = -7.0;
    ASSERT_TRUE(data::read_real(c.field, v));
    EXPECT_EQ(v, c.value);
  }
  double z = 1.0;
  // -0.0 compares equal to 0.0, so the sign bit is checked separately. The start value 1.0 shows
  // that a store happened.
  ASSERT_TRUE(data::read_real("-0.0", z));
  EXPECT_TRUE(z == 0.0 && std::signbit(z));
  // NaN never equals itself, so the NaN words are checked with isnan instead of going through the
  // table. Any letter case is accepted.
  for (const char* word : {"NaN", "nan", "NAN", "nAn"}) {
    double v = 0.0;
    ASSERT_TRUE(data::read_real(word, v)) << word;
    EXPECT_TRUE(std::isnan(v)) << word;
  }
}

TEST(ReadReal, RefusedForms) {
  // Refused forms: empty fields, lone signs or points, exponent markers without digits, hex, comma
  // decimals, any space, partial or extended IEEE words, and NaN payloads.
  for (const char* field :
       {"", "+", "-", ".", "-.", "e5", "1e", "1e+", "1D", "1.5abc", "1.5.2", "1,5", "1.5,0",
        "0x1p3", "0x10", "1q3", "1e5.0", "--1", "+-1", " 1.5", "1.5 ", "1 5", "infin", "infinite",
        "inf1", "nana", "-nan(1)", "1.5e3d"}) {
    // 42 is the sentinel: a refusal must return false and leave it unchanged.
    double v = 42.0;
    EXPECT_FALSE(data::read_real(field, v)) << '"' << field << '"';
    EXPECT_EQ(v, 42.0) << "a refused field must leave the target alone: " << field;
  }
}

TEST(ReadInt, Fields) {
  struct IntCase {
    const char* field;
    bool ok;
    int value;
  };
  // The limits of int are accepted exactly, and one past them on either side is refused, as are
  // leading spaces, trailing spaces and non-decimal forms. Leading zeros are allowed. The value
  // column only matters when ok is true.
  const std::vector<IntCase> cases = {
      {"0", true, 0},
      {"+7", true, 7},
      {"-12", true, -12},
      {"000000000000000000042", true, 42},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<int>::min()},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999999", false, 0},
      {"1.0", false, 0},
      {"1e3", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"0x10", false, 0},
  };
  for (const IntCase& c : cases) {
    // 99 is the sentinel, so a refused field is expected to leave v at 99.
    int v = 99;
    EXPECT_EQ(data::read_int(c.field, v), c.ok) << '"' << c.field << '"';
    EXPECT_EQ(v, c.ok ? c.value : 99) << '"' << c.field << '"';
  }
}

}  // namespace
