// Exact EPR spectra against closed forms: the free spin 1/2 point by point, the
// resonance field and peak-to-peak widths of its derivative, axial g in a
// powder, zero-field-split spins against a direct diagonalisation, Boltzmann
// ratios of a dimer's lines, mosaic and strain widths, parallel excitation, the
// spectrum types and the normalisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "epr_fixture.h"
#include "props/epr_lines.h"

namespace {

using epr_test::Epr;
using epr_test::kBohr;
using epr_test::kGHz;
using epr_test::line;
using epr_test::max_abs;

constexpr double kB = thermo_test::kB;
constexpr double kHc = 1.986445683269303e-23;  // J per cm-1

// The free spin 1/2 of isotropic g along any direction, line width w (J):
// I(B) = (g beta)^2 / 2 * tanh(g beta B / 2kT) * line(g beta B - h nu; w).
double free_spin(double g, double b, double ghz, double w, double eta, double t) {
  const double gb = g * kBohr;
  return gb * gb / 2.0 * std::tanh(gb * b / (2.0 * kB * t)) * line(gb * b - ghz * kGHz, w, eta);
}

std::vector<double> fields() {
  return std::vector<double>(data::epr_fields.begin(), data::epr_fields.end());
}

TEST_F(Epr, FreeSpinHalfPointByPoint) {
  // Single directions, the three axes and powder grids: every direction of an
  // isotropic spin gives the same line, so every average is that line.
  const struct {
    double eta;
    int level, cover;
  } cases[] = {{1.0, -2, 3}, {0.0, -2, 1}, {0.7, -2, 2}, {0.4, -1, 2}, {1.0, 2, 2}, {0.0, 3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "eta " << c.eta << " level " << c.level);
    spins({1});
    settings({9.5}, 0.27, c.eta, {5.0}, sweep(0.25, 0.45, 201), 0, c.level, c.cover);
    run_exact();
    ASSERT_EQ(return_all.load(), 0) << zan_test::text_log();
    const std::vector<double> s = spectrum();
    std::vector<double> want;
    for (double b : fields()) want.push_back(free_spin(2.0, b, 9.5, 0.27 * kGHz, c.eta, 5.0));
    const double scale = max_abs(want);
    for (std::size_t b = 0; b < s.size(); ++b) EXPECT_NEAR(s[b], want[b], 1e-10 * scale) << b;
  }
  // At resonance, Lorentzian: (g beta)^2 / 2 tanh(h nu / 2kT) (2/pi) / w.
  spins({1});
  settings({9.5}, 0.27, 1.0, {5.0}, {9.5 * kGHz / (2.0 * kBohr)});
  run_exact();
  EXPECT_NEAR(data::epr_calc(1, 1, 1), 2.788824e-23, 1e-28);
}

TEST_F(Epr, DerivativeCrossesZeroAtTheResonanceField) {
  // h nu / (g beta) = 0.339377 T at 9.5 GHz for g = 2 (a narrow line, so the
  // Boltzmann factor's slope does not move the crossing).
  spins({1});
  settings({9.5}, 0.01, 1.0, {5.0}, sweep(0.3385, 0.3405, 2001), 1);
  run_exact();
  const double b0 = epr_test::zero_crossing(fields(), spectrum(), 0.339377);
  EXPECT_NEAR(b0, 0.3393767, 2e-6);
}

TEST_F(Epr, PeakToPeakWidthsOfTheDerivative) {
  // Gamma_B = w / (g beta): Lorentzian Gamma_B / sqrt(3), Gaussian
  // Gamma_B / sqrt(2 ln 2).
  const double gamma = 0.27 * kGHz / (2.0 * kBohr);  // 9.645 mT
  const struct {
    double eta, want;
  } cases[] = {{1.0, gamma / std::sqrt(3.0)}, {0.0, gamma / std::sqrt(2.0 * std::log(2.0))}};
  for (const auto& c : cases) {
    spins({1});
    settings({9.5}, 0.27, c.eta, {300.0}, sweep(0.31, 0.37, 6001), 1);
    run_exact();
    const std::vector<double> s = spectrum();
    std::vector<double> neg(s.size());
    for (std::size_t k = 0; k < s.size(); ++k) neg[k] = -s[k];
    const std::vector<double> hi = epr_test::peaks(fields(), s, 0.5 * max_abs(s));
    const std::vector<double> lo = epr_test::peaks(fields(), neg, 0.5 * max_abs(s));
    ASSERT_EQ(hi.size(), 1u);
    ASSERT_EQ(lo.size(), 1u);
    EXPECT_NEAR(lo[0] - hi[0], c.want, 2e-3 * c.want) << c.eta;
  }
}

TEST_F(Epr, AxialPowderTurningPoints) {
  // g_par = 2.2 and g_perp = 2.0 at 9.5 GHz: absorption from 0.308524 T, its
  // maximum and steep edge at 0.339377 T; the derivative has its positive
  // turning point at the parallel field and its deep negative one just above the
  // perpendicular field.
  spins({1});
  axial_g(1, 2.0, 2.2);
  const double b_par = 9.5 * kGHz / (2.2 * kBohr), b_perp = 9.5 * kGHz / (2.0 * kBohr);
  const double gamma = 0.1 * kGHz / (2.0 * kBohr);
  settings({9.5}, 0.1, 0.0, {5.0}, sweep(0.28, 0.37, 451), 0, 8, 2);
  run_exact();
  const std::vector<double> b = fields();
  std::vector<double> a = spectrum();
  const double top = max_abs(a);
  const std::size_t arg = static_cast<std::size_t>(std::max_element(a.begin(), a.end()) - a.begin());
  EXPECT_NEAR(b[arg], b_perp, gamma);
  for (std::size_t k = 0; k < b.size(); ++k)
    if (b[k] < b_par - 3.0 * gamma) {
      EXPECT_LT(a[k], 1e-3 * top) << b[k];
    }
  // Half way between the turning points the absorption is a plateau well above 0.
  const std::size_t mid = static_cast<std::size_t>((0.5 * (b_par + b_perp) - 0.28) / 0.0002 + 0.5);
  EXPECT_GT(a[mid], 0.1 * top);

  data::epr_type(1) = 1;
  run_exact();
  const std::vector<double> d = spectrum();
  const std::size_t lo = static_cast<std::size_t>(std::min_element(d.begin(), d.end()) - d.begin());
  EXPECT_GT(b[lo], b_perp);
  EXPECT_LT(b[lo], b_perp + gamma);
  std::vector<double> near_par;
  for (std::size_t k = 0; k < b.size(); ++k) near_par.push_back(std::fabs(b[k] - b_par) < 2 * gamma ? d[k] : 0.0);
  const std::size_t hi = static_cast<std::size_t>(std::max_element(near_par.begin(), near_par.end()) - near_par.begin());
  EXPECT_NEAR(b[hi], b_par, gamma);
  EXPECT_GT(d[hi], 0.0);
}

TEST_F(Epr, ZeroFieldSplitLinesSitAtTheResonanceCondition) {
  // Every line of an S = 1 and an S = 5/2 with D and E, along z and across,
  // peaks where a gap of the directly diagonalised Hamiltonian equals h nu; along
  // z the S = 1 lines are at (h nu -+ D) / (g beta).
  const struct {
    int twos;
    double d, e;
    int cover;
    std::size_t lines;
  } cases[] = {{2, 0.1, 0.0, 3, 2}, {2, 0.1, 0.02, 1, 2}, {5, 0.1, 0.02, 3, 5}, {5, 0.1, 0.02, 1, 5}};
  const double quantum = 9.5 * kGHz;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "2S " << c.twos << " cover " << c.cover);
    spins({c.twos});
    zfs(1, c.d, c.e);
    settings({9.5}, 0.02, 1.0, {20.0}, sweep(0.05, 0.65, 6001), 0, -2, c.cover);
    run_exact();
    ASSERT_EQ(return_all.load(), 0) << zan_test::text_log();
    const std::vector<double> s = spectrum();
    const std::vector<double> at = epr_test::peaks(fields(), s, 0.02 * max_abs(s));
    EXPECT_GE(at.size(), c.lines);
    for (double b : at) {
      double field[3] = {0.0, 0.0, 0.0};
      field[c.cover - 1] = b;
      const std::vector<double> e = epr_test::levels_at(field);
      double miss = 1e300;
      for (std::size_t i = 0; i < e.size(); ++i)
        for (std::size_t j = i + 1; j < e.size(); ++j) miss = std::min(miss, std::fabs(e[j] - e[i] - quantum));
      // Within a tenth of a grid step of the resonance (g beta * 10 uT).
      EXPECT_LT(miss, 2.0 * kBohr * 1e-5) << b;
    }
    if (c.twos == 2 && c.e == 0.0) {
      ASSERT_EQ(at.size(), 2u);
      EXPECT_NEAR(at[0], (quantum - c.d * kHc) / (2.0 * kBohr), 2e-6);
      EXPECT_NEAR(at[1], (quantum + c.d * kHc) / (2.0 * kBohr), 2e-6);
      EXPECT_NEAR(at[0], 0.2322793, 2e-6);
      EXPECT_NEAR(at[1], 0.4464742, 2e-6);
    }
  }
}

