// The ****Params block: keywords, values, range checks and defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "data/input/items.h"
#include "data/input/reader.h"
#include "data/state.h"
#include "input_fixture.h"

namespace {

using data::input::kParams;
using zan_test::error_report;
using zan_test::expect_refusals;
using zan_test::fresh_block;
using zan_test::install_block;
using zan_test::io_report;

// Hint closing every Params report.
constexpr const char* kHint = "Check: ****Params block";

// Fixture whose read helper sets up sites and earlier-block state, then reads one Params block and
// requires it to succeed.
class Params : public zan_test::InputTest {
 protected:
  // Reads the block for `sites` sites, after `model` has stored what the earlier
  // blocks would have.
  void read(const std::vector<std::string>& lines, int sites = 3,
            const std::function<void()>& model = {}) {
    // Sites are sized before the model runs, so the model can write to the site- and pair-indexed
    // arrays.
    zan_test::allocate_sites(sites);
    if (model) model();
    install_block(kParams, lines);
    data::input::read_params();
    // The failure message shows the last line of the block and the run log.
    ASSERT_FALSE(killed()) << lines.back() << "\n" << zan_test::text_log();
  }
};

// Reader handed to expect_refusals. It ignores the tag and reads each refused block with three
// sites.
void read_params_of_three_sites(data::input::Tag) {
  zan_test::allocate_sites(3);
  data::input::read_params();
}

// Values in place before any Params line is read. fit_max_iter starts one below the int maximum.
TEST_F(Params, StartValues) {
  EXPECT_EQ(data::operationmode, "sim");
  EXPECT_EQ(data::operationmodeb, "l");
  EXPECT_EQ(data::fitvigour, 0.1);
  EXPECT_EQ(data::fittolerance, 1000.0 * data::eps);
  EXPECT_EQ(data::fit_max_iter, 2147483646);
  EXPECT_EQ(data::fitlimit, 12.0);
  EXPECT_EQ(data::gdir, "xyz");
  EXPECT_EQ(data::static_field_direction[2], 1.0);
  EXPECT_EQ(data::fit_uncertainties, 1);
  // These five flags are checked together in one sum.
  EXPECT_EQ(data::residualtype + data::imps + data::approx + data::singlextal +
                data::given_multiplicities,
            0);
  EXPECT_EQ(data::maxcpu, -1);  // not given: the default team
}

// "single crystal" is a two-word flag. Once nouncert has cleared fit_uncertainties, a later uncert
// does not set it again.
TEST_F(Params, FlagsAndPrefixes) {
  read({"approximate", "single crystal", "fullwf", "saveall", "noprint", "nooef", "highprec",
        "oredonlyzeeman", "percent", "nouncert", "uncert"});
  EXPECT_EQ(data::approx, 1);
  EXPECT_EQ(data::singlextal, 1);
  EXPECT_EQ(data::fullwf, 1);
  EXPECT_EQ(data::sur_save, 1);
  EXPECT_EQ(data::noprint, 1);
  EXPECT_EQ(data::nooef, 1);
  EXPECT_EQ(data::high_prec, 1);
  EXPECT_EQ(data::ored_only_zeeman, 1);
  EXPECT_EQ(data::printpercent, 1);
  EXPECT_EQ(data::fit_uncertainties, 0);  // uncert after nouncert changes nothing
}

// fitvigour is given as a percentage and stored as a fraction: 100 becomes 1.0. A negative maxcpu
// is stored as its magnitude: -4 becomes 4.
TEST_F(Params, ScalarValues) {
  read({"opmode fit sm", "fitvigour 100", "fittolerance 1e-10", "fititer 500", "fitlimit 1",
        "imp 5 0.02", "maxcpu -4", "gdir xy"});
  EXPECT_EQ(data::operationmode, "fit");
  EXPECT_EQ(data::operationmodeb, "sm");
  EXPECT_EQ(data::fitvigour, 1.0);
  EXPECT_EQ(data::fittolerance, 1e-10);
  EXPECT_EQ(data::fit_max_iter, 500);
  EXPECT_EQ(data::fitlimit, 1.0);
  EXPECT_EQ(data::imps, 5);
  EXPECT_EQ(data::impquant, 0.02);
  EXPECT_EQ(data::maxcpu, 4);
  EXPECT_EQ(data::gdir, "xy");
}

TEST_F(Params, BoundaryValuesAndRepeats) {
  // Machine epsilon itself is an accepted tolerance; a later line replaces a scalar.
  zan_test::allocate_sites(1);
  install_block(kParams, {"fitvigour 0", "opmode fit s", "opmode sim m", "gdir x"});
  data::input::read_params();
  ASSERT_FALSE(killed());
  // 0 is the lowest accepted fitvigour. The later opmode line replaces both of its words.
  EXPECT_EQ(data::fitvigour, 0.0);
  EXPECT_EQ(data::operationmode, "sim");
  EXPECT_EQ(data::operationmodeb, "m");
  EXPECT_EQ(data::gdir, "x");
  // The tolerance equals data::eps and is accepted. The magnitude of INT_MIN does not fit an int,
  // so the test expects the largest int. imp 7 0 accepts both the largest spin and a zero
  // fraction.
  fresh_block(kParams, {"fittolerance 1.1102230246251565e-16", "maxcpu -2147483648", "imp 7 0"});
  data::input::read_params();
  ASSERT_FALSE(killed()) << zan_test::text_log();
  EXPECT_EQ(data::fittolerance, data::eps);
  EXPECT_EQ(data::maxcpu, 2147483647);
  EXPECT_EQ(data::imps, 7);  // S = 7/2, the largest impurity spin
}

TEST_F(Params, ResidualWords) {
  struct Case { const char* line; int code; };
  // The single words have codes 1 to 4. A quoted pair of them gives a two-digit code whatever the
  // order, for example lowt (1) with lowb (3) gives 13, and hight (2) with highb (4) gives 24.
  // Without quotes the slash ends the line, so lowt/highb reads as lowt alone. Empty quotes give
  // 0, and unknown words leave the value at 99.
  const Case cases[] = {
      {"residual lowt", 1},           {"residual hight", 2},
      {"residual lowb", 3},           {"residual highb", 4},
      {"residual 'lowt/lowb'", 13},   {"residual \"lowb/lowt\"", 13},
      {"residual 'lowt/highb'", 14},  {"residual 'highb/lowt'", 14},
      {"residual 'lowb/hight'", 23},  {"residual 'hight/lowb'", 23},
      {"residual 'hight/highb'", 24}, {"residual 'highb/hight'", 24},
      {"residual lowe", 6},           {"residual highe", 7},
      {"residual gfix", 5},           {"residual lowt/highb", 1},  // unquoted: the slash ends it
      {"residual ''", 0},             {"residual median", 99},     // unknown: unchanged
      {"residual 1", 99},             {"residual /", 99},
  };
  for (const auto& c : cases) {
    // Each case starts from fresh blocks. residualtype is then set to 99, so a word that changes
    // nothing can be told apart from a word that sets 0.
    zan_test::fresh_blocks();
    data::residualtype = 99;
    read({c.line});
    EXPECT_EQ(data::residualtype, c.code) << c.line;
  }
  // An unknown word leaves the weighting as it was and goes on, with a line in
  // the run log naming the word.
  for (const char* word : {"median", "1"}) {
    zan_test::fresh_blocks();
    read({std::string("residual ") + word, "residual 'lowt'"});
    EXPECT_FALSE(killed());
    EXPECT_EQ(data::residualtype, 1);
    EXPECT_EQ(zan_test::recording().text,
              (std::vector<std::string>{std::string("Unknown residual weighting ") + word +
                                        " is ignored. Check: ****Params block"}));
  }
}

TEST_F(Params, StaticField) {
  struct Case { const char* line; double b, x, y, z; };
  const double r3 = 1.0 / std::sqrt(3.0);
  // Three numbers after the magnitude are a direction that gets normalised: 3 4 0 becomes 0.6 0.8
  // 0, and 1 1 1 becomes 1/sqrt(3) in each component. Two numbers are polar angles in degrees: 90
  // 0 gives (sin 90 cos 0, sin 90 sin 0, cos 90). The 1e-16 tolerance lets cos(pi/2), which is
  // near 6e-17, stand in for zero.
  const Case cases[] = {
      {"staticb 1 3 4 0", 1.0, 0.6, 0.8, 0.0},
      {"staticb 1 1 1 1", 1.0, r3, r3, r3},
      {"staticb 0.5 90 0", 0.5, 1.0, 0.0, std::cos(3.141592653589793 / 2.0)},
      {"staticb 2 0 0 -3", 2.0, 0.0, 0.0, -1.0},
  };
  for (const auto& c : cases) {
    zan_test::fresh_blocks();
    read({c.line});
    EXPECT_EQ(data::static_field_magnitude, c.b) << c.line;
    EXPECT_NEAR(data::static_field_direction[0], c.x, 1e-16) << c.line;
    EXPECT_NEAR(data::static_field_direction[1], c.y, 1e-16) << c.line;
    EXPECT_NEAR(data::static_field_direction[2], c.z, 1e-16) << c.line;
  }
}

TEST_F(Params, SitesPairsAndRotations) {
  // The model couples pair (1,3) so that exrotate 3 1 is accepted. zfs lines add up their sites.
  // jj marks both orders of its pair.
  read({"zfs 1 3", "cubic 1 2 sites", "jj 1 2", "rotate 2 10 20 30", "exrotate 3 1 5 6 7",
        "zfs 2"},
       3, [] { data::jss(1, 3, 1) = -1.0; });
  EXPECT_EQ(data::d_not_b20(1), 1);
  EXPECT_EQ(data::d_not_b20(2), 1);  // site lists add up over lines
  EXPECT_EQ(data::d_not_b20(3), 1);
  EXPECT_EQ(data::force_cubic(1) + data::force_cubic(2), 2);
  // Reading the cubic sites stops at the word "sites", so site 3 stays unmarked.
  EXPECT_EQ(data::force_cubic(3), 0);  // a word after the numbers is not read
  EXPECT_EQ(data::jj_not_ss(1, 2), 1);
  EXPECT_EQ(data::jj_not_ss(2, 1), 1);
  EXPECT_EQ(data::do_rotate(2), 1);
  EXPECT_EQ(data::cfp_rot(2, 1), 10.0);
  EXPECT_EQ(data::cfp_rot(2, 3), 30.0);
  EXPECT_EQ(data::do_exrotate(1, 3), 1);
  // exrotate 3 1 is kept for the pair (1,3). Its second angle is 6.
  EXPECT_EQ(data::ex_rot(1, 3, 2), 6.0);

  // A full turn either way is the largest angle.
  zan_test::fresh_blocks();
  // Angles of exactly ±360 are accepted, and the model couples pair (1,2) for the exrotate.
  read({"rotate 1 360 -360 0", "exrotate 1 2 -360 0 360"}, 3, [] { data::jss(1, 2, 3) = 2.0; });
  EXPECT_FALSE(killed());
  EXPECT_EQ(data::cfp_rot(1, 2), -360.0);
  EXPECT_EQ(data::ex_rot(1, 2, 3), 360.0);

  zan_test::fresh_blocks();
  // A bare cubic line marks no site.
  read({"cubic"});
  EXPECT_EQ(data::force_cubic(1) + data::force_cubic(2) + data::force_cubic(3), 0);
}

// exrotate turns the pair's whole coupling, whichever order it names the sites in:
// the exchange blocks keep a pair at (smaller, larger) site, the interaction
// block as written (or in both orders), and a coupling only a fit or survey code
// sets sits at (smaller, larger) site; the rotation is kept for both orders, and
// for no other pair.
TEST_F(Params, PairRotationActsOnThePairsWholeCoupling) {
  struct Case {
    std::string name, line;
    std::function<void()> model;
    // The unordered pair that should be marked after reading, whichever order the line names.
    int first, second;  // the pair expected to turn
  };
  // Sets up a single fit operation whose only code acts on the pair (a, b). It gives the pair a
  // coupling that only fitting sets.
  const auto fit_code = [](const std::string& code, int a, int b) {
    data::fit_nops = 1;
    data::fit_n2(1) = 1;
    data::fit_codes.allocate(1, 1);
    data::fit_nums.allocate(1, 1, 3);
    data::fit_codes(1, 1) = code;
    data::fit_nums(1, 1, 1) = a;
    data::fit_nums(1, 1, 2) = b;
  };
  const std::vector<Case> cases = {
      {"exchange, sites as stored", "exrotate 1 2 0 60 0", [] { data::jss(1, 2, 1) = -3.0; }, 1, 2},
      {"exchange, sites reversed", "exrotate 2 1 0 60 0", [] { data::jss(1, 2, 1) = -3.0; }, 1, 2},
      {"antisymmetric only", "exrotate 3 2 0 60 0", [] { data::dss(2, 3, 2) = 0.5; }, 2, 3},
      {"interaction written 2 1", "exrotate 1 2 0 60 0",
       [] {
         data::use_interaction_matrix = 1;
         data::exmat(1, 3, 2, 1) = 0.4;
       },
       2, 1},
      {"interaction written 1 2", "exrotate 2 1 0 60 0",
       [] {
         data::use_interaction_matrix = 1;
         data::exmat(2, 2, 1, 2) = 1.0;
       },
       1, 2},
      {"fitted exchange only", "exrotate 3 1 0 60 0", [&] { fit_code("ex", 1, 3); }, 1, 3},
      {"fitted matrix only", "exrotate 2 1 0 60 0",
       [&] {
         data::use_interaction_matrix = 1;
         fit_code("in", 2, 1);
       },
       1, 2},
  };
  // Only the expected pair may be marked, in both orders. Its second angle, 60, must be stored
  // under both orders.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zan_test::fresh_blocks();
    read({c.line}, 3, c.model);
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b)
        EXPECT_EQ(data::do_exrotate(a, b), std::minmax(a, b) == std::minmax(c.first, c.second))
            << a << " " << b;
    EXPECT_EQ(data::ex_rot(c.first, c.second, 2), 60.0);
    EXPECT_EQ(data::ex_rot(c.second, c.first, 2), 60.0);
  }

  // A pair that nothing couples: the rotation would turn nothing.
  struct Refused {
    std::string line, message;
    std::function<void()> model;
  };
  const std::string why = "Rotating a pair without a coupling? ";
  // In the first case only pair (1,2) is coupled, so (2,3) is refused with the exchange hint. In
  // the second case a matrix on (1,2) and a fitted matrix on (2,3) leave (1,3) uncoupled, and the
  // line is refused with the interaction hint.
  const std::vector<Refused> refused = {
      {"exrotate 2 3 0 60 0", why + "Check: ****Exchange and ****Antisymmetric blocks",
       [] { data::jss(1, 2, 1) = -3.0; }},
      {"exrotate 1 3 0 60 0", why + "Check: ****Interaction block",
       [&] {
         data::use_interaction_matrix = 1;
         data::exmat(1, 1, 1, 2) = 1.0;
         fit_code("in", 2, 3);
       }},
  };
  for (const Refused& r : refused) {
    zan_test::fresh_blocks();
    // The block is read by hand because the fixture's read asserts success.
    zan_test::allocate_sites(3);
    r.model();
    install_block(kParams, {r.line});
    data::input::read_params();
    EXPECT_TRUE(killed()) << r.line;
    EXPECT_EQ(zan_test::report(), error_report(r.line, r.message));
    // A refused line must leave no pair marked for rotation.
    int marked = 0;
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b) marked += data::do_exrotate(a, b);
    EXPECT_EQ(marked, 0) << r.line;
  }
}

