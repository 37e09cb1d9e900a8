// The scanner of input lines, the typed reading of its items and the value(strain)
// items of the model blocks.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "data/input/items.h"
#include "data/input/model_lines.h"
#include "data/input/reader.h"

namespace {

using data::input::ItemReader;
using data::input::kBadItemStatus;
using data::input::LineItems;

// The items of a scanned text, "" for an empty one, "|" after one joined to the
// next by a comma alone.
std::vector<std::string> shown(const LineItems& items) {
  std::vector<std::string> out;
  for (std::size_t k = 0; k < items.size(); ++k)
    out.push_back(items[k].empty ? "" : items[k].text + (items[k].joined ? "|" : ""));
  return out;
}

TEST(LineItems, SeparatorsGroupsQuotesBracketsAndSlash) {
  using V = std::vector<std::string>;
  const struct {
    const char* text;
    bool after_keyword;
    V items;
    bool slashed;
  } cases[] = {
      {"1 2  3", false, {"1", "2", "3"}, false},
      {"1, 2 ,3", false, {"1", "2", "3"}, false},
      {"2,300,20", false, {"2|", "300|", "20"}, false},
      {"0,5, 90, 30", true, {"0|", "5", "90", "30"}, false},
      {"0.5 ,90,5 ,30", true, {"0.5", "90|", "5", "30"}, false},
      // A comma right after a keyword separates; on a line of values alone it
      // stands where a value is missing, as a comma after another does.
      {",0.5,90,30", true, {"0.5|", "90|", "30"}, false},
      {",1 2", false, {"", "1", "2"}, false},
      {"0.1,,1.5", true, {"0.1", "", "1.5"}, false},
      {"2, ,20", true, {"2", "", "20"}, false},
      {"1,", true, {"1"}, false},
      // A slash ends the line; quotes keep a word whole.
      {"3/2", false, {"3"}, true},
      {"-20.0, -4,5, /", false, {"-20.0", "-4|", "5"}, true},
      {"'lowb/hight' \"it''s\" x", true, {"lowb/hight", "it''s", "x"}, false},
      {"'a''b'", true, {"a'b"}, false},
      // A bracket group stays part of its item, commas in it too.
      {"1 2.0(0.05),2.1", false, {"1", "2.0(0.05)|", "2.1"}, false},
      {"m(3,2)", false, {"m(3,2)"}, false},
      // Blanks in a bracket stay in its item too.
      {"s(1, 3) 2.0( 0.05 ),1", false, {"s(1, 3)", "2.0( 0.05 )|", "1"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const LineItems items(c.text, c.after_keyword);
    EXPECT_EQ(shown(items), c.items);
    EXPECT_EQ(items.slashed(), c.slashed);
  }
  EXPECT_TRUE(LineItems(",1", false).leading_comma());
  EXPECT_FALSE(LineItems(",1", true).leading_comma());
  EXPECT_FALSE(LineItems("1,,2", false).leading_comma());
  // What the line holds ends at the slash.
  EXPECT_EQ(LineItems("1 2.0 / Cu(II", false).read_text(), "1 2.0 ");
  EXPECT_EQ(LineItems("1 2.0(0.1)", false).read_text(), "1 2.0(0.1)");
}

TEST(LineItems, NumbersRunIntoLetters) {
  for (const char* glued : {"0.1t", "500g", "1t", "-2.5k", ".5x", "1e-3x", "1e"})
    EXPECT_TRUE(data::input::number_into_letters(glued)) << glued;
  for (const char* not_glued : {"1e-3", "1.0d+02", "2.0(0.05)", "x1", "nan", "inf", "1", "g"})
    EXPECT_FALSE(data::input::number_into_letters(not_glued)) << not_glued;
}

TEST(ItemReader, NumbersWordsAndStatuses) {
  struct Case {
    const char* text;
    double value;
  };
  const Case reals[] = {
      {"2.5", 2.5}, {"1.0d-3", 1e-3}, {"1.0D+2", 100.0}, {"+2", 2.0},
      {".5", 0.5},  {"5.", 5.0},      {"-3e0", -3.0},    {"1e-400", 0.0},
  };
  for (const Case& c : reals) {
    SCOPED_TRACE(c.text);
    const LineItems items(c.text, false);
    ItemReader r(items);
    double v = 0.0;
    EXPECT_TRUE(r.real(v));
    EXPECT_TRUE(r.stored());
    EXPECT_EQ(v, c.value);
  }
  // No model or setting has a number that is not finite: it is refused with its
  // own status, and the variable keeps its value.
  for (const char* text : {"NaN", "-inf", "Infinity", "1e400", "-1d309"}) {
    SCOPED_TRACE(text);
    const LineItems items(text, false);
    ItemReader r(items);
    double v = 1.5;
    EXPECT_FALSE(r.real(v));
    EXPECT_EQ(r.status(), data::input::kNotFiniteStatus);
    EXPECT_EQ(v, 1.5);
  }
  struct Bad {
    const char* text;
    int status;
  };
  const Bad bad_ints[] = {{"1.0", kBadItemStatus}, {"4294967297", kBadItemStatus},
                          {"'1'", kBadItemStatus}, {"x", kBadItemStatus},
                          {"", -1},                {"   ", -1}};
  for (const Bad& b : bad_ints) {
    SCOPED_TRACE(b.text);
    const LineItems items(b.text, true);
    ItemReader r(items);
    int i = 42;
    EXPECT_FALSE(r.integer(i));
    EXPECT_EQ(r.status(), b.status);
    EXPECT_EQ(i, 42);
  }
  const LineItems limits("2147483647 -2147483648", false);
  ItemReader rl(limits);
  int a = 0, b = 0;
  EXPECT_TRUE(rl.integer(a) && rl.integer(b));
  EXPECT_EQ(a, std::numeric_limits<int>::max());
  EXPECT_EQ(b, std::numeric_limits<int>::min());

  // A slash ends the reading: the items after it keep their values.
  const LineItems slash("lowt/highb 3", true);
  ItemReader rs(slash);
  std::string w = "old";
  int k = 5;
  EXPECT_TRUE(rs.word(w));
  EXPECT_EQ(w, "lowt");
  EXPECT_TRUE(rs.integer(k));
  EXPECT_FALSE(rs.stored());
  EXPECT_TRUE(rs.slashed());
  EXPECT_EQ(k, 5);

  // After a failure every further item fails.
  const LineItems failed("x 1", true);
  ItemReader rf(failed);
  int first = 0, second = 0;
  EXPECT_FALSE(rf.integer(first));
  EXPECT_FALSE(rf.integer(second));
  EXPECT_EQ(second, 0);
}

TEST(ModelValues, ValueItemsWithStrains) {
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
      {"2.0(0.05)x", false, kBadItemStatus, 0, 0, false},
      {"-2.05e1( 0.5 )", true, 0, -20.5, 0.5, true},
      {"-5d0(2e-1)", true, 0, -5.0, 0.2, true},
      {"(0.05)", false, -1, 0, 0, false},
      {"2.0()", false, -1, 0, 0, false},
      {"2.0(0.05", false, kBadItemStatus, 0, 0, false},
      {"2.0(x)", false, kBadItemStatus, 0, 0, false},
      {"x(0.1)", false, kBadItemStatus, 0, 0, false},
      {"2.0(inf)", false, data::input::kNotFiniteStatus, 0, 0, false},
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
