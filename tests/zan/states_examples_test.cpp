// The example jobs of the states, "mat" and "wav" outputs, and states jobs of
// our own, run whole through the engine entry; their files hold the closed-form
// values.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "support/tolerances.h"

namespace {

namespace fs = std::filesystem;

// Runs examples/<job> on a copy; the copy's folder.
class ExampleJob {
 public:
  explicit ExampleJob(const std::string& job) : job_(job) {
    fs::copy(zan_test::source_dir() / "examples" / job, dir_.path(), fs::copy_options::recursive);
    zan_test::run_job(dir_.str(), job);
  }
  std::string read(const std::string& suffix) const { return dir_.read(job_ + suffix); }
  bool has(const std::string& suffix) const { return dir_.exists(job_ + suffix); }
  // The numbers of a result file, row by row.
  std::vector<std::vector<double>> rows(const std::string& suffix) const {
    std::vector<std::vector<double>> out;
    std::istringstream in(read(suffix));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::vector<double> row;
      double v = 0.0;
      while (fields >> v) row.push_back(v);
      out.push_back(row);
    }
    return out;
  }

 private:
  std::string job_;
  zan_test::TempDir dir_;
};

// S = 3/2, D = 20, E = 2 cm-1, g = (2, 2, 2.2): Kramers doublets 2 sqrt(D^2 + 3E^2)
// apart; with l = E/D, k = sqrt(1 + 3 l^2) the lower doublet has g = g_perp (1 +
// (1 -+ 3l)/k) along x and y and g_z (2/k - 1) along z, the upper one
// g_perp (1 - (1 -+ 3l)/k) and g_z (2/k + 1).
TEST(StatesExamples, SpinThreeHalvesLevelsAndGTensors) {
  ExampleJob job("s_three_halves_states");
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  EXPECT_EQ(zan_test::recording().states_signals, 1);
  const auto levels = job.rows("_levels.res");
  ASSERT_EQ(levels.size(), 4u);
  EXPECT_NEAR(levels[2][0], 2.0 * std::sqrt(400.0 + 12.0), 1e-4);
  const double l = 0.1, k = std::sqrt(1.0 + 3.0 * l * l);
  const auto g = job.rows("_G.res");
  ASSERT_EQ(g.size(), 2u);
  const double lower[3] = {2.2 * (2.0 / k - 1.0), 2.0 * (1.0 + (1.0 - 3.0 * l) / k),
                           2.0 * (1.0 + (1.0 + 3.0 * l) / k)};
  const double upper[3] = {std::fabs(2.0 * (1.0 - (1.0 + 3.0 * l) / k)),
                           2.0 * (1.0 - (1.0 - 3.0 * l) / k), 2.2 * (2.0 / k + 1.0)};
  for (int p = 0; p < 3; ++p) {
    EXPECT_NEAR(g[0][p], lower[p], 1e-4) << p;
    EXPECT_NEAR(g[1][p], upper[p], 1e-4) << p;
  }
  // The largest value of the lower doublet lies along y, its smallest along z.
  EXPECT_NEAR(std::fabs(g[0][3 + 2]), 1.0, 1e-4);
  EXPECT_NEAR(std::fabs(g[0][9 + 1]), 1.0, 1e-4);
  const std::string states = job.read("_states.res");
  EXPECT_NE(states.find("G-tensor of states    3 and    4; Energies =   0.4060E+02 cm-1"),
            std::string::npos);
  for (const char* f : {"_Sx.res", "_Sy.res", "_Sz.res"}) EXPECT_TRUE(job.has(f)) << f;
}

