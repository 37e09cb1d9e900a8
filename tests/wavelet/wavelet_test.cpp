// Continuous wavelet transform: padding and scale counts, the Fourier period of
// each mother (Torrence and Compo's factors, in closed form), reconstruction, the
// choice of the mother and the wavelet-domain distance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/run_log.h"
#include "support/engine_fixture.h"
#include "support/recording_bridge.h"
#include "support/tolerances.h"
#include "wavelet/wavelet.h"

namespace {

using wavelet_sub::cplx;

constexpr double kPi = 3.141592653589793;

class Wavelet : public zan_test::EngineTest {};

std::vector<double> field_grid(int n, double lo, double hi) {
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) x[i] = lo + (hi - lo) * i / (n - 1);
  return x;
}

// First derivative of a Gaussian line at 0.34 T, 3 mT wide: an EPR spectrum.
std::vector<double> derivative_line(const std::vector<double>& x) {
  std::vector<double> y;
  for (double b : x) {
    const double u = (b - 0.34) / 0.003;
    y.push_back(-u * std::exp(-u * u / 2.0));
  }
  return y;
}

TEST_F(Wavelet, PaddingAndScaleCounts) {
  struct Case {
    int n, npad;
  };
  for (const Case& c : {Case{1, 1024}, Case{1023, 1024}, Case{1024, 2048}, Case{2047, 2048},
                        Case{2048, 4096}, Case{4095, 4096}, Case{4096, 0}})
    EXPECT_EQ(wavelet_sub::padded_length(c.n), c.npad) << c.n;

  // n = 1000 points with step dt: Morlet round(4 log2(1000) + 1), Paul with twice
  // the smallest scale 4 fewer, the Gaussian derivatives the most.
  const double dt = 1e-4;
  using namespace wavelet_sub;
  EXPECT_EQ(scale_count(1000, dt, smallest_scale(kMorlet, dt)), 41);
  EXPECT_EQ(scale_count(1000, dt, smallest_scale(kPaul, dt)), 37);
  EXPECT_EQ(scale_count(1000, dt, smallest_scale(kDog, dt)), 49);
  EXPECT_EQ(max_scale_count(1000), 49);
}

// A sinusoid of period P has most power at the scale s = P / f, f the mother's
// Fourier factor: 4 pi / (k0 + sqrt(2 + k0^2)) for Morlet, 4 pi / (2m + 1) for Paul,
// 2 pi / sqrt(m + 1/2) for the m-th derivative of a Gaussian.
TEST_F(Wavelet, PowerPeaksAtTheFourierPeriodOfEachMother) {
  struct Case {
    int mother;
    double param, factor;
  };
  const Case cases[] = {
      {wavelet_sub::kMorlet, 6.0, 4 * kPi / (6.0 + std::sqrt(2.0 + 36.0))},
      {wavelet_sub::kPaul, 4.0, 4 * kPi / 9.0},
      {wavelet_sub::kDog, 2.0, 2 * kPi / std::sqrt(2.5)},
      {wavelet_sub::kDog, 6.0, 2 * kPi / std::sqrt(6.5)},
  };
  const int n = 1000;
  const auto x = field_grid(n, 0.3, 0.4);
  const double period = 0.01;
  std::vector<double> y;
  for (double b : x) y.push_back(std::sin(2 * kPi * b / period));
  const double dt = wavelet_sub::sampling_step(x.data(), n);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mother * 10 + c.param);
    const double s0 = wavelet_sub::smallest_scale(c.mother, dt);
    const int jtot = wavelet_sub::scale_count(n, dt, s0);
    std::vector<cplx> w(static_cast<std::size_t>(n) * jtot);
    std::vector<double> scales(static_cast<std::size_t>(jtot));
    wavelet_sub::wavelet(n, y.data(), dt, c.mother, c.param, s0, wavelet_sub::kDj, jtot,
                         wavelet_sub::padded_length(n), w.data(), scales.data());
    int peak = 0;
    double best = -1.0;
    for (int j = 0; j < jtot; ++j) {
      double power = 0.0;
      // The middle half of the series, away from the edges.
      for (int i = n / 4; i < 3 * n / 4; ++i) power += std::norm(w[static_cast<std::size_t>(j) * n + i]);
      if (power > best) {
        best = power;
        peak = j;
      }
    }
    EXPECT_LE(std::fabs(std::log2(scales[peak] / (period / c.factor))), 0.125 + 1e-9)
        << scales[peak] << " against " << period / c.factor;
  }
}

