// Fits run as the window runs them, through ZanFort: parameters recovered from
// data with known answers, the final report, <job>.best through the fit, the
// starting simplex and direction set, the ends of a fit (evaluation limit, stop,
// residual that is not a number) and the trial model against the simulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/format.h"
#include "data/run_log.h"
#include "data/state.h"
#include "fitting/objective.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "support/tolerances.h"
#include "zan_driver.h"

namespace {

using data::RArr;
using Strings = std::vector<std::string>;

constexpr double kMuB = 9.27400968e-24;      // J/T
constexpr double kBoltzmann = 1.3806488e-23;  // J/K

Strings lines_of(const std::string& text) {
  Strings out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The first number of each parameter block from line `from` on (each block ends
// with a rule of 44 "-"), up to the residual line or the correlations.
std::vector<double> block_values(const Strings& l, std::size_t from) {
  std::vector<double> v;
  bool next_is_value = true;
  for (std::size_t k = from; k < l.size(); ++k) {
    if (l[k].rfind("Residual", 0) == 0 || l[k].rfind("---------- Parameter", 0) == 0) break;
    if (next_is_value) {
      v.push_back(std::stod(l[k]));
      next_is_value = false;
    } else if (l[k] == std::string(44, '-')) {
      next_is_value = true;
    }
  }
  return v;
}

// The fitted values of a final report in <job>.best (after its three banner lines).
std::vector<double> fitted_values(const std::string& best) {
  return block_values(lines_of(best), 3);
}

// The parameter values printed by the iteration report of evaluation k.
std::vector<double> reported_values(const Strings& log, int k) {
  const std::string head = "Iteration: " + std::string(11 - std::to_string(k).size(), ' ') +
                           std::to_string(k);
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i] == head) return block_values(log, i + 2);
  return {};
}

class FitJobs : public ::testing::Test {
 protected:
  void TearDown() override {
    data::driver_services() = data::default_driver_services();
    data::set_clock_source(nullptr);
    return_all.store(0);
  }
  int run(const std::string& job) {
    testing::internal::CaptureStdout();
    const int flag = zan_test::run_job(dir_.str(), job);
    testing::internal::GetCapturedStdout();
    return flag;
  }
  zan_test::TempDir dir_;
};

const char* const kDimerModel =
    "****Spin\n1\n1\n"
    "****GFactor\n1 %G\n2 %G\n"
    "****Exchange\n1 2 %J\n"
    "****Sus\nbsus 0.1\n%SWEEP";

// A copper dimer with exchange j and g-factor g (as written in the input), the
// susceptibility block ending with `sweep`, then tail.
std::string dimer_input(const std::string& j, const std::string& g, const std::string& tail,
                        const std::string& sweep = "") {
  std::string s = kDimerModel;
  const auto put = [&s](const std::string& key, const std::string& value) {
    for (std::size_t p; (p = s.find(key)) != std::string::npos;) s.replace(p, key.size(), value);
  };
  put("%G", g);
  put("%J", j);
  put("%SWEEP", sweep);
  return s + tail;
}

TEST_F(FitJobs, RecoversParametersFromDataWithKnownAnswers) {
  // chi*T of a copper dimer made by the engine itself (J = -10 cm-1, g = 2.1).
  dir_.write("made.input",
             dimer_input("-10.0", "2.1", "****Params\nopmode sim s\nhighprec\n****End\n",
                         "sweep 2 300 30\n"));
  ASSERT_EQ(run("made"), 1);
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  const std::string dimer_table = dir_.read("made_sus.res");

  // Magnetisation of a free spin 5/2 with g = 2 (Brillouin), at 2 and 10 K.
  std::ostringstream mag;
  mag.precision(17);
  for (double b : {0.5, 1.0, 2.0, 3.0, 5.0, 7.0}) {
    mag << b;
    for (double t : {2.0, 10.0}) {
      const double s = 2.5, g = 2.0;
      const double x = g * kMuB * s * b / (kBoltzmann * t);
      const double a = (2 * s + 1) / (2 * s), c = 1 / (2 * s);
      mag << " " << g * s * (a / std::tanh(a * x) - c / std::tanh(c * x));
    }
    mag << "\n";
  }

  struct Case {
    std::string name;
    std::string input;
    std::string table_suffix, table;
    std::vector<double> expected;
    double tolerance;
  };
  const std::string fit_dimer =
      "****Fit\nsimplex\n-5.0\nex 1 2 4\n--\n2.0\ngf 1 4\ngf 2 4\n--\n";
  const std::vector<Case> cases = {
      {"dimer J and g",
       dimer_input("-5.0", "2.0", fit_dimer + "****Params\nopmode fit s\n****End\n"), "_sus.exp",
       dimer_table, {-10.0, 2.1}, 1e-5},
      {"dimer J and g, total-spin states",
       dimer_input("-5.0", "2.0",
                   fit_dimer + "****Params\nopmode fit s\napprox\nnouncert\n****End\n"),
       "_sus.exp", dimer_table, {-10.0, 2.1}, 1e-5},
      {"S = 1 D from levels (D read in place of B20)",
       "****Spin\n2\n****CrystalField\n1 2 0 2.0\n****Fit\npowell\n2.0\ncf 1 2 0\n--\n"
       "****Params\nopmode fit l\nzfs 1\nnouncert\n****End\n",
       "_levels.exp", "0\n5\n5\n", {5.0}, 1e-6},
      // The residual is zero from the start: nothing to reduce, nothing to
      // estimate the scatter from.
      {"S = 1 D from levels, started at the answer",
       "****Spin\n2\n****CrystalField\n1 2 0 5.0\n****Fit\npowell\n5.0\ncf 1 2 0\n--\n"
       "****Params\nopmode fit l\nzfs 1\n****End\n",
       "_levels.exp", "0\n5\n5\n", {5.0}, 1e-12},
      {"S = 1 B20 from levels",
       "****Spin\n2\n****CrystalField\n1 2 0 2.0\n****Fit\npowell\n2.0\ncf 1 2 0\n--\n"
       "****Params\nopmode fit l\nnouncert\n****End\n",
       "_levels.exp", "0\n5\n5\n", {5.0 / 3.0}, 1e-6},
      {"S = 1 negative D from levels",
       "****Spin\n2\n****CrystalField\n1 2 0 -2.0\n****Fit\npowell\n-2.0\ncf 1 2 0\n--\n"
       "****Params\nopmode fit l\nzfs 1\nnouncert\n****End\n",
       "_levels.exp", "0\n0\n5\n", {-5.0}, 1e-6},
      {"S = 5/2 g from magnetisation",
       "****Spin\n5\n****GFactor\n1 2.1\n****Mag\ntmag 2 10\n****Fit\npowell\n2.1\ngf 1 4\n--\n"
       "****Params\nopmode fit m\nnouncert\n****End\n",
       "_mag.exp", mag.str(), {2.0}, 1e-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("fit.input", c.input);
    dir_.write("fit" + c.table_suffix, c.table);
    run("fit");
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    const std::string best = dir_.read("fit.best");
    const auto v = fitted_values(best);
    ASSERT_EQ(v.size(), c.expected.size()) << best;
    for (std::size_t k = 0; k < v.size(); ++k)
      EXPECT_NEAR(v[k], c.expected[k], c.tolerance * std::fabs(c.expected[k])) << k;
    // Data made by the engine leave a residual of rounding noise, from which no
    // uncertainty can be read: the report says nothing rather than "NaN".
    EXPECT_EQ(best.find("NaN"), std::string::npos) << best;
    EXPECT_EQ(best.find("Infinity"), std::string::npos) << best;
  }
}

// chi*T (cm3 K/mol) of a copper dimer, H = -2J S1.S2 with g and TIP, measured as
// M/B at 0.1 T: the singlet at 3J/2 and the triplet at -J/2 + g beta B m.
double dimer_chi_t(double j_cm, double g, double tip, double t) {
  constexpr double kHc = 6.62606957e-34 * 2.99792458e10, kNA = 6.02214129e23, kB = 0.1;
  const double e[4] = {1.5 * j_cm * kHc, -0.5 * j_cm * kHc - g * kMuB * kB, -0.5 * j_cm * kHc,
                       -0.5 * j_cm * kHc + g * kMuB * kB};
  const double m[4] = {0.0, -1.0, 0.0, 1.0};
  const double e0 = std::min({e[0], e[1], e[2], e[3]});
  double z = 0.0, s = 0.0;
  for (int l = 0; l < 4; ++l) {
    const double w = std::exp(-(e[l] - e0) / (kBoltzmann * t));
    z += w;
    s += w * m[l];
  }
  return (0.1 * kNA * g * kMuB * (-s / z) / kB + tip) * t;
}

// A correlated fit of three parameters (J, g and TIP of a copper dimer, the
// correlation of g and TIP near -0.96) to chi*T made by the engine with a known
// scatter of 1 %: the fit ends at the least-squares point and its uncertainties
// are the linearised covariance s^2 (A^T A)^-1 of the closed-form model, with
// s^2 = R / (N - 3).  The estimate samples the residual at a tenth of the step
// that raises it by 5 %, where it changes by 1e-4 of itself, so it holds only
// while chi*T carries far less rounding than that.
TEST_F(FitJobs, CorrelatedThreeParameterFitHasTheLinearisedUncertainties) {
  const double true_p[3] = {-20.0, 2.1, 3e-4};
  dir_.write("made.input",
             "****Spin\n1\n1\n****GFactor\n1 2.1\n2 2.1\n****Exchange\n1 2 -20.0\n"
             "****Sus\nbsus 0.1\nsweep 2 300 40\ntip 3e-4\n****Params\nopmode sim s\nhighprec\n"
             "****End\n");
  ASSERT_EQ(run("made"), 1);
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  const zan_test::Table made = zan_test::read_table(dir_.read("made_sus.res"));
  ASSERT_EQ(made.size(), 40u);
  std::vector<double> temps, y;
  std::ostringstream table;
  table.precision(17);
  for (std::size_t k = 0; k < made.size(); ++k) {
    EXPECT_NEAR(made[k][1], dimer_chi_t(true_p[0], true_p[1], true_p[2], made[k][0]),
                1e-7 * made[k][1]);
    temps.push_back(made[k][0]);
    y.push_back(made[k][1] * (1.0 + 0.01 * std::sin(2.0 * static_cast<double>(k) + 1.0)));
    table << temps.back() << " " << y.back() << "\n";
  }
  dir_.write("fit_sus.exp", table.str());
  dir_.write("fit.input",
             "****Spin\n1\n1\n****GFactor\n1 2.0\n2 2.0\n****Exchange\n1 2 -15.0\n"
             "****Sus\nbsus 0.1\n****Fit\npowell\n-40 -15 0\nex 1 2 4\n--\n1.9 2.0 2.3\n"
             "gf 1 4\ngf 2 4\n--\n0.0001\nti\n--\n****Params\nopmode fit s\nnoprint\n"
             "****End\n");
  run("fit");
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  const std::string best = dir_.read("fit.best");
  const Strings l = lines_of(best);
  ASSERT_GE(l.size(), 20u) << best;

  // The closed-form least-squares point (Gauss-Newton from the fit's point) and
  // the linearised covariance there.
  std::vector<double> p = fitted_values(best);
  ASSERT_EQ(p.size(), 3u) << best;
  const double scale[3] = {1e-3, 1e-5, 1e-8};  // steps of the central differences
  double cov[3][3] = {}, r2 = 0.0;
  for (int pass = 0; pass < 4; ++pass) {
    double ata[3][3] = {}, atr[3] = {};
    r2 = 0.0;
    for (std::size_t k = 0; k < temps.size(); ++k) {
      double a[3];
      for (int i = 0; i < 3; ++i) {
        double up[3] = {p[0], p[1], p[2]}, down[3] = {p[0], p[1], p[2]};
        up[i] += scale[i];
        down[i] -= scale[i];
        a[i] = (dimer_chi_t(up[0], up[1], up[2], temps[k]) -
                dimer_chi_t(down[0], down[1], down[2], temps[k])) / (2.0 * scale[i]);
      }
      const double r = y[k] - dimer_chi_t(p[0], p[1], p[2], temps[k]);
      r2 += r * r;
      for (int i = 0; i < 3; ++i) {
        atr[i] += a[i] * r;
        for (int j = 0; j < 3; ++j) ata[i][j] += a[i] * a[j];
      }
    }
    // (A^T A)^-1 by cofactors.
    const auto m = [&](int i, int j) { return ata[i % 3][j % 3]; };
    double inv[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        inv[j][i] = m(i + 1, j + 1) * m(i + 2, j + 2) - m(i + 1, j + 2) * m(i + 2, j + 1);
    const double det = ata[0][0] * inv[0][0] + ata[0][1] * inv[1][0] + ata[0][2] * inv[2][0];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) cov[i][j] = inv[i][j] / det;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) p[static_cast<std::size_t>(i)] += cov[i][j] * atr[j];
  }
  const double s2 = r2 / (static_cast<double>(temps.size()) - 3.0);
  double sigma[3];
  for (int i = 0; i < 3; ++i) sigma[i] = std::sqrt(s2 * cov[i][i]);

  // Value lines: value, "+/-" and sigma; the correlations as "  i  j" and F5.1.
  const std::vector<double> found = fitted_values(best);
  std::vector<double> found_sigma;
  for (const std::string& line : l)
    if (line.find("+/-") != std::string::npos)
      found_sigma.push_back(std::stod(line.substr(line.find("+/-") + 3)));
  ASSERT_EQ(found_sigma.size(), 3u) << best;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(found[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(i)], 1e-3 * sigma[i])
        << i;
    EXPECT_NEAR(found_sigma[static_cast<std::size_t>(i)], sigma[i], 0.02 * sigma[i]) << i;
  }
  const std::string pairs[3] = {"  1  2", "  1  3", "  2  3"};
  const int pi[3] = {0, 0, 1}, pj[3] = {1, 2, 2};
  for (int c = 0; c < 3; ++c) {
    const double rho = cov[pi[c]][pj[c]] / std::sqrt(cov[pi[c]][pi[c]] * cov[pj[c]][pj[c]]);
    const auto at = std::find_if(l.begin(), l.end(), [&](const std::string& line) {
      return line.rfind(pairs[c], 0) == 0;
    });
    ASSERT_NE(at, l.end()) << best;
    EXPECT_NEAR(std::stod(at->substr(6)), rho, 0.05 + 1e-9) << pairs[c];
  }
  EXPECT_LT(std::fabs(cov[1][2] / std::sqrt(cov[1][1] * cov[2][2])), 1.0);
  EXPECT_GT(std::fabs(cov[1][2] / std::sqrt(cov[1][1] * cov[2][2])), 0.9);
}

