// Continuous wavelet transform over FFTW, and the wavelet-domain comparison.
#include "wavelet/wavelet.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "data/constants.h"
#include "data/run_log.h"

namespace wavelet_sub {
namespace {

using data::kPi;

// One forward and one backward plan per padded length, in place on a buffer of
// that length; made on first use and kept until release_transforms().  The lock
// serialises transforms, which share the buffer (only the engine thread
// transforms, so it is never contended).
struct FftPlans {
  int npad = 0;
  fftw_complex* buf = nullptr;
  fftw_plan forward = nullptr;
  fftw_plan backward = nullptr;
  std::vector<cplx> spectrum;  // the forward transform of the series, scaled
};

std::mutex g_fft_mutex;

// The plans of the padded lengths in use.  They are destroyed, and FFTW's planner
// memory freed, when the cache is released or when the process ends.
struct PlanCache {
  std::map<int, FftPlans> plans;
  ~PlanCache() { release(); }
  void release() {
    if (plans.empty()) return;
    for (auto& entry : plans) {
      FftPlans& p = entry.second;
      if (p.forward != nullptr) fftw_destroy_plan(p.forward);
      if (p.backward != nullptr) fftw_destroy_plan(p.backward);
      fftw_free(p.buf);
    }
    plans.clear();
    fftw_cleanup();
  }
};

PlanCache& plan_cache() {
  static PlanCache cache;
  return cache;
}

FftPlans& plans_for(int npad) {
  FftPlans& p = plan_cache().plans[npad];
  if (p.buf == nullptr) {
    p.npad = npad;
    p.buf = fftw_alloc_complex(static_cast<std::size_t>(npad));
    p.forward = fftw_plan_dft_1d(npad, p.buf, p.buf, FFTW_FORWARD, FFTW_ESTIMATE);
    p.backward = fftw_plan_dft_1d(npad, p.buf, p.buf, FFTW_BACKWARD, FFTW_ESTIMATE);
  }
  return p;
}

// Reconstruction constants C_delta and psi_0 of each candidate.
void recon_params(int mother, double param, double& cdelta, double& psi0) {
  if (mother == kMorlet) {
    cdelta = 0.776;
    psi0 = std::pow(kPi, -0.25);
  } else if (mother == kPaul) {
    cdelta = 1.132;
    psi0 = 1.079;
  } else if (static_cast<int>(param) == 2) {
    cdelta = 3.541;
    psi0 = 0.867;
  } else {  // the DoG of order 6
    cdelta = 1.966;
    psi0 = 0.884;
  }
}

struct Candidate {
  int mother;
  double param;
};
constexpr Candidate kCandidates[] = {{kMorlet, 6.0}, {kPaul, 4.0}, {kDog, 2.0}, {kDog, 6.0}};

double factorial(int k) {
  double f = 1.0;
  for (int i = 2; i <= k; ++i) f *= i;
  return f;
}

// The daughter of one scale at the angular frequencies omega (npad values).
void daughter(int mother, double param, double scale, double dt, const std::vector<double>& omega,
              std::vector<cplx>& psi) {
  const int npad = static_cast<int>(omega.size());
  const int half = npad / 2 + 1;  // the non-negative frequencies
  const double norm = std::sqrt(2.0 * kPi * scale / dt);
  if (mother == kMorlet) {
    const double k0 = param;
    const double c = norm * std::pow(kPi, -0.25);
    for (int k = 0; k < npad; ++k) {
      const double a = scale * omega[k] - k0;
      psi[k] = k < half ? c * std::exp(-a * a / 2.0) : 0.0;
    }
  } else if (mother == kPaul) {
    const double m = param;
    const double c = norm * std::pow(2.0, m) / std::sqrt(m * factorial(static_cast<int>(2 * m - 1)));
    for (int k = 0; k < npad; ++k) {
      const double so = scale * omega[k];
      psi[k] = k < half ? c * std::pow(so, m) * std::exp(-so) : 0.0;
    }
  } else {
    const int m = static_cast<int>(param);
    static const cplx kIPowers[4] = {1.0, cplx(0.0, 1.0), -1.0, cplx(0.0, -1.0)};
    const cplx c = -norm * kIPowers[m % 4] / std::sqrt(std::tgamma(m + 0.5));
    for (int k = 0; k < npad; ++k) {
      const double so = scale * omega[k];
      psi[k] = c * (std::pow(so, m) * std::exp(-so * so / 2.0));
    }
  }
}

// The daughters of every scale of one transform setting, in Fourier space: they
// depend only on the mother, its parameter, the smallest scale, the step, the
// scale count and the padded length, so a fit or survey computes them once per
// spectrum grid rather than at every evaluation.
struct DaughterKey {
  int mother;
  double param, s0, dt, dj;
  int jtot, npad;
  bool operator<(const DaughterKey& o) const {
    return std::tie(mother, param, s0, dt, dj, jtot, npad) <
           std::tie(o.mother, o.param, o.s0, o.dt, o.dj, o.jtot, o.npad);
  }
};

struct DaughterTable {
  std::vector<double> scales;  // jtot
  std::vector<cplx> psi;       // npad per scale
};

std::map<DaughterKey, DaughterTable>& daughter_cache() {
  static std::map<DaughterKey, DaughterTable> cache;
  return cache;
}

// Kept for the few settings a job uses; the caller holds the transform lock.
const DaughterTable& daughters_for(const DaughterKey& key) {
  std::map<DaughterKey, DaughterTable>& cache = daughter_cache();
  const auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  if (cache.size() >= 16) cache.clear();
  DaughterTable& t = cache[key];
  const int npad = key.npad;
  std::vector<double> omega(static_cast<std::size_t>(npad));
  omega[0] = 0.0;
  for (int k = 2; k <= npad / 2 + 1; ++k) omega[k - 1] = 2.0 * kPi * (k - 1) / (npad * key.dt);
  for (int k = npad / 2 + 2; k <= npad; ++k) omega[k - 1] = -omega[npad - k + 1];
  t.scales.resize(static_cast<std::size_t>(key.jtot));
  t.psi.resize(static_cast<std::size_t>(key.jtot) * npad);
  std::vector<cplx> psi(static_cast<std::size_t>(npad));
  for (int j = 1; j <= key.jtot; ++j) {
    const double s = key.s0 * std::pow(2.0, (j - 1) * key.dj);
    t.scales[static_cast<std::size_t>(j - 1)] = s;
    daughter(key.mother, key.param, s, key.dt, omega, psi);
    std::copy(psi.begin(), psi.end(), t.psi.begin() + static_cast<std::ptrdiff_t>(j - 1) * npad);
  }
  return t;
}

// Refuses a series the transform cannot take; true when it is usable.
bool series_usable(int n, double dt) {
  if (n >= kMaxPoints) {
    data::fatal_lines({"ERROR: experimental and simulated data must be less than 4096 data points"});
    return false;
  }
  if (n < 2 || !std::isfinite(dt) || dt == 0.0) {
    data::fatal_lines({"ERROR: the EPR wavelet residual needs at least two distinct field points"});
    return false;
  }
  return true;
}

}  // namespace

int padded_length(int n) {
  if (n < 1024) return 1024;
  if (n < 2048) return 2048;
  if (n < 4096) return 4096;
  return 0;
}

double sampling_step(const double* x, int n) { return (x[n - 1] - x[0]) / n; }

double smallest_scale(int mother, double dt) {
  if (mother == kMorlet) return dt;
  if (mother == kPaul) return 2.0 * dt;
  return dt / 4.0;
}

int scale_count(int n, double dt, double s0) {
  return static_cast<int>(std::lround(4.0 * std::log2(n * dt / s0) + 1.0));
}

int max_scale_count(int n) { return static_cast<int>(std::lround(4.0 * std::log2(4.0 * n) + 1.0)); }

void release_transforms() {
  std::lock_guard<std::mutex> lock(g_fft_mutex);
  plan_cache().release();
  daughter_cache().clear();
}

void wavelet(int n, const double* y, double dt, int mother, double param, double s0, double dj,
             int jtot, int npad, cplx* w, double* scales) {
  std::lock_guard<std::mutex> lock(g_fft_mutex);
  FftPlans& plans = plans_for(npad);
  auto* buf = reinterpret_cast<cplx*>(plans.buf);
  const DaughterTable& table = daughters_for({mother, param, s0, dt, dj, jtot, npad});

  double mean = 0.0;
  for (int k = 0; k < n; ++k) mean += y[k];
  mean /= n;
  for (int k = 0; k < npad; ++k) buf[k] = k < n ? cplx(y[k] - mean, 0.0) : cplx(0.0, 0.0);
  fftw_execute(plans.forward);
  std::vector<cplx>& spectrum = plans.spectrum;
  spectrum.assign(buf, buf + npad);
  for (cplx& c : spectrum) c /= static_cast<double>(npad);

  for (int j = 1; j <= jtot; ++j) {
    scales[j - 1] = table.scales[static_cast<std::size_t>(j - 1)];
    const cplx* psi = table.psi.data() + static_cast<std::size_t>(j - 1) * npad;
    for (int k = 0; k < npad; ++k) buf[k] = spectrum[k] * psi[k];
    fftw_execute(plans.backward);
    cplx* col = w + static_cast<std::size_t>(j - 1) * n;
    for (int k = 0; k < n; ++k) col[k] = buf[k];
  }
}

double recon(int n, const double* y, double dt, int mother, double param, double dj, int jtot,
             const cplx* w, const double* scales) {
  double cdelta = 0.0, psi0 = 0.0;
  recon_params(mother, param, cdelta, psi0);
  double mean = 0.0;
  for (int k = 0; k < n; ++k) mean += y[k];
  mean /= n;
  // The magnitudes under the roots, so that a descending field grid (negative
  // step and scales) rebuilds as an ascending one does.
  const double factor = dj * std::sqrt(std::fabs(dt)) / (cdelta * psi0);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    double acc = 0.0;
    for (int j = 0; j < jtot; ++j)
      acc += w[static_cast<std::size_t>(j) * n + i].real() / std::sqrt(std::fabs(scales[j]));
    const double rebuilt = factor * acc + mean;
    sum += (y[i] - rebuilt) * (y[i] - rebuilt);
  }
  return std::sqrt(sum / n);
}

