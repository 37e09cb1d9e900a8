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
//
// Degenerate levels.  Where levels coincide (an equilateral triangle of equal
// spins keeps two doublets degenerate at every field; every Kramers system at
// zero field) the eigensolver returns an arbitrary basis of each degenerate
// level, and the diagonal elements of a derivative operator in that basis are
// arbitrary too: the widths would change from one field point to the next.  The
// lines between two degenerate levels G and G' are therefore taken from
// first-order degenerate perturbation theory, which is basis-independent.  A
// parameter shift dp moves the transitions G -> G' by the eigenvalues of the
// superoperator L_p X = A'_p X - X A_p (A_p, A'_p the derivative operator dH/dp
// inside G and G'), acting on the transition moments X (the G' x G block).  So
// the moments are split over the eigenvectors c_k of
//   C = sum_p sigma_p^2 L_p^2 + mu^2 (L_theta^2 + L_phi^2),
// and component k is a line of intensity |<c_k, X>|^2 (summed over the
// excitation directions) and squared width residual + lambda_k.  This equals the
// per-pair formula above for single levels; it is exact to first order whenever
// the operators commute inside the levels (one strained parameter, or several
// acting alike), gives no width where first order gives none (an exchange strain
// in an isotropic cluster: the moments commute with it), and keeps the second
// moment of the line, sum_p sigma_p^2 |L_p X|^2, in every case.  (Rotating each
// level to the eigenbasis of one weighted sum of the operators would be exact
// for one parameter but fails where symmetric strains cancel in that sum, e.g.
// equal g strains on the three sites of a triangle; averaging the derivatives
// over each level loses the splitting a strain on one site makes.)  Levels are
// degenerate when adjacent eigenvalues differ by no more than kDegenerate times
// the spectrum's largest magnitude, the accuracy an eigensolver delivers.  A level
// of more than kMaxDegenerate states (an isotropic spin multiplet at zero field)
// enters with its derivatives averaged; its lines get one width.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "ang_mom/linalg.h"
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

inline constexpr double kDegenerate = 1e-10;
inline constexpr int kMaxDegenerate = 16;

// The degenerate levels of one orientation: runs of adjacent levels whose
// eigenvalues agree to rounding.  count is 0 when every level is single; else
// every level belongs to one of count runs (single levels as runs of 1).  Runs
// of 2 to kMaxDegenerate levels have the blocks of the derivative operators
// inside them at offset (per operator, in a block area of `area` elements).
struct LevelGroups {
  int count = 0;
  std::vector<int> first, size;
  std::vector<std::ptrdiff_t> offset;
  std::size_t area = 0;

  // Sizes the tables for n levels; false when memory cannot be had.
  bool reserve(int n);
  // Finds the runs of the ascending levels e(0..n-1).
  void find(int n, const double* e);
};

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
  // Degenerate levels (groups->count > 0) and the blocks of the mosaic and
  // strain operators inside them (strain p at p * groups->area).
  const LevelGroups* groups = nullptr;
  const std::complex<double>* b_theta = nullptr;
  const std::complex<double>* b_phi = nullptr;
  const std::complex<double>* b_strain = nullptr;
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
  // The lines between two levels of which at least one is degenerate, levels
  // (first, size) = (fa, ma) below (fb, mb): into lam_ and mom_ (squared width
  // beyond the residual, moment); returns their number.  mu2 the squared mosaic
  // spread; rebuild false reuses the operator sums of the previous call.
  int pair_lines(const LineSettings& s, const Orientation& o, int fa, int ma, std::ptrdiff_t oa,
                 int fb, int mb, std::ptrdiff_t ob, double mu2, bool rebuild);
  template <class Record>
  void add_degenerate(const LineSettings& s, Orientation& o, double* acc, Record record);
  // Shifts the levels to put the lowest at 0 and fills the Boltzmann tables.
  void populations(const LineSettings& s, Orientation& o);
  // Adds one line of squared width w2 and moment between levels i < j at
  // frequency f (quantum and Lorentzian fraction eta), for every temperature.
  template <class Record>
  void line(const LineSettings& s, const Orientation& o, int f, double quantum, double eta, int i,
            int j, double w2, double moment, double* acc, Record& record) const;

  std::vector<double> boltz_;   // exp(-E_i / kT_t) at t * n + i
  std::vector<double> z_;       // partition function per temperature
  // Degenerate levels: the strain and mosaic sums of C, C itself, its
  // eigenvalues, the lines, and the squares of the operator blocks.
  std::vector<std::complex<double>> strain_c_, mosaic_c_, c_, sq_a_, sq_b_;
  std::vector<double> lam_, mom_, evals_;
  ang_mom::Workspace ws_;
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

