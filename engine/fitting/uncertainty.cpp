// Uncertainty and correlation estimate of a finished fit.
#include "fitting/uncertainty.h"

#include <cmath>

#include "data/format.h"
#include "data/helpers.h"
#include "data/linalg_c.h"
#include "data/run_log.h"
#include "data/state.h"

namespace fitting {
namespace {

using data::aborted;

struct Sample {
  double x = 0.0, y = 0.0, z = 0.0;
};

// Eight samples per parameter pair (i <= j): four along the axis of i when i = j,
// four along the diagonal and four along the anti-diagonal otherwise.
class SampleStore {
 public:
  explicit SampleStore(int n) : n_(n), s_(static_cast<std::size_t>(n) * n * 8) {}
  Sample& at(int i, int j, int k) {
    return s_[((static_cast<std::size_t>(i - 1) * n_ + (j - 1)) * 8) + (k - 1)];
  }

 private:
  int n_;
  std::vector<Sample> s_;
};

// The relative step d of parameter i for which the mean of the residuals at
// v(1 + d) and v(1 - d) lies 4.5 % to 5.5 % above r0.  False when no such step
// was found within the pass limit.
bool search_step(int i, double r0, const std::vector<double>& fitted, const Objective& f,
                 double& d) {
  std::vector<double> moved = fitted;
  const double v = fitted[i - 1];
  d = 0.02;
  for (int pass = 1; pass <= kStepSearchPasses; ++pass) {
    moved[i - 1] = v * (1.0 + d);
    const double rp = evaluate(f, moved);
    if (aborted()) return true;
    moved[i - 1] = v * (1.0 - d);
    const double rm = evaluate(f, moved);
    if (aborted()) return true;
    const double q = 0.5 * (rp + rm) / r0 - 1.0;
    if (q > 0.055)
      d = d * (0.8 + 0.05 * data::random_kiss());
    else if (q < 0.045)
      d = d * (1.3 - 0.05 * data::random_kiss());
    else
      return true;  // inside the band, or not a number
  }
  return false;
}

// Samples of every pair at k = -2, -1, 1, 2 half steps: 4 per parameter along its
// axis, 8 per pair along the diagonal and the anti-diagonal of its plane.
void take_samples(int n, double r0, const std::vector<double>& fitted,
                  const std::vector<double>& step, const Objective& f, SampleStore& store) {
  static constexpr int kOffsets[4] = {-2, -1, 1, 2};
  std::vector<double> moved;
  for (int i = 1; i <= n; ++i) {
    for (int j = i; j <= n; ++j) {
      moved = fitted;
      // The four samples along one line (sign -1: the anti-diagonal) into the
      // slots after `first`; false when the job is aborting.
      const auto line = [&](double sign, int first) {
        for (int s = 1; s <= 4; ++s) {
          const double k = kOffsets[s - 1];
          const double dx = k * step[i - 1] / 2.0;
          const double dy = j != i ? sign * k * step[j - 1] / 2.0 : 0.0;
          moved[i - 1] = fitted[i - 1] + dx;
          if (j != i) moved[j - 1] = fitted[j - 1] + dy;
          const double r = evaluate(f, moved);
          if (aborted()) return false;
          store.at(i, j, first + s) = {dx, dy, r - r0};
        }
        return true;
      };
      if (!line(1.0, 0)) return;
      if (j != i && !line(-1.0, 4)) return;
    }
  }
}

// The pair surface of parameters i < j from the stored samples.
PairSurface pair_surface(SampleStore& store, int i, int j) {
  PairSurface s;
  for (int k = 1; k <= 4; ++k) {
    const Sample& a = store.at(i, i, k);
    s.x[k - 1] = a.x;
    s.y[k - 1] = 0.0;
    s.z[k - 1] = a.z;
    const Sample& b = store.at(j, j, k);
    s.x[k + 3] = 0.0;
    s.y[k + 3] = b.x;
    s.z[k + 3] = b.z;
  }
  for (int k = 1; k <= 8; ++k) {
    const Sample& c = store.at(i, j, k);
    s.x[k + 7] = c.x;
    s.y[k + 7] = c.y;
    s.z[k + 7] = c.z;
  }
  return s;
}

// Fits the quadratic surface; coefficients a1..a5 on return.
void fit_surface(const PairSurface& s, double ftol, std::vector<double>& a) {
  double ca = 0.0, cb = 0.0, cc = 0.0, cd = 0.0;
  s.axis_coefficients(ca, cb, cc, cd);

  // One coefficient: the cross term, the others fixed by the axes.
  const Objective constrained = [&](const std::vector<double>& p, double& r) {
    r = s.misfit({ca, cb, cc, cd, p[0]});
  };
  std::vector<double> cross = {1.0};
  data::Array<double, 2> dir1;
  dir1.allocate(1, 1);
  dir1(1, 1) = 0.1;
  int iter = 0;
  double fret = 0.0;
  powell(cross, dir1, 1, 10000.0 * ftol, iter, fret, constrained, kSurfaceFitPasses);

  // Five coefficients from there.
  const Objective full = [&](const std::vector<double>& p, double& r) { r = s.misfit(p); };
  a = {ca, cb, cc, cd, cross[0]};
  data::Array<double, 2> dir5;
  dir5.allocate(5, 5);
  for (int k = 1; k <= 5; ++k) dir5(k, k) = 0.001 * a[k - 1];
  iter = 0;
  powell(a, dir5, 5, ftol, iter, fret, full, kSurfaceFitPasses);
}

// True when the symmetric matrix a (its lower triangle) is positive definite: its
// Cholesky factorisation exists.
bool positive_definite(const data::Array<double, 2>& a) {
  data::Array<double, 2> l = a;
  const int n = static_cast<int>(l.extent(1));
  int info = 0;
  dpotrf_("L", &n, l.data(), &n, &info, 1);
  return info == 0;
}

}  // namespace

void PairSurface::axis_coefficients(double& a, double& b, double& c, double& d) const {
  a = 0.5 * (z[0] + z[3]) / (x[0] * x[0]);
  b = 0.5 * ((z[0] - a * x[0] * x[0]) / x[0] + (z[3] - a * x[3] * x[3]) / x[3]);
  c = 0.5 * (z[4] + z[7]) / (y[4] * y[4]);
  d = 0.5 * ((z[4] - c * y[4] * y[4]) / y[4] + (z[7] - c * y[7] * y[7]) / y[7]);
}

double PairSurface::misfit(const std::vector<double>& a) const {
  double sum = 0.0;
  for (int r = 0; r < 16; ++r) {
    const double m =
        a[0] * x[r] * x[r] + a[1] * x[r] + a[2] * y[r] * y[r] + a[3] * y[r] + a[4] * x[r] * y[r];
    sum += (m - z[r]) * (m - z[r]);
  }
  return std::log10(sum);
}

void estimate_uncertainties(double r0, const std::vector<double>& fitted, int npoints,
                            double ftol, const Objective& f, Uncertainties& out) {
  out = Uncertainties{};
  const int n = static_cast<int>(fitted.size());
  if (aborted() || n == 0) return;
  if (npoints <= n) {
    out.note = "Too few data points to estimate uncertainties";
    return;
  }
  data::uncert_in_progress = 1;

  std::vector<double> step(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    double d = 0.0;
    const bool found = search_step(i, r0, fitted, f, d);
    if (aborted()) return;
    if (!found) {
      data::output_warning("No step of parameter " + data::fmt_i(i, 3) +
                           " changes the residual by 5%: uncertainties not estimated");
      return;
    }
    const double v = fitted[i - 1];
    step[i - 1] = 0.5 * (std::fabs((1.0 + d) * v - v) + std::fabs((1.0 - d) * v - v));
  }
  for (double& s : step) s *= 0.1;

  SampleStore store(n);
  take_samples(n, r0, fitted, step, f, store);
  if (aborted()) return;

  // The curvature matrix ½∇²R.
  data::Array<double, 2> h;
  h.allocate(n, n);
  if (n == 1) {
    const Sample& s1 = store.at(1, 1, 1);
    const Sample& s4 = store.at(1, 1, 4);
    h(1, 1) = 1.0 / (0.5 * (s1.z + s4.z) / (s1.x * s1.x));
  } else {
    std::vector<double> a;
    for (int i = 1; i <= n - 1; ++i) {
      for (int j = i + 1; j <= n; ++j) {
        fit_surface(pair_surface(store, i, j), ftol, a);
        h(i, i) = a[0];
        h(j, j) = a[2];
        h(i, j) = h(j, i) = 0.5 * a[4];
      }
    }
    data::inverse(h);
    if (aborted()) return;
  }

  const double scale = r0 / (static_cast<double>(npoints) - static_cast<double>(n));
  for (double& e : h) e *= scale;
  // Variances and correlations exist only for a covariance that is positive
  // definite.  It is not when the sampled residual has no minimum at the fitted
  // point (rounding noise on a residual that is nearly zero, a saddle) or is zero.
  bool finite = true;
  for (double e : h) finite = finite && std::isfinite(e);
  if (!finite || !positive_definite(h)) {
    data::output_warning(
        "The covariance of the parameters is not positive definite: uncertainties not estimated");
    return;
  }
  out.sigma.resize(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) out.sigma[k - 1] = std::sqrt(h(k, k));
  out.correlation.allocate(n, n);
  for (int k = 1; k <= n; ++k)
    for (int l = 1; l <= n; ++l)
      out.correlation(k, l) = k == l ? 1.0 : h(k, l) / (out.sigma[k - 1] * out.sigma[l - 1]);
  out.estimated = true;
}

}  // namespace fitting
