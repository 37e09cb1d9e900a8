// The pair blocks: exchange constants, antisymmetric vectors, interaction
// matrices, their strain widths, and every report.
#include <string>

#include "data/input/items.h"
#include "reader_fixture.h"

namespace {

using namespace reader_test;
using PairBlocks = ReaderTest;

// "The item x is not a number. ", before a hint.
std::string nan(const char* item) { return data::input::not_a_number_message(item) + " "; }

// The Spin block declares three sites. Every case is prefixed with it, so site numbers 1 to 3
// exist and 0 or 4 name no site.
const std::string kThreeSites = "****Spin\n1\n1\n1\n";

TEST_F(PairBlocks, BadLines) {
  struct Case {
    std::string block;
    Log expected;
  };
  // Hints that close each report, naming the block the user should check.
  const std::string ex = "Check: ****Exchange block";
  const std::string dm = "Check: ****Antisymmetric block";
  const std::string in = "Check: ****Interaction block";
  // Three matrix rows and a closing line. With the pair line before them, an interaction entry is
  // the five-line group that the duplicate message names.
  const std::string rows = "1 0 0\n0 1 0\n0 0 1\n--\n";
  // The cases show the order of the checks: item count, then whether the sites exist, then whether
  // they are the same site. A non-number is reported as a count error, with the not-a-number note
  // placed before the hint. The echoed "/ J" line appears lower-cased. A bracket detached from its
  // value gives io_report(-1, ...), not a count report.
  const Case cases[] = {
      {"****Exchange\n1 2\n", count_report("Exchange interactions incorrectly specified!", "1 2", ex)},
      {"****Exchange\n1 2 -5 -5\n",
       count_report("Exchange interactions incorrectly specified!", "1 2 -5 -5", ex)},
      {"****Exchange\n1 4 -5\n",
       error_report("1 4 -5", "Exchange interaction given for a site which doesn't exist?")},
      {"****Exchange\n0 1 -5(0.1)\n",
       error_report("0 1 -5(0.1)", "Exchange interaction given for a site which doesn't exist?")},
      {"****Exchange\n1 1 -5.0\n",
       error_report("1 1 -5.0", "Exchange interaction given between the same site?")},
      {"****Exchange\n1 2 j\n",
       count_report("Exchange interactions incorrectly specified!", "1 2 j", nan("j") + ex)},
      // A slash ends the line: the form is chosen from the items before it.
      {"****Exchange\n1 2 -20.5 -20.5 / J\n",
       count_report("Exchange interactions incorrectly specified!", "1 2 -20.5 -20.5 / j", ex)},
      {"****Exchange\n1 2 -5 -5 (0.3)\n", io_report(-1, "1 2 -5 -5 (0.3)", ex)},
      {"****Exchange\n1 2 -5(0.3\n", error_report("Incorrect brackets detected!", "1 2 -5(0.3")},
      {"****Antisymmetric\n1 2 0.1\n",
       count_report("Antisymmetric interactions incorrectly specified!", "1 2 0.1", dm)},
      {"****Antisymmetric\n2 4 0.1 0.2 0.3\n",
       error_report("2 4 0.1 0.2 0.3",
                    "Antisymmetric interaction given for a site which doesn't exist?")},
      {"****Antisymmetric\n3 3 0.1 0.2 0.3\n",
       error_report("3 3 0.1 0.2 0.3", "Antisymmetric interaction given between the same site?")},
      {"****Antisymmetric\n1 2 0.1 0.2 z\n",
       count_report("Antisymmetric interactions incorrectly specified!", "1 2 0.1 0.2 z",
                    nan("z") + dm)},
      // Interaction: the line count is checked before any line is read.
      {"****Interaction\n1 x\n" + rows + "1 2\n1 0 0\n0 1 0\n0 0 1\n",
       error_report("Cannot parse interaction matrices", in)},
      {"****Interaction\n1 x\n" + rows, error_report("1 x", nan("x") + in)},
      {"****Interaction\n1 2 any text\n" + rows,
       error_report("1 2 any text", data::input::one_more_message("any") + " " + in)},
      {"****Interaction\n1\n" + rows, io_report(-1, "1", in)},
      {"****Interaction\n1 / 2\n" + rows,
       error_report("1 / 2", "The slash leaves out a site of the pair: write both sites before "
                             "the slash. " + in)},
      {"****Interaction\n1 4\n" + rows,
       error_report("1 4", "Interaction matrix given for a site which doesn't exist?")},
      {"****Interaction\n2 2\n" + rows,
       error_report("2 2", "Interaction matrix given between the same site?")},
      {"****Interaction\n1 2\n1 0\n0 1 0\n0 0 1\n--\n",
       count_report("Interaction matrix incorrectly specified!", "1 0", in)},
      {"****Interaction\n1 2\n1 0 0\n0 1 0 0\n0 0 1\n--\n",
       count_report("Interaction matrix incorrectly specified!", "0 1 0 0", in)},
      {"****Interaction\n1 2\n1 0 0\n0 1 0\n0 0 x(1)\n--\n",
       count_report("Interaction matrix incorrectly specified!", "0 0 x(1)", nan("x(1)") + in)},
      // A pair is given once: a second line would replace the values of the first
      // and keep its strain widths (and its isotropy) where it gives none.
      {"****Exchange\n1 2 -20(0.5)\n1 3 -1\n2 1 -10 -10 -12\n",
       plain_report({"One pair is given twice: give it one line", "1 2 -20(0.5)", "2 1 -10 -10 -12",
                     ex})},
      {"****Antisymmetric\n2 3 0.1 0.2 0.3\n2 3 0.1 0.2 0.3\n",
       plain_report({"One pair is given twice: give it one line", "2 3 0.1 0.2 0.3",
                     "2 3 0.1 0.2 0.3", dm})},
      {"****Interaction\n1 2\n" + rows + "2 1\n" + rows + "1 2\n" + rows,
       plain_report({"One ordered pair is given two matrices: give it one group of five lines",
                     "1 2", "1 2", in})},
  };
  // Each case gets the three sites prepended and ****End appended. The read must fail, and the
  // whole log must equal the expected report.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_FALSE(read(kThreeSites + c.block + "****End\n"));
    EXPECT_EQ(log(), c.expected);
  }
}