namespace detail {

// The squared residual width of frequency f along the field direction.
inline double residual_width2(const LineSettings& s, const Orientation& o, int f) {
  const double* lw = &s.width[static_cast<std::size_t>(3 * f)];
  const double rx = lw[0] * o.dir[0], ry = lw[1] * o.dir[1], rz = lw[2] * o.dir[2];
  return rx * rx + ry * ry + rz * rz;
}

// The squared width of the line between single levels i and j: the residual
// plus the mosaic (mu2 its squared spread) and the strain terms of `slots`
// strained parameters (0 without strains).
inline double pair_width2(const LineSettings& s, const Orientation& o, int i, int j,
                          double residual, double mu2, bool mosaic, int slots) {
  double w2 = residual;
  if (mosaic) {
    const double a = o.d_theta[j] - o.d_theta[i];
    const double b = o.d_phi[j] - o.d_phi[i];
    w2 += mu2 * (a * a + b * b);
  }
  for (int p = 0; p < slots; ++p) {
    const double* d = o.d_strain + static_cast<std::size_t>(p) * o.n;
    const double dd = d[j] - d[i];
    w2 += dd * dd * s.sigma2[static_cast<std::size_t>(p)];
  }
  return w2;
}

// The squared transition moment between levels i < j.
inline double pair_moment(const LineSettings& s, const Orientation& o, int i, int j) {
  const std::size_t ji = static_cast<std::size_t>(j) + static_cast<std::size_t>(i) * o.n;
  const std::complex<double> mx = o.x[ji];
  double moment = mx.real() * mx.real() + mx.imag() * mx.imag();
  if (!s.parallel) {
    const std::complex<double> my = o.y[ji];
    moment += my.real() * my.real() + my.imag() * my.imag();
  }
  return moment;
}

}  // namespace detail

template <class Record>
void LineModel::line(const LineSettings& s, const Orientation& o, int f, double quantum, double eta,
                     int i, int j, double w2, double moment, double* acc, Record& record) const {
  const int n = o.n;
  const double de = std::fabs(o.levels[j] - o.levels[i]) - quantum;
  const double g = pseudo_voigt(de, w2, eta);
  for (int t = 0; t < s.numt; ++t) {
    const double* bz = boltz_.data() + static_cast<std::size_t>(t) * n;
    const double p = (bz[i] - bz[j]) / z_[static_cast<std::size_t>(t)];
    const double intensity = moment * p * g * o.weight;
    acc[f + s.numf * t] += intensity;
    if (t == 0) record(f, i + 1, j + 1, intensity);
  }
}

template <class Record>
void LineModel::add(const LineSettings& s, Orientation& o, double* acc, Record record) {
  const int n = o.n;
  if (n < 2) return;
  populations(s, o);
  if (o.groups != nullptr && o.groups->count > 0) return add_degenerate(s, o, acc, record);
  const int slots = o.d_strain != nullptr ? static_cast<int>(s.sigma2.size()) : 0;
  const bool mosaic = s.mosaic_on && o.d_theta != nullptr;
  for (int f = 0; f < s.numf; ++f) {
    const double residual = detail::residual_width2(s, o, f);
    const double quantum = s.quantum[static_cast<std::size_t>(f)];
    const double eta = s.eta[static_cast<std::size_t>(f)];
    const double mu2 = s.mosaic2[static_cast<std::size_t>(f)];
    for (int i = 0; i < n - 1; ++i)
      for (int j = i + 1; j < n; ++j)
        line(s, o, f, quantum, eta, i, j, detail::pair_width2(s, o, i, j, residual, mu2, mosaic, slots),
             detail::pair_moment(s, o, i, j), acc, record);
  }
}

template <class Record>
void LineModel::add_degenerate(const LineSettings& s, Orientation& o, double* acc, Record record) {
  const int slots = o.d_strain != nullptr ? static_cast<int>(s.sigma2.size()) : 0;
  const bool mosaic = s.mosaic_on && o.d_theta != nullptr;
  const LevelGroups& g = *o.groups;
  auto quantum = [&](int f) { return s.quantum[static_cast<std::size_t>(f)]; };
  auto eta = [&](int f) { return s.eta[static_cast<std::size_t>(f)]; };
  // Lines within one degenerate level have no population difference: none.
  for (int ga = 0; ga < g.count; ++ga) {
    const int fa = g.first[static_cast<std::size_t>(ga)], ma = g.size[static_cast<std::size_t>(ga)];
    for (int gb = ga + 1; gb < g.count; ++gb) {
      const int fb = g.first[static_cast<std::size_t>(gb)], mb = g.size[static_cast<std::size_t>(gb)];
      if (ma == 1 && mb == 1) {
        const double m = detail::pair_moment(s, o, fa, fb);
        for (int f = 0; f < s.numf; ++f)
          line(s, o, f, quantum(f), eta(f), fa, fb,
               detail::pair_width2(s, o, fa, fb, detail::residual_width2(s, o, f),
                                   s.mosaic2[static_cast<std::size_t>(f)], mosaic, slots),
               m, acc, record);
        continue;
      }
      if (slots == 0 && !mosaic) {
        double m = 0.0;
        for (int i = fa; i < fa + ma; ++i)
          for (int j = fb; j < fb + mb; ++j) m += detail::pair_moment(s, o, i, j);
        for (int f = 0; f < s.numf; ++f)
          line(s, o, f, quantum(f), eta(f), fa, fb, detail::residual_width2(s, o, f), m, acc, record);
        continue;
      }
      int lines = 0;
      for (int f = 0; f < s.numf; ++f) {
        const double mu2 = mosaic ? s.mosaic2[static_cast<std::size_t>(f)] : 0.0;
        if (f == 0 || mu2 != s.mosaic2[static_cast<std::size_t>(f - 1)])
          lines = pair_lines(s, o, fa, ma, g.offset[static_cast<std::size_t>(ga)], fb, mb,
                             g.offset[static_cast<std::size_t>(gb)], mu2, f == 0);
        const double w0 = detail::residual_width2(s, o, f);
        for (int k = 0; k < lines; ++k)
          line(s, o, f, quantum(f), eta(f), fa, fb, w0 + lam_[static_cast<std::size_t>(k)],
               mom_[static_cast<std::size_t>(k)], acc, record);
      }
    }
  }
}

}  // namespace props::epr