TEST_F(Epr, DimerTripletLinesFollowTheBoltzmannPopulations) {
  // Two spins 1/2, H = -2J S1.S2 with J = -10 cm-1: the triplet lies 20 cm-1
  // above the singlet.  At the resonance field both triplet lines coincide; their
  // intensity is proportional to the population differences within the triplet.
  spins({1, 1});
  exchange(1, 2, -10.0);
  const double b0 = 9.5 * kGHz / (2.0 * kBohr);
  settings({9.5}, 0.27, 1.0, {4.0, 20.0, 77.0, 300.0}, {b0});
  run_exact();
  const double z = 2.0 * kBohr * b0, gap = 20.0 * kHc;
  std::vector<double> want;
  for (double t : {4.0, 20.0, 77.0, 300.0}) {
    const double kt = kB * t;
    const double em = std::exp(-(gap - z) / kt), e0 = std::exp(-gap / kt), ep = std::exp(-(gap + z) / kt);
    want.push_back((em - ep) / (1.0 + em + e0 + ep));
  }
  for (int t = 2; t <= 4; ++t)
    EXPECT_NEAR(data::epr_calc(1, t, 1) / data::epr_calc(1, 1, 1), want[static_cast<std::size_t>(t - 1)] / want[0],
                1e-9 * want[static_cast<std::size_t>(t - 1)] / want[0])
        << t;
}

