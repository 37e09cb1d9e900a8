// The ****Fit and ****Survey blocks: groups, value and code lines, checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "data/input/items.h"
#include "data/input/reader.h"
#include "data/parameter_targets.h"
#include "data/state.h"
#include "input_fixture.h"

namespace {

using data::input::kFit;
using data::input::kSurvey;
using zan_test::error_report;
using zan_test::expect_refusals;
using zan_test::fresh_block;
using zan_test::install_block;
using zan_test::io_report;

const double kInf = std::numeric_limits<double>::infinity();

class FitSurvey : public zan_test::InputTest {
 protected:
  void read(data::input::Tag tag, const std::vector<std::string>& lines) {
    prepare();
    install_block(tag, lines);
    if (tag == kFit) data::input::read_fit();
    else data::input::read_survey();
    ASSERT_FALSE(killed()) << lines.back() << "\n" << zan_test::text_log();
  }

 public:
  // Three sites, the second with an orbital moment, and one EPR frequency.
  static void prepare() {
    zan_test::allocate_sites(3);
    data::twol(2) = 2;
    data::epr_numf = 1;
  }
};

void read_fit_or_survey(data::input::Tag tag) {
  FitSurvey::prepare();
  if (tag == kFit) data::input::read_fit();
  else data::input::read_survey();
}

TEST_F(FitSurvey, StartValues) {
  EXPECT_EQ(data::fitmethod, "simplex");
  EXPECT_EQ(data::surveytarget, "residual");
  EXPECT_EQ(data::fit_nops + data::fit_npops + data::sur_nops + data::sur_npops, 0);
  ASSERT_EQ(data::fit_n2.extent(1), 100);
  ASSERT_EQ(data::sur_n2.extent(1), 100);
}

TEST_F(FitSurvey, WorkedFitExample) {
  read(kFit, {"simplex", "0.0 1.5 3.0", "ex 1 2 4", "ex 2 3 4", "--", "100", "ti", "--"});
  ASSERT_EQ(data::fit_nops, 2);
  EXPECT_EQ(data::fit_n2(1), 2);
  EXPECT_EQ(data::fit_n2(2), 1);
  EXPECT_EQ(data::fit_n2(3), 0);
  ASSERT_EQ(data::fit_npops, 3);
  EXPECT_EQ(data::fit_init(1), 1.5);
  EXPECT_EQ(data::fit_init(2), 100.0);
  EXPECT_EQ(data::fit_limits(1, 1), 0.0);
  EXPECT_EQ(data::fit_limits(1, 2), 3.0);
  EXPECT_EQ(data::fit_limits(2, 1), kInf);
  EXPECT_EQ(data::fit_limits(2, 2), kInf);
  EXPECT_EQ(data::fit_codes(1, 1), "ex");
  EXPECT_EQ(data::fit_codes(1, 2), "ex");
  EXPECT_EQ(data::fit_codes(1, 3), "");
  EXPECT_EQ(data::fit_codes(2, 1), "ti");
  EXPECT_EQ(data::fit_codes(2, 2), "");
  EXPECT_EQ(data::fit_nums(1, 2, 1), 2);
  EXPECT_EQ(data::fit_nums(1, 2, 2), 3);
  EXPECT_EQ(data::fit_nums(1, 2, 3), 4);
  EXPECT_EQ(data::fit_nums(2, 1, 1), 0);
  EXPECT_EQ(data::fit_vec.extent(1), 3);
  EXPECT_EQ(data::fit_vec.extent(2), 2);
  EXPECT_EQ(data::fit_yq.extent(1), 3);
  EXPECT_EQ(data::use_interaction_matrix, 0);
}

TEST_F(FitSurvey, MethodsAndValueLines) {
  read(kFit, {"powell", "0.5", "gf 1 4", "--", "0.5 /", "or 2", "--", "0 0.5 1",
              "cf 3 4 -3", "--", "0.3", "lw 0 1", "--", "1", "xx 1 2", "--"});
  EXPECT_EQ(data::fitmethod, "powell");
  ASSERT_EQ(data::fit_nops, 5);
  EXPECT_EQ(data::fit_vec.extent(1), 5);
  EXPECT_EQ(data::fit_vec.extent(2), 5);
  EXPECT_FALSE(data::fit_yq.allocated());
  EXPECT_EQ(data::fit_init(1), 0.5);
  EXPECT_EQ(data::fit_limits(1, 1), kInf);
  EXPECT_EQ(data::fit_init(2), 0.5);  // the start value alone, ended by a slash
  EXPECT_EQ(data::fit_limits(2, 1), kInf);
  EXPECT_EQ(data::fit_limits(2, 2), kInf);
  EXPECT_EQ(data::fit_init(3), 0.5);  // bound1 init bound2
  EXPECT_EQ(data::fit_limits(3, 1), 0.0);
  EXPECT_EQ(data::fit_limits(3, 2), 1.0);
  EXPECT_EQ(data::fit_nums(3, 1, 3), -3);
  EXPECT_EQ(data::fit_codes(5, 1), "xx");  // stored, no indices read
  EXPECT_EQ(data::fit_nums(5, 1, 1), 0);
}

TEST_F(FitSurvey, SurveyTables) {
  read(kSurvey, {"'m(3,2)'", "1.0 2.0 2", "--", "0 10 5", "ex 1 2 4", "ex 2 3 4", "--"});
  EXPECT_EQ(data::surveytarget, "m(3,2)");
  ASSERT_EQ(data::sur_nops, 2);
  EXPECT_EQ(data::sur_n2(1), 0);  // a survey group may have no target
  EXPECT_EQ(data::sur_n2(2), 2);
  EXPECT_EQ(data::sur_npops, 2);
  EXPECT_EQ(data::sur_init(2), 0.0);
  EXPECT_EQ(data::sur_final(2), 10.0);
  EXPECT_EQ(data::sur_steps(1), 2);
  EXPECT_EQ(data::sur_codes(2, 2), "ex");
  EXPECT_EQ(data::sur_nums(2, 2, 2), 3);

  zan_test::fresh_blocks();
  read(kSurvey, {"m(3,2)", "1 2 3", "--"});
  EXPECT_EQ(data::surveytarget, "m(3,2)");  // a comma in brackets stays in its word

  // The largest grid: a million points.
  zan_test::fresh_blocks();
  read(kSurvey, {"r", "1 2 1000", "--", "1 2 2", "ti", "--", "1 2 500", "zj", "--"});
  EXPECT_EQ(data::sur_steps(3), 500);
}

TEST_F(FitSurvey, InteractionCodesSwitchToMatrices) {
  read(kFit, {"simplex", "1", "in 1 2 1", "is 1 2 5", "--", "2", "in 2 1 9", "--"});
  EXPECT_EQ(data::use_interaction_matrix, 1);
  EXPECT_EQ(data::fit_codes(1, 2), "is");
}

TEST_F(FitSurvey, Refusals) {
  const std::string fit = "Check: ****Fit block";
  const std::string sur = "Check: ****Survey block";
  const std::string too_many =
      "A survey may have at most 1000000 points (the steps of all parameters multiplied). " + sur;
  const auto not_a_number = [](const char* item) {
    return data::input::not_a_number_message(item) + " ";
  };
  std::vector<std::string> many = {"simplex"};
  for (int p = 0; p < 101; ++p) {
    many.push_back("1");
    many.push_back("ti");
    many.push_back("--");
  }
  expect_refusals({
      {kFit, {"levenberg", "1", "ti", "--"},
       error_report("levenberg is not a valid fitting algorithm",
                    "Please use Powell or Simplex in the ****Fit block")},
      {kFit, {"0.5", "1", "ti", "--"},
       error_report("0.5 is not a valid fitting algorithm",
                    "Please use Powell or Simplex in the ****Fit block")},
      {kFit, {"simplex", "1", "--"},
       error_report("1", "A variable with no parameters has been specified in the ****Fit block")},
      {kFit, many, error_report("--", "A maximum of 100 parameters is supported in the ****Fit block")},
      {kSurvey, {"0 1 5", "ex 1 2 4", "--"}, error_report("Invalid survey target", sur)},
      {kFit, {"simplex", "x", "ti", "--"}, error_report("x", not_a_number("x") + fit)},
      {kSurvey, {"r", "1 2", "--"},
       error_report("1 2", "A value line takes 3 numbers in the ****Survey block")},
      {kSurvey, {"r", "1 2 1", "--"},
       error_report("1 2 1", "Range must be more than one in the ****Survey block")},
      // A grid has no earlier value a slash could keep.
      {kSurvey, {"r", "1 2 / 5", "ti", "--"},
       error_report("1 2 / 5", "The slash leaves out the number of steps: a value line takes the "
                               "first value, the last and the number of steps; write them before "
                               "the slash. " + sur)},
      {kSurvey, {"r", "1 / 2 5", "ti", "--"},
       error_report("1 / 2 5", "The slash leaves out the last value and the number of steps: a "
                               "value line takes the first value, the last and the number of "
                               "steps; write them before the slash. " + sur)},
      // A grid beyond a million points, from one parameter or from the product.
      {kSurvey, {"r", "1 2 1000001", "--"}, error_report("1 2 1000001", too_many)},
      {kSurvey, {"r", "1 2 2147483647", "--"}, error_report("1 2 2147483647", too_many)},
      {kSurvey, {"r", "1 2 1000", "--", "1 2 1001", "ti", "--", "1 2 3", "zj", "--"},
       error_report("1 2 1001", too_many)},
      {kSurvey, {"r", "1 2 100", "--", "3 4 100", "--", "5 6 101", "--"},
       error_report("5 6 101", too_many)},
      {kFit, {"simplex", "1", "ex 1 2", "--"}, io_report(-1, "ex 1 2", fit)},
      {kFit, {"simplex", "1", "so 0 1", "--"},
       error_report("so 0 1", "A non-existent centre has been specified in the ****Fit block")},
      {kFit, {"simplex", "1", "ex 1 4 4", "--"},
       error_report("ex 1 4 4", "A non-existent centre has been specified in the ****Fit block")},
      {kSurvey, {"r", "1 2 3", "os 9", "--"},
       error_report("os 9", "A non-existent centre has been specified in the ****Survey block")},
      {kFit, {"simplex", "1", "lw 2 1", "--"},
       error_report("lw 2 1", "A non-existent frequency has been specified in the ****Fit block")},
      {kSurvey, {"r", "1 2 3", "mo -1", "--"},
       error_report("mo -1", "A non-existent frequency has been specified in the ****Survey block")},
      {kFit, {"simplex", "1", "ti", "zj", "--"},
       error_report("ti", "TIP cannot be tied to any other parameters")},
      {kFit, {"simplex", "1", "zj", "im", "--"},
       error_report("im", "Impurity fraction cannot be tied to any other parameters")},
      {kFit, {"simplex", "1", "vo 1", "mo 1", "--"},
       error_report("vo 1", "Voigt parameter cannot be tied to any other parameters")},
      {kSurvey, {"r", "1 2 3", "ex 1 2 4", "mo 0", "--"},
       error_report("mo 0", "Mosaicity cannot be tied to any other parameters")},
      {kFit, {"simplex", "1", "dt", "da", "--"},
       error_report("dt", "Debye temperature cannot be tied to any other parameters")},
      {kFit, {"simplex", "1", "zj", "da", "--"},
       error_report("da", "Debye alpha cannot be tied to any other parameters")},
      {kFit, {"simplex", "1", "ex 1 2 4", "--", "1", "in 1 2 1", "--"},
       error_report("EX/ES and IN/IS codes are not compatible", fit)},
      {kSurvey, {"r", "1 2 3", "es 1 2 4", "is 1 2 1", "--"},
       error_report("EX/ES and IN/IS codes are not compatible", sur)},
      // The fit starts inside its bounds, whichever order they are written in.
      {kFit, {"simplex", "1.8 100 2.3", "gf 1 4", "--"},
       error_report("1.8 100 2.3",
                    "A start value outside its bounds has been specified in the ****Fit block")},
      {kFit, {"simplex", "2.3 1.7 1.8", "gf 1 4", "--"},
       error_report("2.3 1.7 1.8",
                    "A start value outside its bounds has been specified in the ****Fit block")},
      // No pair code may name one site twice.
      {kFit, {"simplex", "1", "ex 1 1 4", "--"},
       error_report("ex 1 1 4",
                    "A pair of a centre with itself has been specified in the ****Fit block")},
      {kSurvey, {"r", "0 90 3", "re 2 2 1", "--"},
       error_report("re 2 2 1",
                    "A pair of a centre with itself has been specified in the ****Survey block")},
      // Start values and grid values within what the model blocks accept.
      {kFit, {"powell", "1e308", "cf 1 2 0", "--"},
       error_report("1e308", "Energies beyond 1e6 cm-1 are not physical. " + fit)},
      {kFit, {"simplex", "-50 -10 0", "ex 1 2 4", "--", "150", "gf 1 4", "gf 2 4", "--"},
       error_report("150", "g values beyond 100 are not physical. " + fit)},
      {kFit, {"powell", "-1.5", "vo 1", "--"},
       error_report("-1.5", "EPR voigt coefficients must be positive values! " + fit)},
      {kSurvey, {"r", "0 1 3", "lw 0 4", "--"},
       error_report("0 1 3", "EPR linewidths must be positive values! " + sur)},
      {kSurvey, {"r", "-1 1 3", "lw 0 4", "--"},  // the middle value is 0
       error_report("-1 1 3", "EPR linewidths must be positive values! " + sur)},
      {kSurvey, {"r", "1 2 3", "--", "0 2e6 3", "ex 1 2 4", "zj", "--"},
       error_report("0 2e6 3", "Energies beyond 1e6 cm-1 are not physical. " + sur)},
      {kSurvey, {"r", "1e-7 1 3", "lw 0 4", "--"},
       error_report("1e-7 1 3", "EPR linewidths must lie between 1e-6 and 1e6 GHz. " + sur)},
      {kFit, {"powell", "1e308", "re 1 2 1", "--"},
       error_report("1e308", "Rotation angles must lie between -360 and 360 degrees. " + fit)},
  }, read_fit_or_survey);
}

// Line widths, Voigt fractions, mosaic spreads and impurity fractions are computed
// from their absolute values: a start, a grid value or a bound on the wrong side of
// the limit the model block sets is refused with the limit it breaks.
TEST_F(FitSurvey, SignLimitsOfStartsGridsAndBounds) {
  const std::string fit = "Check: ****Fit block";
  const std::string sur = "Check: ****Survey block";
  const std::string width = "EPR linewidths must be positive values! ";
  const std::string voigt_low = "EPR voigt coefficients must be positive values! ";
  const std::string voigt_high = "EPR voigt coefficients must not exceed 1. ";
  const std::string mosaic = "EPR mosaic parameters must be positive values! ";
  const std::string impurity = "Impurity fraction must be a positive quantity. ";
  const std::string bound = "A bound breaks this limit: ";
  expect_refusals({
      // Starts.
      {kFit, {"simplex", "-0.3", "lw 1 4", "--"}, error_report("-0.3", width + fit)},
      {kFit, {"powell", "1.2", "vo 0", "--"}, error_report("1.2", voigt_high + fit)},
      {kFit, {"powell", "-2", "mo 1", "--"}, error_report("-2", mosaic + fit)},
      {kFit, {"powell", "-0.05", "im", "--"}, error_report("-0.05", impurity + fit)},
      // Grids: every value, the first one included.
      {kSurvey, {"r", "-1 1 2", "lw 0 4", "--"}, error_report("-1 1 2", width + sur)},
      {kSurvey, {"r", "0 1.5 4", "vo 1", "--"}, error_report("0 1.5 4", voigt_high + sur)},
      {kSurvey, {"r", "-1 1 3", "mo 0", "--"}, error_report("-1 1 3", mosaic + sur)},
      {kSurvey, {"r", "0.1 -0.1 3", "im", "--"}, error_report("0.1 -0.1 3", impurity + sur)},
      // Bounds, in either order, each side on its own.
      {kFit, {"simplex", "-0.1 0.3 1", "lw 0 4", "--"},
       error_report("-0.1 0.3 1", bound + width + fit)},
      {kFit, {"simplex", "-1 0.5 1", "vo 1", "--"},
       error_report("-1 0.5 1", bound + voigt_low + fit)},
      {kFit, {"simplex", "1.2 0.5 0", "vo 1", "--"},
       error_report("1.2 0.5 0", bound + voigt_high + fit)},
      {kFit, {"simplex", "20 1 -1e9", "mo 0", "--"},
       error_report("20 1 -1e9", bound + mosaic + fit)},
      {kFit, {"simplex", "-1e9 0.3 1", "ex 1 2 4", "lw 0 4", "--"},
       error_report("-1e9 0.3 1", bound + width + fit)},
      {kFit, {"simplex", "5 0.1 -0.01", "im", "--"},
       error_report("5 0.1 -0.01", bound + impurity + fit)},
      // The orbital reduction and its strain need an orbital moment.
      {kFit, {"simplex", "0.9", "or 1", "--"},
       error_report("or 1", "An orbital reduction of a site with L = 0 has been specified in "
                            "the ****Fit block")},
      {kSurvey, {"r", "0 1 3", "os 3", "--"},
       error_report("os 3", "An orbital reduction of a site with L = 0 has been specified in "
                            "the ****Survey block")},
      // So does the strain of the spin-orbit coupling.
      {kFit, {"simplex", "10", "ss 1 1", "--"},
       error_report("ss 1 1", "A spin-orbit coupling strain of a site with L = 0 has been "
                              "specified in the ****Fit block")},
  }, read_fit_or_survey);
}

// MetalType 1 puts the crystal field on L: on a site without an orbital moment a
// fitted or surveyed crystal-field value, or its strain, would act on nothing.
TEST_F(FitSurvey, CrystalFieldOnLNeedsAnOrbitalMoment) {
  const auto read_typed = [](data::input::Tag tag) {
    FitSurvey::prepare();
    data::metaltype(1) = 1;  // no orbital moment
    data::metaltype(2) = 1;  // L = 1
    if (tag == kFit) data::input::read_fit();
    else data::input::read_survey();
  };
  const std::string message =
      "A crystal field on L (MetalType 1) of a site with L = 0 has been specified in the ****";
  expect_refusals({
      {kFit, {"simplex", "5", "cf 1 2 0", "--"}, error_report("cf 1 2 0", message + "Fit block")},
      {kSurvey, {"r", "0 1 3", "cs 1 4 -3", "--"},
       error_report("cs 1 4 -3", message + "Survey block")},
  }, read_typed);
  // The same codes on the orbital site, and on a site of type 0 (which a fitted
  // crystal field makes type 2), are read.
  for (const char* code : {"cf 2 2 0", "cs 2 4 -3", "cf 3 2 0"}) {
    zan_test::fresh_blocks();
    install_block(kFit, {"simplex", "5", code, "--"});
    read_typed(kFit);
    EXPECT_FALSE(killed()) << code << "\n" << zan_test::text_log();
  }
}

TEST_F(FitSurvey, ValuesOnTheLimitsAreAcceptedAndBoundsBeyondThemWarn) {
  // A start on its bound, the largest g, grids and bounds that reach the limits
  // of their targets, a lower bound 0 asking for a positive width.
  read(kFit, {"simplex", "1 1 5", "ex 1 2 4", "--", "100", "gf 1 4", "--", "0 0.3 1", "lw 1 4",
              "--", "1 0.5 0", "vo 0", "--", "0 0 10", "mo 1", "--", "0 0.1 1", "im", "--",
              "0.9", "or 2", "os 2", "--", "10", "ss 2 1", "--"});
  read(kSurvey, {"r", "0.5 1 2", "lw 0 4", "--", "0 1 5", "vo 1", "--", "0 2 3", "mo 0", "--",
                 "0 0.1 3", "im", "--"});
  EXPECT_TRUE(zan_test::recording().text.empty()) << zan_test::text_log();

  // Bounds far out are a common way of leaving a parameter free: a warning only.
  read(kFit, {"simplex", "-1e9 -10 0", "ex 1 2 4", "--", "1e-7 0.3 1", "lw 1 4", "--"});
  EXPECT_EQ(data::fit_limits(1, 1), -1e9);
  EXPECT_EQ(zan_test::recording().text,
            (std::vector<std::string>{
                "Warning: a bound of parameter 1 lies beyond what the model accepts: -1e9 -10 0",
                "Energies beyond 1e6 cm-1 are not physical. Check: ****Fit block",
                "Warning: a bound of parameter 2 lies beyond what the model accepts: 1e-7 0.3 1",
                "EPR linewidths must lie between 1e-6 and 1e6 GHz. Check: ****Fit block"}));
}

// A group is a value line, its code lines and a -- line.  A group left open
// before the end of the block (its parameter would never be fitted), a group
// that begins with a code line and a -- that closes nothing are refused.
TEST_F(FitSurvey, MalformedGroups) {
  const std::string fit = "Check: ****Fit block";
  const std::string sur = "Check: ****Survey block";
  const auto open = [](const std::string& value, const std::string& hint) {
    return error_report(value, "The parameter of the value line " + value +
                                   " has no closing -- line. " + hint);
  };
  const auto code_first = [](const std::string& code, const std::string& hint) {
    return error_report(code, "The code line " + code +
                                  " comes before any value line: a parameter begins with its "
                                  "value line. " + hint);
  };
  const auto closes_nothing = [](const std::string& hint) {
    return error_report("--", "This -- line closes no parameter: a parameter is a value line, "
                              "its code lines and a -- line. " + hint);
  };
  expect_refusals({
      // The last -- forgotten.
      {kFit, {"simplex", "-5.0", "ex 1 2 4", "--", "2.0", "gf 1 4", "gf 2 4"}, open("2.0", fit)},
      {kSurvey, {"r", "-14 -6 17", "ex 1 2 4", "--", "1.9 2.2 4", "gf 1 4"},
       open("1.9 2.2 4", sur)},
      {kFit, {"simplex", "1", "ti"}, open("1", fit)},
      {kFit, {"simplex", "1", "ti", "--", "2 / g"}, open("2 / g", fit)},
      // A code line where the value line belongs.
      {kFit, {"simplex", "gf 1 4", "2.0", "--"}, code_first("gf 1 4", fit)},
      {kFit, {"simplex", "gf 1 4", "--"}, code_first("gf 1 4", fit)},
      {kSurvey, {"r", "ex 1 2 4", "--"}, code_first("ex 1 2 4", sur)},
      {kFit, {"simplex", "1", "ti", "--", "zj"}, code_first("zj", fit)},
      // A -- with no group before it.
      {kFit, {"simplex", "--", "1", "ti", "--"}, closes_nothing(fit)},
      {kSurvey, {"r", "--"}, closes_nothing(sur)},
      {kSurvey, {"r", "1 2 3", "ex 1 2 4", "--", "--"}, closes_nothing(sur)},
  }, read_fit_or_survey);
}

// Every index of a code line lies in its range, checked at both ends; a refusal
// names the item as written.
TEST_F(FitSurvey, IndicesWithinTheirRanges) {
  struct Case {
    data::input::Tag tag;
    std::string line, message;
  };
  const Case cases[] = {
      {kFit, "ex 1 2 0", "The item 0 is not a component of ex (1 to 9)."},
      {kFit, "ex 1 2 10", "The item 10 is not a component of ex (1 to 9)."},
      {kSurvey, "es 1 2 8", "The item 8 is not a component of es (1 to 7)."},
      {kFit, "in 1 2 +10", "The item +10 is not an element of in (1 to 9)."},
      {kSurvey, "is 1 2 0", "The item 0 is not an element of is (1 to 9)."},
      {kFit, "gf 1 5", "The item 5 is not a component of gf (1 to 4)."},
      {kSurvey, "gs 1 0", "The item 0 is not a component of gs (1 to 4)."},
      {kFit, "so 2 7", "The item 7 is not an order of so (1 to 6)."},
      {kFit, "ss 2 0", "The item 0 is not an order of ss (1 to 6)."},
      {kFit, "cf 1 3 0", "The item 3 is not a rank of cf (2, 4 or 6)."},
      {kFit, "cf 1 8 0", "The item 8 is not a rank of cf (2, 4 or 6)."},
      {kSurvey, "cs 1 0 0", "The item 0 is not a rank of cs (2, 4 or 6)."},
      {kFit, "cf 1 4 5", "The item 5 is not an order of cf of rank 4 (-4 to 4)."},
      {kSurvey, "cs 1 2 -3", "The item -3 is not an order of cs of rank 2 (-2 to 2)."},
      {kFit, "rc 1 0", "The item 0 is not an Euler angle of rc (1 to 3)."},
      {kFit, "rc 1 4", "The item 4 is not an Euler angle of rc (1 to 3)."},
      {kSurvey, "re 1 2 4", "The item 4 is not an Euler angle of re (1 to 3)."},
      {kFit, "lw 0 5", "The item 5 is not an axis of lw (1 to 4)."},
      {kFit, "lw 1 0", "The item 0 is not an axis of lw (1 to 4)."},
  };
  std::vector<zan_test::Refusal> refusals;
  for (const Case& c : cases) {
    const bool fit = c.tag == kFit;
    const std::string hint = fit ? " Check: ****Fit block" : " Check: ****Survey block";
    refusals.push_back({c.tag, {fit ? "simplex" : "r", fit ? "1" : "1 2 3", c.line, "--"},
                        error_report(c.line, c.message + hint)});
  }
  expect_refusals(refusals, read_fit_or_survey);

  // Both ends of every range are read, one parameter each.
  std::vector<std::string> lines = {"simplex"};
  for (const char* code : {"ex 1 2 1", "ex 1 3 9", "es 1 2 1", "es 2 3 7", "gf 1 1", "gf 3 4",
                           "gs 1 1", "gs 3 4", "so 2 1", "so 2 6", "ss 2 1", "ss 2 6",
                           "cf 1 2 -2", "cf 1 6 6", "cs 3 6 -6", "cs 3 2 2", "rc 1 1", "rc 1 3",
                           "re 1 2 1", "re 3 1 3", "lw 0 1", "or 2", "vo 0", "mo 1"}) {
    lines.insert(lines.end(), {"1", code, "--"});
  }
  zan_test::fresh_blocks();
  read(kFit, lines);
  read(kSurvey, {"r", "1 2 2", "in 1 2 1", "--", "1 2 2", "in 1 3 9", "--", "1 2 2", "is 1 2 1",
                 "--", "1 2 2", "is 2 3 9", "--"});
}

// The lattice term 234 (T/theta)^alpha exists only with a Debye temperature: dt
// and da each need the other value, from a debye line or from the other code.
TEST_F(FitSurvey, ALatticeCodeNeedsTheOtherValueOfTheTerm) {
  const std::string dt_alone =
      "The code dt fits the Debye temperature of a lattice term whose exponent no debye line "
      "gives: write a debye line in ****HeatCapacity, or fit the exponent with da too. ";
  const std::string da_alone =
      "The code da fits the exponent of a lattice term that no debye line gives: write a debye "
      "line in ****HeatCapacity, or fit the Debye temperature with dt too. ";
  struct Case {
    data::input::Tag tag;
    std::vector<std::string> lines;
    double theta, alpha;  // of a debye line (theta 0: none)
    std::vector<std::string> report;
  };
  const std::string fit = "Check: ****Fit block", sur = "Check: ****Survey block";
  const Case cases[] = {
      {kFit, {"simplex", "150", "dt", "--"}, 0, 0, error_report("dt", dt_alone + fit)},
      {kSurvey, {"r", "1 4 3", "da", "--"}, 0, 0, error_report("da", da_alone + sur)},
      {kFit, {"simplex", "2", "ex 1 2 4", "--", "3", "da", "--"}, 0, 0,
       error_report("da", da_alone + fit)},
      {kFit, {"simplex", "150", "dt", "--", "3", "da", "--"}, 0, 0, {}},
      {kSurvey, {"r", "100 200 3", "dt", "--"}, 150, 3, {}},
      {kFit, {"simplex", "3", "da", "--"}, 150, 0, {}},
      // "debye 0 3": no term, but the exponent of a fitted temperature.
      {kFit, {"simplex", "150", "dt", "--"}, 0, 3, {}},
      {kFit, {"simplex", "3", "da", "--"}, 0, 3, error_report("da", da_alone + fit)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[2]);
    zan_test::fresh_blocks();
    prepare();
    data::heat_lattice[0] = c.theta;
    data::heat_lattice[1] = c.alpha;
    install_block(c.tag, c.lines);
    if (c.tag == kFit) data::input::read_fit();
    else data::input::read_survey();
    EXPECT_EQ(zan_test::report(), c.report) << zan_test::text_log();
  }
}

// A code line has no earlier value to keep: a slash after k of its indices (and
// a note after it) is refused, naming the first index it leaves out, for every
// code in both blocks; after all of them the slash ends the line as written.
TEST_F(FitSurvey, ASlashLeavesOutNoIndexOfACodeLine) {
  struct Code {
    const char* code;
    std::vector<int> indices;  // of a target of the fixture's model
    std::vector<std::string> nouns;
  };
  const std::string site = "site", frequency = "frequency", component = "component",
                    element = "element", rank = "rank", order = "order", axis = "axis",
                    angle = "Euler angle";
  const Code codes[] = {
      {"ex", {1, 2, 4}, {site, site, component}}, {"es", {1, 2, 4}, {site, site, component}},
      {"in", {1, 2, 1}, {site, site, element}},   {"is", {1, 2, 9}, {site, site, element}},
      {"re", {1, 2, 3}, {site, site, angle}},     {"cf", {1, 4, -4}, {site, rank, order}},
      {"cs", {3, 6, 6}, {site, rank, order}},     {"so", {2, 1}, {site, order}},
      {"ss", {2, 6}, {site, order}},              {"gf", {1, 4}, {site, component}},
      {"gs", {3, 1}, {site, component}},          {"rc", {1, 2}, {site, angle}},
      {"lw", {0, 4}, {frequency, axis}},          {"or", {2}, {site}},
      {"os", {2}, {site}},                        {"vo", {1}, {frequency}},
      {"mo", {0}, {frequency}},                   {"ti", {}, {}},
      {"zj", {}, {}},                             {"im", {}, {}},
      {"dt", {}, {}},                             {"da", {}, {}},
  };
  // The table holds every code a target has, with the reader's count of indices.
  std::vector<std::string> listed;
  for (const Code& c : codes) {
    listed.push_back(c.code);
    ASSERT_EQ(data::input::code_index_count(c.code), static_cast<int>(c.indices.size())) << c.code;
  }
  const int zeros[3] = {0, 0, 0};
  std::vector<data::TargetEntry> entries;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      const std::string code{a, b};
      const bool has_target = data::input::code_index_count(code) > 0 ||
                              data::target_entries(code, zeros, entries);
      EXPECT_EQ(has_target, std::find(listed.begin(), listed.end(), code) != listed.end()) << code;
    }
  }

  const auto read_line = [](data::input::Tag tag, const std::string& line) {
    zan_test::fresh_blocks();
    prepare();
    data::jss(1, 2, 1) = -5.0;  // a coupled pair for re
    data::heat_lattice[0] = 150.0;  // a lattice term for dt and da
    install_block(tag, {tag == kFit ? "simplex" : "r", tag == kFit ? "0.5" : "0.5 1 2", line,
                        "--"});
    if (tag == kFit) data::input::read_fit();
    else data::input::read_survey();
    return zan_test::report();
  };
  const std::string note = " / a note 3, 4 (5)";
  for (const data::input::Tag tag : {kFit, kSurvey}) {
    const std::string hint = tag == kFit ? "Check: ****Fit block" : "Check: ****Survey block";
    for (const Code& c : codes) {
      std::string written = c.code;
      for (std::size_t k = 0; k <= c.indices.size(); ++k) {
        const std::string line = written + note;
        SCOPED_TRACE(line);
        if (k == c.indices.size()) {
          EXPECT_EQ(read_line(tag, line), std::vector<std::string>{}) << zan_test::text_log();
          break;
        }
        const std::string& noun = c.nouns[k];
        const bool vowel = std::string("aeiouAEIOU").find(noun[0]) != std::string::npos;
        EXPECT_EQ(read_line(tag, line),
                  error_report(line, "The slash leaves out index " + std::to_string(k + 1) +
                                         " of " + c.code + ", " + (vowel ? "an " : "a ") + noun +
                                         ": a code line takes all its indices; write " +
                                         (k + 1 < c.indices.size() ? "them" : "it") +
                                         " before the slash. " + hint));
        EXPECT_TRUE(killed());
        written += " " + std::to_string(c.indices[k]);
      }
    }
  }
}

