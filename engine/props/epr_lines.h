// The EPR line model: from the levels, transition moments and first-order level
// derivatives of one diagonalised Hamiltonian (one field point and orientation)
// to the absorption it adds at every frequency and temperature, and the turning
// of a raw absorption sweep into the spectrum type asked for.
//
// Every level pair i < j gives a pseudo-Voigt line in the energy domain, centred
// where the gap equals the microwave quantum:
//   I = moment(i, j) * P_t(i, j) * g(|E_j - E_i| - h nu_f; w) * weight
// with the Boltzmann population difference P and the line of full width at half
// maximum w, w^2 = (lw_x n_x)^2 + (lw_y n_y)^2 + (lw_z n_z)^2
//                + mu^2 ((dE/dtheta)_ji^2 + (dE/dphi)_ji^2)        (mosaic)
//                + sum_p (dE/dp_p)_ji^2 sigma_p^2                   (strains),
// (.)_ji the difference of the derivatives of levels j and i.  No pair is cut
// off, whatever its intensity, population or offset.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include "data/constants.h"

namespace props::epr {

using data::kGaussExp;   // 1 / (4 ln 2)
using data::kGaussNorm;  // sqrt(4 ln 2 / pi), the Gaussian's norm
using data::kTwoOverPi;  // the Lorentzian's norm

// The pseudo-Voigt line at offset de (J): eta times a unit-area Lorentzian plus
// 1 - eta times a unit-area Gaussian, both of full width w = sqrt(w2) at half
// maximum.  A fraction of exactly 0 or 1 leaves the other shape out (it would add
// exactly 0).
inline double pseudo_voigt(double de, double w2, double eta) {
  const double w = std::sqrt(w2);
  double g = 0.0;
  if (eta != 0.0) g = eta * kTwoOverPi / w / (1.0 + de * de / (w2 * 0.25));
  if (eta != 1.0) g += (1.0 - eta) * kGaussNorm / w * std::exp(-de * de / (w2 * kGaussExp));
  return g;
}

// The two directions of the oscillating field in perpendicular excitation, for
// the static field along the unit vector n: u1 = (1, 1, -(n_x + n_y)/n_z)
// normalised (the z axis when n_z = 0) and u2 = u1 x n.
void excitation_directions(const double n[3], double u1[3], double u2[3]);

// The unit vector along increasing polar angle and the vector along increasing
// azimuth (of length sin theta) of the direction n, for directions that come
// without them (single directions and the three axes); at the poles the azimuth
// is taken as 0.
void angular_vectors(const double n[3], double t_theta[3], double t_phi[3]);

// What the lines of one calculator call share.
struct LineSettings {
  int numf = 0, numt = 0;
  std::vector<double> quantum;   // h nu_f, J
  std::vector<double> width;     // lw(f, c) at 3 f + c, J (full width at half maximum)
  std::vector<double> eta;       // Lorentzian fraction per frequency
  std::vector<double> mosaic2;   // squared mosaic spread per frequency, rad^2
  std::vector<double> kt;        // k_B T per temperature, J
  std::vector<double> sigma2;    // squared strain width per slot
  bool mosaic_on = false;
  bool parallel = false;         // parallel excitation: one transition operator
};

// The transition moments and level derivatives of one orientation, in the
// eigenbasis; n levels.
struct Orientation {
  int n = 0;
  double* levels = nullptr;                       // ascending, J; shifted by add()
  const std::complex<double>* x = nullptr;        // transition operator (n x n)
  const std::complex<double>* y = nullptr;        // second one (perpendicular mode)
  const double* d_theta = nullptr;                // dE/dtheta per level (mosaic)
  const double* d_phi = nullptr;                  // dE/dphi per level (mosaic)
  const double* d_strain = nullptr;               // dE/dp at p * n + level (strains)
  double dir[3] = {0, 0, 1};                      // field direction
  double weight = 1.0;                            // orientation weight
};

// The per-thread work of the line model.
class LineModel {
 public:
  // Sizes the Boltzmann tables for n levels; false when memory cannot be had.
  bool reserve(const LineSettings& s, int n);