// Kramers doublets lying anywhere in the spectrum, also close to the zero of
// energy where the eigensolver's rounding splits them by more than their own
// small |E| times eps, are found as doublets: the search gives the same groups
// and g-tensors as the multiplicities given by hand.  S = 5/2 with B20 = 10,
// B22 = 2 and B40 tuned to put the middle doublet at +0.05 cm-1 (the levels
// -93.84, 0.05, 93.79 cm-1; g from an independent diagonalisation); Dy(J) with a
// crystal field of 700 cm-1 and a doublet at +0.5 cm-1.
TEST(StatesExamples, DoubletsNearTheZeroOfEnergyKeepTheirGTensors) {
  struct Case {
    const char* name;
    std::string model;
    int doublets;
    std::vector<std::array<double, 3>> g;  // principal values, where known
  };
  const Case cases[] = {
      {"spin five halves",
       "****Spin\n5\n****CrystalField\n1 2 0 10.0\n1 2 2 2.0\n1 4 0 -0.10710302435864924\n",
       3,
       {{1.94321761, 4.94981147, 6.99243381},
        {1.01478461, 1.02548858, 5.93381765},
        {0.03305477, 0.03540392, 9.99060004}}},
      {"dysprosium",
       "****Ion\nDy(J)\n****CrystalField\n1 2 0 -600.0\n1 2 2 250\n1 4 0 6.296648991450386\n"
       "1 4 3 14.0\n1 6 0 0.031\n1 6 -3 0.06\n1 6 6 -0.09\n",
       8,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string mults = "mults " + std::to_string(c.doublets);
    for (int k = 0; k < c.doublets; ++k) mults += " 2";
    std::vector<std::vector<double>> g_found, g_given;
    for (const bool given : {false, true}) {
      zan_test::TempDir dir;
      dir.write("job.input", c.model + "****Params\nopmode sim l\nhighprec\n" +
                                 (given ? mults + "\n" : std::string()) + "****End\n");
      testing::internal::CaptureStdout();
      zan_test::run_job(dir.str(), "job");
      testing::internal::GetCapturedStdout();
      ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
      (given ? g_given : g_found) = zan_test::read_table(dir.read("job_G.res"));
      if (!given) {
        std::string groups = "Multiplicities\n";
        for (int k = 0; k < c.doublets; ++k) groups += "   2\n";
        EXPECT_NE(dir.read("job_states.res").find(groups + "\n"), std::string::npos);
      }
    }
    ASSERT_EQ(g_found.size(), static_cast<std::size_t>(c.doublets));
    ASSERT_EQ(g_given.size(), g_found.size());
    for (std::size_t d = 0; d < g_found.size(); ++d)
      for (std::size_t v = 0; v < 3; ++v) EXPECT_EQ(g_found[d][v], g_given[d][v]) << d << " " << v;
    for (std::size_t d = 0; d < c.g.size(); ++d)
      for (std::size_t v = 0; v < 3; ++v) EXPECT_NEAR(g_found[d][v], c.g[d][v], 1e-7) << d << " " << v;
  }
}

// The cells of one section of a states report with every cell filled (fullwf):
// `rows` rows, from `skip` lines after the line `title`, each row's numbers
// without its first `lead` numbers (basis projections or the row's index).
zan_test::Table section_rows(const std::string& report, const std::string& title, int skip,
                             int rows, int lead) {
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line) && line != title) {
  }
  for (int k = 0; k < skip; ++k) std::getline(in, line);
  zan_test::Table out;
  for (int r = 0; r < rows && std::getline(in, line); ++r) {
    std::istringstream fields(line);
    std::vector<double> row;
    double v = 0.0;
    for (int k = 0; fields >> v; ++k)
      if (k >= lead) row.push_back(v);
    out.push_back(row);
  }
  return out;
}