// Two code lines that set one model value, in two groups or in one, are refused
// with both lines: the later one would overwrite what the earlier set.
TEST_F(FitSurvey, OneModelValueOneCodeLine) {
  struct Case {
    data::input::Tag tag;
    std::string first, second, value;
  };
  const Case cases[] = {
      {kFit, "gf 1 4", "gf 1 4", "gx of site 1"},
      {kSurvey, "gf 1 4", "gf 1 4", "gx of site 1"},
      {kFit, "gf 1 4", "gf 1 3", "gz of site 1"},
      {kFit, "ex 1 2 4", "ex 1 2 4", "Jxx of the pair 1 2"},
      {kFit, "ex 1 2 4", "ex 2 1 4", "Jxx of the pair 1 2"},
      {kSurvey, "ex 1 2 4", "ex 1 2 3", "Jzz of the pair 1 2"},
      {kFit, "ex 1 2 8", "ex 1 2 3", "Jzz of the pair 1 2"},
      {kFit, "ex 1 2 9", "ex 2 1 2", "Jyy of the pair 1 2"},
      {kFit, "ex 2 3 5", "ex 3 2 5", "Jyz of the pair 2 3"},
      {kFit, "in 1 2 2", "in 2 1 4", "Jxy of the pair 1 2"},
      {kSurvey, "is 1 2 5", "is 1 2 5", "the strain of Jyy of the pair 1 2"},
      {kFit, "so 2 1", "so 2 1", "lambda1 of site 2"},
      {kFit, "cf 1 2 0", "cf 1 2 0", "B2^0 of site 1"},
      {kSurvey, "or 2", "or 2", "the orbital reduction of site 2"},
      {kFit, "rc 1 2", "rc 1 2", "the Euler angle beta of site 1"},
      {kFit, "ti", "ti", "the TIP"},
      {kSurvey, "zj", "zj", "zJ"},
      {kFit, "lw 0 4", "lw 1 2", "the y line width of frequency 1"},
      {kFit, "vo 0", "vo 1", "the Voigt fraction of frequency 1"},
      {kFit, "gs 1 4", "gs 1 1", "the strain of gx of site 1"},
      // An isotropic exchange strain and a strain of the vector d of one pair.
      {kFit, "es 1 2 4", "es 1 2 5",
       "whether the exchange strain of the pair 1 2 is one isotropic width"},
  };
  std::vector<zan_test::Refusal> refusals;
  for (const Case& c : cases) {
    const bool fit = c.tag == kFit;
    const std::string value = fit ? "1" : "1 2 3";
    const std::vector<std::string> report = {
        "Two code lines set one model value, " + c.value + ": keep one of them", c.first, c.second,
        fit ? "Check: ****Fit block" : "Check: ****Survey block"};
    refusals.push_back(
        {c.tag, {fit ? "simplex" : "r", value, c.first, "--", value, c.second, "--"}, report});
  }
  // Within one group, and a pair rotation of a coupled pair named both ways.
  refusals.push_back({kFit, {"simplex", "2.0", "gf 1 4", "gf 1 3", "--"},
                      {"Two code lines set one model value, gz of site 1: keep one of them",
                       "gf 1 4", "gf 1 3", "Check: ****Fit block"}});
  refusals.push_back(
      {kSurvey, {"r", "1 2 3", "ex 1 2 4", "--", "0 90 3", "re 1 2 1", "re 2 1 1", "--"},
       {"Two code lines set one model value, the Euler angle alpha of the pair 1 2: keep one of "
        "them",
        "re 1 2 1", "re 2 1 1", "Check: ****Survey block"}});
  expect_refusals(refusals, read_fit_or_survey);

  // Lines that set different values of one quantity are read: components of
  // one pair, g of one site, strains of one pair, two angles of one rotation.
  zan_test::fresh_blocks();
  read(kFit, {"simplex", "-5", "ex 1 2 1", "ex 1 2 2", "--", "-6", "ex 1 2 3", "--", "2",
              "gf 1 1", "--", "2.1", "gf 1 2", "--", "0.1", "es 1 2 1", "--", "0.2", "es 1 2 2",
              "--", "10", "rc 1 1", "--", "20", "rc 1 2", "--"});
  EXPECT_EQ(data::fit_nops, 8);
}

