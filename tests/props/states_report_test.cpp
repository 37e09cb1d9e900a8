// The states report <job>_states.res and its operator files, character for
// character.
#include <gtest/gtest.h>

#include <string>

#include "data/format.h"
#include "props/states_report.h"
#include "states_fixture.h"

namespace states_test {
namespace {

// A free spin 1/2 with g = 2 in 1 T along z: the eigenstates are the product
// states (m_S = -1/2 lowest), the spin matrices those of a spin 1/2, the
// transition probability g^2 / 6, and the two levels two singlets.
const char* const kSpinHalfReport =
    "---------------------------------------\n"
    "Eigenstates (Wavefunction coefficients)\n"
    "---------------------------------------\n"
    "\n"
    "E cm-1  0.0000E+00  0.9337E+00\n"
    "\n"
    "  mS(1)\n"
    "  -0.5  1.00000000            \n"
    "   0.5              1.00000000\n"
    "\n"
    "  -0.5                        \n"
    "   0.5                        \n"
    "\n"
    "\n"
    "------------------------------------\n"
    "Eigenstates (Percentage Composition)\n"
    "------------------------------------\n"
    "\n"
    "E cm-1  0.0000E+00  0.9337E+00\n"
    "\n"
    "  mS(1)\n"
    "  -0.5 100.0000000            \n"
    "   0.5             100.0000000\n"
    "\n"
    "\n"
    "------------------------\n"
    "   Sx matrix elements   \n"
    "------------------------\n"
    "\n"
    "                       1           2\n"
    "\n"
    "           1              0.5000E+00\n"
    "           2  0.5000E+00            \n"
    "\n"
    "           1                        \n"
    "           2                        \n"
    "\n"
    "\n"
    "------------------------\n"
    "   Sy matrix elements   \n"
    "------------------------\n"
    "\n"
    "                       1           2\n"
    "\n"
    "           1                        \n"
    "           2                        \n"
    "\n"
    "           1             -0.5000E+00\n"
    "           2  0.5000E+00            \n"
    "\n"
    "\n"
    "------------------------\n"
    "   Sz matrix elements   \n"
    "------------------------\n"
    "\n"
    "                       1           2\n"
    "\n"
    "           1 -0.5000E+00            \n"
    "           2              0.5000E+00\n"
    "\n"
    "           1                        \n"
    "           2                        \n"
    "\n"
    "\n"
    "------------------------\n"
    "Transition Probabilities\n"
    "------------------------\n"
    "\n"
    "                       1           2\n"
    "\n"
    "           1              0.6667E+00\n"
    "           2  0.6667E+00            \n"
    "\n"
    "\n"
    "---------\n"
    "G-tensors\n"
    "---------\n"
    "\n"
    "Searching for doublets based on energy spectrum...\n"
    "\n"
    "Multiplicities\n"
    "   1\n"
    "   1\n"
    "\n"
    "Found a singlet state\n"
    "\n"
    "Found a singlet state\n"
    "\n";

// The operator files hold the matrices between eigenstates in E24.15E3, the
// imaginary block of Sy in the engine's element convention (<j|S|i> at (i, j)).
const char* const kSpinHalfSy =
    "  0.000000000000000E+000  0.000000000000000E+000\n"
    "  0.000000000000000E+000  0.000000000000000E+000\n"
    "\n"
    "  0.000000000000000E+000 -0.500000000000000E+000\n"
    "  0.500000000000000E+000  0.000000000000000E+000\n";

TEST_F(States, SpinHalfReportAndOperatorFiles) {
  model({{1, 0, 0}});
  field(1.0, 0, 0, 1);
  calc();
  ASSERT_FALSE(data::aborted()) << zan_test::text_log();
  EXPECT_EQ(file("_states.res"), kSpinHalfReport);
  EXPECT_EQ(file("_Sy.res"), kSpinHalfSy);
  EXPECT_EQ(file("_Sz.res"), kSpinHalfSz);
  EXPECT_TRUE(has("_Sx.res"));
  for (const char* l : {"_Lx.res", "_Ly.res", "_Lz.res", "_states.res.tmp", "_Sx.res.tmp"})
    EXPECT_FALSE(has(l)) << l;
  EXPECT_EQ(zan_test::recording().states_signals, 1);
  ASSERT_FALSE(zan_test::recording().handles.empty());
  EXPECT_EQ(zan_test::recording().handles.back(), zan_test::kGuiHandle);
}

// With fullwf = 1 every cell holds a number, except the diagonal of the
// transition probabilities.
TEST_F(States, FullWavefunctionFillsEveryCell) {
  model({{1, 0, 0}});
  field(1.0, 0, 0, 1);
  data::fullwf = 1;
  calc();
  const std::string r = file("_states.res");
  for (const char* line : {"\n  -0.5  1.00000000  0.00000000\n", "\n  -0.5  0.00000000  0.00000000\n",
                           "\n   0.5   0.0000000 100.0000000\n",
                           "\n           1  0.0000E+00  0.5000E+00\n",
                           "\n           1              0.6667E+00\n"})
    EXPECT_NE(r.find(line), std::string::npos) << line;
  EXPECT_EQ(r.find("                        \n"), std::string::npos);  // no two blank cells
}

// Ce(III) (S = 1/2, L = 3, lambda = 625 cm-1) in 1 T along z: every section,
// the |J,Jz> representation and the orbital operator files.
TEST_F(States, LanthanideReportMatchesItsGoldenFile) {
  model({{1, 6, 1}});
  data::lamda(1, 1) = 625.0;
  field(1.0, 0, 0, 1);
  calc();
  ASSERT_FALSE(data::aborted()) << zan_test::text_log();
  const std::string golden =
      zan_test::read_file(zan_test::source_dir() / "tests/props/golden/ce_states.res");
  EXPECT_EQ(file("_states.res"), golden);
  for (const char* l : {"_Sx.res", "_Sy.res", "_Sz.res", "_Lx.res", "_Ly.res", "_Lz.res"})
    EXPECT_TRUE(has(l)) << l;
  // Lz between eigenstates: the ground state, nearly |5/2, -5/2>, has
  // <Lz> = -3 * 6/7 - 2 * 1/7.
  const std::string lz = file("_Lz.res");
  EXPECT_NEAR(std::stod(lz.substr(0, 24)), -20.0 / 7.0, 1e-4);
}

// One line per group: its name, or the g-tensor block of a doublet (levels taken
// from the running sum of the multiplicities).
TEST_F(States, GroupLinesAndTheDoubletBlock) {
  // S = 5/2 with B20 = 0.5, B40 = 0.01: +-1/2 and +-3/2 coincide, +-5/2 lies 8.4
  // cm-1 above with g = (0, 0, 10).
  model({{5, 0, 2}});
  data::a2(1, 0) = 0.5;
  data::a4(1, 0) = 0.01;
  calc();
  const std::string r = file("_states.res");
  const std::string tail =
      "---------\n"
      "G-tensors\n"
      "---------\n"
      "\n"
      "Searching for doublets based on energy spectrum...\n"
      "\n"
      "Multiplicities\n"
      "   4\n"
      "   2\n"
      "\n"
      "Found a quartet state\n"
      "\n" +
      std::string(82, '-') +
      "\n"
      "G-tensor of states    5 and    6; Energies =   0.8400E+01 cm-1 and   0.8400E+01 cm-1\n" +
      std::string(82, '-') +
      "\n"
      "                       x           y           z\n"
      "Gx =   0.0000      1.00000000  0.00000000  0.00000000\n"
      "Gy =   0.0000      0.00000000  1.00000000  0.00000000\n"
      "Gz =  10.0000      0.00000000  0.00000000  1.00000000\n"
      "\n";
  ASSERT_GE(r.size(), tail.size());
  EXPECT_EQ(r.substr(r.size() - tail.size()), tail);

  // A free spin S at zero field: one group of 2S + 1 levels.
  const struct {
    int twos;
    const char* line;
  } cases[] = {{2, "Found a triplet state"},   {4, "Found a quintet state"},
               {5, "Found a sextet state"},    {6, "Found a septet state"},
               {7, "Found a octet state"},     {8, "Found a nonet state"},
               {11, "Found a state with multiplicity:   12"}};
  for (const auto& c : cases) {
    model({{c.twos, 0, 0}});
    calc();
    const std::string rep = file("_states.res");
    const std::string end = "Multiplicities\n" + data::fmt_i(c.twos + 1, 4) + "\n\n" + c.line + "\n\n";
    ASSERT_GE(rep.size(), end.size());
    EXPECT_EQ(rep.substr(rep.size() - end.size()), end);
  }
}

TEST_F(States, BasisLabels) {
  const struct {
    const char* prefix;
    int column, number;
    const char* label;
  } cases[] = {{"mS", 1, 1, " mS(1)"},   {"mJ", 9, 9, " mJ(9)"},   {"mS", 10, 10, "mS(10)"},
               {"mS", 99, 99, "mS(99)"}, {"mS", 100, 100, ""},     {"mL", 2, 1, " mL(1)"},
               {"mL", 11, 1, "mL( 1)"},  {"mL", 100, 50, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(props::basis_label(c.prefix, c.column, c.number), c.label) << c.column;
}

TEST_F(States, UnwritableFolderEndsTheJobWithoutSignal) {
  model({{1, 0, 0}});
  data::workdir = dir.str() + "/missing";
  calc();
  EXPECT_TRUE(data::aborted());
  const auto text = zan_test::recording().text;
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text[0].substr(0, 9), "IO error ");
  EXPECT_EQ(text[1], "Check: job_states.res");
  EXPECT_EQ(zan_test::recording().states_signals, 0);
}

}  // namespace
}  // namespace states_test
