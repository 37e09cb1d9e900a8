// Reports that say what to change: a number that is not finite is named, and a
// keyword run into other letters is named with the word to write.
#include <string>

#include "reader_fixture.h"

namespace {

using namespace reader_test;
using NamedItems = ReaderTest;

// Two spin-1/2 sites; every case adds its blocks.
const std::string kTwoSites = "****Spin\n1\n1\n";

TEST_F(NamedItems, ANumberThatIsNotFiniteIsNamed) {
  // Every kind of line that reads real values: keyword lines and lists, the
  // model lines (a strain bracket too), the pair lines and the rows of an
  // interaction, the value lines of a fit and a survey.
  const struct {
    std::string blocks;  // after the Spin block
    std::string line;    // the refused line, as the reader cleaned it
    std::string item;
    std::string block;
  } cases[] = {
      {"****Mag\ntmag 2 inf 10\n", "tmag 2 inf 10", "inf", "Mag"},
      {"****Sus\nbsus 0.1 -Infinity\n", "bsus 0.1 -infinity", "-infinity", "Sus"},
      {"****Sus\nsweep 2 1e999 10\n", "sweep 2 1e999 10", "1e999", "Sus"},
      {"****Mag\nfield vector 1 nan 0\n", "field vector 1 nan 0", "nan", "Mag"},
      {"****EPR\nfepr 9.5 INF\n", "fepr 9.5 inf", "inf", "EPR"},
      {"****Params\nstaticb nan 0 0 1\n", "staticb nan 0 0 1", "nan", "Params"},
      {"****GFactor\n1 1e999\n", "1 1e999", "1e999", "GFactor"},
      {"****GFactor\n1 2 2 2.0(inf)\n", "1 2 2 2.0(inf)", "2.0(inf)", "GFactor"},
      {"****CrystalField\n1 2 0 1e400\n", "1 2 0 1e400", "1e400", "CrystalField"},
      {"****Shift\n2 nan\n", "2 nan", "nan", "Shift"},
      {"****Exchange\n1 2 -5 -5 -inf\n", "1 2 -5 -5 -inf", "-inf", "Exchange"},
      {"****Antisymmetric\n1 2 0 nan 0\n", "1 2 0 nan 0", "nan", "Antisymmetric"},
      {"****Interaction\n1 2\n1 0 0\n0 1e999 0\n0 0 1\n--\n", "0 1e999 0", "1e999",
       "Interaction"},
      {"****Fit\nsimplex\nnan\ngf 1 4\n--\n", "nan", "nan", "Fit"},
      {"****Fit\nsimplex\n1.8 inf 2.2\ngf 1 4\n--\n", "1.8 inf 2.2", "inf", "Fit"},
      {"****Survey\nr\n1.8 1e999 4\ngf 1 4\n--\n", "1.8 1e999 4", "1e999", "Survey"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocks);
    EXPECT_FALSE(read(kTwoSites + c.blocks + "****End\n"));
    EXPECT_EQ(log(), error_report(c.line, "The item " + c.item +
                                              " is not a finite number. Check: ****" + c.block +
                                              " block"));
  }
}

TEST_F(NamedItems, AKeywordRunIntoLettersIsNamedWithWhatToWrite) {
  // The report names the word to write, or, where the keyword's first value
  // is a word that the letters may be, the keyword; the line made as the
  // report says reads.
  const struct {
    std::string blocks;  // after the Spin block, "@" for the line
    std::string line;
    std::string rule;
    std::string mended;  // the line as the report has it written ("": none)
  } cases[] = {
      {"****Mag\n@\n", "tmags 2 4 10", "The word tmags is no keyword of this block: write tmag.",
       "tmag 2 4 10"},
      {"****EPR\nfepr 9.5\n@\n", "lws 1", "The word lws is no keyword of this block: write lw.",
       "lw 1"},
      {"****MCE\n@\n", "field powders 4", "The word powders is no word of this line: write powder.",
       "field powder 4"},
      {"****Params\n@\n", "impurity 1 0.1",
       "The word impurity is no keyword of this block: write imp.", "imp 1 0.1"},
      {"****Fit\nsimplex\n2.0\n@\n--\n", "gfx 1 4",
       "The word gfx is no keyword of this block: write gf.", "gf 1 4"},
      // The letters may be the word the keyword takes first, or a slip.
      {"****Params\n@\n", "gdirx",
       "The word gdirx is no keyword of this block: the keyword is gdir.", "gdir x"},
      {"****Sus\n@\n", "fieldx",
       "The word fieldx is no keyword of this block: the keyword is field.", "field x"},
      {"****Sus\n@\n", "fields x",
       "The word fields is no keyword of this block: the keyword is field.", "field x"},
      // No code begins so: nothing to write in its place.
      {"****Fit\nsimplex\n2.0\n@\n--\n", "zzz 1 4", "The word zzz is no keyword of this block.",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto job = [&](const std::string& line) {
      std::string blocks = c.blocks;
      blocks.replace(blocks.find('@'), 1, line);
      return kTwoSites + blocks + "****End\n";
    };
    const std::string block = c.blocks.substr(4, c.blocks.find('\n') - 4);
    EXPECT_FALSE(read(job(c.line)));
    EXPECT_EQ(log(), error_report(c.line, c.rule + " Check: ****" + block + " block"));
    if (!c.mended.empty()) {
      EXPECT_TRUE(read(job(c.mended))) << zan_test::text_log();
    }
  }
}

}  // namespace