// With fullwf the states report prints every value, also those far below the
// rounding of the eigenvectors (a transition probability of 1e-101, say, whose
// exponent two digits cannot hold).  Of n spins s with isotropic exchange and g
// = 2 in zero field: every eigenvector has norm 1 and its composition sums to
// 100 %; the spin matrices between the eigenstates hold Tr S^2 = n s(s+1)
// (2s+1)^n in the sum of their squared elements, whatever the basis within a
// degenerate level; the transition probabilities |<i|2S|j>|^2 / 3 off the
// diagonal hold 4/3 of what the diagonal elements of S leave of it.  The
// dimer's levels are -J S(S+1) above its singlet.
TEST(StatesExamples, FullWavefunctionReportOfExchangeClusters) {
  struct Case {
    const char* name;
    std::string model;
    int sites, twos;
    std::vector<double> levels;  // where known: distinct levels above the ground
  };
  const Case cases[] = {
      {"dimer of S = 5/2", "****Spin\n5\n5\n****Exchange\n1 2 -1\n", 2, 5,
       {0.0, 2.0, 6.0, 12.0, 20.0, 30.0}},
      {"ring of four S = 3/2",
       "****Spin\n3\n3\n3\n3\n****Exchange\n1 2 -1\n2 3 -1\n3 4 -1\n1 4 -1\n", 4, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zan_test::TempDir dir;
    dir.write("job.input", c.model + "****Params\nopmode sim l\nfullwf\n****End\n");
    zan_test::run_job(dir.str(), "job");
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    ASSERT_TRUE(dir.exists("job_states.res"));
    const std::string report = dir.read("job_states.res");
    EXPECT_EQ(report.find('*'), std::string::npos);
    const double s = 0.5 * c.twos;
    int td = 1;
    for (int k = 0; k < c.sites; ++k) td *= c.twos + 1;
    // Four significant digits of E12.4 on a mantissa of at least 0.1: half a unit
    // of the last digit is at most 5e-4 of the value, 1e-3 of its square.
    const double e_rel = 5e-4;

    const auto real = section_rows(report, "Eigenstates (Wavefunction coefficients)", 5, td,
                                   c.sites);
    const auto imag = section_rows(report, "Eigenstates (Wavefunction coefficients)",
                                   5 + td + 1, td, c.sites);
    const auto pct = section_rows(report, "Eigenstates (Percentage Composition)", 5, td, c.sites);
    ASSERT_EQ(real.size(), static_cast<std::size_t>(td));
    ASSERT_EQ(imag.size(), real.size());
    ASSERT_EQ(pct.size(), real.size());
    for (int j = 0; j < td; ++j) {
      double norm = 0.0, sum = 0.0;
      for (int i = 0; i < td; ++i) {
        ASSERT_EQ(real[i].size(), static_cast<std::size_t>(td)) << "row " << i;
        ASSERT_EQ(imag[i].size(), real[i].size()) << "row " << i;
        ASSERT_EQ(pct[i].size(), real[i].size()) << "row " << i;
        norm += real[i][j] * real[i][j] + imag[i][j] * imag[i][j];
        sum += pct[i][j];
      }
      // F12.8 coefficients off by 5e-9 each, F12.7 percentages by 5e-8.
      EXPECT_NEAR(norm, 1.0, 2.0 * td * 1e-8) << "state " << j + 1;
      EXPECT_NEAR(sum, 100.0, td * 5e-8) << "state " << j + 1;
    }

    double squares = 0.0, diagonal = 0.0;
    for (const char* axis : {"   Sx matrix elements   ", "   Sy matrix elements   ",
                             "   Sz matrix elements   "}) {
      for (int part = 0; part < 2; ++part) {
        const auto m = section_rows(report, axis, 4 + part * (td + 1), td, 1);
        ASSERT_EQ(m.size(), static_cast<std::size_t>(td));
        for (int i = 0; i < td; ++i) {
          ASSERT_EQ(m[i].size(), static_cast<std::size_t>(td)) << axis << " row " << i;
          for (int j = 0; j < td; ++j) squares += m[i][j] * m[i][j];
          diagonal += m[i][i] * m[i][i];
        }
      }
    }
    const double trace = c.sites * s * (s + 1.0) * td;
    EXPECT_NEAR(squares, trace, 2.0 * e_rel * trace);

    const auto p = section_rows(report, "Transition Probabilities", 4, td, 1);
    ASSERT_EQ(p.size(), static_cast<std::size_t>(td));
    double off_diagonal = 0.0;
    for (int i = 0; i < td; ++i) {
      ASSERT_EQ(p[i].size(), static_cast<std::size_t>(td - 1)) << "row " << i;  // diagonal blank
      for (double v : p[i]) off_diagonal += v;
    }
    const double expected = 4.0 / 3.0 * (trace - diagonal);
    EXPECT_NEAR(off_diagonal, expected, 2.0 * e_rel * 4.0 / 3.0 * trace);

    if (c.levels.empty()) continue;
    const std::size_t at = report.find("\nE cm-1") + 7;  // the energies after "E cm-1"
    const auto header = zan_test::read_table(report.substr(at, report.find('\n', at) - at));
    ASSERT_EQ(header.size(), 1u);
    ASSERT_EQ(header[0].size(), static_cast<std::size_t>(td));
    int k = 0;
    for (std::size_t l = 0; l < c.levels.size(); ++l)
      for (std::size_t m = 0; m <= 2 * l; ++m, ++k)
        EXPECT_NEAR(header[0][static_cast<std::size_t>(k)], c.levels[l], e_rel * c.levels[l])
            << "level " << k + 1;
  }
}

TEST(StatesExamples, CeriumIonDoubletsAndJComposition) {
  ExampleJob job("ce_ion_states");
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  EXPECT_EQ(job.rows("_levels.res").size(), 14u);
  const auto g = job.rows("_G.res");
  ASSERT_EQ(g.size(), 7u);
  // The ground doublet is mostly |5/2, +-5/2>: g_z near 2 g_J 5/2 = 30/7.
  EXPECT_NEAR(g[0][2], 30.0 / 7.0, 0.05);
  EXPECT_LT(g[0][1], 0.05);
  const std::string states = job.read("_states.res");
  EXPECT_NE(states.find("|J,Jz> Representation (Percentage Composition)"), std::string::npos);
  for (const char* f : {"_Lx.res", "_Ly.res", "_Lz.res"}) EXPECT_TRUE(job.has(f)) << f;
}

TEST(StatesExamples, TotalSpinTriangle) {
  ExampleJob job("cu3_triangle_approx");
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  EXPECT_EQ(job.read("_states.res").substr(0, 63),
            "---------------------------------------\nTotal Spin Eigenstates\n");
  const auto levels = job.rows("_levels.res");
  ASSERT_EQ(levels.size(), 8u);
  EXPECT_EQ(levels[1][0], 0.0);
  EXPECT_NEAR(levels[7][0], 31.0828, 1e-4);
  EXPECT_EQ(zan_test::recording().states_signals, 1);
}

// S = 1 with D = 5 cm-1: H = D (Sz^2 - 2/3) over m = -1, 0, 1; in 1 T along x
// (g = 2, b = g beta B) the levels are -D/6 -+ sqrt(D^2/4 + b^2) and D/3.
TEST(StatesExamples, MatrixAndWavefunctionModes) {
  {
    ExampleJob job("s_one_zfs_mat");
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    const auto h = job.rows("_matrix.res");
    ASSERT_EQ(h.size(), 7u);
    EXPECT_NEAR(h[0][0], 5.0 / 3.0, zan_test::kLongSums);
    EXPECT_NEAR(h[1][1], -10.0 / 3.0, zan_test::kLongSums);
    EXPECT_NEAR(h[2][2], 5.0 / 3.0, zan_test::kLongSums);
    const auto sz = job.rows("_Sz.res");
    EXPECT_EQ(sz[0][0], -1.0);
    EXPECT_EQ(sz[2][2], 1.0);
    EXPECT_TRUE(job.has("_Sx_01.res"));
    EXPECT_FALSE(job.has("_Lx.res"));
  }
  {
    ExampleJob job("s_one_zfs_wav");
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    const double b = 2.0 * 9.27400968e-24 / (6.62606957e-34 * 2.99792458e10);
    const auto levels = job.rows("_levels.res");
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_NEAR(levels[0][0], -5.0 / 6.0 - std::sqrt(6.25 + b * b), zan_test::kIterative);
    EXPECT_NEAR(levels[1][0], 5.0 / 3.0, zan_test::kIterative);
    EXPECT_NEAR(levels[2][0], -5.0 / 6.0 + std::sqrt(6.25 + b * b), zan_test::kIterative);
    EXPECT_EQ(job.rows("_wavefunction.res").size(), 7u);
  }
}

}  // namespace
