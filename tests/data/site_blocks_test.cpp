// The site-model blocks: values, strain widths in brackets, and every report.
#include <string>

#include "data/input/items.h"
#include "reader_fixture.h"

namespace {

using namespace reader_test;
using SiteBlocks = ReaderTest;

// "The item x is not a number. ", before a hint.
std::string nan(const char* item) { return data::input::not_a_number_message(item) + " "; }

// Two sites: site 1 a spin 1/2 without orbital part, site 2 a spin 1 with L = 1.
const std::string kTwoSites = "****Spin\n1\n2\n****Orbit\n0\n2\n";

TEST_F(SiteBlocks, BadLines) {
  struct Case {
    std::string blocks;  // after the Spin and Orbit blocks of two sites
    Log expected;
  };
  const std::string gfac = "Check: ****GFactor block";
  const std::string tab = std::string(data::input::kTabIndentMessage) + " ";
  const std::string soc = "Check: ****SOCoupling block";
  const std::string ored = "Check: ****OReduction block";
  const std::string cf = "Check: ****CrystalField block";
  const Case cases[] = {
      // Orbit and MetalType: one line per site, values in range.
      {"****MetalType\n0\n", error_report("Incorrect number of sites in the ****MetalType block!",
                                          "Check: job.input")},
      {"****MetalType\n0\n1\n2\n",
       error_report("Incorrect number of sites in the ****MetalType block!", "Check: job.input")},
      {"****MetalType\n0\nx\n", error_report("x", nan("x") + "Check: ****MetalType block")},
      {"****MetalType\n0\n3\n",
       error_report("MetalType must be 0, 1, or 2.", "Check: ****MetalType block")},
      {"****MetalType\n-1\n0\n",
       error_report("MetalType must be 0, 1, or 2.", "Check: ****MetalType block")},
      // GFactor: token count, brackets, site, numbers.
      {"****GFactor\n1 2.0 (0.05)\n",
       count_report("G-factors incorrectly specified!", "1 2.0 (0.05)", nan("(0.05)") + gfac)},
      {"****GFactor\n1 2.0 2.1\n", count_report("G-factors incorrectly specified!", "1 2.0 2.1", gfac)},
      {"****GFactor\n\t1 2.0\n", error_report(" 1 2.0", tab + gfac)},
      {"****GFactor\n\t1 2 2 2\n", error_report(" 1 2 2 2", tab + gfac)},
      {"****GFactor\n3 2.0\n",
       error_report("3 2.0", "G-factor given for a site which doesn't exist?")},
      {"****GFactor\n0 x(0.1)\n",
       error_report("0 x(0.1)", "G-factor given for a site which doesn't exist?")},
      {"****GFactor\n3 x\n", count_report("G-factors incorrectly specified!", "3 x", nan("x") + gfac)},
      {"****GFactor\n1 (0.05)\n", io_report(-1, "1 (0.05)", gfac)},
      {"****GFactor\n1 2.0(x)\n",
       count_report("G-factors incorrectly specified!", "1 2.0(x)", nan("2.0(x)") + gfac)},
      {"****GFactor\n1 2.0(0.05 2.1) 2.2\n",
       count_report("G-factors incorrectly specified!", "1 2.0(0.05 2.1) 2.2",
                    nan("2.0(0.05 2.1)") + gfac)},
      {"****GFactor\n1(0) 2.0(0.1)\n",
       count_report("G-factors incorrectly specified!", "1(0) 2.0(0.1)", nan("1(0)") + gfac)},
      // Text after a strain bracket, and a strain in exponent notation.
      {"****GFactor\n1 2.0(0.05)5\n",
       count_report("G-factors incorrectly specified!", "1 2.0(0.05)5",
                    "The item 2.0(0.05)5 goes on after its bracket: a value is written as 2.0 "
                    "or 2.0(0.05). " + gfac)},
      {"****GFactor\n1 2.0(0.05\n", error_report("Incorrect brackets detected!", "1 2.0(0.05")},
      {"****GFactor\n1 2.0)0.05(\n", error_report("Incorrect brackets detected!", "1 2.0)0.05(")},
      {"****GFactor\n1 2.0(0.05))\n",
       error_report("Incomplete brackets detected!", "1 2.0(0.05))")},
      // SOCoupling: one to six values, only on a site with an orbital part.
      {"****SOCoupling\n2\n", count_report("SOC incorrectly specified!", "2", soc)},
      {"****SOCoupling\n2 1 2 3 4 5 6 7\n",
       count_report("SOC incorrectly specified!", "2 1 2 3 4 5 6 7", soc)},
      {"****SOCoupling\n3 -100\n", error_report("3 -100", "SOC given for a site which doesn't exist?")},
      {"****SOCoupling\n1 -100\n",
       error_report("1 -100", "SOC given for a site with no orbital moment?")},
      {"****SOCoupling\n2 -100 2(x)\n",
       count_report("SOC incorrectly specified!", "2 -100 2(x)", nan("2(x)") + soc)},
      // OReduction.
      {"****OReduction\n2 0.8 0.1\n",
       count_report("Orbital Reduction incorrectly specified!", "2 0.8 0.1", ored)},
      {"****OReduction\n0 0.8\n",
       error_report("0 0.8", "Orbital Reduction given for a site which doesn't exist?")},
      {"****OReduction\n1 0.8(0.1)\n",
       error_report("1 0.8(0.1)", "Orbital Reduction given for a site with no orbital moment?")},
      // CrystalField: site, then rank, then order, before the value is read.
      {"****CrystalField\n1 2 0\n", count_report("Crystal Field incorrectly specified!", "1 2 0", cf)},
      {"****CrystalField\n3 3 5 1\n",
       error_report("3 3 5 1", "Crystal Field given for a site which doesn't exist?")},
      {"****CrystalField\n1 3 0 0.1\n", error_report("1 3 0 0.1", "Crystal Field rank not 2, 4 or 6?")},
      {"****CrystalField\n1 3 5 x(0.1)\n",
       error_report("1 3 5 x(0.1)", "Crystal Field rank not 2, 4 or 6?")},
      {"****CrystalField\n1 4 5 0.1\n", error_report("1 4 5 0.1", "Crystal Field order incorrect?")},
      {"****CrystalField\n1 6 -7 0.1\n", error_report("1 6 -7 0.1", "Crystal Field order incorrect?")},
      {"****CrystalField\n1 2 0 (0.1)\n", io_report(-1, "1 2 0 (0.1)", cf)},
      {"****CrystalField\n1 2 0.5 1\n",
       count_report("Crystal Field incorrectly specified!", "1 2 0.5 1",
                    data::input::not_whole_message("0.5") + " " + cf)},
      // Shift: one free-format read, no token count.
      {"****Shift\nx 1\n", error_report("x 1", nan("x") + "Check: ****Shift block")},
      {"****Shift\n2 500 cm-1\n",
       error_report("2 500 cm-1", data::input::one_more_message("cm-1") + " Check: ****Shift block")},
      {"****Shift\n1\n", io_report(-1, "1", "Check: ****Shift block")},
      {"****Shift\n3 1.0\n",
       error_report("3 1.0", "Energy Shift given for a site which doesn't exist?")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    EXPECT_FALSE(read(kTwoSites + c.blocks + "****End\n"));
    EXPECT_EQ(log(), c.expected);
  }
}

// A model line's values are counted and read alike, separated by blanks or
// commas, so "1, 2.1" is site 1 with g = 2.1 and "1 2.0,2.0,2.3" an axial g.  A
// comma between the digits of one number is a decimal comma: "1 2,1" would be
// read as two values, and every line that is told apart by its number of values
// refuses it with the block's report.
TEST_F(SiteBlocks, DecimalCommaIsRefusedInModelLines) {
  struct Case {
    std::string block;    // after the Spin and Orbit blocks of two sites
    const char* line;     // the refused line
    const char* message;  // the block's "incorrectly specified" message
    const char* name;     // the block's name in the hint
  };
  const Case cases[] = {
      {"****GFactor\n1 2,1\n", "1 2,1", "G-factors incorrectly specified!", "GFactor"},
      {"****GFactor\n1 2,0 2,0 2,2\n", "1 2,0 2,0 2,2", "G-factors incorrectly specified!",
       "GFactor"},
      {"****GFactor\n1 2.0(0,05)\n", "1 2.0(0,05)", "G-factors incorrectly specified!",
       "GFactor"},
      {"****SOCoupling\n2 -100,5\n", "2 -100,5", "SOC incorrectly specified!", "SOCoupling"},
      {"****OReduction\n2 0,8\n", "2 0,8", "Orbital Reduction incorrectly specified!",
       "OReduction"},
      {"****CrystalField\n1 2 0 -1,5\n", "1 2 0 -1,5", "Crystal Field incorrectly specified!",
       "CrystalField"},
      {"****Exchange\n1 2 -20,5\n", "1 2 -20,5", "Exchange interactions incorrectly specified!",
       "Exchange"},
      {"****Antisymmetric\n1 2 0,1 0 0\n", "1 2 0,1 0 0",
       "Antisymmetric interactions incorrectly specified!", "Antisymmetric"},
      {"****Interaction\n1 2\n1 0 0\n0 1,5 0\n0 0 1\n--\n", "0 1,5 0",
       "Interaction matrix incorrectly specified!", "Interaction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_FALSE(read(kTwoSites + c.block + "****End\n"));
    EXPECT_EQ(log(), count_report(c.message, c.line,
                                  std::string("A comma between two digits: write a decimal "
                                              "with a point, or a blank after a comma that "
                                              "separates values. Check: ****") +
                                      c.name + " block"));
  }
  // A comma beside a blank, or between values, separates them as a blank does.
  const struct {
    const char* block;
    double gx, gy, gz, lambda;
  } kept[] = {
      {"****GFactor\n1, 2.1\n", 2.1, 2.1, 2.1, 0.0},
      {"****GFactor\n1 2.0, 2.0 ,2.3\n", 2.0, 2.0, 2.3, 0.0},
      {"****GFactor\n1 2.0,2.0,2.3\n****SOCoupling\n2, -100\n", 2.0, 2.0, 2.3, -100.0},
  };
  for (const auto& k : kept) {
    SCOPED_TRACE(k.block);
    ASSERT_TRUE(read(kTwoSites + k.block + "****End\n")) << zan_test::text_log();
    EXPECT_DOUBLE_EQ(data::gfactor(1, 1), k.gx);
    EXPECT_DOUBLE_EQ(data::gfactor(2, 1), k.gy);
    EXPECT_DOUBLE_EQ(data::gfactor(3, 1), k.gz);
    EXPECT_DOUBLE_EQ(data::lamda(2, 1), k.lambda);
  }
  // A list line takes any count, so a comma between two digits is refused there
  // too; beside a blank it separates two temperatures.
  ASSERT_TRUE(read(kTwoSites + "****Mag\ntmag 4, 2\n****End\n")) << zan_test::text_log();
  EXPECT_EQ(data::mag_numt, 2);
}

TEST_F(SiteBlocks, SpinAndOrbitLines) {
  struct Case {
    const char* input;
    Log expected;
  };
  const Case cases[] = {
      {"****Spin\nabc\n****End\n", error_report("abc", nan("abc") + "Check: ****Spin block")},
      {"****Spin\n1.0\n****End\n",
       error_report("1.0", data::input::not_whole_message("1.0") + " Check: ****Spin block")},
      {"****Spin\n4294967297\n****End\n",
       error_report("4294967297", "The item 4294967297 is beyond the range of whole numbers. "
                                  "Check: ****Spin block")},
      // Nothing may follow the value of a site line.
      {"****Spin\n1\n4 ignored\n****End\n",
       error_report("4 ignored",
                    data::input::one_more_message("ignored") + " Check: ****Spin block")},
      {"****Spin\n1\n0\n****End\n", error_report("Spin must be > 0", "Check: ****Spin block")},
      {"****Spin\n-1\n****End\n", error_report("Spin must be > 0", "Check: ****Spin block")},
      {"****Spin\n1\n****Orbit\n2\n2\n****End\n",
       error_report("Incorrect number of sites in the ****Orbit block!", "Check: job.input")},
      {"****Spin\n1\n****Orbit\nx\n****End\n", error_report("x", nan("x") + "Check: ****Orbit block")},
      {"****Spin\n1\n****Orbit\n-2\n****End\n",
       error_report("Orbit must be >= 0", "Check: ****Orbit block")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_FALSE(read(c.input));
    EXPECT_EQ(log(), c.expected);
  }
  // "3/2" reads the integer before the slash: the doubled spin 3.
  ASSERT_TRUE(read("****Spin\n3/2\n4 / ignored\n****MetalType\n2\n1\n****End\n"));
  EXPECT_EQ(data::twos(1), 3);
  EXPECT_EQ(data::twos(2), 4);
  EXPECT_EQ(data::metaltype(1), 2);
  EXPECT_EQ(data::metaltype(2), 1);
}

TEST_F(SiteBlocks, GFactorValuesAndStrains) {
  ASSERT_TRUE(read("****Spin\n1\n1\n1\n1\n****GFactor\n"
                   "1 2.0\n"
                   "2 2.0(0.05)\n"
                   "3 2.1 2.1 2.3(0.1)\n"
                   "4 1.9e+0( 0.01 )\n"
                   "4 2.1 2.2D0 2.3e+0\n"
                   "****End\n"))
      << zan_test::text_log();
  struct Expect {
    int site;
    double g[3];
    double strain[3];
    int iso;
  };
  const Expect expect[] = {
      {1, {2.0, 2.0, 2.0}, {0, 0, 0}, 1},
      {2, {2.0, 2.0, 2.0}, {0.05, 0.05, 0.05}, 1},
      {3, {2.1, 2.1, 2.3}, {0, 0, 0.1}, 0},
      // One value with a strain, then three values: the flag and strains stay.
      {4, {2.1, 2.2, 2.3}, {0.01, 0.01, 0.01}, 1},
  };
  for (const Expect& e : expect) {
    SCOPED_TRACE(e.site);
    for (int c = 1; c <= 3; ++c) {
      EXPECT_DOUBLE_EQ(data::gfactor(c, e.site), e.g[c - 1]);
      EXPECT_DOUBLE_EQ(data::epr_strain_gfactor(c, e.site), e.strain[c - 1]);
    }
    EXPECT_EQ(data::epr_iso_g_strain(e.site), e.iso);
  }
}

TEST_F(SiteBlocks, SpinOrbitReductionAndCrystalField) {
  ASSERT_TRUE(read(kTwoSites +
                   "****SOCoupling\n2 -100(5) 2(0.5) 3 4 5 6\n2 -90\n"
                   "****OReduction\n2 0.8(0.02)\n"
                   "****CrystalField\n1 4 -3 0.5\n2 2 -2 1.5(0.3)\n2 2 -2 1.25\n2 6 6 -1e-3\n"
                   "****End\n"))
      << zan_test::text_log();
  // A SOC line sets all six orders: the second line leaves lambda 2..6 at 0, while
  // the strains it does not give keep their values.
  EXPECT_DOUBLE_EQ(data::lamda(2, 1), -90.0);
  for (int k = 2; k <= 6; ++k) EXPECT_EQ(data::lamda(2, k), 0.0);
  EXPECT_DOUBLE_EQ(data::epr_strain_lamda(2, 1), 5.0);
  EXPECT_DOUBLE_EQ(data::epr_strain_lamda(2, 2), 0.5);
  EXPECT_DOUBLE_EQ(data::orbred(2), 0.8);
  EXPECT_DOUBLE_EQ(data::epr_strain_orbred(2), 0.02);
  EXPECT_DOUBLE_EQ(data::orbred(1), 1.0);
  EXPECT_DOUBLE_EQ(data::a4(1, -3), 0.5);
  EXPECT_EQ(data::a4(1, 3), 0.0);
  EXPECT_DOUBLE_EQ(data::a2(2, -2), 1.25);  // the later line replaces the value ...
  EXPECT_DOUBLE_EQ(data::epr_strain_a2(2, -2), 0.3);  // ... and keeps the strain
  EXPECT_DOUBLE_EQ(data::a6(2, 6), -1e-3);
}

// MetalType 1 puts the crystal field on L: a site without an orbital moment,
// whether its type comes from the MetalType block or from an Ion preset whose L
// an Orbit block removed, takes no crystal field (it would act on nothing, as
// spin-orbit coupling and orbital reduction would).  Without crystal-field lines
// nothing is lost, and a type-1 site with L, or a type-2 site, takes them.
TEST_F(SiteBlocks, CrystalFieldOnLNeedsAnOrbitalMoment) {
  const auto refused = [](const std::string& line, int site) {
    return error_report(line, "Crystal Field on L (MetalType 1) given for site " +
                                  std::to_string(site) +
                                  ", which has no orbital moment? Check: ****MetalType block");
  };
  struct Case {
    std::string input;
    Log expected;  // empty: read
  };
  const Case cases[] = {
      {"****Spin\n2\n****MetalType\n1\n****CrystalField\n1 2 0 5\n", refused("1 2 0 5", 1)},
      {"****Ion\nDy(J)\n****MetalType\n1\n****CrystalField\n1 2 0 500\n",
       refused("1 2 0 500", 1)},
      // A strain alone would be lost as well.
      {"****Spin\n1\n2\n****MetalType\n0\n1\n****CrystalField\n2 4 -3 0(0.5)\n",
       refused("2 4 -3 0(0.5)", 2)},
      {"****Ion\nEe\nDy(LS)\n****Orbit\n0\n0\n****CrystalField\n2 2 0 1\n",
       refused("2 2 0 1", 2)},
      {"****Spin\n2\n****MetalType\n1\n", {}},
      {"****Spin\n2\n****MetalType\n2\n****CrystalField\n1 2 0 5\n", {}},
      {"****Ion\nDy(LS)\n****CrystalField\n1 2 0 500\n", {}},
      {"****Spin\n2\n****Orbit\n2\n****MetalType\n1\n****CrystalField\n1 2 0 5\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(read(c.input + "****End\n"), c.expected.empty()) << zan_test::text_log();
    if (!c.expected.empty()) {
      EXPECT_EQ(log(), c.expected);
    }
  }
}

TEST_F(SiteBlocks, ShiftListingGoesToStandardOutput) {
  struct Case {
    const char* block;
    const char* listing;
  };
  const Case cases[] = {
      {"1 2.5\n2 0\n", " shift\n 1\n   2.50\n ----\n\n\n"},
      {"2 -12.345 / a note\n1 0\n", " shift\n 2\n -12.35\n ----\n\n\n"},
      {"1 0\n2 0.0\n", " shift\n\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    testing::internal::CaptureStdout();
    const bool ok = read(kTwoSites + "****Shift\n" + c.block + "****End\n");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << zan_test::text_log();
    EXPECT_EQ(out, c.listing);
    EXPECT_TRUE(log().empty());
  }
}

}  // namespace
