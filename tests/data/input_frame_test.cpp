// The input reader's frame: line cleaning, block headers and extents, the rules
// on which blocks go together, the per-site arrays and the frame's reports.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

#include "data/text_lines.h"
#include "reader_fixture.h"

namespace {

using namespace reader_test;
using Frame = ReaderTest;

// A Spin block of k sites with S = 1/2.
std::string spin_block(int k) {
  std::string s = "****Spin\n";
  for (int i = 0; i < k; ++i) s += "1\n";
  return s;
}

TEST_F(Frame, HeaderSpellings) {
  // A recognised Orbit header makes a one-site model with 2L = 2; a line that is
  // not a header is a third data line of the Spin block, which cannot be read.
  struct Case {
    const char* header;
    bool is_header;
  };
  const Case cases[] = {
      {"****Orbit", true},         {"****ORBIT", true},          {"******Orbit", true},
      {"* * * *Orbit", true},      {"*\t*\t*  *Orbit", true},    {"*Orbit", true},
      {"   ****Orbit", true},      {"ab*orbit", true},           {"abc*orbit", true},
      {"****Orbit: 2L", true},     {"**** Orbit", false},        {"\t****Orbit", false},
      {"abcd*orbit", false},       {"orbit", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const bool ok = read(std::string("****Spin\n1\n") + c.header + "\n2\n****End\n");
    EXPECT_EQ(ok, c.is_header);
    EXPECT_EQ(data::done_orbit != 0, c.is_header);
    EXPECT_EQ(data::num_sites, c.is_header ? 1 : 3);
    if (c.is_header) {
      EXPECT_EQ(data::twol(1), 2);
    }
  }
}

TEST_F(Frame, UnknownHeadersAreNamed) {
  // A line of stars and a name that is no block's would be a data line of the
  // block before it: it is reported by its own name, as written.
  const std::string hint = "Check: job.input";
  struct Case {
    std::string input;
    const char* name;
  };
  const Case cases[] = {
      {"****Spin\n1\n1\n****GFactor\n1 2.1\n****Echange\n1 2 -20\n****End\n", "Echange"},
      {"****Spin\n1\n*EcHange\n1 2 -20\n****End\n", "EcHange"},
      {"****Spin\n1\n* * * *Zeman\nsweep 0 7 10\n****End\n", "Zeman"},
      {"****Spin\n1\n****Prams extra words\nopmode sim s\n****End\n", "Prams"},
      {"****Spin\n1\n1\n****Interaction\n1 2\n1 0 0\n****Rows\n****End\n", "Rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_FALSE(read(c.input));
    EXPECT_EQ(log(), error_report(std::string("Unknown block ****") + c.name, hint));
  }
  // Lines before the first header belong to no block and stay ignored, with a
  // warning; lines after ****End are not read; the fifth line of an interaction
  // group is not read either, whatever it holds.
  ASSERT_TRUE(read("****Title of the job\n****Spin\n1\n****End\n****Notes\n"));
  EXPECT_EQ(log(), (Log{"Unknown block ****Title is ignored. " + hint}));
  ASSERT_TRUE(read("****Spin\n1\n1\n****Interaction\n1 2\n1 0 0\n0 1 0\n0 0 1\n"
                   "****separator\n****End\n"))
      << zan_test::text_log();
  EXPECT_TRUE(log().empty());
}

TEST_F(Frame, CleaningKeepsWhatTheBlocksNeed) {
  // Comments, blank lines, lines before the first header and after ****End do not
  // reach the blocks; blanks and TABs between values read as one blank.
  const std::string input =
      "stray text before any block\n"
      "! comment\n"
      "   # indented comment\n"
      "/ slash comment\n"
      "\n"
      "     \n"
      "****Spin\n"
      "  1\n"
      "3\r\n"
      "****Orbit\n"
      "0\n"
      "2\n"
      "****GFactor\n"
      "2\t 2.1   2.2\t2.3\n"
      "****end\n"
      "****Orbit\n"
      "****Spin\n"
      "****End\n";
  ASSERT_TRUE(read(input)) << zan_test::text_log();
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(data::num_sites, 2);
  EXPECT_EQ(data::twos(1), 1);
  EXPECT_EQ(data::twos(2), 3);
  EXPECT_EQ(data::twol(2), 2);
  EXPECT_DOUBLE_EQ(data::gfactor(1, 2), 2.1);
  EXPECT_DOUBLE_EQ(data::gfactor(3, 2), 2.3);
  EXPECT_EQ(data::done_spin, 2);  // index among the kept lines
  EXPECT_EQ(data::done_orbit, 5);
  EXPECT_EQ(data::done_gfac, 8);
}

TEST_F(Frame, LinesTheCommentFilterKeeps) {
  // A TAB before "!" keeps the line, and a line of TABs is a (blank) data line:
  // both count as sites, and are refused as lines a TAB indents.
  const std::string rule = std::string(data::input::kTabIndentMessage) + " Check: ****Spin block";
  EXPECT_FALSE(read("****Spin\n1\n\t! not a comment\n****End\n"));
  EXPECT_EQ(data::num_sites, 2);
  EXPECT_EQ(log(), error_report(" ! not a comment", rule));
  EXPECT_FALSE(read("****Spin\n1\n\t\t\n****End\n"));
  EXPECT_EQ(data::num_sites, 2);
  EXPECT_EQ(log(), error_report(std::string(data::input::kTabsOnlyTitle), rule));
}

TEST_F(Frame, LongLinesAreKeptWhole) {
  std::string line = "1";
  while (line.size() < 700) line += "        ";
  line += "2.125";
  ASSERT_TRUE(read("****Spin\n1\n****GFactor\n" + line + "\n****End\n")) << zan_test::text_log();
  EXPECT_DOUBLE_EQ(data::gfactor(3, 1), 2.125);
}

TEST_F(Frame, Reports) {
  struct Case {
    const char* name;
    std::string input;
    Log expected;
  };
  const std::string hint = "Check: job.input";
  const Case cases[] = {
      {"no End", "****Spin\n1\n", plain_report({"No ****End block found before end of file!", hint})},
      {"second Spin", "****Spin\n1\n****Spin\n1\n****End\n",
       error_report("More than one ****Spin block found!", hint)},
      {"second HeatCapacity",
       "****Spin\n1\n****HeatCapacity\nsweep 1 2 3\n****Heat\n****End\n",
       error_report("More than one ****HeatCapacity block found!", hint)},
      {"empty file", "", error_report("****Spin or ****Ion block must be present!", hint)},
      {"comments only", "! a\n# b\n\n", error_report("****Spin or ****Ion block must be present!", hint)},
      {"no site block", "****Orbit\n1\n****End\n",
       error_report("****Spin or ****Ion block must be present!", hint)},
      {"Spin and Ion", "****Spin\n1\n****Ion\ncu(ii)oh\n****End\n",
       error_report("****Spin and ****Ion blocks cannot coexist!", hint)},
      {"empty Spin next to Ion", "****Spin\n****Ion\ncu(ii)oh\n****End\n",
       error_report("****Spin and ****Ion blocks cannot coexist!", hint)},
      {"Fit and Survey", "****Spin\n1\n****Fit\nsimplex\n****Survey\nresidual\n****End\n",
       error_report("****Fit and ****Survey blocks cannot coexist!", hint)},
      {"Exchange and Interaction", "****Spin\n1\n1\n****Exchange\n****Interaction\n****End\n",
       error_report("****Exchange and ****Interaction blocks cannot coexist!", hint)},
      {"Antisymmetric and Interaction",
       "****Spin\n1\n1\n****Interaction\n****Antisymmetric\n1 2 0 0 1\n****End\n",
       error_report("****Antisymmetric and ****Interaction blocks cannot coexist!", hint)},
      {"only block empty", "****Spin\n****End\n",
       error_report("****Spin or ****Ion block must be present!", hint)},
      {"31 sites", spin_block(31) + "****End\n",
       plain_report({"Dimensionality of problem exceeds hardware limit",
                     "You may require 64-bit integers"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(read(c.input));
    EXPECT_EQ(log(), c.expected);
  }
  EXPECT_TRUE(read(spin_block(30) + "****End\n"));  // the largest model that may fit
}

TEST_F(Frame, MissingAndUnreadableFiles) {
  EXPECT_FALSE(read_job("absent"));
  EXPECT_EQ(log(), plain_report({"absent.input not found"}));
  std::filesystem::create_directory(dir_.path() / "folder.input");
  EXPECT_FALSE(read_job("folder"));
  EXPECT_EQ(log(), plain_report({"folder.input could not be read"}));

  // The job name is appended to the folder, never taken as a path of its own.
  dir_.write("abs.input", "****Spin\n1\n****End\n");
  const std::string absolute = dir_.str() + "/abs";
  std::filesystem::create_directory(dir_.path() / "sub");
  dir_.write("sub/abs.input", "****Spin\n1\n****End\n");
  EXPECT_TRUE(read_job("sub/abs"));
  EXPECT_FALSE(read_job(absolute));
  EXPECT_EQ(log(), plain_report({absolute + ".input not found"}));
}

TEST_F(Frame, OnlyARegularFileOfBoundedLinesIsRead) {
  // A pipe or a device is refused at once (a pipe would wait for a writer for
  // ever, a device never ends), and no line or file is held in memory beyond its
  // bound.
  namespace fs = std::filesystem;
  ASSERT_EQ(::mkfifo((dir_.str() + "/pipe.input").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_.path() / "zero.input");
  // 4 GB of NUL bytes without a line end; sparse, so it takes no disk space.
  dir_.write("nul.input", "");
  fs::resize_file(dir_.path() / "nul.input", std::uintmax_t{4} << 30);
  const std::string line_1mb(data::kMaxTextLine, 'x');
  dir_.write("long.input", "! comment\n****Spin\n1" + line_1mb + "\n****End\n");
  std::string large;
  for (int i = 0; i < 17; ++i) large += "!" + line_1mb.substr(1) + "\n";
  dir_.write("large.input", large);
  struct Case {
    const char* job;
    Log expected;
  };
  const Case cases[] = {
      {"pipe", plain_report({"pipe.input is not a regular file", "Check: pipe.input"})},
      {"zero", plain_report({"zero.input is not a regular file", "Check: zero.input"})},
      {"nul", plain_report({"Line 1 of nul.input is longer than 1 MB", "Check: nul.input"})},
      {"long", plain_report({"Line 3 of long.input is longer than 1 MB", "Check: long.input"})},
      {"large", plain_report({"large.input is larger than 16 MB", "Check: large.input"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    EXPECT_FALSE(read_job(c.job));
    EXPECT_EQ(log(), c.expected);
  }
  // A line of exactly 1 MB is still read.
  EXPECT_TRUE(read("****Spin\n1\n!" + line_1mb.substr(1) + "\n****End\n"));
}

TEST_F(Frame, EmptyBlocksCountAsAbsent) {
  // The Orbit header is followed by another header: the block is not parsed (it
  // would need one line per site) and its header variable is cleared.
  ASSERT_TRUE(read("****Orbit\n****Spin\n1\n1\n****Interaction\n****End\n"))
      << zan_test::text_log();
  EXPECT_EQ(data::done_orbit, 0);
  EXPECT_EQ(data::done_inter, 0);
  EXPECT_EQ(data::use_interaction_matrix, 0);
  EXPECT_EQ(data::done_spin, 2);
  EXPECT_EQ(data::num_sites, 2);
}

TEST_F(Frame, PerSiteArraysStartAtTheirInitialValues) {
  ASSERT_TRUE(read("****Spin\n1\n2\n3\n****End\n"));
  const int n = data::num_sites;
  ASSERT_EQ(n, 3);
  EXPECT_EQ(data::gfactor.extent(1), 3);
  EXPECT_EQ(data::exmat.extent(4), n);
  EXPECT_EQ(data::a4.lbound(2), -4);
  EXPECT_EQ(data::a6.ubound(2), 6);
  EXPECT_EQ(data::epr_strain_a2.lbound(2), -2);
  EXPECT_EQ(data::lamda.extent(2), 6);
  EXPECT_EQ(data::ex_rot.extent(3), 3);
  for (double g : data::gfactor) EXPECT_EQ(g, 2.0);
  for (const auto* a : {&data::orbred, &data::sf2, &data::sf4, &data::sf6})
    for (double v : *a) EXPECT_EQ(v, 1.0);
  for (const auto* a : {&data::twol, &data::metaltype, &data::ln_j, &data::do_rotate,
                        &data::force_cubic, &data::d_not_b20, &data::epr_iso_g_strain})
    for (int v : *a) EXPECT_EQ(v, 0);
  for (double v : data::epr_strain_exmat) EXPECT_EQ(v, 0.0);
  for (double v : data::energy_shift) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(data::aniso, 0);  // the default 1, cleared by the validation: isotropic model
  EXPECT_EQ(data::plasma_num_cores, 2);
  EXPECT_EQ(data::space_group, "P1");
  EXPECT_EQ(data::unit_cell[3], 90.0);
}

TEST_F(Frame, InteractionBlockSwitchesToMatrices) {
  ASSERT_TRUE(read("****Spin\n1\n1\n****Interaction\n1 2\n1 0 0\n0 1 0\n0 0 1\n--\n****End\n"))
      << zan_test::text_log();
  EXPECT_EQ(data::use_interaction_matrix, 1);
}

TEST_F(Frame, SecondJobStartsClean) {
  // Header variables and site counts of one job do not leak into the next.
  ASSERT_TRUE(read("****Spin\n1\n1\n1\n****Orbit\n2\n0\n0\n****End\n"));
  EXPECT_EQ(data::num_sites, 3);
  ASSERT_TRUE(read("****Spin\n2\n****End\n"));
  EXPECT_EQ(data::num_sites, 1);
  EXPECT_EQ(data::done_orbit, 0);
  EXPECT_EQ(data::twol(1), 0);
  EXPECT_EQ(data::twos.extent(1), 1);
}

TEST_F(Frame, FirstReportEndsTheRead) {
  // The Spin error stops the reader: the bad Orbit block after it is never read.
  EXPECT_FALSE(read("****Spin\n0\n****Orbit\n-1\n****End\n"));
  EXPECT_EQ(log(), error_report("Spin must be > 0", "Check: ****Spin block"));
}

}  // namespace