TEST_F(FitJobs, RecoversGFromAnEprSpectrumPointByPointAndInTheWaveletDomain) {
  // A spectrum of an S = 1/2 with g = 2.05 at 9.5 GHz (resonance 0.3311 T), made by
  // the engine, fitted from g = 2.04 with a first step of 1 %.
  const std::string model = "****Spin\n1\n****GFactor\n1 %G\n****EPR\nfepr 9.5\nlw 0.3\ntepr 5\n"
                            "field vector 0 0 1\n%EXTRA";
  const auto input = [&model](const std::string& g, const std::string& extra,
                              const std::string& tail) {
    std::string s = model;
    s.replace(s.find("%G"), 2, g);
    s.replace(s.find("%EXTRA"), 6, extra);
    return s + tail;
  };
  dir_.write("made.input", input("2.05", "sweep 0.31 0.35 200\n",
                                 "****Params\nopmode sim e\nhighprec\nmaxcpu 1\n****End\n"));
  ASSERT_EQ(run("made"), 1);
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  // The simulated derivative spectrum crosses zero at the resonance field.
  const Strings rows = lines_of(dir_.read("made_epr.res"));
  double crossing = 0.0;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const double b0 = std::stod(rows[k - 1].substr(0, 24)), y0 = std::stod(rows[k - 1].substr(24));
    const double b1 = std::stod(rows[k].substr(0, 24)), y1 = std::stod(rows[k].substr(24));
    if (std::fabs(y0) > 1e-3 && y0 * y1 < 0.0) crossing = b0 + (b1 - b0) * y0 / (y0 - y1);
  }
  EXPECT_NEAR(crossing, 9.5e9 * 6.62606957e-34 / (2.05 * kMuB), 2e-4);

  const std::string fit = "****Fit\npowell\n2.04\ngf 1 4\n--\n****Params\nopmode fit e\n"
                          "nouncert\nfitvigour 1\nmaxcpu 1\n****End\n";
  for (const std::string extra : {"", "wavelet\n"}) {
    SCOPED_TRACE(extra.empty() ? "point by point" : "wavelet domain");
    dir_.write("fit.input", input("2.04", extra, fit));
    dir_.write("fit_epr.exp", dir_.read("made_epr.res"));
    run("fit");
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    const auto v = fitted_values(dir_.read("fit.best"));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(v[0], 2.05, 1e-6);
  }

  // The wavelet domain needs a field range (an absorption, which one row does
  // not make zero as it makes a derivative).
  dir_.write("fit.input", input("2.04", "wavelet\ntype 0\n", fit));
  dir_.write("fit_epr.exp", "0.33 1\n");
  run("fit");
  const Strings log = zan_test::recording().text;
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[log.size() - 5],
            "ERROR: the EPR wavelet residual needs at least two distinct field points");
  EXPECT_EQ(log[log.size() - 4], "Check: fit_epr.exp");
}

