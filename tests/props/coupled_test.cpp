// The total-spin property driver and its states report: the isotropic-exchange
// model solved block by block gives what the full product-basis model gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ang_mom/coupled.h"
#include "ang_mom/hamiltonian.h"
#include "ang_mom/linalg.h"
#include "props/coupled_report.h"
#include "props/props.h"
#include "support/tolerances.h"
#include "thermo_fixture.h"

namespace thermo_test {
namespace {

class Coupled : public Thermo {
 protected:
  // A fresh job with the model (Thermo::model), its files in the test's folder
  // and the susceptibility in the M/B form.
  void model(std::initializer_list<int> twos, double g) {
    Thermo::model(twos, g);
    data::workdir = dir.str();
    data::jobtitle = "job";
    data::sus_differential = 0;
  }
  void grids() {
    sus_grid({0.1}, {2, 10, 50, 300});
    mag_grid({0.5, 2, 7}, {2, 5});
    mce_grid({1, 3}, {2, 5});
    heat_grid({0.0, 1.0}, {1, 5, 20});
  }
  // The result tables of the letters m, c, s, h.
  static std::vector<std::vector<double>> results() {
    std::vector<std::vector<double>> r;
    for (const auto* a : {&data::mag_calc, &data::mce_calc, &data::sus_calc, &data::heat_calc})
      r.emplace_back(a->begin(), a->end());
    return r;
  }
  static std::vector<double> levels() {
    std::vector<double> l;
    for (int i = 1; i <= data::totaldim; ++i)
      l.push_back((data::levs_calc(i) - data::levs_calc(1)) / data::energyconvert);
    return l;
  }
  static void exact() {
    using namespace data;
    approx = 0;
    if (wants('m')) props::calc_mag(job.model, 0.0);
    if (wants('c')) props::calc_mce(job.model);
    if (wants('s')) props::calc_sus(job.model, 0.0, 0.0, 0.0);
    if (wants('h')) props::calc_heat_capacity(job.model, heat_lattice, 0.0);
  }
  // The spectrum of the full product-basis Hamiltonian at zero field, in cm-1
  // above its lowest level.
  static std::vector<double> exact_levels() {
    using namespace data;
    const int d = totaldim;
    RArr<2> h;
    CArr<2> unused;
    RArr<1> w;
    h.allocate(d, d);
    w.allocate(d);
    const double field[3] = {0.0, 0.0, 0.0};
    ang_mom::matrix_elements('R', 'U', h, unused, field, job.model, 0, 1, 0, 0, 0);
    ang_mom::diagonalize('R', 'N', 'U', d, h, unused, w);
    std::vector<double> l;
    for (int i = 1; i <= d; ++i) l.push_back((w(i) - w(1)) / energyconvert);
    return l;
  }
  static void total_spin() {
    data::approx = 1;
    ang_mom::couple_states(0);
    props::calc_coupled_props(data::jss, data::gfactor, 0.0, 0.0, 0.0, data::heat_lattice);
  }
  zan_test::TempDir dir;
};

// A Cu(II) dimer, a scalene triangle of spins 1/2 and a ring of four spins 5/2
// (1296 product states, eigenvalues only in the block solver) with equal g: the
// total-spin model is exact, so every observable and every level agrees with the
// full model.
TEST_F(Coupled, TotalSpinDriverEqualsTheExactPath) {
  struct Pair {
    int a, b;
    double j;
  };
  const struct {
    const char* name;
    std::initializer_list<int> twos;
    std::vector<Pair> pairs;
    const char* letters;
  } cases[] = {
      {"Cu2 dimer", {1, 1}, {{1, 2, -10.0}}, "mcshl"},
      {"triangle", {1, 1, 1}, {{1, 2, -5.0}, {1, 3, -8.0}, {2, 3, -12.0}}, "mcshl"},
      {"ring of four spins 5/2", {5, 5, 5, 5}, {{1, 2, -5.0}, {2, 3, -5.0}, {3, 4, -5.0}, {1, 4, -5.0}},
       "mshl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model(c.twos, 2.1);
    for (const Pair& p : c.pairs) exchange(p.a, p.b, p.j);
    grids();
    data::operationmodeb = c.letters;
    data::levs_calc.allocate(data::totaldim);
    exact();
    ASSERT_FALSE(data::aborted()) << zan_test::text_log();
    const auto want = results();
    const std::vector<double> want_levels = exact_levels();
    zan_test::reset_recording();
    total_spin();
    ASSERT_FALSE(data::aborted()) << zan_test::text_log();
    const auto got = results();
    const std::vector<double> got_levels = levels();
    // Both paths round differently at the last bit of the energies, which the
    // finite differences magnify: about 1e-10 of a table's scale for h, up to 1e-7
    // for m (steps of eps^(1/3) T against a spectrum of 500 cm-1 in the ring), 1e-7
    // for chi T at 300 K in 0.1 T (a difference of ln Z of 1e-4), and up to 1e-4 for
    // the nested field and temperature differences of the MCE.
    const double rel[4] = {1e-7, 1e-3, 1e-6, 1e-8};
    const char letter[4] = {'m', 'c', 's', 'h'};
    const char* const signal[4] = {"magC", "mceC", "susC", "heaC"};
    for (std::size_t t = 0; t < 4; ++t) {
      if (std::string(c.letters).find(letter[t]) == std::string::npos) continue;
      ASSERT_EQ(got[t].size(), want[t].size());
      double scale = 0.0;
      for (double v : want[t]) scale = std::max(scale, std::fabs(v));
      ASSERT_GT(scale, 0.0) << t;
      for (std::size_t k = 0; k < got[t].size(); ++k)
        EXPECT_NEAR(got[t][k], want[t][k], rel[t] * scale) << "table " << t << " value " << k;
    }
    ASSERT_EQ(got_levels.size(), want_levels.size());
    for (std::size_t k = 0; k < got_levels.size(); ++k)
      EXPECT_NEAR(got_levels[k], want_levels[k], 1e-9) << k;
    // The twins run in the order m, c, s, h whatever the order of the letters.
    std::vector<std::string> signals;
    for (std::size_t t = 0; t < 4; ++t)
      if (std::string(c.letters).find(letter[t]) != std::string::npos)
        signals.push_back(signal[t]);
    EXPECT_EQ(zan_test::recording().signals, signals);
    EXPECT_EQ(zan_test::recording().states_signals, 1);
  }
}

TEST_F(Coupled, DimerLevelsAndShortReport) {
  model({1, 1}, 2.0);
  exchange(1, 2, -10.0);
  data::operationmodeb = "l";
  total_spin();
  ASSERT_FALSE(data::aborted()) << zan_test::text_log();
  ASSERT_EQ(data::levs_calc.extent(1), 4);
  EXPECT_EQ(data::levs_calc(1), 0.0);
  for (int i = 2; i <= 4; ++i) EXPECT_NEAR(data::levs_calc(i) / data::energyconvert, 20.0,
                                           zan_test::kAmplified);
  EXPECT_EQ(dir.read("job_states.res"),
            "---------------------------------------\n"
            "Total Spin Eigenstates\n"
            "---------------------------------------\n"
            "\n"
            "    E cm-1      S(T)          G\n"
            "  0.0000E+00    0.0      2.0000000\n"
            "  0.2000E+02    1.0      2.0000000\n");
  EXPECT_EQ(zan_test::recording().states_signals, 1);
  EXPECT_FALSE(dir.exists("job_states.res.tmp"));
}

// The full layout (fullwf = 1) of the triangle: one intermediate coupling S(1).
TEST_F(Coupled, TriangleFullReport) {
  model({1, 1, 1}, 2.0);
  exchange(1, 2, -5.0);
  exchange(1, 3, -8.0);
  exchange(2, 3, -12.0);
  data::operationmodeb = "l";
  data::fullwf = 1;
  total_spin();
  const std::string r = dir.read("job_states.res");
  const std::string head =
      "---------------------------------------\n"
      "Eigenstates (Wavefunction coefficients)\n"
      "---------------------------------------\n"
      "\n"
      "E cm-1        0.0000E+00  0.1217E+02  0.3108E+02\n"
      "\n"
      "   S(1)  S(T)\n";
  ASSERT_GE(r.size(), head.size());
  EXPECT_EQ(r.substr(0, head.size()), head);
  // Rows are the multiplets (S12, S): the two doublets mix, the quartet is pure.
  for (const char* line :
       {"\n   1.0   1.5  0.00000000  0.00000000  1.00000000\n",
        "\nG S(T)         2.0000000   2.0000000   2.0000000\n",
        "\n----------------------------\nSpin projection coefficients\n"
        "----------------------------\n\n",
        "\nSite 3        ", "\n   1.0   1.5   0.0000000   0.0000000 100.0000000\n"})
    EXPECT_NE(r.find(line), std::string::npos) << line;
  EXPECT_EQ(r.back(), '\n');
  EXPECT_EQ(r.substr(r.rfind('\n', r.size() - 2) + 1),
            "   1.0   1.5   0.0000000   0.0000000 100.0000000\n");
  // Each doublet's percentages add up to 100.
  const auto pos = r.find("   0.0   0.5", r.find("Percentage"));
  ASSERT_NE(pos, std::string::npos);
  const double a = std::stod(r.substr(pos + 12, 12)), b = std::stod(r.substr(pos + 12 + 50, 12));
  EXPECT_NEAR(a + b, 100.0, 1e-6);
}

// Outside a simulation the report is never written, but a fit or survey of the
// levels gets them; letters without a twin compute nothing.
TEST_F(Coupled, FitsGetLevelsAndLettersWithoutTwinComputeNothing) {
  for (const char* mode : {"fit", "sur"}) {
    SCOPED_TRACE(mode);
    model({1, 1}, 2.0);
    exchange(1, 2, 15.0);
    data::operationmode = mode;
    data::operationmodeb = "l";
    total_spin();
    ASSERT_EQ(data::levs_calc.extent(1), 4);
    // Ferromagnetic: the triplet lowest, the singlet 30 cm-1 above.
    EXPECT_NEAR(data::levs_calc(4) / data::energyconvert, 30.0, zan_test::kAmplified);
    EXPECT_EQ(data::levs_calc(3), 0.0);
    EXPECT_FALSE(dir.exists("job_states.res"));
    EXPECT_EQ(zan_test::recording().states_signals, 0);
  }
  model({1, 1}, 2.0);
  data::operationmodeb = "te";
  total_spin();
  EXPECT_FALSE(data::aborted());
  EXPECT_FALSE(data::levs_calc.allocated());
  EXPECT_TRUE(zan_test::recording().signals.empty());
  EXPECT_FALSE(dir.exists("job_states.res"));
}

TEST_F(Coupled, AbortFlagOnEntryWritesNothing) {
  model({1, 1}, 2.0);
  data::operationmodeb = "ls";
  ang_mom::couple_states(0);
  data::approx = 1;
  return_all.store(1);
  props::calc_coupled_props(data::jss, data::gfactor, 0.0, 0.0, 0.0, data::heat_lattice);
  return_all.store(0);
  EXPECT_FALSE(dir.exists("job_states.res"));
  EXPECT_FALSE(data::levs_calc.allocated());
}

TEST(CoupledReport, CouplingLabels) {
  EXPECT_EQ(props::coupling_label(1), "  S(1)");
  EXPECT_EQ(props::coupling_label(9), "  S(9)");
  EXPECT_EQ(props::coupling_label(10), " S(10)");
  EXPECT_EQ(props::coupling_label(99), " S(99)");
  EXPECT_EQ(props::coupling_label(100), "");
}

}  // namespace
}  // namespace thermo_test