// A second exrotate of a pair, in either order, is refused with both lines: the
// user may mean the last rotation or both in a row.  Other pairs may each have
// their own.
TEST_F(Params, APairRotatedTwiceIsRefusedWithBothLines) {
  // All three pairs are coupled, so only the repeat rule can refuse a line.
  const auto couple_all = [] {
    data::jss(1, 2, 1) = data::jss(1, 3, 1) = data::jss(2, 3, 1) = -3.0;
  };
  // In the second case the repeat names the sites in reverse order, after another pair's line. The
  // report still names the first and the last line.
  const std::vector<std::vector<std::string>> twice = {
      {"exrotate 1 2 0 60 0", "exrotate 1 2 0 30 0"},
      {"exrotate 1 2 0 60 0", "exrotate 3 1 10 0 0", "exrotate 2 1 0 60 0"},
  };
  for (const auto& lines : twice) {
    zan_test::fresh_blocks();
    zan_test::allocate_sites(3);
    couple_all();
    install_block(kParams, lines);
    data::input::read_params();
    EXPECT_TRUE(killed()) << lines.back();
    EXPECT_EQ(zan_test::report(),
              (std::vector<std::string>{"One pair is rotated twice: give it one exrotate line",
                                        lines.front(), lines.back(), kHint}));
  }
  zan_test::fresh_blocks();
  // Three different pairs are accepted. The rotation of (2,3) is read back under the order (3,2).
  read({"exrotate 1 2 0 60 0", "exrotate 3 1 10 0 0", "exrotate 2 3 0 0 5"}, 3, couple_all);
  EXPECT_EQ(data::ex_rot(3, 2, 3), 5.0);
}

