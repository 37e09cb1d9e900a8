// The EPR line model and the spectrum types.
#include "props/epr_lines.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "data/helpers.h"

namespace props::epr {

// u1 is perpendicular to n because n_x + n_y + n_z * (-(n_x + n_y) / n_z) = 0; with n a unit
// vector, u2 = u1 x n is then a unit vector perpendicular to both. For n = (0, 0, 1): u1 = (1, 1,
// 0) / sqrt 2 and u2 = (1, -1, 0) / sqrt 2.
void excitation_directions(const double n[3], double u1[3], double u2[3]) {
  if (n[2] != 0.0) {
    u1[0] = 1.0;
    u1[1] = 1.0;
    u1[2] = -(n[0] + n[1]) / n[2];
    const double len = data::radial(u1);
    for (int c = 0; c < 3; ++c) u1[c] /= len;
  } else {
    // With n_z = 0, n lies in the xy plane, so the z axis is already perpendicular to it and needs
    // no scaling.
    u1[0] = 0.0;
    u1[1] = 0.0;
    u1[2] = 1.0;
  }
  u2[0] = u1[1] * n[2] - u1[2] * n[1];
  u2[1] = u1[2] * n[0] - u1[0] * n[2];
  u2[2] = u1[0] * n[1] - u1[1] * n[0];
}

// With n = (sin t cos p, sin t sin p, cos t): t_theta = (cos t cos p, cos t sin p, -sin t) and
// t_phi = sin t (-sin p, cos p, 0). At the pole n = (0, 0, 1), t_theta = (1, 0, 0) and t_phi is
// the zero vector.
void angular_vectors(const double n[3], double t_theta[3], double t_phi[3]) {
  const double cos_t = n[2];
  const double sin_t = std::sqrt(n[0] * n[0] + n[1] * n[1]);
  const double cos_p = sin_t > 0.0 ? n[0] / sin_t : 1.0;
  const double sin_p = sin_t > 0.0 ? n[1] / sin_t : 0.0;
  t_theta[0] = cos_t * cos_p;
  t_theta[1] = cos_t * sin_p;
  t_theta[2] = -sin_t;
  t_phi[0] = -sin_t * sin_p;
  t_phi[1] = sin_t * cos_p;
  t_phi[2] = 0.0;
}

// A negative n sizes the tables as 0. An offset of -1 means no stored block. Each run has m <=
// kMaxDegenerate and m <= n, so the sum of m * m over the runs stays within area. For example, n =
// 40 gives area = 40 * 16 = 640.
bool LevelGroups::reserve(int n) {
  const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
  try {
    first.assign(m, 0);
    size.assign(m, 0);
    offset.assign(m, -1);
  } catch (...) {
    return false;
  }
  count = 0;
  // An allocation failure in assign leaves the previous count and area unchanged.
  area = m * static_cast<std::size_t>(std::min(std::max(n, 1), kMaxDegenerate));
  return true;
}

// Needs a prior reserve of at least n. The levels must be ascending, so e[0] and e[n - 1] bound
// their magnitudes. For e = {0, 1, 1, 2}: tol = 2e-10, the runs are first = {0, 1, 3} and size =
// {1, 2, 1}, and the offsets are {-1, 0, -1}.
void LevelGroups::find(int n, const double* e) {
  count = 0;
  if (n < 2) return;
  const double tol = kDegenerate * std::max(std::fabs(e[0]), std::fabs(e[n - 1]));
  bool any = false;
  for (int k = 1; k < n && !any; ++k) any = e[k] - e[k - 1] <= tol;
  // No adjacent pair within tol: count stays 0, and add() then takes its plain per-pair path.
  if (!any) return;
  std::ptrdiff_t at = 0;
  for (int k = 0; k < n; ++k) {
    if (k == 0 || e[k] - e[k - 1] > tol) {
      first[static_cast<std::size_t>(count)] = k;
      size[static_cast<std::size_t>(count)] = 0;
      ++count;
    }
    ++size[static_cast<std::size_t>(count - 1)];
  }
  for (int g = 0; g < count; ++g) {
    const std::ptrdiff_t m = size[static_cast<std::size_t>(g)];
    offset[static_cast<std::size_t>(g)] = m >= 2 && m <= kMaxDegenerate ? at : -1;
    // Blocks are packed one after another, column-major with m * m elements each. Runs of 1 and
    // runs above kMaxDegenerate take no space.
    if (m >= 2 && m <= kMaxDegenerate) at += m * m;
  }
}

bool LineModel::reserve(const LineSettings& s, int n) {
  try {
    boltz_.assign(static_cast<std::size_t>(std::max(s.numt, 0)) * static_cast<std::size_t>(std::max(n, 0)), 0.0);
    z_.assign(static_cast<std::size_t>(std::max(s.numt, 0)), 0.0);
    // The degenerate-level buffers are needed only when some width term can split a line.
    if (s.mosaic_on || !s.sigma2.empty()) {
      // The largest pair of degenerate levels that gets its own lines.
      const int half = std::max(n, 0) / 2;
      // Splitting the n levels in half maximises the product ma * mb for two runs of at most n
      // levels in all. For n = 10: ma = mb = 5, d = 25, and C holds 625 elements. For n >= 32, d =
      // 256.
      const int ma = std::min(half, kMaxDegenerate), mb = std::min(std::max(n, 0) - half, kMaxDegenerate);
      const std::size_t d = static_cast<std::size_t>(std::max(ma * mb, 1));
      const std::size_t m = static_cast<std::size_t>(std::min(std::max(n, 1), kMaxDegenerate));
      strain_c_.assign(d * d, 0.0);
      mosaic_c_.assign(d * d, 0.0);
      c_.assign(d * d, 0.0);
      sq_a_.assign(m * m, 0.0);
      sq_b_.assign(m * m, 0.0);
      lam_.assign(d, 0.0);
      mom_.assign(d, 0.0);
      evals_.assign(d, 0.0);
      if (!ws_.reserve('I', 'V', static_cast<int>(d))) return false;
    }
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// The levels must be ascending, so that e[0] is the lowest. After the shift every population has
// exp(0) = 1 at the ground level, so z >= 1 and cannot underflow to 0. The caller's levels are
// changed in place.
void LineModel::populations(const LineSettings& s, Orientation& o) {
  const int n = o.n;
  double* e = o.levels;
  const double e0 = e[0];
  for (int i = 0; i < n; ++i) e[i] -= e0;
  for (int t = 0; t < s.numt; ++t) {
    double* bz = boltz_.data() + static_cast<std::size_t>(t) * n;
    double z = 0.0;
    for (int i = 0; i < n; ++i) {
      bz[i] = std::exp(-e[i] / s.kt[static_cast<std::size_t>(t)]);
      z += bz[i];
    }
    z_[static_cast<std::size_t>(t)] = z;
  }
}

namespace {

using cplx = std::complex<double>;

// The block of an operator inside a level (first, size): its diagonal element
// for a single level, else the stored block.
struct Block {
  // Column-major size x size block. For size 1, every (r, c) returns the diagonal element,
  // whatever the indices.
  const cplx* m = nullptr;
  cplx single;
  int size = 1;
  cplx operator()(int r, int c) const { return size == 1 ? single : m[r + c * size]; }
};

// For size > 1 the offset must be non-negative; pair_lines falls back to averaging before it gets
// here with a negative one.
Block block_of(const double* d, const cplx* blocks, int first, int size, std::ptrdiff_t offset) {
  Block b;
  b.size = size;
  if (size == 1) b.single = cplx(d[first], 0.0);
  else b.m = blocks + offset;
  return b;
}

// sq := a a for an m x m block.
void square(const Block& a, cplx* sq) {
  const int m = a.size;
  for (int c = 0; c < m; ++c)
    for (int r = 0; r < m; ++r) {
      cplx v(0.0, 0.0);
      // Column-major product, element (r, c) = sum over k of a(r, k) a(k, c).
      for (int k = 0; k < m; ++k) v += a(r, k) * a(k, c);
      sq[r + c * m] = v;
    }
}

// out += w L^2 for L X = B X - X A on mb x ma matrices X, vec index r + mb c:
// L^2 = 1 (x) B^2 + (A^T)^2 (x) 1 - 2 A^T (x) B.
void add_square(const Block& a, const Block& b, double w, cplx* sq_a, cplx* sq_b, cplx* out) {
  // out is d x d column-major, with row and column both indexed r + mb c. The values are added, so
  // the caller zeroes out first. sq_a and sq_b are scratch space, overwritten here.
  const int ma = a.size, mb = b.size, d = ma * mb;
  square(a, sq_a);
  square(b, sq_b);
  for (int l = 0; l < ma; ++l)
    for (int k = 0; k < mb; ++k) {
      const int col = k + mb * l;
      for (int c = 0; c < ma; ++c)
        for (int r = 0; r < mb; ++r) {
          cplx v = -2.0 * a(l, c) * b(r, k);
          if (c == l) v += sq_b[r + k * mb];
          if (r == k) v += sq_a[l + c * ma];
          out[(r + mb * c) + static_cast<std::size_t>(d) * col] += w * v;
        }
    }
}

// size must be positive; the sum is divided by it.
double mean(const double* d, int first, int size) {
  double s = 0.0;
  for (int k = first; k < first + size; ++k) s += d[k];
  return s / size;
}

}  // namespace

int LineModel::pair_lines(const LineSettings& s, const Orientation& o, int fa, int ma,
                          std::ptrdiff_t oa, int fb, int mb, std::ptrdiff_t ob, double mu2,
                          bool rebuild) {
  const int n = o.n;
  const int slots = o.d_strain != nullptr ? static_cast<int>(s.sigma2.size()) : 0;
  const bool mosaic = s.mosaic_on && o.d_theta != nullptr;
  // Row fb + r (upper level) and column fa + c (lower level) of the column-major n x n operator:
  // the G' x G block X.
  auto x_at = [&](int r, int c) {
    return o.x[static_cast<std::size_t>(fb + r) + static_cast<std::size_t>(fa + c) * n];
  };
  auto y_at = [&](int r, int c) {
    return o.y[static_cast<std::size_t>(fb + r) + static_cast<std::size_t>(fa + c) * n];
  };

  bool finite = std::isfinite(mu2);
  for (int p = 0; p < slots; ++p) finite = finite && std::isfinite(s.sigma2[static_cast<std::size_t>(p)]);
  if ((ma > 1 && oa < 0) || (mb > 1 && ob < 0) || !finite) {
    // A level too large for its own lines: derivatives averaged over each level.
    // (So is a width that is not finite, which makes the lines NaN as it does
    // between single levels.)
    double lam = 0.0, m = 0.0;
    for (int p = 0; p < slots; ++p) {
      const double* d = o.d_strain + static_cast<std::size_t>(p) * n;
      // Each level's derivative is replaced by its mean, so the pair behaves like one pair of
      // single levels with the summed moment.
      const double dd = mean(d, fb, mb) - mean(d, fa, ma);
      lam += dd * dd * s.sigma2[static_cast<std::size_t>(p)];
    }
    if (mosaic) {
      const double a = mean(o.d_theta, fb, mb) - mean(o.d_theta, fa, ma);
      const double b = mean(o.d_phi, fb, mb) - mean(o.d_phi, fa, ma);
      lam += mu2 * (a * a + b * b);
    }
    for (int c = 0; c < ma; ++c)
      for (int r = 0; r < mb; ++r) {
        m += std::norm(x_at(r, c));
        if (!s.parallel) m += std::norm(y_at(r, c));
      }
    lam_[0] = lam;
    mom_[0] = m;
    return 1;
  }

  const int d = ma * mb;
  const std::size_t dd = static_cast<std::size_t>(d) * static_cast<std::size_t>(d);
  // The strain sum and the unweighted mosaic sum do not depend on the frequency. Only the f == 0
  // call builds them, and later calls for the same pair reuse them, weighting the mosaic sum by
  // the new mu2.
  if (rebuild) {
    std::fill(strain_c_.begin(), strain_c_.begin() + static_cast<std::ptrdiff_t>(dd), cplx(0.0, 0.0));
    for (int p = 0; p < slots; ++p) {
      const double* dp = o.d_strain + static_cast<std::size_t>(p) * n;
      const cplx* bp = o.b_strain + static_cast<std::size_t>(p) * o.groups->area;
      add_square(block_of(dp, bp, fa, ma, oa), block_of(dp, bp, fb, mb, ob),
                 s.sigma2[static_cast<std::size_t>(p)], sq_a_.data(), sq_b_.data(), strain_c_.data());
    }
    if (mosaic) {
      std::fill(mosaic_c_.begin(), mosaic_c_.begin() + static_cast<std::ptrdiff_t>(dd), cplx(0.0, 0.0));
      add_square(block_of(o.d_theta, o.b_theta, fa, ma, oa), block_of(o.d_theta, o.b_theta, fb, mb, ob),
                 1.0, sq_a_.data(), sq_b_.data(), mosaic_c_.data());
      add_square(block_of(o.d_phi, o.b_phi, fa, ma, oa), block_of(o.d_phi, o.b_phi, fb, mb, ob), 1.0,
                 sq_a_.data(), sq_b_.data(), mosaic_c_.data());
    }
  }
  for (std::size_t k = 0; k < dd; ++k) c_[k] = mosaic ? strain_c_[k] + mu2 * mosaic_c_[k] : strain_c_[k];
  // The loop below reads column k of c_ as the eigenvector of evals_[k]. It assumes the
  // eigenvalues are ascending, so evals_[0] and evals_[d - 1] are the extremes.
  ang_mom::diagonalize('I', 'V', 'U', d, nullptr, c_.data(), evals_.data(), ws_);

  // The moments of the eigenvectors; eigenvalues equal to rounding make one line.
  const double tol = kDegenerate * std::max(std::fabs(evals_[0]), std::fabs(evals_[static_cast<std::size_t>(d - 1)]));
  int lines = 0;
  for (int k = 0; k < d; ++k) {
    const cplx* v = c_.data() + static_cast<std::size_t>(k) * d;
    cplx px(0.0, 0.0), py(0.0, 0.0);
    for (int c = 0; c < ma; ++c)
      for (int r = 0; r < mb; ++r) {
        // The conjugate makes px the inner product <c_k, X>.
        const cplx vc = std::conj(v[r + mb * c]);
        px += vc * x_at(r, c);
        if (!s.parallel) py += vc * y_at(r, c);
      }
    const double m = std::norm(px) + std::norm(py);
    const double lam = evals_[static_cast<std::size_t>(k)];
    // Eigenvalues within tol of the previous one merge into one line. It keeps the width of the
    // first and sums the moments.
    if (k > 0 && lam - evals_[static_cast<std::size_t>(k - 1)] <= tol) {
      mom_[static_cast<std::size_t>(lines - 1)] += m;
      continue;
    }
    // Rounding can leave a slightly negative eigenvalue; it is clamped to 0 so the squared width
    // never drops below the residual.
    lam_[static_cast<std::size_t>(lines)] = std::max(lam, 0.0);
    mom_[static_cast<std::size_t>(lines)] = m;
    ++lines;
  }
  return lines;
}

void spectrum(int type, int nb, const double* b, const double* a, double* out) {
  if (nb <= 0) return;
  switch (type) {
    case -1:
      out[0] = 0.0;
      // Trapezoid rule. For b = {0, 1, 2} and a = {0, 2, 2}, out = {0, 1, 3}.
      for (int k = 1; k < nb; ++k) out[k] = out[k - 1] + (b[k] - b[k - 1]) * (a[k - 1] + a[k]) / 2.0;
      return;
    case 0:
      std::copy(a, a + nb, out);
      return;
    case 1:
      if (nb < 2) {
        std::fill(out, out + nb, 0.0);
        return;
      }
      // Central difference. With nb = 2 this loop does nothing, and the branch after the switch
      // fills both points.
      for (int k = 1; k < nb - 1; ++k) out[k] = (a[k + 1] - a[k - 1]) / (b[k + 1] - b[k - 1]);
      break;
    case 2:
      if (nb < 3) {
        std::fill(out, out + nb, 0.0);
        return;
      }
      // The interior second difference over the forward spacing squared.
      for (int k = 1; k < nb - 1; ++k) {
        const double h = b[k + 1] - b[k];
        // On an evenly spaced field grid this equals the central second difference.
        out[k] = (a[k + 1] - 2.0 * a[k] + a[k - 1]) / (h * h);
      }
      break;
    default:
      return;
  }
  // The end points of a derivative are those of their neighbours.  With two
  // points the one-sided first difference stands at both.
  if (nb == 2) {
    // Only the first derivative reaches this point with nb == 2, since the second returns zeros
    // below 3 points.
    out[0] = out[1] = (a[1] - a[0]) / (b[1] - b[0]);
    return;
  }
  out[0] = out[1];
  out[nb - 1] = out[nb - 2];
}

// NaNs are skipped. For {-3, NaN, 2}: hi = 2, lo = -3, and the result is 3.
double largest_magnitude(int nb, const double* s) {
  double hi = std::nan(""), lo = std::nan("");
  for (int k = 0; k < nb; ++k) {
    if (std::isnan(s[k])) continue;
    if (std::isnan(hi) || s[k] > hi) hi = s[k];
    if (std::isnan(lo) || s[k] < lo) lo = s[k];
  }
  // For nb <= 0 the loop ran zero times; 0 is returned before the NaN test.
  if (nb <= 0) return 0.0;
  if (std::isnan(hi)) return hi;
  return std::max(std::fabs(hi), std::fabs(lo));
}

}  // namespace props::epr
