// Whole input files through data::smart_reading: the derived state of a few models
// as golden dumps, and the reports of bad files, run log included.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/format.h"
#include "data/state.h"
#include "reader_fixture.h"

namespace {

using namespace reader_test;
using InputFiles = ReaderTest;

// Seventeen significant digits: equal text means equal doubles.
std::string num(double v) { return data::fmt_e(v, 25, 17, 3); }

// Renders the 3x3 block exmat(.,.,i,j) row by row in four-decimal columns, so a whole pair is
// checked by one string comparison.
std::string exmat_block(int i, int j) {
  std::string s;
  for (int r = 1; r <= 3; ++r) {
    s += "exmat(" + std::to_string(i) + "," + std::to_string(j) + ") row " + std::to_string(r) + ":";
    for (int c = 1; c <= 3; ++c) s += data::fmt_f(data::exmat(r, c, i, j), 9, 4);
    s += "\n";
  }
  return s;
}

// One line with the six intlevel values and one with the six intcover values, in the order sus,
// mag, mce, epr, heat, zee.
std::string orientation_dump() {
  std::string s;
  const int levels[] = {data::sus_intlevel, data::mag_intlevel, data::mce_intlevel,
                        data::epr_intlevel, data::heat_intlevel, data::zee_intlevel};
  const int covers[] = {data::sus_intcover, data::mag_intcover, data::mce_intcover,
                        data::epr_intcover, data::heat_intcover, data::zee_intcover};
  s += "levels:";
  for (int l : levels) s += data::fmt_i(l, 3);
  s += "\ncovers:";
  for (int c : covers) s += data::fmt_i(c, 3);
  return s + "\n";
}

TEST_F(InputFiles, DzyaloshinskiiMoriyaPair) {
  ASSERT_TRUE(read("****Spin\n1\n1\n"
                   "****Exchange\n1 2 -5.0\n"
                   "****Antisymmetric\n2 1 0.1 0.2 0.3\n"  // reversed: D changes sign
                   "****Mag\nfield powder 2\n"
                   "****Params\nopmode sim m\n"
                   "****End\n"))
      << zan_test::text_log();
  // The reversed pair "2 1" is stored under (1,2) with D negated, which is why every exmat(2,1)
  // entry stays zero.
  const std::string dump = exmat_block(1, 2) + exmat_block(2, 1) + orientation_dump() +
                           "aniso " + std::to_string(data::aniso) + "\n" +
                           "global_total " + std::to_string(data::global_total) + "\n";
  // D = (-0.1, -0.2, -0.3): rows (J, Dz, -Dy), (-Dz, J, Dx), (Dy, -Dx, J).
  EXPECT_EQ(dump,
            "exmat(1,2) row 1:  -5.0000  -0.3000   0.2000\n"
            "exmat(1,2) row 2:   0.3000  -5.0000  -0.1000\n"
            "exmat(1,2) row 3:  -0.2000   0.1000  -5.0000\n"
            "exmat(2,1) row 1:   0.0000   0.0000   0.0000\n"
            "exmat(2,1) row 2:   0.0000   0.0000   0.0000\n"
            "exmat(2,1) row 3:   0.0000   0.0000   0.0000\n"
            "levels: -1  2  3  6  3 -2\n"
            "covers:  2  2  2  2  2  3\n"
            "aniso 1\n"
            "global_total 10\n");
}

TEST_F(InputFiles, IonPresetCrystalFieldScaled) {
  // The file is kept without ****End so the second read can append nooef before it.
  const std::string file =
      "****Ion\nDy(J)\n"
      "****CrystalField\n1 2 0 100(10)\n1 4 4 0.5\n1 6 -6 2\n"
      "****Mag\nfield powder 3\n"
      "****Params\nopmode sim m\n";
  ASSERT_TRUE(read(file + "****End\n")) << zan_test::text_log();
  // Worked value: 100 * -2/315 = -0.634920..., and the strain 10 is scaled by the same factor to
  // -0.0634920...
  const std::string dump = "a2(1,0) " + num(data::a2(1, 0)) + "\nstrain " +
                           num(data::epr_strain_a2(1, 0)) + "\na4(1,4) " + num(data::a4(1, 4)) +
                           "\na6(1,-6) " + num(data::a6(1, -6)) + "\n";
  EXPECT_EQ(dump,
            "a2(1,0) -0.63492063492063500E+000\n"
            "strain -0.63492063492063502E-001\n"
            "a4(1,4) -0.29600029600029599E-004\n"
            "a6(1,-6)  0.20699321398622000E-005\n");
  // Against the Stevens factors of the Dy(III) ground multiplet.
  EXPECT_NEAR(data::a2(1, 0) / (100 * -2.0 / 315.0), 1.0, 1e-7);
  EXPECT_NEAR(data::a4(1, 4) / (0.5 * -8.0 / 135135.0), 1.0, 1e-7);
  EXPECT_NEAR(data::a6(1, -6) / (2 * 4.0 / 3864861.0), 1.0, 1e-7);
  EXPECT_EQ(data::metaltype(1), 2);  // a J multiplet: crystal field without orbit
  EXPECT_EQ(data::aniso, 1);

  // nooef keeps the values as written.
  ASSERT_TRUE(read(file + "nooef\n****End\n"));
  EXPECT_EQ(data::a2(1, 0), 100.0);
  EXPECT_EQ(data::epr_strain_a2(1, 0), 10.0);
}

TEST_F(InputFiles, EprFrequenciesInJoules) {
  ASSERT_TRUE(read("****Spin\n1\n"
                   "****EPR\nlw 0.5 1.0\nfepr 9.5 34\ntepr 4.2\nmosaic 2\n"
                   "****Params\nopmode sim e\n"
                   "****End\n"))
      << zan_test::text_log();
  const std::string dump = "freq " + num(data::epr_freqs(1)) + "\nfreq " +
                           num(data::epr_freqs(2)) + "\nlw " +
                           num(data::epr_linewidth(2, 3)) + "\nmosaic " +
                           num(data::epr_mosaic(1)) + "\n" + orientation_dump();
  // 9.5e9 Hz and 34e9 Hz times h = 6.62606957e-34 J s; widths stay in GHz, the
  // mosaic spread in degrees; an isotropic spin looks along z only.
  EXPECT_EQ(dump,
            "freq  0.62947660914999994E-023\n"
            "freq  0.22528636537999998E-022\n"
            "lw  0.10000000000000000E+001\n"
            "mosaic  0.20000000000000000E+001\n"
            "levels: -2 -2 -2 -2 -2 -2\n"
            "covers:  3  3  3  3  3  3\n");
  // Exact equality with this left-to-right product pins the conversion: GHz to Hz first, then
  // times h.
  EXPECT_EQ(data::epr_freqs(2), 34.0 * 1.0e9 * 6.62606957e-34);
  // Exact comparisons, so any change to these stored constants shows up here.
  EXPECT_EQ(data::beta, 9.27400968e-24);
  EXPECT_EQ(data::erg_beta, 9.274009679999999e-21);
  EXPECT_EQ(data::energyconvert, 1.986445683269303e-23);
  EXPECT_EQ(data::global_total, 250);
}

TEST_F(InputFiles, FitOfOneExchangeConstant) {
  ASSERT_TRUE(read("****Spin\n1\n1\n"
                   "****Exchange\n1 2 -5\n"
                   "****Mag\nsweep 0 7 20\n"
                   "****Fit\nsimplex\n-10 -5 0\nex 1 2 4\n--\n"
                   "****Params\nopmode fit m\nfitvigour 50\n"
                   "****End\n"))
      << zan_test::text_log();
  // The Fit value line gives the lower limit, start and upper limit: "-10 -5 0" becomes
  // fit_limits(1,1) = -10, fit_init(1) = -5 and fit_limits(1,2) = 0.
  EXPECT_EQ(data::fitmethod, "powell");
  EXPECT_EQ(data::fit_init(1), -5.0);
  EXPECT_EQ(data::fit_limits(1, 1), -10.0);
  EXPECT_EQ(data::fit_limits(1, 2), 0.0);
  // "fitvigour 50" is stored as 0.5, a percentage turned into a fraction.
  EXPECT_EQ(data::fitvigour, 0.5);
  EXPECT_EQ(data::aniso, 0);  // all three components together stay isotropic
  // Pins how many temperatures the line "sweep 0 7 20" yields and the value of the third.
  ASSERT_EQ(data::mag_numt, 4);
  EXPECT_EQ(data::mag_temps(3), 10.0);
  EXPECT_EQ(data::global_total, 0);
}

TEST_F(InputFiles, BadFilesEndWithTheirReport) {
  struct Case {
    const char* what;
    std::string body;  // after a one-site ****Spin block
    Log expected;
  };
  const Case cases[] = {
      {"unrecognised Sus line", "****Sus\ntmag 2\n",
       error_report("tmag 2", "Unrecognized command. Check: ****Sus block")},
      {"a Params value (no validation follows)", "****Params\nopmode sim x\nfititer 0\n",
       error_report("FitIter must be greater than 0", "Check: ****Params block")},
      {"observable letters", "****Params\nopmode sim x\n", plain_report({"Invalid OpMode"})},
      {"EPR without frequencies", "****EPR\ntepr 2\n****Params\nopmode sim e\n",
       plain_report({"EPR calculation requested but no EPR frequencies defined"})},
      {"anisotropic along one direction",
       "****GFactor\n1 2.0 2.0 2.3\n****Sus\nfield z\n****Params\nopmode sim s\n",
       plain_report({"The spin system is anisotropic",
                     "Unless this is a single crystal, you must powder average",
                     "Use ****Params keyword 'Single' to suppress"})},
      {"fit without parameters", "****Params\nopmode fit s\n",
       plain_report({"Fit selected, but no fitting variables?"})},
      // A group left open before ****End would be a parameter never fitted.
      {"fit group not closed", "****Fit\nsimplex\n1\nti\n****Params\nopmode fit s\n",
       error_report("1", "The parameter of the value line 1 has no closing -- line. "
                         "Check: ****Fit block")},
      {"survey target", "****Survey\n's(1,1)'\n1 2 3\n--\n****Params\nopmode sur m\n",
       plain_report({"Survey target is susceptibility,",
                     "yet it is not a property you want to calculate?"})},
  };
  for (const auto& c : cases) {
    // Every case must make read fail, and the whole run log must match. An extra, missing or
    // reordered report line fails the case, named by its what text.
    EXPECT_FALSE(read("****Spin\n1\n" + c.body + "****End\n")) << c.what;
    EXPECT_EQ(log(), c.expected) << c.what;
  }
}

TEST_F(InputFiles, ApproxModeRefusesAnInteractionBlock) {
  // approx together with an ****Interaction block is refused with a two-line report pointing at
  // the Params block.
  EXPECT_FALSE(read("****Spin\n1\n1\n"
                    "****Interaction\n1 2\n-5 0 0\n0 -5 0\n0 0 -5\n--\n"
                    "****Params\nopmode cou x\napprox\n"
                    "****End\n"));
  EXPECT_EQ(log(), plain_report({"Cannot use approx mode with an ****Interaction block,",
                                 "Check: ****Params block"}));

  // Without approx the same isotropic matrix is accepted and clears the flag; an
  // anisotropic one keeps it.
  ASSERT_TRUE(read("****Spin\n1\n1\n"
                   "****Interaction\n1 2\n-5 0 0\n0 -5 0\n0 0 -5\n--\n"
                   "****Params\nopmode sim m\n"
                   "****End\n"));
  // A diagonal of three equal -5 entries is isotropic and leaves aniso 0. Changing only the zz
  // entry to -4 sets aniso to 1 and mag_intlevel to 3.
  EXPECT_EQ(data::aniso, 0);
  ASSERT_TRUE(read("****Spin\n1\n1\n"
                   "****Interaction\n1 2\n-5 0 0\n0 -5 0\n0 0 -4\n--\n"
                   "****Params\nopmode sim m\n"
                   "****End\n"));
  EXPECT_EQ(data::aniso, 1);
  EXPECT_EQ(data::mag_intlevel, 3);
}

}  // namespace