  // Shifts the levels to put the lowest at 0, then adds the intensity of every
  // pair to acc[f + numf t] (0-based f, t) in pair order, and hands each
  // intensity of the first temperature to record(f, i, j, I) (0-based f, levels
  // counted from 1).
  template <class Record>
  void add(const LineSettings& s, Orientation& o, double* acc, Record record);

 private:
  std::vector<double> boltz_;   // exp(-E_i / kT_t) at t * n + i
  std::vector<double> z_;       // partition function per temperature
};

// The spectrum of one frequency and temperature from the raw absorption a(0..nb-1)
// over the fields b(0..nb-1): type -1 the running trapezoid integral, 0 the
// absorption, 1 the first and 2 the second derivative (central differences, the
// end points copied from their neighbours).  A derivative over fewer points than
// it needs (2 for the first, 3 for the second) is all zero; another type leaves
// out untouched.
void spectrum(int type, int nb, const double* b, const double* a, double* out);

// The normalisation scale of a spectrum: its largest magnitude, NaNs passed over
// (NaN when every value is NaN, 0 for an empty or all-zero spectrum).
double largest_magnitude(int nb, const double* s);

// ------------------------------------------------------------------ template

template <class Record>
void LineModel::add(const LineSettings& s, Orientation& o, double* acc, Record record) {
  const int n = o.n;
  if (n < 2) return;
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
  const int slots = static_cast<int>(s.sigma2.size());
  const bool strains = slots > 0 && o.d_strain != nullptr;
  const bool mosaic = s.mosaic_on && o.d_theta != nullptr;

  for (int f = 0; f < s.numf; ++f) {
    const double* lw = &s.width[static_cast<std::size_t>(3 * f)];
    const double rx = lw[0] * o.dir[0], ry = lw[1] * o.dir[1], rz = lw[2] * o.dir[2];
    const double residual = rx * rx + ry * ry + rz * rz;
    const double quantum = s.quantum[static_cast<std::size_t>(f)];
    const double eta = s.eta[static_cast<std::size_t>(f)];
    const double mu2 = s.mosaic2[static_cast<std::size_t>(f)];
    for (int i = 0; i < n - 1; ++i) {
      for (int j = i + 1; j < n; ++j) {
        const double de = std::fabs(e[j] - e[i]) - quantum;
        double w2 = residual;
        if (mosaic) {
          const double a = o.d_theta[j] - o.d_theta[i];
          const double b = o.d_phi[j] - o.d_phi[i];
          w2 += mu2 * (a * a + b * b);
        }
        if (strains) {
          for (int p = 0; p < slots; ++p) {
            const double* d = o.d_strain + static_cast<std::size_t>(p) * n;
            const double dd = d[j] - d[i];
            w2 += dd * dd * s.sigma2[static_cast<std::size_t>(p)];
          }
        }
        const double g = pseudo_voigt(de, w2, eta);
        const std::size_t ji = static_cast<std::size_t>(j) + static_cast<std::size_t>(i) * n;
        const std::complex<double> mx = o.x[ji];
        double moment = mx.real() * mx.real() + mx.imag() * mx.imag();
        if (!s.parallel) {
          const std::complex<double> my = o.y[ji];
          moment += my.real() * my.real() + my.imag() * my.imag();
        }
        for (int t = 0; t < s.numt; ++t) {
          const double* bz = boltz_.data() + static_cast<std::size_t>(t) * n;
          const double p = (bz[i] - bz[j]) / z_[static_cast<std::size_t>(t)];
          const double intensity = moment * p * g * o.weight;
          acc[f + s.numf * t] += intensity;
          if (t == 0) record(f, i + 1, j + 1, intensity);
        }
      }
    }
  }
}

}  // namespace props::epr
