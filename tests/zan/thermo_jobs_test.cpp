// Whole thermodynamic jobs, from the input file through the reader, the
// Hamiltonian and the calculators to the result tables: every row of the tables
// against closed-form physics.  These catch what the calculator tests with a
// hand-filled model state cannot: a model whose crystal field the reader and the
// calculators hand over inconsistently (the real-matrix shortcut carries no
// crystal field, so an anisotropic model must never take it).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/recording_bridge.h"
#include "support/test_util.h"

namespace {

constexpr double kB = 1.3806488e-23;
constexpr double kNA = 6.02214129e23;
constexpr double kBeta = 9.27400968e-24;
constexpr double kHc = 1.986445683269303e-23;  // J per cm-1
constexpr double kR = kNA * kB;

using zan_test::Table;

Table read_table(const std::filesystem::path& p) { return zan_test::read_table(zan_test::read_file(p)); }

// Runs a job in `dir` and expects its normal end.
void run(const zan_test::TempDir& dir, const std::string& job) {
  testing::internal::CaptureStdout();
  zan_test::run_job(dir.str(), job);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
}

// Free spin S = twos/2 with levels g m beta B: ln Z and its moments.
struct FreeSpin {
  int twos;
  double g;
  double mean_m(double b, double t) const {  // <m>, shifted weights
    double z = 0, s = 0;
    for (int m2 = -twos; m2 <= twos; m2 += 2) {
      const double w = std::exp(g * 0.5 * (m2 - twos) * kBeta * b / (kB * t));
      z += w;
      s += 0.5 * m2 * w;
    }
    return s / z;
  }
  double entropy(double b, double t) const {  // per mole, J/(K mol)
    double z = 0, u = 0;
    for (int m2 = -twos; m2 <= twos; m2 += 2) {
      const double e = g * 0.5 * (twos - m2) * kBeta * b;  // above the lowest level
      const double w = std::exp(-e / (kB * t));
      z += w;
      u += e * w;
    }
    return kR * (std::log(z) + u / z / (kB * t));
  }
  // chi T (cm3 K/mol) as M/B, magnetisation in Bohr magnetons.
  double chi_t(double b, double t) const { return 0.1 * kNA * kBeta * g * mean_m(b, t) / b * t; }
  double moment(double b, double t) const { return g * mean_m(b, t); }
  double heat(double b, double t) const {  // C/R
    const double x = g * 0.5 * kBeta * b / (kB * t), a = twos + 1.0;
    return x * x * (1.0 / std::pow(std::sinh(x), 2) - a * a / std::pow(std::sinh(a * x), 2));
  }
};

// S = 1 with H = D Sz^2 at zero field (D in cm-1): chi T parallel and
// perpendicular (cm3 K/mol) and the singlet-doublet Schottky C/R.
struct AxialSpinOne {
  double d, g = 2.0;
  double par(double t) const {
    const double e = std::exp(-d * kHc / (kB * t));
    return 0.1 * kNA * g * g * kBeta * kBeta / kB * 2.0 * e / (1.0 + 2.0 * e);
  }
  double perp(double t) const {
    const double e = std::exp(-d * kHc / (kB * t));
    return 0.1 * kNA * g * g * kBeta * kBeta * 2.0 * t / (d * kHc) * (1.0 - e) / (1.0 + 2.0 * e);
  }
  double heat(double t) const {
    const double x = d * kHc / (kB * t), r = 2.0 * std::exp(-x);
    return x * x * r / ((1.0 + r) * (1.0 + r));
  }
};

// got agrees with want within rel and abs_tol, plus the rounding of the printed
// value (six significant digits: at most 5e-6 of the value).
void expect_close(double got, double want, double rel, double abs_tol, const std::string& where) {
  EXPECT_NEAR(got, want, (rel + 5e-6) * std::fabs(want) + abs_tol) << where;
}
std::string at(const char* what, double t, int col) {
  return std::string(what) + " T " + std::to_string(t) + " column " + std::to_string(col);
}

// The shipped free-spin example: Curie-Brillouin chi T, the Brillouin function,
// the entropy change and the Zeeman Schottky anomaly of S = 7/2, g = 2.
TEST(ThermoJobs, FreeSpinSevenHalvesExample) {
  const std::string job = "gd_free_ion_thermo";
  zan_test::TempDir dir;
  std::filesystem::copy(zan_test::source_dir() / "examples" / job, dir.path());
  run(dir, job);
  const FreeSpin gd{7, 2.0};

  const Table sus = read_table(dir.path() / (job + "_sus.res"));
  ASSERT_EQ(sus.size(), 50u);
  for (const auto& r : sus) expect_close(r[1], gd.chi_t(0.1, r[0]), 1e-6, 0, at("sus", r[0], 1));
  EXPECT_NEAR(sus.back()[1], 7.87811, 1e-5);

  const Table mag = read_table(dir.path() / (job + "_mag.res"));
  ASSERT_EQ(mag.size(), 15u);
  const double tmag[] = {2, 4, 10};
  for (const auto& r : mag)
    for (int k = 0; k < 3; ++k)
      expect_close(r[k + 1], gd.moment(r[0], tmag[k]), 1e-6, 1e-6, at("mag", tmag[k], k + 1));

  // -dS per kg (molar mass 1000 g/mol, so per mole too) from about 5 microtesla
  // up to the final field; the 200-interval trapezoid rule is good to 2e-4.
  const Table mce = read_table(dir.path() / (job + "_mce.res"));
  ASSERT_EQ(mce.size(), 10u);
  const double bmce[] = {1, 3, 5, 7};
  for (const auto& r : mce)
    for (int i = 0; i < 4; ++i)
      expect_close(r[i + 1], gd.entropy(0.0, r[0]) - gd.entropy(bmce[i], r[0]), 2e-4, 0,
                   at("mce", r[0], i + 1));

  const Table heat = read_table(dir.path() / (job + "_heat.res"));
  ASSERT_EQ(heat.size(), 40u);
  const double bheat[] = {0.5, 1, 3};
  for (const auto& r : heat)
    for (int i = 0; i < 3; ++i)
      expect_close(r[i + 1], gd.heat(bheat[i], r[0]), 1e-5, 2e-6, at("heat", r[0], i + 1));
}

// The shipped axial S = 1 example (D = 5 cm-1): the tensor is diagonal with
// chi_zz T parallel and chi_xx T = chi_yy T perpendicular, and the zero-field heat
// capacity is the Schottky anomaly of the doublet above the singlet.
TEST(ThermoJobs, AxialSpinOneExample) {
  const std::string job = "s_one_zfs_tensor";
  zan_test::TempDir dir;
  std::filesystem::copy(zan_test::source_dir() / "examples" / job, dir.path());
  run(dir, job);
  const AxialSpinOne s1{5.0};

  const Table tensor = read_table(dir.path() / (job + "_tensor.res"));
  ASSERT_EQ(tensor.size(), 30u);
  for (const auto& r : tensor) {
    ASSERT_EQ(r.size(), 7u);
    const double t = r[0];
    expect_close(r[1], s1.perp(t), 1e-4, 2e-6, at("xx", t, 1));
    expect_close(r[4], s1.perp(t), 1e-4, 2e-6, at("yy", t, 4));
    expect_close(r[6], s1.par(t), 1e-4, 2e-6, at("zz", t, 6));
    for (int c : {2, 3, 5}) EXPECT_NEAR(r[c], 0.0, 1e-5) << at("mixed", t, c);
  }

  const Table heat = read_table(dir.path() / (job + "_heat.res"));
  ASSERT_EQ(heat.size(), 40u);
  for (const auto& r : heat) expect_close(r[1], s1.heat(r[0]), 1e-5, 2e-6, at("heat", r[0], 1));
}

// Susceptibility jobs along one direction: a free spin 1/2 (an isotropic model,
// computed with real matrices) and the axial S = 1 with D = 10 cm-1 measured as
// a single crystal along z and along x (crystal field present: complex matrices).
TEST(ThermoJobs, SusceptibilityAlongOneDirection) {
  struct Case {
    const char* name;
    const char* model;
    const char* field;
    double (*expect)(double t);
    double rel;
  };
  const Case cases[] = {
      {"curie", "****Spin\n1\n****GFactor\n1 2.0\n", "field z",
       [](double t) { return FreeSpin{1, 2.0}.chi_t(0.1, t); }, 1e-6},
      {"parallel", "****Spin\n2\n****CrystalField\n1 2 0 10.0\n", "field z",
       [](double t) { return AxialSpinOne{10.0}.par(t); }, 1e-4},
      {"perpendicular", "****Spin\n2\n****CrystalField\n1 2 0 10.0\n", "field x",
       [](double t) { return AxialSpinOne{10.0}.perp(t); }, 1e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zan_test::TempDir dir;
    const bool curie = std::string(c.name) == "curie";
    dir.write("job.input", std::string(c.model) + "****Sus\n" + c.field + "\n" +
                               (curie ? "bsus 0.1\n" : "bsus 0.01\n") +
                               "sweep 2 300 12\n****Params\nopmode sim s\nzfs 1\nsingle\n"
                               "****End\n");
    run(dir, "job");
    const Table sus = read_table(dir.path() / "job_sus.res");
    ASSERT_EQ(sus.size(), 12u);
    for (const auto& r : sus) expect_close(r[1], c.expect(r[0]), c.rel, 2e-6, at("sus", r[0], 1));
  }
  // The S = 1/2 Curie constant itself.
  const FreeSpin half{1, 2.0};
  EXPECT_NEAR(half.chi_t(0.1, 300.0), 0.375148, 1e-6);
}

// An isotropic model in a static field B0: the total field b u + B0 sets the
// moment, g <m>(|b u + B0|) along the total field, and the table gives its part
// along the applied direction u.  Only a field along B0 sees the model as it
// would be without the static field turned: each set-up must be computed in the
// direction its field line names, an average in each direction and its opposite (the free spin 1/2 of the reported case gives
// chi T(2 K, 0.5 T) = 0.365047 and M = 0.163407 muB across a static field of
// 0.7 T, 0.854579 and 0.382537 along it).
TEST(ThermoJobs, StaticFieldKeepsTheDirectionOfTheAppliedField) {
  const FreeSpin half{1, 2.0};
  struct Case {
    const char* name;
    const char* staticb;  // B0 and its direction
    const char* field;
    std::vector<std::array<double, 3>> directions;  // u, averaged
    std::array<double, 3> b0;
  };
  const double r = 1.0 / std::sqrt(2.0);
  const Case cases[] = {
      {"across, static along z", "0.7 0 0 1", "field x", {{1, 0, 0}}, {0, 0, 0.7}},
      {"across, static along x", "0.7 1 0 0", "field z", {{0, 0, 1}}, {0.7, 0, 0}},
      {"along, static along z", "0.7 0 0 1", "field z", {{0, 0, 1}}, {0, 0, 0.7}},
      {"against, static along z", "0.7 0 0 1", "field vector 0 0 -1", {{0, 0, -1}}, {0, 0, 0.7}},
      {"at 45 degrees", "0.7 0 0 1", "field vector 1 0 1", {{r, 0, r}}, {0, 0, 0.7}},
      // The mean of the axes takes each axis both ways: +x and -x see different
      // total fields.
      {"mean of the axes", "0.7 0 0 1", "field xyz",
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {0, 0, 0.7}},
      {"mean of the axes, static field reversed", "0.7 0 0 -1", "field xyz",
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {0, 0, -0.7}},
  };
  // The part along u of the moment (muB) in the applied field b along u.
  const auto moment = [&](const Case& c, double b, double t) {
    double sum = 0.0;
    for (const auto& u : c.directions) {
      double total[3], along = 0.0, size = 0.0;
      for (int k = 0; k < 3; ++k) {
        total[k] = b * u[k] + c.b0[k];
        along += total[k] * u[k];
        size += total[k] * total[k];
      }
      size = std::sqrt(size);
      sum += half.moment(size, t) * along / size;
    }
    return sum / static_cast<double>(c.directions.size());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zan_test::TempDir dir;
    dir.write("job.input", std::string("****Spin\n1\n****GFactor\n1 2.0\n****Sus\n") + c.field +
                               "\nbsus 0.5\nsweep 2 20 4\n****Mag\n" + c.field +
                               "\ntmag 2 5\nsweep 0.1 3 6\n****Params\nopmode sim sm\nstaticb " +
                               c.staticb + "\n****End\n");
    run(dir, "job");
    const Table sus = read_table(dir.path() / "job_sus.res");
    ASSERT_EQ(sus.size(), 4u);
    for (const auto& row : sus) {
      const double t = row[0];
      const double chi_t = 0.1 * kNA * kBeta * moment(c, 0.5, t) / 0.5 * t;
      expect_close(row[1], chi_t, 1e-6, 2e-6, at("sus", t, 1));
    }
    const Table mag = read_table(dir.path() / "job_mag.res");
    ASSERT_EQ(mag.size(), 6u);
    const double tmag[] = {2, 5};
    for (const auto& row : mag)
      for (int k = 0; k < 2; ++k)
        expect_close(row[k + 1], moment(c, row[0], tmag[k]), 1e-6, 1e-6, at("mag", tmag[k], k + 1));
  }
  // The reported values.
  const Case& across = cases[0];
  EXPECT_NEAR(0.1 * kNA * kBeta * moment(across, 0.5, 2.0) / 0.5 * 2.0, 0.365047, 1e-6);
  EXPECT_NEAR(moment(across, 0.5, 2.0), 0.163407, 1e-6);
}

// A powder in a static field: the average over the sphere of directions u of
// what the free spin 1/2 gives in the total field b u + B0.  With B0 along z the
// integrand is a function f(c) of c = cos(theta) alone, and the hemisphere grid
// with its opposites is the end-point rule on the nodes +-k/N, k = 1..N, of
// weight 1/(2N): its error is at most V(f)/(2N), V the total variation of f over
// [-1, 1].  Either sign of B0 must give that average; a grid that holds only the
// upper hemisphere gives chi T(2 K, 0.5 T) = 0.612 with B0 along +z and 0.110
// along -z, about a sphere average of 0.361.
TEST(ThermoJobs, PowderInAStaticFieldIsTheSphereAverageForEitherSign) {
  const FreeSpin half{1, 2.0};
  constexpr double kB0 = 0.7;
  constexpr int kPowderN = 987;  // directions of level 8 of the hemisphere
  constexpr int kMceN = 89;      // of level 3
  // f at c for an applied field b along u and B0 along z: |F| and F.u / |F|.
  struct Total {
    double size, along;
  };
  const auto total = [](double b, double c) {
    const double size = std::sqrt(b * b + kB0 * kB0 + 2.0 * b * kB0 * c);
    return Total{size, (b + kB0 * c) / size};
  };
  // got, from n directions of the hemisphere and their opposites, agrees with
  // the mean of f over the sphere within the grid's bound, the print's rounding
  // and `rel` of the method behind the column.
  const auto expect_average = [&](double got, const std::function<double(double)>& f, int n,
                                  double rel, const std::string& where) {
    const zan_test::MeanAndVariation a = zan_test::mean_and_variation(f, -1.0, 1.0, 200000);
    EXPECT_NEAR(got, a.mean, a.variation / (2.0 * n) + (rel + 5e-6) * std::fabs(a.mean) + 1e-12)
        << where;
  };

  for (const char* sign : {"1", "-1"}) {
    SCOPED_TRACE(std::string("static field along ") + sign + " z");
    zan_test::TempDir dir;
    dir.write("job.input",
              std::string("****Spin\n1\n****GFactor\n1 2.0\n"
                          "****Sus\nfield powder 8\nbsus 0.5\nsweep 2 20 4\n"
                          "****Mag\nfield powder 8\ntmag 2 5\nsweep 0.1 3 6\n"
                          "****HeatCapacity\nfield powder 8\nbheat 0.5 3\nsweep 1 20 4 lin\n"
                          "****MCE\nfield powder 3\nbmce 1 3\nsweep 2 20 4\nmass 1000\n"
                          "integrate 400\n"
                          "****Params\nopmode sim smhc\nstaticb 0.7 0 0 ") +
                  sign + "\n****End\n");
    run(dir, "job");
    // The static field's sign flips every total field: f(c) for B0 along -z is
    // f(-c) for B0 along +z up to the sign of the part along u, so the averages
    // are the same.
    const Table sus = read_table(dir.path() / "job_sus.res");
    ASSERT_EQ(sus.size(), 4u);
    for (const auto& r : sus) {
      const double t = r[0];
      expect_average(r[1], [&](double c) {
        const Total f = total(0.5, c);
        return 0.1 * kNA * kBeta * half.moment(f.size, t) * f.along / 0.5 * t;
      }, kPowderN, 0.0, at("sus", t, 1));
    }
    const Table mag = read_table(dir.path() / "job_mag.res");
    ASSERT_EQ(mag.size(), 6u);
    const double tmag[] = {2, 5};
    for (const auto& r : mag)
      for (int k = 0; k < 2; ++k)
        expect_average(r[k + 1], [&](double c) {
          const Total f = total(r[0], c);
          return half.moment(f.size, tmag[k]) * f.along;
        }, kPowderN, 0.0, at("mag", tmag[k], k + 1));
    const Table heat = read_table(dir.path() / "job_heat.res");
    ASSERT_EQ(heat.size(), 4u);
    const double bheat[] = {0.5, 3};
    for (const auto& r : heat)
      for (int k = 0; k < 2; ++k)
        expect_average(r[k + 1], [&](double c) { return half.heat(total(bheat[k], c).size, r[0]); },
                       kPowderN, 0.0, at("heat", r[0], k + 1));
    // -dS from the applied field 0 (the static field alone) to b, per mole with
    // a molar mass of 1000 g/mol.  The field integration starts at about 7
    // microtesla instead of 0, and its 400 intervals leave under 1e-5: together
    // well under 1e-4 of -dS here.
    const Table mce = read_table(dir.path() / "job_mce.res");
    ASSERT_EQ(mce.size(), 4u);
    const double bmce[] = {1, 3};
    for (const auto& r : mce)
      for (int k = 0; k < 2; ++k)
        expect_average(r[k + 1], [&](double c) {
          return half.entropy(kB0, r[0]) - half.entropy(total(bmce[k], c).size, r[0]);
        }, kMceN, 1e-4, at("mce", r[0], k + 1));
  }
}

// A pair rotation turns the coupling the Hamiltonian reads, whichever order
// exrotate names the sites in: ****Exchange keeps the pair at (1, 2) however it is
// written, ****Interaction as written, and a pair it gives in both orders holds a
// term in each slot, both of which turn.  Every rotated job must give the chi T of
// the same coupling written out already turned, R J R^T for a turn of 60 degrees
// about y of J = diag(-5, -1, -10) cm-1, along z of a single crystal.
TEST(ThermoJobs, PairRotationTurnsTheCouplingWhicheverOrderItNamesTheSites) {
  const auto chi_t = [](const std::string& pair_block, const std::string& rotation) {
    zan_test::TempDir dir;
    dir.write("job.input", "****Spin\n1\n1\n" + pair_block +
                               "****Sus\nfield z\nbsus 0.1\nsweep 2 20 4\n"
                               "****Params\nopmode sim s\nsingle\n" + rotation + "****End\n");
    run(dir, "job");
    return read_table(dir.path() / "job_sus.res");
  };
  const std::string exchange_12 = "****Exchange\n1 2 -5 -1 -10\n";
  const std::string exchange_21 = "****Exchange\n2 1 -5 -1 -10\n";
  const std::string interaction_21 = "****Interaction\n2 1\n-5 0 0\n0 -1 0\n0 0 -10\n--\n";
  // The same coupling as two terms, one for each order: M12 + M21^T = J.
  const std::string both_orders =
      "****Interaction\n1 2\n-5 0 0.7\n0 0 0\n0 0 -4\n--\n"
      "2 1\n0 0 0\n0 -1 0\n-0.7 0 -6\n--\n";
  // cos 60 = 1/2, sin 60 = sqrt(3)/2: xx = -5/4 - 30/4, zz = -15/4 - 10/4, xz = -5 sqrt(3)/4.
  const Table turned = chi_t(
      "****Interaction\n1 2\n-8.75 0 -2.1650635094610964\n0 -1 0\n"
      "-2.1650635094610964 0 -6.25\n--\n",
      "");
  ASSERT_EQ(turned.size(), 4u);

  struct Case {
    const char* name;
    const std::string& block;
    const char* rotation;
  };
  const Case cases[] = {
      {"exchange, sites as stored", exchange_12, "exrotate 1 2 0 60 0\n"},
      {"exchange, sites reversed", exchange_12, "exrotate 2 1 0 60 0\n"},
      {"exchange written 2 1", exchange_21, "exrotate 2 1 0 60 0\n"},
      {"interaction written 2 1", interaction_21, "exrotate 1 2 0 60 0\n"},
      {"interaction, sites as written", interaction_21, "exrotate 2 1 0 60 0\n"},
      {"interaction in both orders, 1 2", both_orders, "exrotate 1 2 0 60 0\n"},
      {"interaction in both orders, 2 1", both_orders, "exrotate 2 1 0 60 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Table sus = chi_t(c.block, c.rotation);
    ASSERT_EQ(sus.size(), turned.size());
    for (std::size_t i = 0; i < sus.size(); ++i)
      expect_close(sus[i][1], turned[i][1], 0, 0, at("sus", sus[i][0], 1));
  }
  // Unturned, the coupling gives another chi T: the rotation is not a no-op.
  const Table unturned = chi_t(exchange_12, "");
  EXPECT_GT(std::fabs(unturned[0][1] - turned[0][1]), 0.1 * turned[0][1]);
}

}  // namespace