TEST_F(FitJobs, VoigtFractionsStartTowardsTheOtherEnd) {
  // A Voigt fraction at 0.5 or above starts downwards, below 0.5 upwards, from 0
  // at 0.1: the second simplex vertex (evaluation 2), or the first point of
  // Powell's first line search (evaluation 3).
  struct Case {
    std::string method;
    double start, point;
  };
  const std::vector<Case> cases = {
      {"simplex", 0.7, 0.7 * 0.9}, {"simplex", 0.3, 0.3 * 1.1}, {"simplex", 0.0, 0.1},
      {"powell", 0.7, 0.7 - 0.07}, {"powell", 0.3, 0.3 + 0.03}, {"powell", 0.0, 0.1},
  };
  dir_.write("fit_epr.exp", "0.32 1\n0.33 2\n0.34 1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + std::to_string(c.start));
    std::ostringstream in;
    in << "****Spin\n1\n****GFactor\n1 2.05\n****EPR\nfepr 9.5\nlw 0.3\ntepr 5\n"
          "field vector 0 0 1\n****Fit\n"
       << c.method << "\n" << c.start << "\nvo 0\n--\n2.05\ngf 1 4\n--\n"
       << "****Params\nopmode fit e\nmaxcpu 1\nfititer 3\n****End\n";
    dir_.write("fit.input", in.str());
    run("fit");
    const auto v = reported_values(zan_test::recording().text, c.method == "simplex" ? 2 : 3);
    ASSERT_EQ(v.size(), 2u) << zan_test::text_log();
    EXPECT_NEAR(v[0], c.point, zan_test::kLastBits);
    EXPECT_EQ(v[1], 2.05);
  }
}

// ---------------------------------------------------------------------------
// A linear model through a stand-in susceptibility: chi*T(T) = g T / 100 + TIP,
// g from "gf 1 4" (the first g-matrix element) and TIP from "ti".  A fit of it is
// linear least squares, with closed-form uncertainties.

int g_sus_calls = 0;
std::function<void(int call)> g_sus_hook;