TEST_F(Epr, ParallelExcitationOfAnIsotropicSpinHasNoLine) {
  spins({1});
  data::epr_parallel_mode = 1;
  settings({9.5}, 0.27, 1.0, {5.0}, sweep(0.3, 0.38, 41), 0, 2, 2);
  run_exact();
  ASSERT_EQ(return_all.load(), 0);
  EXPECT_LT(max_abs(spectrum()), 1e-12 * free_spin(2.0, 0.339377, 9.5, 0.27 * kGHz, 1.0, 5.0));
  // An S = 1 with a rhombic term mixes M = +-1: the parallel line at low field.
  spins({2});
  zfs(1, 0.1, 0.02);
  data::epr_parallel_mode = 1;
  settings({9.5}, 0.27, 1.0, {5.0}, sweep(0.05, 0.3, 101), 0, -2, 3);
  run_exact();
  EXPECT_GT(max_abs(spectrum()), 0.0);
}

// A powder in a static field B0 along +z or -z: each direction u of the grid
// sees the total field F = b u + B0.  A free spin 1/2 quantised along F has the
// perpendicular transition moment (g beta)^2 (1 + (u.F/|F|)^2) / 4 summed over
// the two excitation directions, so a direction contributes
//   I(c) = (g beta)^2 (1 + (u.F/|F|)^2) / 4 tanh(g beta |F| / 2kT) line(g beta |F| - h nu),
// a function of c = cos(theta) alone.  The hemisphere of N directions with their
// opposites is the end-point rule on the nodes +-k/N of weight 1/(2N), within
// V(I)/(2N) of the sphere average, V the total variation of I over [-1, 1].  A
// grid that holds only the upper hemisphere puts the two signs' spectra apart by
// more than their height.
TEST_F(Epr, PowderInAStaticFieldIsTheSphereAverageForEitherSign) {
  constexpr double kB0 = 0.02, kGhzF = 9.5, kLw = 0.5, kT = 5.0;
  constexpr int kLevel = 8, kN = 987;
  const std::vector<double> b = sweep(0.30, 0.38, 81);
  const double gb = 2.0 * kBohr;
  const auto intensity = [&](double field, double c) {
    const double size = std::sqrt(field * field + kB0 * kB0 + 2.0 * field * kB0 * c);
    const double along = (field + kB0 * c) / size;
    return gb * gb * (1.0 + along * along) / 4.0 * std::tanh(gb * size / (2.0 * kB * kT)) *
           line(gb * size - kGhzF * kGHz, kLw * kGHz, 0.0);
  };
  std::vector<std::vector<double>> spectra;
  for (const double sign : {1.0, -1.0}) {
    SCOPED_TRACE(sign > 0 ? "B0 along +z" : "B0 along -z");
    spins({1});
    settings({kGhzF}, kLw, 0.0, {kT}, b, 0, kLevel, 2);
    data::static_field_magnitude = kB0;
    data::static_field_direction[2] = sign;
    run_exact();
    ASSERT_EQ(return_all.load(), 0) << zan_test::text_log();
    spectra.push_back(spectrum());
    for (std::size_t k = 0; k < b.size(); ++k) {
      // With B0 along -z, I(c) is that of B0 along +z at -c.
      const zan_test::MeanAndVariation a = zan_test::mean_and_variation(
          [&](double c) { return intensity(b[k], sign * c); }, -1.0, 1.0, 20000);
      EXPECT_NEAR(spectra.back()[k], a.mean, a.variation / (2.0 * kN) + 1e-9 * a.mean) << b[k];
    }
  }
  // The two signs give one spectrum, up to the rounding of the diagonalisations.
  const double height = max_abs(spectra[0]);
  for (std::size_t k = 0; k < b.size(); ++k)
    EXPECT_NEAR(spectra[0][k], spectra[1][k], 1e-9 * height) << b[k];
}

