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

// An isotropic spin cluster in closed form: its multiplets (energy in cm-1 under
// H = -2 sum J S_a.S_b, doubled total spin) with one g for every site, so that
// the levels in a field B along z are E + g beta B M for M = -S..S.  Sums in long
// double, so that the reference carries no rounding worth counting.
struct Cluster {
  struct Multiplet {
    double e_cm;
    int two_s;
  };
  std::vector<Multiplet> multiplets;
  double g = 2.0;

  // Calls f(E in J, 2M) for every level at field b.
  template <class F>
  void each_level(double b, F f) const {
    for (const Multiplet& m : multiplets)
      for (int two_m = -m.two_s; two_m <= m.two_s; two_m += 2)
        f(static_cast<long double>(m.e_cm) * data::energyconvert +
              0.5L * two_m * g * data::beta * b,
          two_m);
  }
  // Boltzmann averages of 1, E, E^2 and -g M (E from the lowest level at b).
  struct Averages {
    long double z = 0, e = 0, e2 = 0, moment = 0;
  };
  Averages averages(double b, double t) const {
    long double low = INFINITY;
    each_level(b, [&](long double e, int) { low = std::min(low, e); });
    const long double kt = static_cast<long double>(data::kBoltzmann) * t;
    Averages a;
    each_level(b, [&](long double e, int two_m) {
      const long double u = (e - low) / kt, w = std::exp(-u);
      a.z += w;
      a.e += u * w;
      a.e2 += u * u * w;
      a.moment += -0.5L * two_m * g * w;
    });
    a.e /= a.z;
    a.e2 /= a.z;
    a.moment /= a.z;
    return a;
  }
  long double ln_z(double b, double t) const {
    long double low = INFINITY, z = 0;
    each_level(b, [&](long double e, int) { low = std::min(low, e); });
    each_level(b, [&](long double e, int) {
      z += std::exp(-(e - low) / (static_cast<long double>(data::kBoltzmann) * t));
    });
    return std::log(z) - low / (static_cast<long double>(data::kBoltzmann) * t);
  }
  // Magnetisation in Bohr magnetons, M = <-g M>.
  double moment(double b, double t) const { return static_cast<double>(averages(b, t).moment); }
  // The same as kT [ln Z(b + h) - ln Z(b - h)] / (2 h beta): the exact value of
  // a central difference over the step h, so that its difference from moment()
  // is the truncation error of the step.
  double moment_difference(double b, double t, double h) const {
    const long double kt = static_cast<long double>(data::kBoltzmann) * t;
    return static_cast<double>(kt * (ln_z(b + h, t) - ln_z(b - h, t)) /
                               (2.0L * h * data::beta));
  }
  // chi T (cm3 K/mol) in the M/B form from the magnetisation m (Bohr magnetons).
  static double chi_t(double m, double b, double t) {
    return 0.1 * data::kAvogadro * data::beta * m / b * t;
  }
  // Heat capacity C/R, the variance of E/kT.
  double heat(double b, double t) const {
    const Averages a = averages(b, t);
    return static_cast<double>(a.e2 - a.e * a.e);
  }
  // Levels in cm-1 above the lowest one at zero field, ascending.
  std::vector<double> levels() const {
    std::vector<double> l;
    each_level(0.0, [&](long double e, int) { l.push_back(static_cast<double>(e / data::energyconvert)); });
    std::sort(l.begin(), l.end());
    const double low = l.front();
    for (double& v : l) v -= low;
    return l;
  }
  // The spectral radius (J) of the Hamiltonian at field b: the exchange and Zeeman
  // operators are traceless, so their levels lie about zero.
  double norm(double b) const {
    long double r = 0;
    each_level(b, [&](long double e, int) { r = std::max(r, std::fabs(e)); });
    return static_cast<double>(r);
  }
  // The range of the levels (J) at field b.
  double spread(double b) const {
    long double low = INFINITY, high = -INFINITY;
    each_level(b, [&](long double e, int) {
      low = std::min(low, e);
      high = std::max(high, e);
    });
    return static_cast<double>(high - low);
  }
  long long states() const {
    long long n = 0;
    for (const Multiplet& m : multiplets) n += m.two_s + 1;
    return n;
  }
};