// Of a pair that ****Interaction gives in both orders, in A B and in B A set the
// two terms: they are two model values.
TEST_F(FitSurvey, InteractionCodesOfBothOrdersOfAPair) {
  const auto read_with_matrices = [](int orders) {
    zan_test::fresh_blocks();
    prepare();
    data::use_interaction_matrix = 1;
    data::done_inter = 3;
    data::exmat(1, 1, 1, 2) = -1.0;
    if (orders == 2) data::exmat(1, 1, 2, 1) = -1.0;
    install_block(kFit, {"simplex", "1", "in 1 2 2", "--", "1", "in 2 1 4", "--"});
    data::input::read_fit();
    return zan_test::report();
  };
  EXPECT_EQ(read_with_matrices(2), std::vector<std::string>{});
  EXPECT_EQ(read_with_matrices(1),
            (std::vector<std::string>{
                "Two code lines set one model value, Jxy of the pair 1 2: keep one of them",
                "in 1 2 2", "in 2 1 4", "Check: ****Fit block"}));
}

// A pair rotation turns the pair's coupling: a pair that no block and no ex or in
// code couples is refused, as the exrotate line of ****Params.
TEST_F(FitSurvey, PairRotationNeedsACoupling) {
  const auto read_re = [](const std::vector<std::string>& lines, void (*model)()) {
    zan_test::fresh_blocks();
    prepare();
    model();
    install_block(kSurvey, lines);
    data::input::read_survey();
    return zan_test::report();
  };
  const auto nothing = [] {};
  const std::vector<std::string> alone = {"r", "0 90 3", "re 2 3 2", "--"};
  EXPECT_EQ(read_re(alone, nothing),
            error_report("re 2 3 2", "Rotating a pair without a coupling? Check: ****Exchange "
                                     "and ****Antisymmetric blocks"));
  EXPECT_EQ(read_re(alone, [] { data::dss(2, 3, 1) = 0.1; }), std::vector<std::string>{});
  EXPECT_EQ(read_re({"r", "-5 5 3", "ex 3 2 4", "--", "0 90 3", "re 2 3 2", "--"}, nothing),
            std::vector<std::string>{});
  // With interaction matrices the pair's own term counts, in either order.
  const auto matrices = [] {
    data::use_interaction_matrix = 1;
    data::exmat(1, 2, 1, 2) = 0.5;
  };
  EXPECT_EQ(read_re(alone, matrices),
            error_report("re 2 3 2", "Rotating a pair without a coupling? Check: ****Interaction "
                                     "block"));
  EXPECT_EQ(read_re({"r", "0 90 3", "re 2 1 2", "--"}, matrices), std::vector<std::string>{});
}