// One value sets an isotropic exchange and three values set the x, y and z components. A reversed
// pair is stored at (smaller, larger), so the reversed slot stays zero. A width after a single
// value covers all three components, while a width after the third value covers z only.
TEST_F(PairBlocks, ExchangeIsKeptOncePerPair) {
  ASSERT_TRUE(read(kThreeSites +
                   "****Exchange\n"
                   "2 1 -5.0\n"              // moved to (1, 2), isotropic
                   "1 3 -5.0(0.2)\n"         // three strains of 0.2
                   "3 2 -5 -5 -6(0.3)\n"     // only the z strain, moved to (2, 3)
                   "****End\n"))
      << zan_test::text_log();
  // c runs over the three components, numbered from 1.
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(data::jss(1, 2, c), -5.0);
    EXPECT_EQ(data::jss(2, 1, c), 0.0);
    EXPECT_EQ(data::epr_strain_jss(1, 3, c), 0.2);
    EXPECT_EQ(data::jss(3, 2, c), 0.0);
    EXPECT_EQ(data::epr_strain_jss(2, 3, c), c == 3 ? 0.3 : 0.0);
  }
  EXPECT_EQ(data::jss(2, 3, 3), -6.0);
  // The isotropy flag is 1 for the one-value lines (1,2) and (1,3). It is 0 for the three-value
  // line (2,3) and for the reversed slot that was never written.
  EXPECT_EQ(data::epr_iso_ex_strain(1, 2), 1);
  EXPECT_EQ(data::epr_iso_ex_strain(2, 1), 0);
  EXPECT_EQ(data::epr_iso_ex_strain(1, 3), 1);
  EXPECT_EQ(data::epr_iso_ex_strain(2, 3), 0);
}

// Given as 2 1, the vector is stored at (1,2) with every component negated. Written 1 3, it keeps
// its sign.
TEST_F(PairBlocks, AntisymmetricVectorChangesSignWithTheSiteOrder) {
  ASSERT_TRUE(read(kThreeSites +
                   "****Antisymmetric\n2 1 0.1 0.2(0.01) 0.3\n1 3 0.1 0.2 0.3\n****End\n"))
      << zan_test::text_log();
  const double d[3] = {0.1, 0.2, 0.3};
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(data::dss(1, 2, c), -d[c - 1]);
    EXPECT_EQ(data::dss(2, 1, c), 0.0);
    EXPECT_EQ(data::dss(1, 3, c), d[c - 1]);
  }
  // The width 0.01 stays positive even though its component was negated.
  EXPECT_EQ(data::epr_strain_dss(1, 2, 2), 0.01);  // widths keep their sign
  EXPECT_EQ(data::epr_strain_dss(2, 1, 2), 0.0);
}

// Matrices stay at the ordered pair as written, with no move to (smaller, larger). Any line after
// the three rows closes a group, whether it is "--------" or "end of matrix".
TEST_F(PairBlocks, InteractionMatricesPerOrderedPair) {
  ASSERT_TRUE(read(kThreeSites +
                   "****Interaction\n"
                   "1 2\n1 2 3\n4 5(0.5) 6\n7 8 9\n--------\n"
                   "2 1\n-1 0 0\n0 -2 0\n0 0 -3\nend of matrix\n"
                   "****End\n"))
      << zan_test::text_log();
  // Reading an Interaction block turns on the matrix form.
  EXPECT_EQ(data::use_interaction_matrix, 1);
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) {
      // 3*(r-1)+c reproduces the entries 1 to 9 of pair (1,2) row by row. For example, r=2, c=3
      // gives 6.
      EXPECT_EQ(data::exmat(r, c, 1, 2), 3 * (r - 1) + c);
      EXPECT_EQ(data::exmat(r, c, 2, 1), r == c ? -r : 0.0);
      // Only the bracketed 5(0.5), at row 2 and column 2, carries a width.
      EXPECT_EQ(data::epr_strain_exmat(r, c, 1, 2), r == 2 && c == 2 ? 0.5 : 0.0);
    }
  }
}

}  // namespace