// E(S) = -J [S(S+1) - 3/2].
Cluster dimer(double j, double g) {
  return {{{1.5 * j, 0}, {-0.5 * j, 2}}, g};
}
// Spins 1/2 on a scalene triangle: the quartet at -(J12 + J13 + J23)/2, two
// doublets at (J12 + J13 + J23)/2 -+ sqrt(J12^2 + J13^2 + J23^2 - J12 J13 -
// J12 J23 - J13 J23).
Cluster triangle(double j12, double j13, double j23, double g) {
  const double sum = j12 + j13 + j23;
  const double split =
      std::sqrt(j12 * j12 + j13 * j13 + j23 * j23 - j12 * j13 - j12 * j23 - j13 * j23);
  return {{{-0.5 * sum, 3}, {0.5 * sum - split, 1}, {0.5 * sum + split, 1}}, g};
}
// Four spins 5/2 on a ring with one J: H = -2J S13.S24 with the pair spins S13
// and S24 of opposite corners, so E = -J [S(S+1) - S13(S13+1) - S24(S24+1)].
Cluster ring_of_four(double j, double g) {
  Cluster c{{}, g};
  for (int s13 = 0; s13 <= 5; ++s13)
    for (int s24 = 0; s24 <= 5; ++s24)
      for (int s = std::abs(s13 - s24); s <= s13 + s24; ++s)
        c.multiplets.push_back({-j * (s * (s + 1) - s13 * (s13 + 1) - s24 * (s24 + 1)), 2 * s});
  return c;
}

// The closed form of the ring itself at 2 T, where a tolerance fitted to one set
// of BLAS kernels once let the exact path through on some processors only: M at
// 2 K and 5 K as a 40-digit evaluation of the same sums with the engine's
// constants gives it.
TEST_F(Coupled, ClosedFormOfTheRingOfFourSpinsFiveHalves) {
  const Cluster ring = ring_of_four(-5.0, 2.1);
  EXPECT_EQ(ring.states(), 1296);
  EXPECT_NEAR(ring.moment(2.0, 2.0), 0.0060558640018112355, 1e-12 * 0.0060558640018112355);
  EXPECT_NEAR(ring.moment(2.0, 5.0), 0.12038024048653996, 1e-12 * 0.12038024048653996);
  // The singlet lowest, the triplet 10 cm-1 above it (-2J per step of S with
  // both pair spins 5).
  const std::vector<double> l = ring.levels();
  EXPECT_EQ(l[0], 0.0);
  EXPECT_NEAR(l[1], 10.0, 1e-12);
}

