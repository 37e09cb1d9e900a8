// Whole EPR jobs of an isotropic spin, from the input file to the result table:
// line widths and strains that depend on the field direction make the spectrum
// depend on it too, so such a job must be computed in the directions its field
// line names (a single direction with its own width, a powder average over the
// widths of every direction), never along z alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "support/recording_bridge.h"
#include "support/test_util.h"

namespace {

constexpr double kB = 1.3806488e-23;
constexpr double kBeta = 9.27400968e-24;
constexpr double kGHz = 1e9 * 6.62606957e-34;  // J per GHz
constexpr double kNu = 9.5, kT = 5.0;
// The table prints six significant digits, plus the method's rounding.
constexpr double kPrint = 5e-6 + 1e-9;

using zan_test::Table;

// The absorption table (fields, then the spectrum) of an S = 1/2 with g = 2,
// unnormalised, at 9.5 GHz and 5 K over 0.30 to 0.38 T.
Table absorption(const std::string& g_line, const std::string& widths, const std::string& field) {
  zan_test::TempDir dir;
  dir.write("job.input", "****Spin\n1\n****GFactor\n" + g_line +
                             "\n****EPR\nfepr 9.5\ntepr 5\nsweep 0.30 0.38 81\ntype 0\nnonorm\n" +
                             widths + field + "\n****Params\nopmode sim e\n****End\n");
  testing::internal::CaptureStdout();
  zan_test::run_job(dir.str(), "job");
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  return zan_test::read_table(dir.read("job_epr.res"));
}

// The free spin's Lorentzian line at field b (T) with full width w (J):
// (g beta)^2 / 2 tanh(g beta b / 2kT) (2/pi) / w / (1 + 4 dE^2 / w^2).
double line(double b, double w) {
  const double gb = 2.0 * kBeta, de = gb * b - kNu * kGHz;
  return gb * gb / 2.0 * std::tanh(gb * b / (2.0 * kB * kT)) * (2.0 / M_PI) / w /
         (1.0 + 4.0 * de * de / (w * w));
}

// The mean over the sphere of line(b, w(c)) for a width that depends on
// c = cos(theta) alone (and is even in c), and the bound V / N of the hemisphere
// grid of N directions (the end-point rule on the nodes k/N), V the total
// variation of the integrand over [0, 1].
struct Average {
  double mean, bound;
};
Average sphere(double b, const std::function<double(double)>& width, int n) {
  const zan_test::MeanAndVariation a =
      zan_test::mean_and_variation([&](double c) { return line(b, width(c)); }, 0.0, 1.0, 20000);
  return Average{a.mean, a.variation / n};
}

TEST(EprJobs, WidthsThatDependOnTheDirection) {
  constexpr int kLevel10 = 2584;  // directions of the hemisphere grid of level 10
  const double lw = 0.1 * kGHz, lwz = 1.0 * kGHz;
  // The width along n: that of lw(x) n_x, lw(y) n_y, lw(z) n_z.  A g strain
  // sigma on gz alone adds sigma dDE/dgz = sigma beta B gz n_z^2 / g in
  // quadrature (the gap is beta B |(gx n_x, gy n_y, gz n_z)|), here sigma beta B n_z^2.
  const auto axial = [&](double c) { return std::sqrt(lw * lw * (1.0 - c * c) + lwz * lwz * c * c); };

  const Table along_x = absorption("1 2.0", "lw 0.1\nlwz 1.0\n", "field x");
  ASSERT_EQ(along_x.size(), 81u);
  for (const auto& r : along_x)
    EXPECT_NEAR(r[1], line(r[0], lw), kPrint * line(r[0], lw)) << r[0];

  const Table powder = absorption("1 2.0", "lw 0.1\nlwz 1.0\n", "field powder 10");
  ASSERT_EQ(powder.size(), 81u);
  for (const auto& r : powder) {
    const Average a = sphere(r[0], axial, kLevel10);
    EXPECT_NEAR(r[1], a.mean, a.bound + kPrint * a.mean) << r[0];
  }

  const double lw0 = 0.27 * kGHz;
  const Table strained = absorption("1 2.0 2.0 2.0(0.02)", "lw 0.27\n", "field powder 10");
  ASSERT_EQ(strained.size(), 81u);
  for (const auto& r : strained) {
    const double b = r[0];
    const Average a = sphere(
        b, [&](double c) { return std::sqrt(lw0 * lw0 + std::pow(0.02 * kBeta * b * c * c, 2)); },
        kLevel10);
    EXPECT_NEAR(r[1], a.mean, a.bound + kPrint * a.mean) << b;
  }
}

// A strain of the crystal field on a site whose type the MetalType block leaves
// at 0 (no crystal-field value given) broadens the lines: the site becomes type
// 2, as with a value.  S = 1 along z at the resonance field of g = 2: both
// transitions change O_2^0 = 3 Sz^2 - 2 by 3, so a strain sigma of B_2^0 widens
// each line to w = sqrt(lw^2 + (3 hc sigma)^2), and a Lorentzian's peak falls by
// lw / w.
TEST(EprJobs, CrystalFieldStrainOfASiteOfTypeZero) {
  constexpr double kHc = 1.986445683269303e-23;  // J per cm-1
  const double b0 = kNu * kGHz / (2.0 * kBeta);
  char sweep[64];
  std::snprintf(sweep, sizeof sweep, "sweep %.17g %.17g 1\n", b0, b0);
  const auto peak = [&](const std::string& crystal_field) {
    zan_test::TempDir dir;
    dir.write("job.input", "****Spin\n2\n" + crystal_field +
                               "****EPR\nfepr 9.5\ntepr 5\nlw 0.27\ntype 0\nnonorm\nfield z\n" +
                               sweep + "****Params\nopmode sim e\nsingle\n****End\n");
    testing::internal::CaptureStdout();
    zan_test::run_job(dir.str(), "job");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
    const Table t = zan_test::read_table(dir.read("job_epr.res"));
    return t.size() == 1 ? t[0][1] : 0.0;
  };
  const double plain = peak("");
  const double strained = peak("****CrystalField\n1 2 0 0(0.01)\n");
  const double lw = 0.27 * kGHz, w = std::sqrt(lw * lw + std::pow(3.0 * kHc * 0.01, 2));
  ASSERT_GT(plain, 0.0);
  EXPECT_NEAR(strained / plain, lw / w, 2.0 * kPrint);
}

}  // namespace