void linear_sus(const data::ModelParams& p, double tip, double, double) {
  ++g_sus_calls;
  for (int i = 1; i <= data::sus_numb; ++i)
    for (int j = 1; j <= data::sus_numt; ++j)
      data::sus_calc(i, j) = p.gmat(1, 1, 1) * data::sus_temps(j) / 100.0 + tip;
  if (g_sus_hook) g_sus_hook(g_sus_calls);
}

const std::vector<double> kTemps = {2, 5, 10, 20, 50, 100, 150, 200, 250, 300};
double scatter(int k) { return 0.01 * std::sin(2.0 * k + 1.0); }

std::string linear_table() {
  std::ostringstream s;
  s.precision(17);
  for (std::size_t k = 0; k < kTemps.size(); ++k)
    s << kTemps[k] << " " << 2.05 * kTemps[k] / 100.0 + 0.03 + scatter(static_cast<int>(k)) << "\n";
  return s.str();
}

std::string linear_input(const std::string& method, const std::string& params) {
  return "****Spin\n1\n****GFactor\n1 2.0\n****Sus\nbsus 0.1\n****Fit\n" + method +
         "\n2.0\ngf 1 4\n--\n0.01\nti\n--\n****Params\nopmode fit s\n" + params + "****End\n";
}

data::LocalTime fixed_clock() {
  data::LocalTime t;
  t.year = 2024;
  t.month = 3;
  t.day = 5;
  t.hour = 10;
  t.minute = 20;
  t.second = 30;
  t.millisecond = 400;
  return t;
}

class LinearFit : public FitJobs {
 protected:
  void SetUp() override {
    g_sus_calls = 0;
    g_sus_hook = nullptr;
    data::driver_services().calc_sus = &linear_sus;
    data::set_clock_source(&fixed_clock);
    dir_.write("lin_sus.exp", linear_table());
  }
  void TearDown() override {
    g_sus_hook = nullptr;
    FitJobs::TearDown();
  }
};

TEST_F(LinearFit, FinalReportHasTheLeastSquaresUncertainties) {
  dir_.write("lin.input", linear_input("simplex", ""));
  run("lin");
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  const std::string best = dir_.read("lin.best");

  // Closed form: X = [T/100, 1], covariance s^2 (X^T X)^-1, s^2 = R / (N - 2).
  double sxx = 0, sx = 0, sxy = 0, sy = 0;
  const double nn = static_cast<double>(kTemps.size());
  std::vector<double> y;
  for (std::size_t k = 0; k < kTemps.size(); ++k) {
    const double x = kTemps[k] / 100.0;
    y.push_back(2.05 * x + 0.03 + scatter(static_cast<int>(k)));
    sxx += x * x;
    sx += x;
    sxy += x * y.back();
    sy += y.back();
  }
  const double det = nn * sxx - sx * sx;
  const double g = (nn * sxy - sx * sy) / det;
  const double tip = (sxx * sy - sx * sxy) / det;
  double r = 0;
  for (std::size_t k = 0; k < kTemps.size(); ++k) {
    const double d = y[k] - g * kTemps[k] / 100.0 - tip;
    r += d * d;
  }
  const double s2 = r / (nn - 2);
  const double sigma_g = std::sqrt(s2 * nn / det), sigma_tip = std::sqrt(s2 * sxx / det);
  const double rho = -sx / std::sqrt(nn * sxx);

  const Strings l = lines_of(best);
  ASSERT_EQ(l.size(), 18u) << best;
  EXPECT_EQ(l[0], std::string(44, '='));
  EXPECT_EQ(l[1].substr(0, 22), "Finished Simplex with ");
  EXPECT_EQ(l[1].substr(33), " iterations");
  EXPECT_EQ(l[2], std::string(44, '-'));
  // Value lines: value, "  +/- " and sigma in 18 columns.
  const auto value_and_sigma = [](const std::string& line, double& v, double& s) {
    v = std::stod(line.substr(0, line.find("  +/- ")));
    s = std::stod(line.substr(line.find("  +/- ") + 6));
    return line.size() - line.find("  +/- ") == 6 + 18;
  };
  double v = 0, s = 0;
  EXPECT_TRUE(value_and_sigma(l[3], v, s)) << l[3];
  EXPECT_NEAR(v, g, 1e-6);
  EXPECT_NEAR(s, sigma_g, 1e-4 * sigma_g);
  EXPECT_EQ(l[4], "GF   1  4  0");
  EXPECT_EQ(l[5], std::string(44, '-'));
  EXPECT_TRUE(value_and_sigma(l[6], v, s)) << l[6];
  EXPECT_NEAR(v, tip, 1e-6);
  EXPECT_NEAR(s, sigma_tip, 1e-4 * sigma_tip);
  EXPECT_EQ(l[7], "TI   0  0  0");
  EXPECT_EQ(l[8], std::string(44, '-'));
  EXPECT_EQ(l[9], "---------- Parameter Correlations ----------");
  EXPECT_EQ(l[10], "   If magnitude of correlation is > 0.8,    ");
  EXPECT_EQ(l[11], "   then a strong correllation is present.   ");
  std::ostringstream corr;
  corr.setf(std::ios::fixed);
  corr.precision(1);
  corr << "  1  2" << std::setw(5) << rho;
  EXPECT_EQ(l[12], corr.str());
  EXPECT_EQ(l[13], std::string(44, '-'));
  EXPECT_EQ(l[14].substr(0, 10), "Residual: ");
  EXPECT_NEAR(std::stod(l[14].substr(10)), r, 1e-6 * r);
  EXPECT_EQ(l[15].substr(0, 21), "Residual reduced by: ");
  EXPECT_EQ(l[16].substr(0, 22), "                  or: ");
  EXPECT_EQ(l[16].back(), '%');
  EXPECT_EQ(l[17], std::string(44, '='));
}

TEST_F(LinearFit, FinalReportIsTheGoldenOne) {
  // Same seed, same path: the whole file is fixed.
  dir_.write("lin.input", linear_input("powell", ""));
  run("lin");
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  const std::string golden =
      zan_test::read_file(zan_test::source_dir() / "tests/zan/golden/linear_fit.best");
  EXPECT_EQ(dir_.read("lin.best"), golden);
  // The run log holds the same report lines (trailing blanks trimmed), then a
  // rule and a blank line.
  const Strings log = zan_test::recording().text;
  const Strings file = lines_of(golden);
  std::size_t at = 0;
  while (at < log.size() && log[at] != file[1]) ++at;
  ASSERT_LT(at + file.size(), log.size());
  for (std::size_t k = 1; k + 1 < file.size(); ++k) {
    std::string expected = file[k];
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    EXPECT_EQ(log[at + k - 1], expected) << k;
  }
}