TEST_F(Epr, MosaicSpreadBroadensASingleCrystalLine) {
  // Axial g at 45 degrees: the mosaic spread mu adds (mu dDE/dtheta)^2 to w^2,
  // with dDE/dtheta = beta B (g_perp^2 - g_par^2) sin cos / g(theta).  The
  // moments and populations are those of the same run without the spread.
  spins({1});
  axial_g(1, 2.0, 2.2);
  const std::vector<double> b = sweep(0.30, 0.345, 181);
  const double lw = 0.27 * kGHz, mu = 20.0 * 3.141592653589793 / 180.0;
  settings({9.5}, 0.27, 1.0, {5.0}, b, 0, -2, 0);
  data::epr_field_vec[0] = 1.0;
  data::epr_field_vec[1] = 0.0;
  data::epr_field_vec[2] = 1.0;
  run_exact();
  const std::vector<double> plain = spectrum();
  settings({9.5}, 0.27, 1.0, {5.0}, b, 0, -2, 0, 20.0);
  run_exact();
  const std::vector<double> broad = spectrum();
  const double g45 = std::sqrt((4.0 + 2.2 * 2.2) / 2.0);
  for (std::size_t k = 0; k < b.size(); ++k) {
    const double de = kBohr * b[k] * g45 - 9.5 * kGHz;
    const double slope = kBohr * b[k] * (4.0 - 2.2 * 2.2) * 0.5 / g45;
    const double w = std::sqrt(lw * lw + mu * mu * slope * slope);
    const double want = plain[k] / line(de, lw, 1.0) * line(de, w, 1.0);
    EXPECT_NEAR(broad[k], want, 1e-9 * max_abs(plain)) << b[k];
  }
  EXPECT_LT(max_abs(broad), 0.8 * max_abs(plain));
}