// A Cu(II) dimer, a scalene triangle of spins 1/2 and a ring of four spins 5/2
// (1296 product states, eigenvalues only in the block solver) with equal g: the
// total-spin model is exact, so the full product-basis path and the total-spin
// path each give the closed form of every level and observable.
//
// Each path carries the rounding of its levels, at most solve_rounding of the
// full order and the spectral radius at the largest field used (the blocks of
// the total-spin path are smaller): the levels differ from the closed form by
// twice that (a level above the lowest), M and chi T by the moment rounding of
// their field steps, C/R by the heat-capacity rounding; M and chi T also by the
// truncation error of their central differences, taken from the closed form
// itself.  The MCE integrates nested field and temperature differences by the
// trapezoid rule; both paths take the same points, so they are compared with
// each other, within the sum of their roundings.
TEST_F(Coupled, TotalSpinAndExactPathsGiveTheClosedForm) {
  struct Pair {
    int a, b;
    double j;
  };
  const double g = 2.1;
  const struct {
    const char* name;
    std::initializer_list<int> twos;
    std::vector<Pair> pairs;
    const char* letters;
    Cluster closed;
  } cases[] = {
      {"Cu2 dimer", {1, 1}, {{1, 2, -10.0}}, "mcshl", dimer(-10.0, g)},
      {"triangle", {1, 1, 1}, {{1, 2, -5.0}, {1, 3, -8.0}, {2, 3, -12.0}}, "mcshl",
       triangle(-5.0, -8.0, -12.0, g)},
      {"ring of four spins 5/2", {5, 5, 5, 5}, {{1, 2, -5.0}, {2, 3, -5.0}, {3, 4, -5.0}, {1, 4, -5.0}},
       "mshl", ring_of_four(-5.0, g)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model(c.twos, g);
    for (const Pair& p : c.pairs) exchange(p.a, p.b, p.j);
    grids();
    data::operationmodeb = c.letters;
    data::levs_calc.allocate(data::totaldim);
    ASSERT_EQ(c.closed.states(), data::totaldim);
    const auto wants = [&](char l) { return std::string(c.letters).find(l) != std::string::npos; };
    // The error of the levels of a path at the largest field of a difference
    // about b (the steps are far below a tesla): the rounding of the solve, and in
    // the total-spin path also its 2 sqrt(3) of 15 significant digits,
    // 3.46410161513775, which makes every exchange energy smaller by a relative
    // 1.3e-15.
    const double short_constant =
        static_cast<double>(1.0L - 3.46410161513775L / (2.0L * std::sqrt(3.0L)));
    const auto level_error = [&](double b, int path) {
      const double norm = c.closed.norm(b + 1.0);
      return zan_test::solve_rounding(static_cast<double>(data::totaldim), norm) +
             (path == 1 ? short_constant * norm : 0.0);
    };

    exact();
    ASSERT_FALSE(data::aborted()) << zan_test::text_log();
    const auto exact_tables = results();
    const std::vector<double> exact_levels_cm = exact_levels();
    zan_test::reset_recording();
    total_spin();
    ASSERT_FALSE(data::aborted()) << zan_test::text_log();
    const auto total_spin_tables = results();
    const std::vector<double> total_spin_levels_cm = levels();

    const std::vector<double> closed_levels = c.closed.levels();
    for (int path = 0; path < 2; ++path) {
      SCOPED_TRACE(path == 0 ? "exact path" : "total-spin path");
      const std::vector<double>* got = path == 0 ? &exact_levels_cm : &total_spin_levels_cm;
      const double level_tol = 2.0 * level_error(0.0, path) / data::energyconvert;
      ASSERT_EQ(got->size(), closed_levels.size());
      for (std::size_t k = 0; k < got->size(); ++k)
        EXPECT_NEAR((*got)[k], closed_levels[k], level_tol) << k;
    }

    for (int path = 0; path < 2; ++path) {
      SCOPED_TRACE(path == 0 ? "exact path" : "total-spin path");
      const auto& tables = path == 0 ? exact_tables : total_spin_tables;
      // mag_calc(t, i): temperatures fastest.
      for (int i = 1; i <= data::mag_numb; ++i)
        for (int t = 1; t <= data::mag_numt; ++t) {
          const double b = data::mag_fields(i), temp = data::mag_temps(t);
          const double h = props::frame::field_step(b, props::kStepThird);
          const double want = c.closed.moment(b, temp);
          const double tol = zan_test::moment_rounding(level_error(b, path), h) / data::beta +
                             std::fabs(c.closed.moment_difference(b, temp, h) - want);
          EXPECT_NEAR(tables[0][(t - 1) + (i - 1) * data::mag_numt], want, tol)
              << "M at " << b << " T, " << temp << " K";
        }
      // sus_calc(i, t): fields fastest.
      for (int i = 1; i <= data::sus_numb; ++i)
        for (int t = 1; t <= data::sus_numt; ++t) {
          const double b = data::sus_fields(i), temp = data::sus_temps(t);
          const double h = props::frame::field_step(b, props::kStepTwoNinths);
          const double want = Cluster::chi_t(c.closed.moment(b, temp), b, temp);
          const double tol =
              Cluster::chi_t(zan_test::moment_rounding(level_error(b, path), h) / data::beta, b, temp) +
              Cluster::chi_t(std::fabs(c.closed.moment_difference(b, temp, h) -
                                       c.closed.moment(b, temp)), b, temp);
          EXPECT_NEAR(tables[2][(i - 1) + (t - 1) * data::sus_numb], want, tol)
              << "chi T at " << b << " T, " << temp << " K";
        }
      // heat_calc(i, t): fields fastest.
      for (int i = 1; i <= data::heat_numb; ++i)
        for (int t = 1; t <= data::heat_numt; ++t) {
          const double b = data::heat_fields(i), temp = data::heat_temps(t);
          const double want = c.closed.heat(b, temp);
          const double tol = zan_test::heat_capacity_rounding(
              level_error(b, path) / (data::kBoltzmann * temp), want);
          EXPECT_NEAR(tables[3][(i - 1) + (t - 1) * data::heat_numb], want, tol)
              << "C/R at " << b << " T, " << temp << " K";
        }
    }
    if (wants('c')) {
      // -dS = 1000 N_A / mass times the integral up to B of dM/dT, each moment a
      // difference over a field step of at least eps^(1/3) T.
      const double h_min = props::frame::field_step(0.0, props::kStepThird);
      ASSERT_EQ(exact_tables[1].size(), total_spin_tables[1].size());
      for (int i = 1; i <= data::mce_numb; ++i)
        for (int t = 1; t <= data::mce_numt; ++t) {
          const double b = data::mce_fields(i), temp = data::mce_temps(t);
          const double moment_error =
              zan_test::moment_rounding(level_error(b, 0) + level_error(b, 1), h_min);
          const double slope_error = zan_test::moment_slope_rounding(
              moment_error, c.closed.spread(b) / (data::kBoltzmann * temp), temp);
          const double tol = 1000.0 * data::kAvogadro / data::mce_mass * b * slope_error;
          const std::size_t k = static_cast<std::size_t>((i - 1) + (t - 1) * data::mce_numb);
          EXPECT_NEAR(total_spin_tables[1][k], exact_tables[1][k], tol)
              << "-dS at " << b << " T, " << temp << " K";
        }
    }
    // The twins run in the order m, c, s, h whatever the order of the letters.
    std::vector<std::string> signals;
    const char letter[4] = {'m', 'c', 's', 'h'};
    const char* const signal[4] = {"magC", "mceC", "susC", "heaC"};
    for (std::size_t t = 0; t < 4; ++t)
      if (wants(letter[t])) signals.push_back(signal[t]);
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
