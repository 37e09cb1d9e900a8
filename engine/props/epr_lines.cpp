// The EPR line model and the spectrum types.
#include "props/epr_lines.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "data/helpers.h"

namespace props::epr {

void excitation_directions(const double n[3], double u1[3], double u2[3]) {
  if (n[2] != 0.0) {
    u1[0] = 1.0;
    u1[1] = 1.0;
    u1[2] = -(n[0] + n[1]) / n[2];
    const double len = data::radial(u1);
    for (int c = 0; c < 3; ++c) u1[c] /= len;
  } else {
    u1[0] = 0.0;
    u1[1] = 0.0;
    u1[2] = 1.0;
  }
  u2[0] = u1[1] * n[2] - u1[2] * n[1];
  u2[1] = u1[2] * n[0] - u1[0] * n[2];
  u2[2] = u1[0] * n[1] - u1[1] * n[0];
}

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

bool LineModel::reserve(const LineSettings& s, int n) {
  try {
    boltz_.assign(static_cast<std::size_t>(std::max(s.numt, 0)) * static_cast<std::size_t>(std::max(n, 0)), 0.0);
    z_.assign(static_cast<std::size_t>(std::max(s.numt, 0)), 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

void spectrum(int type, int nb, const double* b, const double* a, double* out) {
  if (nb <= 0) return;
  switch (type) {
    case -1:
      out[0] = 0.0;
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
        out[k] = (a[k + 1] - 2.0 * a[k] + a[k - 1]) / (h * h);
      }
      break;
    default:
      return;
  }
  // The end points of a derivative are those of their neighbours.  With two
  // points the one-sided first difference stands at both.
  if (nb == 2) {
    out[0] = out[1] = (a[1] - a[0]) / (b[1] - b[0]);
    return;
  }
  out[0] = out[1];
  out[nb - 1] = out[nb - 2];
}

double largest_magnitude(int nb, const double* s) {
  double hi = std::nan(""), lo = std::nan("");
  for (int k = 0; k < nb; ++k) {
    if (std::isnan(s[k])) continue;
    if (std::isnan(hi) || s[k] > hi) hi = s[k];
    if (std::isnan(lo) || s[k] < lo) lo = s[k];
  }
  if (nb <= 0) return 0.0;
  if (std::isnan(hi)) return hi;
  return std::max(std::fabs(hi), std::fabs(lo));
}

}  // namespace props::epr