TEST_F(Epr, StrainWidthsOfGAndTheCrystalField) {
  // g strain of a spin 1/2 along z: w^2 = lw^2 + (sigma beta B)^2.  B20 strain of
  // an S = 1 along z: both lines gain (3 hc sigma)^2.  Isotropic and per-axis
  // widths give the same line along z.
  const double lw = 0.27 * kGHz;
  for (int iso : {0, 1}) {
    spins({1});
    settings({9.5}, 0.27, 1.0, {5.0}, sweep(0.3, 0.38, 161));
    for (int c = 1; c <= 3; ++c) data::epr_strain_gfactor(c, 1) = 0.01;
    data::epr_iso_g_strain(1) = iso;
    run_exact();
    const std::vector<double> s = spectrum();
    const std::vector<double> b = fields();
    for (std::size_t k = 0; k < b.size(); ++k) {
      const double w = std::sqrt(lw * lw + std::pow(0.01 * kBohr * b[k], 2));
      const double gb = 2.0 * kBohr;
      const double want = gb * gb / 2.0 * std::tanh(gb * b[k] / (2.0 * kB * 5.0)) * line(gb * b[k] - 9.5 * kGHz, w, 1.0);
      EXPECT_NEAR(s[k], want, 1e-9 * max_abs(s)) << iso << " " << b[k];
    }
  }
  // S = 1, D = 0.1: the two lines along z, with and without a B20 strain of
  // 0.002 cm-1; at each line centre the peak drops by w_plain / w_strained.
  spins({2});
  zfs(1, 0.1);
  const double b1 = (9.5 * kGHz - 0.1 * kHc) / (2.0 * kBohr), b2 = (9.5 * kGHz + 0.1 * kHc) / (2.0 * kBohr);
  settings({9.5}, 0.27, 1.0, {50.0}, {b1, b2});
  run_exact();
  const std::vector<double> plain = spectrum();
  data::epr_strain_a2(1, 0) = 0.002;
  run_exact();
  const std::vector<double> strained = spectrum();
  const double w = std::sqrt(lw * lw + std::pow(3.0 * kHc * 0.002, 2));
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(strained[k] / plain[k], lw / w, 2e-3) << k;
}

TEST_F(Epr, SpectrumTypesFromTheAbsorption) {
  // A Gaussian line: the integral approaches g beta tanh(h nu / 2kT) / 2, the
  // derivatives copy their end points, and the normalised spectra of a second
  // temperature keep their size relative to the first.
  spins({1});
  const double gamma = 0.27 * kGHz / (2.0 * kBohr);
  const double b0 = 0.3393767;
  settings({9.5}, 0.27, 0.0, {5.0, 20.0}, sweep(b0 - 8 * gamma, b0 + 8 * gamma, 801), -1);
  run_exact();
  EXPECT_EQ(data::epr_calc(1, 1, 1), 0.0);
  EXPECT_NEAR(data::epr_calc(1, 1, 801), 4.225354e-25, 2e-3 * 4.225354e-25);
  for (int type : {1, 2}) {
    data::epr_type(1) = type;
    run_exact();
    for (int t = 1; t <= 2; ++t) {
      EXPECT_EQ(data::epr_calc(1, t, 1), data::epr_calc(1, t, 2));
      EXPECT_EQ(data::epr_calc(1, t, 801), data::epr_calc(1, t, 800));
    }
  }
  // Normalised: the extreme of the first temperature's spectrum is +-1 (the
  // negative centre of the second derivative is -1); the second temperature is
  // scaled by the same number.
  for (int type : {1, 2}) {
    data::epr_type(1) = type;
    data::epr_normalise = 0;
    run_exact();
    const std::vector<double> raw5 = spectrum(1, 1), raw20 = spectrum(1, 2);
    data::epr_normalise = 1;
    run_exact();
    const std::vector<double> n5 = spectrum(1, 1), n20 = spectrum(1, 2);
    EXPECT_EQ(max_abs(n5), 1.0);
    if (type == 2) {
      EXPECT_EQ(*std::min_element(n5.begin(), n5.end()), -1.0);
    }
    const double c = max_abs(raw5);
    for (std::size_t k = 0; k < n5.size(); k += 50) EXPECT_DOUBLE_EQ(n20[k], raw20[k] / c);
    EXPECT_LT(max_abs(n20), 1.0);
  }
}