TEST_F(Wavelet, MeasuredSpectrumIsRebuiltAndMatchesItselfAndItsOffsetCopy) {
  const int n = 1000;
  const auto x = field_grid(n, 0.3, 0.4);
  const auto y = derivative_line(x);
  std::vector<cplx> w(static_cast<std::size_t>(n) * wavelet_sub::max_scale_count(n));
  double params[3] = {-1, -1, -1};
  ASSERT_TRUE(wavelet_sub::wave_trans_opt(x.data(), y.data(), n, params, w.data()));
  // Amplitude of the line: exp(-1/2) = 0.607.
  EXPECT_LT(params[2], 0.01 * 0.607);
  EXPECT_GE(params[0], 0.0);

  std::vector<double> shifted = y;
  for (double& v : shifted) v += 3.7;
  const std::vector<double>* const same_shape[] = {&y, &shifted};
  for (const std::vector<double>* calc : same_shape) {
    double err = -1.0;
    ASSERT_TRUE(wavelet_sub::wavelet_error_sub(calc->data(), x.data(), n, w.data(), params, err));
    EXPECT_NEAR(err, 0.0, zan_test::kIterative);
  }
  // A line moved by a tenth of its width is seen.
  std::vector<double> moved_x = x;
  for (double& b : moved_x) b -= 0.0003;
  const auto moved = derivative_line(moved_x);
  double err = 0.0;
  ASSERT_TRUE(wavelet_sub::wavelet_error_sub(moved.data(), x.data(), n, w.data(), params, err));
  EXPECT_GT(err, 1e-3);

  // The same spectrum on the descending grid gets the same choice and error.
  std::vector<double> rx(x.rbegin(), x.rend()), ry(y.rbegin(), y.rend());
  double rparams[3] = {-1, -1, -1};
  ASSERT_TRUE(wavelet_sub::wave_trans_opt(rx.data(), ry.data(), n, rparams, w.data()));
  EXPECT_EQ(rparams[0], params[0]);
  EXPECT_NEAR(rparams[2], params[2], zan_test::kIterative);
}

TEST_F(Wavelet, ConstantSpectrumChoosesMorletAndUsesItsOwnScalesOnly) {
  const int n = 1000;
  const auto x = field_grid(n, 0.3, 0.4);
  const std::vector<double> y(static_cast<std::size_t>(n), 2.5);
  const int jmax = wavelet_sub::max_scale_count(n);
  std::vector<cplx> w(static_cast<std::size_t>(n) * jmax, cplx(9.0, 9.0));
  double params[3] = {-1, -1, -1};
  ASSERT_TRUE(wavelet_sub::wave_trans_opt(x.data(), y.data(), n, params, w.data()));
  EXPECT_EQ(params[0], wavelet_sub::kMorlet);
  EXPECT_EQ(params[1], 6.0);
  EXPECT_EQ(params[2], 0.0);
  for (const cplx& c : w) EXPECT_EQ(c, cplx(0.0, 0.0));
}

// The engine frees the FFT plans at the end of every job; the next job plans again
// and transforms exactly as before.
TEST_F(Wavelet, TransformsAfterTheRelease) {
  const int n = 1000;
  const auto x = field_grid(n, 0.3, 0.4);
  const auto y = derivative_line(x);
  const double dt = wavelet_sub::sampling_step(x.data(), n);
  const double s0 = wavelet_sub::smallest_scale(wavelet_sub::kMorlet, dt);
  const int jtot = wavelet_sub::scale_count(n, dt, s0);
  const auto transform = [&] {
    std::vector<cplx> w(static_cast<std::size_t>(n) * jtot);
    std::vector<double> scales(static_cast<std::size_t>(jtot));
    wavelet_sub::wavelet(n, y.data(), dt, wavelet_sub::kMorlet, 6.0, s0, wavelet_sub::kDj, jtot,
                         wavelet_sub::padded_length(n), w.data(), scales.data());
    return w;
  };
  const std::vector<cplx> before = transform();
  wavelet_sub::release_transforms();
  wavelet_sub::release_transforms();  // nothing left to free
  EXPECT_EQ(transform(), before);
}

TEST_F(Wavelet, UnusableGridsAreRefused) {
  struct Case {
    std::string name;
    std::vector<double> x;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"4096 points", field_grid(4096, 0.3, 0.4),
       "ERROR: experimental and simulated data must be less than 4096 data points"},
      {"one point", {0.3}, "ERROR: the EPR wavelet residual needs at least two distinct field points"},
      {"equal ends", {0.3, 0.31, 0.3},
       "ERROR: the EPR wavelet residual needs at least two distinct field points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    return_all.store(0);
    data::clear_free_pending();
    zan_test::reset_recording();
    const int n = static_cast<int>(c.x.size());
    const std::vector<double> y(c.x.size(), 1.0);
    std::vector<cplx> w(static_cast<std::size_t>(n) * wavelet_sub::max_scale_count(n));
    double params[3] = {0, 0, 0};
    EXPECT_FALSE(wavelet_sub::wave_trans_opt(c.x.data(), y.data(), n, params, w.data()));
    EXPECT_EQ(return_all.load(), 1);
    const auto text = zan_test::recording().text;
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text[0], c.line);
    EXPECT_EQ(text[2].rfind("ZAN exits erroneously on ", 0), 0u);
    double err = 0.0;
    return_all.store(0);
    data::clear_free_pending();
    EXPECT_FALSE(wavelet_sub::wavelet_error_sub(y.data(), c.x.data(), n, w.data(), params, err));
  }
}

}  // namespace
