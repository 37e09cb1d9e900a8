// Lines of a fixed number of values (keyword lines of a few numbers, the field and
// sweep lines, the Spin, Orbit, MetalType and Shift lines, the pair line of
// Interaction, the Fit and Survey value lines).  A comma separates values, as the
// language says, except where it can be a decimal comma on that line: one comma
// in a token shaped as a number, in the place of a real value, where reading it
// as a point gives a count the line takes; that is refused with both ways out.
// Numbers beyond those the line takes and an empty item between two commas are
// refused with the line; words after the numbers and a slash read as before.
#include <string>

#include "data/input/items.h"
#include "reader_fixture.h"

namespace {

using namespace reader_test;
using FixedValues = ReaderTest;

// Two spin-1/2 sites; every case adds its block.
const std::string kTwoSites = "****Spin\n1\n1\n";
const std::string kComma =
    "A comma between two digits: write a decimal with a point, or a blank after a comma that "
    "separates values. ";
const std::string kEmpty = "A value is missing between two commas. ";

TEST_F(FixedValues, DecimalCommaAndSurplusNumbersAreRefusedWithTheLine) {
  const std::string params = "Check: ****Params block";
  const std::string fit = "Check: ****Fit block";
  const std::string sur = "Check: ****Survey block";
  const struct {
    std::string input;  // the blocks after ****Spin (or the whole model)
    std::string line;   // the refused line
    std::string hint;
  } cases[] = {
      // A decimal comma where the line takes the count it gives: read as a
      // separator it would make two values of one.
      {"****Params\nrotate 1 10,5 0 0\n", "rotate 1 10,5 0 0", kComma + params},
      {"****Params\nstaticb 0,5 0 0 1\n", "staticb 0,5 0 0 1", kComma + params},
      {"****Params\nimp 1 0,05\n", "imp 1 0,05", kComma + params},
      {"****Params\nfitvigour 2,5\n", "fitvigour 2,5", kComma + params},
      // "0e-6" has an exponent of its own, but one number was asked for.
      {"****Params\nfittolerance 1,0e-6\n", "fittolerance 1,0e-6", kComma + params},
      {"****Sus\ntip 0,0002\n", "tip 0,0002", kComma + "Check: ****Sus block"},
      // Both readings give a count the line takes: neither is guessed.
      {"****HeatCapacity\ndebye 150,3\n", "debye 150,3",
       kComma + "Check: ****HeatCapacity block"},
      {"****Sus\nzj -0,5\n", "zj -0,5", kComma + "Check: ****Sus block"},
      {"****MCE\nmass 500,5\n", "mass 500,5", kComma + "Check: ****MCE block"},
      {"****HeatCapacity\ndebye 150,5 3\n", "debye 150,5 3",
       kComma + "Check: ****HeatCapacity block"},
      {"****Mag\nfield angles 30,5 45\n", "field angles 30,5 45", kComma + "Check: ****Mag block"},
      {"****EPR\nfield vector 1,5 0 1\n", "field vector 1,5 0 1", kComma + "Check: ****EPR block"},
      {"****Zeeman\nsweep 0 7,5 100\n", "sweep 0 7,5 100", kComma + "Check: ****Zeeman block"},
      {"****Fit\nsimplex\n-20 -5,5 0\nex 1 2 4\n--\n", "-20 -5,5 0", kComma + fit},
      {"****Fit\nsimplex\n-5,5\nex 1 2 4\n--\n", "-5,5", kComma + fit},
      {"****Survey\nr\n-10 -2,5 4\nex 1 2 4\n--\n", "-10 -2,5 4", kComma + sur},
      {"****Shift\n1 0,5\n", "1 0,5", kComma + "Check: ****Shift block"},
      // A comma in a whole-number place (a site, a count, a multiplicity), or one
      // whose decimal reading still leaves too many numbers, separates values,
      // and the count refuses what is left over.
      {"****Sus\ntip 0,0002 5\n", "tip 0,0002 5",
       "The line takes at most 1 number. Check: ****Sus block"},
      {"****MCE\nintegrate 10,5\n", "integrate 10,5",
       "The line takes at most 1 number. Check: ****MCE block"},
      {"****Sus\nfield powder 4,5\n", "field powder 4,5",
       "The line takes at most 1 number. Check: ****Sus block"},
      {"****EPR\nsubspace 4,5\n", "subspace 4,5",
       "The line takes at most 1 number. Check: ****EPR block"},
      {"****Orbit\n1,5\n0\n", "1,5", "The line takes at most 1 number. Check: ****Orbit block"},
      {"****MetalType\n1,5\n0\n", "1,5",
       "The line takes at most 1 number. Check: ****MetalType block"},
      {"****Params\nrotate 1,5 10 0 0\n", "rotate 1,5 10 0 0",
       "The line takes at most 4 numbers. " + params},
      // An empty item would keep the value the line was meant to set.
      {"****Mag\nsweep 2, ,20\n", "sweep 2, ,20", kEmpty + "Check: ****Mag block"},
      {"****Mag\nsweep 2,,20\n", "sweep 2,,20", kEmpty + "Check: ****Mag block"},
      {"****Fit\nsimplex\n-20,,0\nex 1 2 4\n--\n", "-20,,0", kEmpty + fit},
      {"****Params\nstaticb 1 0,,1\n", "staticb 1 0,,1", kEmpty + params},
      // More numbers than the line takes would be dropped.
      {"****Params\nrotate 1 10 20 30 40\n", "rotate 1 10 20 30 40",
       "The line takes at most 4 numbers. " + params},
      {"****Params\nexrotate 1 2 10 20 30 40\n", "exrotate 1 2 10 20 30 40",
       "The line takes at most 5 numbers. " + params},
      {"****Params\nstaticb 1 0 0 1 2\n", "staticb 1 0 0 1 2",
       "The line takes at most 4 numbers. " + params},
      {"****Params\nfititer 10 20\n", "fititer 10 20",
       "The line takes at most 1 number. " + params},
      {"****Params\njj 1 2 1\n", "jj 1 2 1", "The line takes at most 2 numbers. " + params},
      {"****Params\nmults 2 2 2 2\n", "mults 2 2 2 2",
       "The line takes at most 3 numbers. " + params},
      {"****HeatCapacity\ndebye 150 3 4\n", "debye 150 3 4",
       "The line takes at most 2 numbers. Check: ****HeatCapacity block"},
      {"****Mag\nsweep 0 7 20 5\n", "sweep 0 7 20 5",
       "The line takes at most 3 numbers. Check: ****Mag block"},
      {"****Mag\nfield vector 1 0 0 1\n", "field vector 1 0 0 1",
       "The line takes at most 3 numbers. Check: ****Mag block"},
      {"****Shift\n1 2 3\n", "1 2 3", "The line takes at most 2 numbers. Check: ****Shift block"},
      {"****Orbit\n2 0\n0\n", "2 0", "The line takes at most 1 number. Check: ****Orbit block"},
      // A number that is not finite is refused as such.
      {"****Sus\ntip 0.001 nan\n", "tip 0.001 nan",
       "The item nan is not a finite number. Check: ****Sus block"},
      // A fit value line holds one or three numbers, a survey line three.
      {"****Fit\nsimplex\n-20 -5\nex 1 2 4\n--\n", "-20 -5",
       "A value line takes 1 or 3 numbers in the ****Fit block"},
      {"****Fit\nsimplex\n0 0.5 1 7\nex 1 2 4\n--\n", "0 0.5 1 7",
       "A value line takes 1 or 3 numbers in the ****Fit block"},
      {"****Survey\nr\n-10 -2\nex 1 2 4\n--\n", "-10 -2",
       "A value line takes 3 numbers in the ****Survey block"},
      {"****Survey\nr\n-10 0 4 2\nex 1 2 4\n--\n", "-10 0 4 2",
       "A value line takes 3 numbers in the ****Survey block"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_FALSE(read(kTwoSites + c.input + "****End\n"));
    EXPECT_EQ(log(), error_report(c.line, c.hint));
  }
  // The lines of ****Spin decide the number of sites: no site list in front.
  EXPECT_FALSE(read("****Spin\n1,5\n****End\n"));
  EXPECT_EQ(log(), error_report("1,5", "The line takes at most 1 number. Check: ****Spin block"));
}

TEST_F(FixedValues, SeparatingCommasTrailingWordsAndSlashesReadAsBefore) {
  ASSERT_TRUE(read(kTwoSites +
                   "****Params\nrotate 1, 10.5, 20, 30\nimp 2 0.05 per cent\n"
                   "****HeatCapacity\ndebye 150.5,3\n"
                   "****MCE\nmass 500 g/mol\nfield vector 1, 0, 0\n"
                   "****Mag\ntmag 4, 2\n"
                   "****End\n"))
      << zan_test::text_log();
  EXPECT_EQ(data::cfp_rot(1, 1), 10.5);
  EXPECT_EQ(data::cfp_rot(1, 3), 30.0);
  EXPECT_EQ(data::impquant, 0.05);
  EXPECT_EQ(data::heat_lattice[0], 150.5);
  EXPECT_EQ(data::heat_lattice[1], 3.0);
  EXPECT_EQ(data::mce_mass, 500.0);
  EXPECT_EQ(data::mce_field_vec[0], 1.0);
  EXPECT_EQ(data::mag_numt, 2);  // a list: 4 K and 2 K
  EXPECT_EQ(data::mag_temps(2), 2.0);

  // Commas that separate values, in whole-number places or in tokens of two or
  // more commas, read as the language says.
  ASSERT_TRUE(read(kTwoSites +
                   "****Exchange\n1 2 -5\n****Shift\n2,500\n"
                   "****Sus\nsweep 2,300,20\n****Mag\nfield vector 1,1,0\n"
                   "****Params\nrotate 2,10,20,30\nexrotate 1,2,0,30,0\nstaticb 0.5,0,0,1\n"
                   "jj 1,2\nmults 2,2,2\n****End\n"))
      << zan_test::text_log();
  EXPECT_EQ(data::energy_shift(2), 500.0);
  EXPECT_EQ(data::sus_low_temp, 2.0);
  EXPECT_EQ(data::job.sus_sweep.high, 300.0);
  EXPECT_EQ(data::job.sus_sweep.points, 20);
  EXPECT_EQ(data::mag_field_vec[0], 1.0);
  EXPECT_EQ(data::mag_field_vec[1], 1.0);
  EXPECT_EQ(data::mag_field_vec[2], 0.0);
  EXPECT_EQ(data::cfp_rot(2, 1), 10.0);
  EXPECT_EQ(data::cfp_rot(2, 3), 30.0);
  EXPECT_EQ(data::ex_rot(1, 2, 2), 30.0);
  EXPECT_EQ(data::static_field_magnitude, 0.5);
  EXPECT_EQ(data::static_field_direction[2], 1.0);
  EXPECT_EQ(data::jj_not_ss(1, 2), 1);
  ASSERT_EQ(data::num_mult, 2);
  EXPECT_EQ(data::gtendegen(2), 2);
  ASSERT_TRUE(read(kTwoSites + "****Interaction\n1,2\n1 0 0\n0 1 0\n0 0 3\n--\n****End\n"))
      << zan_test::text_log();
  EXPECT_EQ(data::exmat(3, 3, 1, 2), 3.0);
  ASSERT_TRUE(read(kTwoSites + "****Fit\nsimplex\n-20,-5,0\nex 1 2 4\n--\n****End\n"))
      << zan_test::text_log();
  EXPECT_EQ(data::fit_limits(1, 1), -20.0);
  EXPECT_EQ(data::fit_init(1), -5.0);
  EXPECT_EQ(data::fit_limits(1, 2), 0.0);
  ASSERT_TRUE(read(kTwoSites + "****Survey\nr\n-14,-6,17\nex 1 2 4\n--\n****End\n"))
      << zan_test::text_log();
  EXPECT_EQ(data::sur_init(1), -14.0);
  EXPECT_EQ(data::sur_final(1), -6.0);
  EXPECT_EQ(data::sur_steps(1), 17);

  // Nothing may follow the value of a site line: a comment after it is refused.
  EXPECT_FALSE(read("****Spin\n1 ! S = 1/2, g = 2,0\n1\n****End\n"));
  EXPECT_EQ(log(), error_report("1 ! s = 1/2, g = 2,0", data::input::one_more_message("!") +
                                                           " Check: ****Spin block"));

  // Fit: three numbers, one, or low and start ended by a slash (no upper bound).
  ASSERT_TRUE(read(kTwoSites +
                   "****Fit\nsimplex\n-20 -5 0\nex 1 2 4\n--\n-5\nex 1 2 5\n--\n"
                   "-20,-5 /\nex 1 2 6\n--\n****End\n"))
      << zan_test::text_log();
  EXPECT_EQ(data::fit_limits(1, 1), -20.0);
  EXPECT_EQ(data::fit_init(1), -5.0);
  EXPECT_EQ(data::fit_limits(1, 2), 0.0);
  EXPECT_EQ(data::fit_init(2), -5.0);
  EXPECT_EQ(data::fit_limits(2, 1), data::infinity);
  EXPECT_EQ(data::fit_limits(3, 1), -20.0);
  EXPECT_EQ(data::fit_init(3), -5.0);
  EXPECT_EQ(data::fit_limits(3, 2), data::infinity);

  // A comma before a minus sign separates: the grid -10 to -2 in 4 steps.
  ASSERT_TRUE(read(kTwoSites + "****Survey\nr\n-10,-2 4\nex 1 2 4\n--\n****End\n"))
      << zan_test::text_log();
  EXPECT_EQ(data::sur_init(1), -10.0);
  EXPECT_EQ(data::sur_final(1), -2.0);
  EXPECT_EQ(data::sur_steps(1), 4);
}

}  // namespace