TEST_F(Epr, ShortSweepsAndTheSpectrumFunction) {
  // The types on sampled functions with exact discrete answers: the integral of
  // a straight line, the central differences of a parabola; derivatives over too
  // few points are zero, absorption and integral take any number.
  const std::vector<double> b = {0.0, 0.5, 1.5, 2.0, 3.0};
  std::vector<double> a;
  for (double x : b) a.push_back(3.0 * x * x - x + 2.0);
  const int nb = 5;
  std::vector<double> out(nb);
  props::epr::spectrum(-1, nb, b.data(), a.data(), out.data());
  double trap = 0.0;
  for (int k = 1; k < nb; ++k) trap += (b[k] - b[k - 1]) * (a[k] + a[k - 1]) / 2.0;
  EXPECT_DOUBLE_EQ(out[4], trap);
  props::epr::spectrum(1, nb, b.data(), a.data(), out.data());
  EXPECT_DOUBLE_EQ(out[2], (a[3] - a[1]) / (b[3] - b[1]));
  EXPECT_EQ(out[0], out[1]);
  EXPECT_EQ(out[4], out[3]);
  props::epr::spectrum(2, nb, b.data(), a.data(), out.data());
  EXPECT_DOUBLE_EQ(out[2], (a[3] - 2 * a[2] + a[1]) / std::pow(b[3] - b[2], 2));
  EXPECT_EQ(out[0], out[1]);

  const struct {
    int type, nb;
    double first;
  } shorts[] = {{1, 1, 0.0}, {2, 1, 0.0}, {2, 2, 0.0}, {1, 2, (a[1] - a[0]) / 0.5}, {0, 1, a[0]},
                {-1, 1, 0.0}};
  for (const auto& c : shorts) {
    std::vector<double> o(static_cast<std::size_t>(c.nb), 7.0);
    props::epr::spectrum(c.type, c.nb, b.data(), a.data(), o.data());
    for (double v : o) EXPECT_EQ(v, c.first) << c.type << " " << c.nb;
  }
  // Through the simulation: one field point and a first derivative.
  spins({1});
  settings({9.5}, 0.27, 1.0, {5.0}, {0.34}, 1);
  run_exact();
  EXPECT_EQ(data::epr_calc(1, 1, 1), 0.0);
  EXPECT_EQ(zan_test::recording().signals.back(), "eprC");

  const struct {
    std::vector<double> s;
    double scale;
  } scales[] = {{{0.0, 0.0}, 0.0}, {{1.0, -3.0, 2.0}, 3.0}, {{std::nan(""), -2.0}, 2.0}, {{std::nan("")}, std::nan("")}};
  for (const auto& c : scales) {
    const double got = props::epr::largest_magnitude(static_cast<int>(c.s.size()), c.s.data());
    if (std::isnan(c.scale)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(got, c.scale);
    }
  }
}

}  // namespace