double calc_wave_error(const cplx* a, const cplx* b, int n, int jtot) {
  const std::size_t total = static_cast<std::size_t>(n) * jtot;
  double sum = 0.0;
  for (std::size_t k = 0; k < total; ++k) sum += std::abs(a[k] - b[k]);
  return sum / (static_cast<double>(n) * jtot);
}

bool wave_trans_opt(const double* x, const double* y, int n, double params[3], cplx* w) {
  const double dt = n >= 1 ? sampling_step(x, n) : 0.0;
  if (!series_usable(n, dt)) return false;
  const int npad = padded_length(n);
  const int jmax = max_scale_count(n);
  std::vector<cplx> trial(static_cast<std::size_t>(n) * jmax);
  std::vector<double> scales(static_cast<std::size_t>(jmax));
  bool have = false;
  for (const Candidate& c : kCandidates) {
    const double s0 = smallest_scale(c.mother, dt);
    const int jsel = static_cast<int>(4.0 * std::log2(n * dt / s0) + 1.0);
    wavelet(n, y, dt, c.mother, c.param, s0, kDj, jsel, npad, trial.data(), scales.data());
    const double error = recon(n, y, dt, c.mother, c.param, kDj, jsel, trial.data(), scales.data());
    if (!have || error < params[2]) {
      params[0] = c.mother;
      params[1] = c.param;
      params[2] = error;
      have = true;
    }
  }
  const int mother = static_cast<int>(params[0]);
  const double s0 = smallest_scale(mother, dt);
  const int jtot = scale_count(n, dt, s0);
  std::fill(w, w + static_cast<std::size_t>(n) * jmax, cplx(0.0, 0.0));
  wavelet(n, y, dt, mother, params[1], s0, kDj, jtot, npad, w, scales.data());
  return true;
}

bool wavelet_error_sub(const double* y, const double* x, int n, const cplx* w,
                       const double params[3], double& err) {
  const double dt = n >= 1 ? sampling_step(x, n) : 0.0;
  if (!series_usable(n, dt)) return false;
  const int mother = static_cast<int>(std::lround(params[0]));
  const double s0 = smallest_scale(mother, dt);
  const int jtot = scale_count(n, dt, s0);
  std::vector<cplx> calc(static_cast<std::size_t>(n) * jtot);
  std::vector<double> scales(static_cast<std::size_t>(jtot));
  wavelet(n, y, dt, mother, params[1], s0, kDj, jtot, padded_length(n), calc.data(), scales.data());
  err = calc_wave_error(w, calc.data(), n, jtot);
  return true;
}

}  // namespace wavelet_sub
