// The free-format item reader of input lines and the value(strain) tokens of the
// model blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "data/input/model_lines.h"
#include "data/input/reader.h"

namespace {

using data::input::FreeFormat;
using data::input::kBadItemStatus;

TEST(FreeFormat, Numbers) {
  struct Case {
    const char* text;
    double value;
  };
  const Case reals[] = {
      {"2.5", 2.5},     {"1.0d-3", 1e-3}, {"1.0D+2", 100.0}, {"+2", 2.0},  {".5", 0.5},
      {"5.", 5.0},      {"-3e0", -3.0},   {"  7,", 7.0},     {"8/", 8.0},  {"1e-400", 0.0},
  };
  for (const Case& c : reals) {
    SCOPED_TRACE(c.text);
    FreeFormat f(c.text);
    double v = 0.0;
    EXPECT_TRUE(f.real(v));
    EXPECT_TRUE(f.stored());
    EXPECT_EQ(v, c.value);
  }
  // No model or setting has a number that is not finite: it is refused with its
  // own status, and the variable keeps its value.
  for (const char* text : {"NaN", "-inf", "Infinity", "1e400", "-1d309"}) {
    SCOPED_TRACE(text);
    FreeFormat f(text);
    double v = 1.5;
    EXPECT_FALSE(f.real(v));
    EXPECT_EQ(f.status(), data::input::kNotFiniteStatus);
    EXPECT_EQ(v, 1.5);
  }

  struct Bad {
    const char* text;
    int status;
  };
  const Bad bad_ints[] = {{"1.0", kBadItemStatus},        {"4294967297", kBadItemStatus},
                          {"2147483648", kBadItemStatus}, {"x", kBadItemStatus},
                          {"", -1},                       {"   ", -1}};
  for (const Bad& b : bad_ints) {
    SCOPED_TRACE(b.text);
    FreeFormat f(b.text);
    int i = 42;
    EXPECT_FALSE(f.integer(i));
    EXPECT_EQ(f.status(), b.status);
    EXPECT_EQ(i, 42);
  }
  FreeFormat limits("2147483647 -2147483648");
  int a = 0, b = 0;
  EXPECT_TRUE(limits.integer(a) && limits.integer(b));
  EXPECT_EQ(a, std::numeric_limits<int>::max());
  EXPECT_EQ(b, std::numeric_limits<int>::min());
}

TEST(FreeFormat, SeparatorsWordsAndSlash) {
  // Blanks and commas separate; an empty item between two commas keeps the value.
  FreeFormat commas("1 , 2,,4");
  int v[4] = {0, 0, 9, 0};
  for (int& x : v) EXPECT_TRUE(commas.integer(x));
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 9);
  EXPECT_EQ(v[3], 4);

  // A slash outside quotes ends the read; the items after it keep their values.
  FreeFormat slash("lowt/highb 3");
  std::string w = "old";
  int k = 5;
  EXPECT_TRUE(slash.word(w));
  EXPECT_EQ(w, "lowt");
  EXPECT_TRUE(slash.integer(k));
  EXPECT_FALSE(slash.stored());
  EXPECT_TRUE(slash.slashed());
  EXPECT_EQ(k, 5);

  FreeFormat quoted("'lowb/hight' \"m(3,2)\" x");
  std::string q1, q2;
  EXPECT_TRUE(quoted.word(q1) && quoted.word(q2));
  EXPECT_EQ(q1, "lowb/hight");
  EXPECT_EQ(q2, "m(3,2)");

  // After a failure every further item fails.
  FreeFormat failed("x 1");
  int first = 0, second = 0;
  EXPECT_FALSE(failed.integer(first));
  EXPECT_FALSE(failed.integer(second));
  EXPECT_EQ(second, 0);
}

TEST(FreeFormat, ValueTokensWithStrains) {
  struct Case {
    const char* token;
    bool ok;
    int status;
    double value, strain;
    bool has_strain;
  };
  const Case cases[] = {
      {"2.0", true, 0, 2.0, 0.0, false},
      {"2.0(0.05)", true, 0, 2.0, 0.05, true},
      {"2.0(0.05)x", true, 0, 2.0, 0.05, true},
      {"-5d0(2e-1)", true, 0, -5.0, 0.2, true},
      {"(0.05)", false, -1, 0, 0, false},
      {"2.0()", false, -1, 0, 0, false},
      {"2.0(0.05", false, kBadItemStatus, 0, 0, false},
      {"2.0(x)", false, kBadItemStatus, 0, 0, false},
      {"x(0.1)", false, kBadItemStatus, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    data::input::ModelValue v;
    int status = 0;
    EXPECT_EQ(data::input::read_value_token(c.token, v, status), c.ok);
    EXPECT_EQ(status, c.status);
    if (!c.ok) continue;
    EXPECT_TRUE(v.has_value);
    EXPECT_EQ(v.value, c.value);
    EXPECT_EQ(v.has_strain, c.has_strain);
    EXPECT_EQ(v.strain, c.strain);
  }
}

}  // namespace