TEST_F(Params, Multiplicities) {
  // mults takes a count k and then k multiplicities. The arrays gtendegen, g_calc (extent 2) and
  // gdir_calc (extent 3) are all sized to k.
  read({"mults 2 2 2"});
  EXPECT_EQ(data::given_multiplicities, 1);
  ASSERT_EQ(data::num_mult, 2);
  EXPECT_EQ(data::gtendegen(1), 2);
  EXPECT_EQ(data::gtendegen(2), 2);
  EXPECT_EQ(data::g_calc.extent(2), 2);
  EXPECT_EQ(data::gdir_calc.extent(3), 2);

  // A later line replaces the earlier one.
  zan_test::fresh_blocks();
  // The second line sets k=3 with the multiplicities 1 2 1, so gtendegen is resized to 3 and its
  // second entry is 2.
  read({"mults 2 2 2", "mults 3 1 2 1"});
  ASSERT_EQ(data::num_mult, 3);
  EXPECT_EQ(data::gtendegen.extent(1), 3);
  EXPECT_EQ(data::gtendegen(2), 2);
}

TEST_F(Params, Refusals) {
  // err builds the message then the hint. err_line builds the echoed line, then the rule and the
  // hint joined in one string.
  const auto err = [](const std::string& msg) { return error_report(msg, kHint); };
  // A line and the rule it breaks.
  const auto err_line = [](const std::string& line, const std::string& rule) {
    return error_report(line, rule + " " + std::string(kHint));
  };
  const auto not_a_number = data::input::not_a_number_message;
  const auto one_more = data::input::one_more_message;
  // Each refusal is read with three sites. Limits are checked on the value as written, for example
  // fitvigour 100.5 is refused before any division. Angles beyond ±360 are refused, as are a zero
  // static direction and imp above 2S=7. A keyword that is close to a real one, such as gdirx, is
  // answered with the right one.
  expect_refusals({
      {kParams, {"singles"}, error_report("singles", "Unrecognized command. Check: ****Params block")},
      {kParams, {"sweep 1 300 100"},
       error_report("sweep 1 300 100", "Unrecognized command. Check: ****Params block")},
      {kParams, {"fitvigour 100.5"}, err("FitVigour must be between 0 and 100")},
      {kParams, {"fitvigour -1"}, err("FitVigour must be between 0 and 100")},
      {kParams, {"fittolerance 1e-17"}, err("FitTolerance must be greater than machine accuracy")},
      {kParams, {"fititer 0"}, err("FitIter must be greater than 0")},
      {kParams, {"fitlimit 0.99"}, err("FitLimit must be greater than 1")},
      {kParams, {"imp 0 0.1"}, err("Impurity spin must be greater than 0")},
      {kParams, {"imp 1 -0.1"}, err("Impurity fraction must be a positive quantity")},
      {kParams, {"imp 1"}, io_report(-1, "imp 1", kHint)},
      {kParams, {"imp 8 0.1"},
       err_line("imp 8 0.1", "The item 8 is no impurity spin: imp takes 2S from 1 to 7.")},
      {kParams, {"impurity 1 0.1"},
       err_line("impurity 1 0.1", "The word impurity is no keyword of this block: write imp.")},
      // Every item is read in its place: a word between numbers, a third word
      // of opmode, a second of gdir or residual, a number after a flag.
      {kParams, {"cubic 1 x 3"}, err_line("cubic 1 x 3", not_a_number("x"))},
      {kParams, {"gdir x y"}, err_line("gdir x y", one_more("y"))},
      {kParams, {"residual lowt highb"}, err_line("residual lowt highb", one_more("highb"))},
      {kParams, {"opmode sim s l"}, err_line("opmode sim s l", one_more("l"))},
      {kParams, {"noprint 1"}, err_line("noprint 1", one_more("1"))},
      {kParams, {"gdirx"},
       err_line("gdirx", "The word gdirx is no keyword of this block: the keyword is gdir.")},
      {kParams, {"zfs 4"}, err("Site does not exist for application of ZFS convention")},
      {kParams, {"cubic 3 0"}, err("Site does not exist for cubic enforcement")},
      {kParams, {"jj 2 2"}, err("Error in J.J coupling input")},
      {kParams, {"jj 0 1"}, err("Error in J.J coupling input")},
      {kParams, {"jj 1 4"}, err("Error in J.J coupling input")},
      {kParams, {"rotate 4 1 2 3"}, err("Rotating a site which doesn't exist?")},
      {kParams, {"rotate 1 1 2"}, io_report(-1, "rotate 1 1 2", kHint)},
      {kParams, {"exrotate 1 1 0 0 0"}, err("Incorrect exchange pair specified")},
      // Euler angles beyond a full turn (1e308 degrees ends in NaN elements).
      {kParams, {"rotate 1 1e308 0 0"},
       err("Rotation angles must lie between -360 and 360 degrees")},
      {kParams, {"exrotate 1 2 0 0 -360.5"},
       err("Rotation angles must lie between -360 and 360 degrees")},
      {kParams, {"staticb 2"}, io_report(-1, "staticb 2", kHint)},
      // A zero direction has no meaning (it would give NaN fields).
      {kParams, {"staticb 1 0 0 0"}, err("Static field direction must not be zero")},
      {kParams, {"opmode fit"},
       error_report("opmode fit",
                    "The letters of what to compute are missing: opmode takes the mode and its "
                    "letters (opmode sim sl; in the modes cou and mat any letter, as l). " +
                        std::string(kHint))},
      {kParams, {"opmode"},
       error_report("opmode", "opmode takes two words: the mode and the letters of what to "
                              "compute (opmode sim sl). " +
                                  std::string(kHint))},
      {kParams, {"residual"}, io_report(-1, "residual", kHint)},
      {kParams, {"mults 3 2 2"}, io_report(-1, "mults 3 2 2", kHint)},
      {kParams, {"mults 0"}, err("Number of multiplicities must be greater than 0")},
      {kParams, {"mults 2 1 0"}, err("Multiplicities must be greater than 0")},
      {kParams, {"mults 2 1 /"},
       err_line("mults 2 1 /",
                "The slash leaves out multiplicities: write all k of them before the slash.")},
      {kParams, {"maxcpu four"}, err_line("maxcpu four", not_a_number("four"))},
      {kParams, {"gdir"}, io_report(-1, "gdir", kHint)},
  }, read_params_of_three_sites);
}

// Sites are marked as they are read, so site 3 stays marked even though the later 0 kills the
// read.
TEST_F(Params, ValuesBeforeABadSiteAreKept) {
  zan_test::allocate_sites(3);
  install_block(kParams, {"cubic 3 0"});
  data::input::read_params();
  EXPECT_TRUE(killed());
  EXPECT_EQ(data::force_cubic(3), 1);

  // A mults line refused for its values sizes nothing.
  fresh_block(kParams, {"mults 2000000000 1"});
  data::input::read_params();
  EXPECT_TRUE(killed());
  EXPECT_FALSE(data::gtendegen.allocated());
  EXPECT_EQ(data::given_multiplicities, 0);
}

}  // namespace