TEST_F(LinearFit, WithoutUncertaintiesOrWithOneParameterTheReportIsShorter) {
  struct Case {
    std::string input, table, absent, present;
  };
  const std::string two_points = "2 0.071\n300 6.2\n";
  const std::vector<Case> cases = {
      {linear_input("simplex", "nouncert\n"), linear_table(), "+/-", "Residual reduced by: "},
      {"****Spin\n1\n****GFactor\n1 2.0\n****Sus\nbsus 0.1\n****Fit\npowell\n0.01\nti\n--\n"
       "****Params\nopmode fit s\n****End\n",
       linear_table(), "Parameter Correlations", "+/-"},
      // Two points for two parameters: nothing to estimate the scatter from.
      {linear_input("simplex", ""), two_points, "+/-",
       "--------------------------------------------\n"
       "Too few data points to estimate uncertainties\nResidual: "},
  };
  for (const Case& c : cases) {
    dir_.write("lin.input", c.input);
    dir_.write("lin_sus.exp", c.table);
    run("lin");
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    const std::string best = dir_.read("lin.best");
    EXPECT_EQ(best.find(c.absent), std::string::npos) << best;
    EXPECT_NE(best.find(c.present), std::string::npos) << best;
  }
}

TEST_F(LinearFit, SimplexEndsAtTheBetterOfItsMeanAndBestVertexWithThatPointsResidual) {
  // A tolerance of 0.1 stops the simplex before its first step: the first step
  // of 10 % leaves every coordinate within 6.5 % of the centroid.  From (2.0,
  // 0.01) the mean of the three vertices is far better than the start; from the
  // least-squares point itself it is worse, and the start is kept.  Either way
  // the reported residual is the objective at the reported point, never worse
  // than the start, and the result table holds that point's curve.
  const auto residual = [](double g, double tip) {
    double r = 0.0;
    for (std::size_t k = 0; k < kTemps.size(); ++k) {
      const double d = g * kTemps[k] / 100.0 + tip -
                       (2.05 * kTemps[k] / 100.0 + 0.03 + scatter(static_cast<int>(k)));
      r += d * d;
    }
    return r;
  };
  struct Case {
    double g, tip;       // start
    double rg, rtip;     // reported point
    int evaluations;     // three vertices, the mean, the best vertex again
  };
  const std::vector<Case> cases = {
      {2.0, 0.01, (2.0 + 2.2 + 2.0) / 3.0, (0.01 + 0.01 + 0.011) / 3.0, 4},
      {2.05, 0.03, 2.05, 0.03, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.g) + " " + std::to_string(c.tip));
    std::ostringstream in;
    in.precision(17);
    in << "****Spin\n1\n****GFactor\n1 2.0\n****Sus\nbsus 0.1\n****Fit\nsimplex\n" << c.g
       << "\ngf 1 4\n--\n" << c.tip << "\nti\n--\n****Params\nopmode fit s\nnouncert\n"
       << "fittolerance 0.1\nhighprec\n****End\n";
    dir_.write("lin.input", in.str());
    run("lin");
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    const Strings best = lines_of(dir_.read("lin.best"));
    ASSERT_GE(best.size(), 12u);
    EXPECT_EQ(std::stoi(best[1].substr(22, 11)), c.evaluations) << best[1];
    const std::vector<double> v = fitted_values(dir_.read("lin.best"));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0], c.rg, 1e-15 * c.rg);
    EXPECT_NEAR(v[1], c.rtip, 1e-15);
    // The residual line prints 17 decimals of a residual below 1.
    const double expected = residual(c.rg, c.rtip);
    const std::string& r_line = best[best.size() - 4];
    ASSERT_EQ(r_line.rfind("Residual: ", 0), 0u) << r_line;
    EXPECT_NEAR(std::stod(r_line.substr(10)), expected, 1e-17 + 1e-13 * expected);
    EXPECT_LE(expected, residual(c.g, c.tip));
    EXPECT_GE(std::stod(best[best.size() - 3].substr(21)), 0.0) << best[best.size() - 3];
    // chi*T of the reported point in every row of the result table (15 digits).
    const zan_test::Table table = zan_test::read_table(dir_.read("lin_sus.res"));
    ASSERT_EQ(table.size(), kTemps.size());
    for (const auto& row : table) {
      ASSERT_GE(row.size(), 2u);
      EXPECT_NEAR(row[1], c.rg * row[0] / 100.0 + c.rtip, 1e-14 * row[1]) << row[0];
    }
  }
}

