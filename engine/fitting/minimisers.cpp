// Downhill simplex and Powell's direction-set method.
#include "fitting/minimisers.h"

#include <cmath>
#include <limits>
#include <utility>

#include "data/run_log.h"

namespace fitting {
namespace {

using data::aborted;

// evaluate pre-fills its result with this NaN, so an objective that writes nothing because the job
// is aborting yields NaN rather than a stale number, and NaN wins no comparison.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Simplex: the single-precision value of 1e-10, widened, and the budget of
// evaluations.
constexpr double kSimplexTiny = 1.000000013351432e-10;
// iter counts evaluations exactly, so amoeba ends the job once more than this many have been made.
constexpr int kSimplexBudget = 4999999;

// Powell and its line search.
constexpr double kPowellTiny = 1e-25;
constexpr double kLineTol = 9.999999747378752e-05;  // single-precision 1e-4, widened
constexpr double kGold = 1.618034;
constexpr double kGlimit = 100.0;
constexpr double kBracketTiny = 1e-20;
constexpr int kBrentIterations = 100;
constexpr double kCgold = 0.381966;
constexpr double kZeps = 1e-10;

}  // namespace

double evaluate(const Objective& f, const std::vector<double>& point) {
  double v = kNaN;
  f(point, v);
  return v;
}

// ------------------------------------------------------------------ simplex

double amotry(data::Array<double, 2>& p, data::Array<double, 1>& y, std::vector<double>& psum,
              std::vector<double>& ptry, int ndim, int ihi, double fac, const Objective& f) {
  // The trial point is c(1 - fac) + fac * p(ihi), where c is the centroid of the other ndim
  // vertices. fac = -1 reflects through c, 2 steps past the newly replaced vertex and 0.5 goes
  // halfway to c. Example: ndim = 1, vertices 0 and 4 with ihi at 4 gives c = 0 and a reflected
  // point of -4.
  const double fac1 = (1.0 - fac) / ndim;
  const double fac2 = fac1 - fac;
  for (int j = 1; j <= ndim; ++j) ptry[j - 1] = psum[j - 1] * fac1 - p(ihi, j) * fac2;
  const double ytry = evaluate(f, ptry);
  if (aborted()) return ytry;
  if (ytry < y(ihi)) {
    y(ihi) = ytry;
    for (int j = 1; j <= ndim; ++j) {
      // psum is updated by the difference instead of being summed again. Only a shrink rebuilds it
      // through column_sums.
      psum[j - 1] = psum[j - 1] - p(ihi, j) + ptry[j - 1];
      p(ihi, j) = ptry[j - 1];
    }
  }
  return ytry;
}

void amoeba(data::Array<double, 2>& p, data::Array<double, 1>& y, int ndim, double ftol, int& iter,
            const Objective& f) {
  if (aborted()) return;
  iter = 0;
  const int mpts = ndim + 1;
  std::vector<double> psum(static_cast<std::size_t>(ndim));
  std::vector<double> ptry(static_cast<std::size_t>(ndim));
  const auto column_sums = [&] {
    for (int j = 1; j <= ndim; ++j) {
      double s = 0.0;
      for (int i = 1; i <= mpts; ++i) s += p(i, j);
      psum[j - 1] = s;
    }
  };
  // amotry relies on psum holding the column sums of p before its first call.
  column_sums();
  for (;;) {
    // Lowest, highest and next-highest vertex.  Equal lowest values give the last
    // of them; the highest stays with the first.
    int ilo = 1, ihi = 0, inhi = 0;
    // Seeding ihi and inhi from vertices 1 and 2 needs at least two vertices, which means ndim >=
    // 1.
    if (y(1) > y(2)) {
      ihi = 1;
      inhi = 2;
    } else {
      ihi = 2;
      inhi = 1;
    }
    for (int i = 1; i <= mpts; ++i) {
      if (y(i) <= y(ilo)) ilo = i;
      if (y(i) > y(ihi)) {
        inhi = ihi;
        ihi = i;
      } else if (y(i) > y(inhi) && i != ihi) {
        inhi = i;
      }
    }
    // This is the spread between the highest and lowest values relative to their mean size.
    // Example: y values 1.0 and 1.001 give 0.002 / 2.001 ≈ 0.0009995. The tiny term makes two zero
    // values give 0 rather than 0/0.
    const double rtol =
        2.0 * std::fabs(y(ihi) - y(ilo)) / (std::fabs(y(ihi)) + std::fabs(y(ilo)) + kSimplexTiny);

    // The vertices agree when every coordinate lies within ftol of its centroid,
    // relatively (a zero centroid of zero coordinates gives NaN, which agrees).
    bool agree = true;
    for (int j = 1; j <= ndim && agree; ++j) {
      double c = 0.0;
      for (int i = 1; i <= mpts; ++i) c += p(i, j);
      c /= mpts;
      for (int i = 1; i <= mpts; ++i) {
        // A zero centroid with a nonzero coordinate gives an infinite ratio, which disagrees.
        if (std::fabs((p(i, j) - c) / c) > ftol) {
          agree = false;
          break;
        }
      }
    }
    // This exit leaves the lowest vertex in whatever row it holds. Only the value test below moves
    // it to row 1.
    if (agree) return;

    if (rtol < ftol) {
      std::swap(y(1), y(ilo));
      for (int j = 1; j <= ndim; ++j) std::swap(p(1, j), p(ilo, j));
      return;
    }
    if (iter > kSimplexBudget) {
      data::fatal_lines({"ITMAX exceeded in Simplex algorithm"});
      return;
    }
    if (aborted()) return;
    // Two evaluations are counted up front: the reflection and one follow-up step. The decrement
    // below takes one back when the reflection alone is kept.
    iter += 2;
    double ytry = amotry(p, y, psum, ptry, ndim, ihi, -1.0, f);
    if (aborted()) return;
    // The reflected point beat the lowest vertex, so the search tries twice as far in the same
    // direction.
    if (ytry <= y(ilo)) {
      amotry(p, y, psum, ptry, ndim, ihi, 2.0, f);
      if (aborted()) return;
    } else if (ytry >= y(inhi)) {
      // ysave is the highest value after the reflection, which may already have replaced it. A
      // contraction that does not beat it triggers the shrink.
      const double ysave = y(ihi);
      ytry = amotry(p, y, psum, ptry, ndim, ihi, 0.5, f);
      if (aborted()) return;
      if (ytry >= ysave) {
        // Shrink every vertex halfway towards the lowest one.
        for (int i = 1; i <= mpts; ++i) {
          if (i == ilo) continue;
          for (int j = 1; j <= ndim; ++j) {
            // psum serves as scratch for each shrunk vertex and is summed again after the loop.
            psum[j - 1] = 0.5 * (p(i, j) + p(ilo, j));
            p(i, j) = psum[j - 1];
          }
          y(i) = evaluate(f, psum);
          if (aborted()) return;
        }
        // The shrink evaluated ndim vertices, which are all of them but the lowest.
        iter += ndim;
        column_sums();
      }
    } else {
      --iter;
    }
  }
}

// ------------------------------------------------------------------- Powell

void mnbrak(double& ax, double& bx, double& cx, double& fa, double& fb, double& fc,
            const LineFunction& f) {
  if (aborted()) return;
  // Every evaluation is followed by the abort test.
  const auto at = [&f](double x, double& fx) {
    // Each step tests this and returns at once on an abort, leaving the triple partly updated.
    fx = f(x);
    return !aborted();
  };
  if (!at(ax, fa) || !at(bx, fb)) return;
  // After the swap, downhill runs from ax to bx. The first guess for cx steps past bx by the
  // golden ratio times bx - ax. Example: ax = 0 and bx = 1 give cx = 2.618034.
  if (fb > fa) {
    std::swap(ax, bx);
    std::swap(fa, fb);
  }
  cx = bx + kGold * (bx - ax);
  if (!at(cx, fc)) return;
  while (fb > fc) {
    const double r = (bx - ax) * (fb - fc);
    const double q = (bx - cx) * (fb - fa);
    // u is the minimum of the parabola through the three points. s keeps the denominator at least
    // kBracketTiny in size, with the sign of q - r, so collinear points cannot divide by zero.
    const double s = std::copysign(std::fmax(std::fabs(q - r), kBracketTiny), q - r);
    double u = bx - ((bx - cx) * q - (bx - ax) * r) / (2.0 * s);
    // A parabolic step is never taken beyond this limit, which is 100 times cx - bx past bx.
    const double ulim = bx + kGlimit * (cx - bx);
    double fu = 0.0;
    if ((bx - u) * (u - cx) > 0.0) {
      if (!at(u, fu)) return;
      // A lower value between bx and cx brackets the minimum as bx, u, cx. A value above fb
      // brackets it as ax, bx, u.
      if (fu < fc) {
        ax = bx;
        fa = fb;
        bx = u;
        fb = fu;
        return;
      }
      if (fu > fb) {
        cx = u;
        fc = fu;
        return;
      }
      u = cx + kGold * (cx - bx);
      if (!at(u, fu)) return;
    } else if ((cx - u) * (u - ulim) > 0.0) {
      if (!at(u, fu)) return;
      if (fu < fc) {
        bx = cx;
        cx = u;
        u = cx + kGold * (cx - bx);
        fb = fc;
        fc = fu;
        if (!at(u, fu)) return;
      }
    } else if ((u - ulim) * (ulim - cx) >= 0.0) {
      u = ulim;
      if (!at(u, fu)) return;
    } else {
      u = cx + kGold * (cx - bx);
      if (!at(u, fu)) return;
    }
    // The oldest point is dropped and the search steps on downhill.
    ax = bx;
    bx = cx;
    cx = u;
    fa = fb;
    fb = fc;
    fc = fu;
  }
}

void brent(double ax, double bx, double cx, double tol, double& xmin, double& fret,
           const LineFunction& f) {
  if (aborted()) return;
  // a and b are the bracket ends in ascending order, whichever way ax and cx came in.
  double a = std::fmin(ax, cx);
  double b = std::fmax(ax, cx);
  // x is the lowest point so far, w the second lowest and v the previous w.
  double v = bx, w = bx, x = bx;
  double e = 0.0, d = 0.0;
  double fx = f(x);
  double fv = fx, fw = fx;
  for (int iter = 1; iter <= kBrentIterations; ++iter) {
    if (aborted()) return;  // after every evaluation
    const double xm = 0.5 * (a + b);
    // The absolute kZeps lets a minimum at x = 0 converge, where a purely relative tolerance would
    // be zero.
    const double tol1 = tol * std::fabs(x) + kZeps;
    const double tol2 = 2.0 * tol1;
    if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) break;
    bool golden = true;
    // A parabolic step is tried only when the step before last was larger than tol1.
    if (std::fabs(e) > tol1) {
      const double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      q = std::fabs(q);
      const double etemp = e;
      e = d;
      // A parabola is refused when its step is not under half of the step before last, or when it
      // lands outside (a, b).
      const bool refused = std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (a - x) ||
                           p > q * (b - x);
      if (!refused) {
        d = p / q;
        const double u = x + d;
        // The search never evaluates within tol2 of a bracket end.
        if (u - a < tol2 || b - u < tol2) d = std::copysign(tol1, xm - x);
        golden = false;
      }
    }
    if (golden) {
      // The golden-section step goes into the larger of the two segments on either side of x.
      e = x >= xm ? a - x : b - x;
      d = kCgold * e;
    }
    // Each step is at least tol1, so no evaluation lands too close to x to tell apart.
    const double u = std::fabs(d) >= tol1 ? x + d : x + std::copysign(tol1, d);
    const double fu = f(u);
    if (fu <= fx) {
      if (u >= x)
        a = x;
      else
        b = x;
      v = w;
      fv = fw;
      w = x;
      fw = fx;
      x = u;
      fx = fu;
    } else {
      if (u < x)
        a = u;
      else
        b = u;
      if (fu <= fw || w == x) {
        v = w;
        fv = fw;
        w = u;
        fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
  xmin = x;
  fret = fx;
}

void linmin(std::vector<double>& p, std::vector<double>& xi, int n, double& fret,
            const Objective& f) {
  if (aborted()) return;
  // Copies are kept because the line function reads origin and direction, while p and xi change
  // only after the search.
  const std::vector<double> origin(p.begin(), p.begin() + n);
  const std::vector<double> direction(xi.begin(), xi.begin() + n);
  std::vector<double> point(static_cast<std::size_t>(n));
  const LineFunction along = [&](double x) {
    for (int j = 0; j < n; ++j) point[j] = origin[j] + x * direction[j];
    return evaluate(f, point);
  };
  // The bracket search starts from x = 0, the origin, and x = 1, one full step along xi.
  double ax = 0.0, xx = 1.0, bx = 0.0, fa = 0.0, fx = 0.0, fb = 0.0;
  mnbrak(ax, xx, bx, fa, fx, fb, along);
  double xmin = 0.0, value = 0.0;
  brent(ax, xx, bx, kLineTol, xmin, value, along);
  if (aborted()) return;
  fret = value;
  for (int j = 0; j < n; ++j) {
    // xi becomes the displacement actually made, which powell stores as a new direction after its
    // extrapolation step.
    xi[j] = xmin * xi[j];
    p[j] = p[j] + xi[j];
  }
}

void powell(std::vector<double>& p, data::Array<double, 2>& xi, int n, double ftol, int& iter,
            double& fret, const Objective& f, int max_passes) {
  if (aborted()) return;
  fret = evaluate(f, p);
  if (aborted()) return;
  std::vector<double> pt(p.begin(), p.begin() + n);
  std::vector<double> ptt(static_cast<std::size_t>(n));
  std::vector<double> xit(static_cast<std::size_t>(n));
  int passes = 0;
  for (;;) {
    ++iter;
    ++passes;
    const double fp = fret;
    int ibig = 0;
    double del = 0.0;
    for (int i = 1; i <= n; ++i) {
      // Column i of xi is direction i.
      for (int j = 1; j <= n; ++j) xit[j - 1] = xi(j, i);
      const double fptt = fret;
      linmin(p, xit, n, fret, f);
      if (aborted()) return;
      // ibig is the direction of the largest single decrease in the pass, and del is that
      // decrease.
      if (fptt - fret > del) {
        del = fptt - fret;
        ibig = i;
      }
    }
    // Equal values also end the search when they are infinite (a surface fitted
    // exactly gives log10(0)), where the relative test compares NaN.
    if (2.0 * (fp - fret) <= ftol * (std::fabs(fp) + std::fabs(fret)) + kPowellTiny || fp == fret)
      return;
    if (max_passes > 0 && passes >= max_passes) return;
    for (int j = 0; j < n; ++j) {
      // ptt extrapolates the pass's net displacement once more. xit is that displacement, and pt
      // becomes the start of the next pass.
      ptt[j] = 2.0 * p[j] - pt[j];
      xit[j] = p[j] - pt[j];
      pt[j] = p[j];
    }
    const double fptt = evaluate(f, ptt);
    if (aborted()) return;
    // When the extrapolated point is no lower than the pass's start, the directions are kept.
    if (fptt >= fp) continue;
    const double t = 2.0 * (fp - 2.0 * fret + fptt) * (fp - fret - del) * (fp - fret - del) -
                     del * (fp - fptt) * (fp - fptt);
    // When t < 0, the net displacement replaces the direction of largest decrease. That
    // direction's slot receives the last column, and the new direction becomes the last column.
    if (t < 0.0) {
      linmin(p, xit, n, fret, f);
      if (aborted()) return;
      for (int j = 1; j <= n; ++j) {
        xi(j, ibig) = xi(j, n);
        xi(j, n) = xit[j - 1];
      }
    }
  }
}

}  // namespace fitting