TEST_F(FitSurvey, ExchangeBlockCompatibility) {
  const auto run = [&](data::input::Tag tag, const std::vector<std::string>& lines,
                       const std::vector<std::string>& expected, int inter, int exch) {
    zan_test::fresh_blocks();
    prepare();
    data::use_interaction_matrix = inter;
    data::done_exch = exch;
    install_block(tag, lines);
    if (tag == kFit) data::input::read_fit();
    else data::input::read_survey();
    EXPECT_EQ(zan_test::report(), expected) << lines[2];
  };
  run(kFit, {"simplex", "1", "es 1 2 1", "--"},
      error_report("EX/ES codes are not compatible with", "****Interaction block"), 1, 0);
  run(kSurvey, {"r", "1 2 3", "ex 1 2 4", "--"},
      error_report("EX codes are not compatible with", "****Interaction block"), 1, 0);
  run(kFit, {"simplex", "1", "in 1 2 1", "--"},
      error_report("IN/IS codes are not compatible with", "****Exchange or ****Antisymmetric block"),
      0, 5);
  run(kFit, {"simplex", "1", "in 1 2 1", "--"}, {}, 1, 0);  // with ****Interaction: fine
  run(kFit, {"simplex", "1", "ex 1 2 1", "--"}, {}, 0, 5);  // with ****Exchange: fine
}

}  // namespace