// Powell's line searches end on a trial point beside the minimum they return:
// the result table holds the curve of the reported values, also when the tables
// are written only at the end (noprint), and a fit of one parameter (always
// Powell) does the same.
TEST_F(LinearFit, PowellsResultTableHoldsTheReportedPoint) {
  struct Case {
    std::string name, fit, params;
    double tip;  // when ti is not fitted
  };
  const std::vector<Case> cases = {
      {"g and tip", "powell\n2.0\ngf 1 4\n--\n0.01\nti\n--\n", "", 0.0},
      {"g and tip, tables at the end", "powell\n2.0\ngf 1 4\n--\n0.01\nti\n--\n",
       "noprint\n", 0.0},
      {"g alone", "simplex\n2.0\ngf 1 4\n--\n", "", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("lin.input", "****Spin\n1\n****GFactor\n1 2.0\n****Sus\nbsus 0.1\n****Fit\n" +
                                c.fit + "****Params\nopmode fit s\nnouncert\nhighprec\n" +
                                c.params + "****End\n");
    run("lin");
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    const std::vector<double> v = fitted_values(dir_.read("lin.best"));
    ASSERT_FALSE(v.empty());
    const double g = v[0], tip = v.size() > 1 ? v[1] : c.tip;
    const zan_test::Table table = zan_test::read_table(dir_.read("lin_sus.res"));
    ASSERT_EQ(table.size(), kTemps.size());
    for (const auto& row : table) {
      ASSERT_GE(row.size(), 2u);
      EXPECT_NEAR(row[1], g * row[0] / 100.0 + tip, 1e-14 * row[1]) << row[0];
    }
  }
}

TEST_F(LinearFit, BestFileKeepsTheLastImprovementWhenTheFitDoesNotFinish) {
  // The evaluations a complete fit makes before its estimate.
  dir_.write("lin.input", linear_input("simplex", ""));
  run("lin");
  const std::string complete = dir_.read("lin.best");
  const int minimiser = std::stoi(lines_of(complete)[1].substr(22, 11));

  struct Case {
    std::string name;
    std::string params;
    std::function<void(int)> hook;
    bool stop_banner;
  };
  const std::vector<Case> cases = {
      {"stopped during the estimate", "",
       [](int) {
         if (data::uncert_in_progress == 1) return_all.store(1);
       },
       false},
      {"evaluation limit during the estimate", "fititer " + std::to_string(minimiser + 7) + "\n",
       nullptr, true},
      {"evaluation limit during the minimisation", "fititer 9\n", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.path() / "lin.best");
    g_sus_hook = c.hook;
    dir_.write("lin.input", linear_input("simplex", c.params));
    run("lin");
    const Strings log = zan_test::recording().text;
    if (c.stop_banner) {
      ASSERT_GE(log.size(), 5u);
      EXPECT_EQ(log[log.size() - 5], "Fit iteration limit reached.");
      EXPECT_TRUE(zan_test::ended_normally());
    }
    const Strings best = lines_of(dir_.read("lin.best"));
    ASSERT_GE(best.size(), 3u);
    EXPECT_EQ(best[0], std::string(44, '='));
    EXPECT_EQ(best[1].rfind("Iteration: ", 0), 0u) << best[1];
    EXPECT_EQ(best.back(), std::string(44, '='));
    EXPECT_EQ(best[best.size() - 2].rfind("Residual: ", 0), 0u);
    for (const std::string& l : best) EXPECT_EQ(l.find("Finished"), std::string::npos);
    // It is the block of the best evaluation reported in the run log.
    const int k = std::stoi(best[1].substr(11));
    const auto values = reported_values(log, k);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(std::stod(best[3]), values[0]);
  }
}

// <job>.best and the result table hold the first evaluation of a fit and then
// each strict improvement, and only those: whatever stops the fit between two
// evaluations leaves the two of one point.
TEST_F(LinearFit, BestFileAndTablesFollowTheFirstEvaluationAndStrictImprovementsOnly) {
  // The fit's place is taken by a script of evaluations at chosen points.
  struct Step {
    std::vector<double> point;
    std::string flag;
    int best;  // the evaluation whose point .best and the table hold afterwards
  };
  static std::vector<Step> script;
  static std::vector<std::string> best_after, table_after, log_after;
  static zan_test::TempDir* dir = nullptr;
  dir = &dir_;
  script = {
      {{2.0, 0.01}, "", 1},          // the first evaluation
      {{2.04, 0.03}, "", 2},         // better
      {{2.04, 0.03}, "", 2},         // equal: not an improvement
      {{1.5, 0.0}, "", 2},           // worse
      {{2.05, 0.03}, "noprint", 5},  // better, printed nowhere, still kept
      {{2.05, 0.031}, "uncert", 5},  // during the estimate: never kept
  };
  best_after.clear();
  table_after.clear();
  log_after.clear();
  data::driver_services().run_fit = [] {
    data::fevals = 0;  // as the fit driver starts
    for (const Step& step : script) {
      data::noprint = step.flag == "noprint" ? 1 : 0;
      data::uncert_in_progress = step.flag == "uncert" ? 1 : 0;
      double r = 0;
      zan_test::reset_recording();
      fitting::funk(step.point, r);
      best_after.push_back(dir->exists("lin.best") ? dir->read("lin.best") : "");
      table_after.push_back(dir->exists("lin_sus.res") ? dir->read("lin_sus.res") : "");
      log_after.push_back(zan_test::text_log());
    }
    data::uncert_in_progress = 0;
  };
  dir_.write("lin.input", linear_input("simplex", ""));
  run("lin");
  ASSERT_EQ(best_after.size(), script.size());
  for (std::size_t k = 0; k < script.size(); ++k) {
    SCOPED_TRACE("after evaluation " + std::to_string(k + 1));
    const Step& best = script[static_cast<std::size_t>(script[k].best - 1)];
    const Strings file = lines_of(best_after[k]);
    ASSERT_EQ(file.size(), 11u) << best_after[k];
    EXPECT_EQ(file[1], "Iteration: " + data::fmt_i(script[k].best, 11));
    EXPECT_EQ(best_after[k], best_after[static_cast<std::size_t>(script[k].best - 1)]);
    // chi*T of the best point, to the 6 digits of the table.
    const zan_test::Table table = zan_test::read_table(table_after[k]);
    ASSERT_EQ(table.size(), kTemps.size());
    for (const auto& row : table) {
      ASSERT_GE(row.size(), 2u);
      const double expected = best.point[0] * row[0] / 100.0 + best.point[1];
      EXPECT_NEAR(row[1], expected, 5e-6 * expected) << row[0];
    }
  }
  EXPECT_NE(log_after[0].find("Iteration:           1"), std::string::npos);
  const Strings second = lines_of(best_after[1]);
  EXPECT_EQ(second[0], std::string(44, '='));
  EXPECT_EQ(second[1], "Iteration:           2");
  EXPECT_EQ(second[2], std::string(44, '-'));
  EXPECT_EQ(second[3], "2.0400000000000000");
  EXPECT_EQ(second[4], "GF   1  4");
  EXPECT_EQ(second[5], std::string(44, '-'));
  EXPECT_EQ(second[6], "0.0300000000000000");
  EXPECT_EQ(second[7], "TI");
  EXPECT_EQ(second[8], std::string(44, '-'));
  EXPECT_EQ(second[9].rfind("Residual: ", 0), 0u);
  EXPECT_EQ(second[10], std::string(44, '='));
  EXPECT_EQ(log_after[4], "");  // noprint: nothing in the run log
  EXPECT_EQ(log_after[5], "");
}

TEST_F(LinearFit, StartingSimplexAndDirections) {
  struct Case {
    std::string method;
    double g, tip;
    int evaluation;
    std::vector<double> point;
  };
  const std::vector<Case> cases = {
      // Simplex rows 2 and 3: one coordinate moved by 10 %, or to 0.5 from 0.
      {"simplex", 2.0, 0.0, 2, {2.2, 0.0}},
      {"simplex", 2.0, 0.0, 3, {2.0, 0.5}},
      // Powell's first line search tries the start plus the first direction.
      {"powell", 2.0, 0.0, 3, {2.2, 0.0}},
      {"powell", 0.0, 0.01, 3, {0.5, 0.01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + std::to_string(c.evaluation));
    std::ostringstream in;
    in << "****Spin\n1\n****GFactor\n1 2.0\n****Sus\nbsus 0.1\n****Fit\n" << c.method << "\n"
       << c.g << "\ngf 1 4\n--\n" << c.tip << "\nti\n--\n****Params\nopmode fit s\nfititer 3\n****End\n";
    dir_.write("lin.input", in.str());
    run("lin");
    const auto v = reported_values(zan_test::recording().text, c.evaluation);
    ASSERT_EQ(v.size(), 2u) << zan_test::text_log();
    EXPECT_NEAR(v[0], c.point[0], zan_test::kLastBits);
    EXPECT_NEAR(v[1], c.point[1], zan_test::kLastBits);
  }
}

TEST_F(LinearFit, AResidualThatIsNotANumberEndsTheFitAfterItsReport) {
  g_sus_hook = [](int call) {
    if (call == 3) data::sus_calc(1, 2) = std::nan("");
  };
  dir_.write("lin.input", linear_input("simplex", ""));
  run("lin");
  const Strings log = zan_test::recording().text;
  ASSERT_GE(log.size(), 7u);
  EXPECT_EQ(log[log.size() - 2].rfind("ZAN exits erroneously", 0), 0u);
  // The residual's own report and dump come first, then the kill.
  std::size_t k = 0;
  while (k < log.size() && log[k] != "Sus residual is NaN or infinite") ++k;
  ASSERT_LT(k, log.size());
  EXPECT_EQ(log[k - 1], std::string(44, '-'));
  EXPECT_EQ(g_sus_calls, 3);  // no evaluation after it
}

TEST_F(LinearFit, AProductOfResidualsTooLargeForADoubleEndsTheFitAfterItsResidualLine) {
  // Magnetisation and susceptibility residuals of about 1e200 each: each is a
  // number, their product is not.
  data::driver_services().calc_mag = [](const data::ModelParams&, double) {
    data::mag_calc.fill(1e100);
  };
  g_sus_hook = [](int call) {
    if (call == 2) data::sus_calc.fill(1e100);
  };
  dir_.write("lin_mag.exp", "1 0.5\n2 0.9\n");
  dir_.write("lin.input",
             "****Spin\n1\n****GFactor\n1 2.0\n****Sus\nbsus 0.1\n****Mag\ntmag 2\n****Fit\n"
             "simplex\n2.0\ngf 1 4\n--\n0.01\nti\n--\n****Params\nopmode fit ms\n****End\n");
  run("lin");
  const Strings log = zan_test::recording().text;
  ASSERT_GE(log.size(), 9u);
  EXPECT_EQ(log[log.size() - 2].rfind("ZAN exits erroneously", 0), 0u);
  EXPECT_EQ(log[log.size() - 8], "Residual: " + std::string(18, ' ') + "Infinity");
  EXPECT_EQ(log[log.size() - 7], std::string(44, '='));
  EXPECT_EQ(log[log.size() - 6], "Residual is NaN or infinite");
  // The trial point of the second vertex: g moved by fitvigour.
  EXPECT_EQ(log[log.size() - 5], "Trial value of parameter 1 (GF   1  4): 2.2000000000000002");
  EXPECT_EQ(log[log.size() - 4], "Trial value of parameter 2 (TI): 0.0100000000000000");
  // The tables of the failing model are written.
  EXPECT_NE(dir_.read("lin_sus.res").find("0.100000E+101"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Whatever ends a fit (its own end, the evaluation limit, a stop), its result
// table and the last curve sent to the window are those of the point that
// <job>.best reports: a simulation at the values printed there writes the same
// table and sends the same curve, and the run log's last residual is that
// point's.

// chi*T of a copper dimer (J = -10 cm-1, g = 2.1) with a scatter of 1 %, at the
// temperatures of "sweep 10 100 10".
std::string dimer_fit_table() {
  std::ostringstream s;
  s.precision(17);
  for (int k = 0; k < 10; ++k) {
    const double t = 10.0 * (k + 1);
    s << t << " " << dimer_chi_t(-10.0, 2.1, 0.0, t) * (1.0 + 0.01 * std::sin(2.0 * k + 1.0))
      << "\n";
  }
  return s.str();
}

// The dimer's susceptibility as the engine computes it, with the window's Stop
// pressed during evaluation g_stop_in (0: never).
int g_stop_in = 0;
int g_dimer_evaluations = 0;
void sus_then_stop(const data::ModelParams& p, double tip, double zj, double imp) {
  data::default_driver_services().calc_sus(p, tip, zj, imp);
  if (++g_dimer_evaluations == g_stop_in) return_all.store(1);
}

// The residual of each evaluation the run log reports, by its number.
std::map<int, double> reported_residuals(const Strings& log) {
  std::map<int, double> r;
  int k = 0;
  for (const std::string& l : log) {
    if (l.rfind("Iteration: ", 0) == 0) k = std::stoi(l.substr(11));
    if (l.rfind("Residual: ", 0) == 0 && k > 0) r.emplace(k, std::stod(l.substr(10)));
  }
  return r;
}

// The last line of the log that begins with `head`.
std::string last_line(const Strings& log, const std::string& head) {
  for (auto l = log.rbegin(); l != log.rend(); ++l)
    if (l->rfind(head, 0) == 0) return *l;
  return "";
}

TEST_F(FitJobs, WhateverEndsAFitItsTablesAreThoseOfThePointItsBestFileReports) {
  const std::string fit = "****Fit\nsimplex\n-5.0\nex 1 2 4\n--\n2.0\ngf 1 4\ngf 2 4\n--\n";
  const auto fit_input = [&fit](const std::string& params) {
    return dimer_input("-5.0", "2.0", fit + "****Params\nopmode fit s\n" + params + "****End\n");
  };
  dir_.write("fit_sus.exp", dimer_fit_table());
  data::driver_services().calc_sus = &sus_then_stop;

  // The evaluations of the whole fit.  The 5th is worse than the 2nd, which
  // improves on the 1st: the limit or a stop there leaves a point behind the
  // last evaluation.
  g_stop_in = 0;
  dir_.write("fit.input", fit_input(""));
  run("fit");
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  const std::map<int, double> residuals = reported_residuals(zan_test::recording().text);
  const std::string finished = last_line(zan_test::recording().text, "Finished Simplex with ");
  ASSERT_FALSE(finished.empty());
  const int minimiser = std::stoi(finished.substr(22, 11));
  ASSERT_EQ(static_cast<int>(residuals.size()), minimiser);
  ASSERT_LT(residuals.at(2), residuals.at(1));
  for (int k = 3; k <= 5; ++k) ASSERT_GT(residuals.at(k), residuals.at(2)) << k;
  // The best of the first k evaluations (the first of equal ones).
  const auto best_of_first = [&residuals](int k) {
    int best = 1;
    for (int i = 2; i <= k; ++i)
      if (residuals.at(i) < residuals.at(best)) best = i;
    return best;
  };

  struct Case {
    std::string name, params;
    int stop_in;              // evaluation during which Stop is pressed; 0: none
    int best;                 // evaluation whose block .best holds; 0: the final report
    bool log_ends_with_best;  // the run log's last residual is the best point's
  };
  const std::vector<Case> cases = {
      {"own end", "", 0, 0, true},
      {"evaluation limit", "fititer 5\n", 0, 2, true},
      {"evaluation limit, noprint", "fititer 5\nnoprint\n", 0, 2, false},
      {"evaluation limit during the uncertainty estimate",
       "fititer " + std::to_string(minimiser + 5) + "\n", 0, best_of_first(minimiser), true},
      // The run log takes no line after a stop: its last residual is the 5th.
      {"stop", "", 6, 2, false},
      {"stop, noprint", "noprint\n", 6, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"fit.best", "fit_sus.res"})
      std::filesystem::remove(dir_.path() / name);
    g_stop_in = c.stop_in;
    g_dimer_evaluations = 0;
    dir_.write("fit.input", fit_input(c.params));
    run("fit");
    const Strings log = zan_test::recording().text;
    const std::vector<double> curve = zan_test::values_of("sus_cal");
    EXPECT_EQ(zan_test::ended_normally(), c.stop_in == 0) << zan_test::text_log();
    if (c.stop_in > 0) {
      EXPECT_EQ(g_dimer_evaluations, c.stop_in);
    }

    const Strings best = lines_of(dir_.read("fit.best"));
    ASSERT_GE(best.size(), 10u);
    std::string residual = best[best.size() - 2];
    if (c.best == 0) {
      EXPECT_EQ(best[1], finished);
      residual = last_line(best, "Residual: ");
    } else {
      EXPECT_EQ(best[1], "Iteration: " + data::fmt_i(c.best, 11));
    }
    ASSERT_EQ(residual.rfind("Residual: ", 0), 0u) << residual;
    if (c.log_ends_with_best) {
      EXPECT_EQ(last_line(log, "Residual: "), residual);
    }
    if (c.params.rfind("fititer 5", 0) == 0) {
      // The fifth evaluation completes, then the limit message: no evaluation
      // after it is counted, and the point evaluated again is reported under
      // its own number.
      ASSERT_GE(log.size(), 5u);
      EXPECT_EQ(log[log.size() - 5], "Fit iteration limit reached.");
      if (c.log_ends_with_best) {
        EXPECT_EQ(reported_residuals(log).rbegin()->first, 5);
        EXPECT_EQ(last_line(log, "Iteration: "), best[1]);
      }
    }

    // A simulation at the printed values (17 digits, so the very doubles), on
    // the measured temperatures.
    const std::vector<double> v = block_values(best, 3);
    ASSERT_EQ(v.size(), 2u);
    std::ostringstream j, g;
    j.precision(17);
    g.precision(17);
    j << v[0];
    g << v[1];
    g_stop_in = 0;
    dir_.write("sim.input", dimer_input(j.str(), g.str(), "****Params\nopmode sim s\n****End\n",
                                        "sweep 10 100 10\n"));
    run("sim");
    ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    EXPECT_EQ(dir_.read("fit_sus.res"), dir_.read("sim_sus.res"));
    if (c.stop_in == 0) {
      // The last curve sent (temperatures, then chi*T).
      const std::vector<double> sim_curve = zan_test::values_of("sus_cal");
      ASSERT_EQ(sim_curve.size(), 20u);
      ASSERT_GE(curve.size(), 20u);
      EXPECT_EQ(std::vector<double>(curve.end() - 20, curve.end()), sim_curve);
    }
  }
}

// ---------------------------------------------------------------------------

// A model that fails at a trial point names the point: an orbital reduction of
// -1e308 (a value no model block limits) makes the Hamiltonian not a number.
TEST_F(FitJobs, AModelThatFailsAtATrialPointNamesThePoint) {
  dir_.write("or_sus.exp", "2 0.3\n10 0.35\n300 0.4\n");
  dir_.write("or.input",
             "****Spin\n1\n****Orbit\n2\n****MetalType\n1\n****SOCoupling\n1 -600\n"
             "****OReduction\n1 0.9\n****Sus\nbsus 0.1\n****Fit\npowell\n-1e308\nor 1\n--\n"
             "****Params\nopmode fit s\n****End\n");
  run("or");
  const Strings log = zan_test::recording().text;
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[log.size() - 2].rfind("ZAN exits erroneously", 0), 0u);
  EXPECT_EQ(log[log.size() - 4], "Trial value of parameter 1 (OR   1): -0.1000000000000E+309");
  EXPECT_NE(log[log.size() - 5].find("is NaN"), std::string::npos) << zan_test::text_log();
}

TEST_F(FitJobs, FirstEvaluationBuildsTheModelTheSimulationUses) {
  // Rotated zero-field tensor read as D, anisotropic and antisymmetric exchange,
  // a rotated exchange matrix: the fit's trial model at the input's values gives
  // the simulation's results, digit for digit.
  const std::string model =
      "****Spin\n2\n1\n"
      "****GFactor\n1 2.0 2.1 2.2\n2 2.05\n"
      "****Exchange\n1 2 -3.0 -2.5 -2.0\n"
      "****Antisymmetric\n1 2 0.3 -0.2 0.1\n"
      "****CrystalField\n1 2 0 4.0\n1 2 2 0.5\n"
      "****Sus\nbsus 0.5\n%SWEEP"
      "%FIT****Params\nopmode %MODE s\nzfs 1\nrotate 1 10 20 30\nexrotate 1 2 5 15 25\nhighprec\n%EXTRA****End\n";
  const auto input = [&model](bool fit) {
    std::string s = model;
    const auto put = [&s](const std::string& k, const std::string& v) {
      s.replace(s.find(k), k.size(), v);
    };
    put("%SWEEP", fit ? "" : "sweep 2 100 8\n");
    put("%FIT", fit ? "****Fit\npowell\n0.1\nex 1 2 7\n--\n-3.0\nex 1 2 1\n--\n" : "");
    put("%MODE", fit ? "fit" : "sim");
    put("%EXTRA", fit ? "fititer 1\n" : "");
    return s;
  };
  dir_.write("sim.input", input(false));
  run("sim");
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  dir_.write("fit.input", input(true));
  dir_.write("fit_sus.exp", dir_.read("sim_sus.res"));
  run("fit");
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  EXPECT_EQ(dir_.read("fit_sus.res"), dir_.read("sim_sus.res"));
}

}  // namespace
