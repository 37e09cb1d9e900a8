// Shared fixture of the EPR tests: the EPR settings of the model state, the
// broadening inputs as the run driver hands them over (widths in J, mosaic in
// radians), and the calls of the exact and subspace simulations.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ang_mom/hamiltonian.h"
#include "ang_mom/linalg.h"
#include "props/props.h"
#include "thermo_fixture.h"
#include "zan.h"

namespace epr_test {

inline constexpr double kPlanck = 6.62606957e-34;
inline constexpr double kBohr = 9.27400968e-24;
inline constexpr double kGHz = 1e9 * kPlanck;  // J per GHz

class Epr : public thermo_test::Thermo {
 protected:
  void SetUp() override {
    Thermo::SetUp();
    epr_do_zeeman.store(0);
    data::epr_normalise = 0;
  }
  void TearDown() override {
    epr_do_zeeman.store(0);
    Thermo::TearDown();
  }

  // A fresh job with the model's sites (Thermo::model), unnormalised spectra,
  // and the broadening inputs sized for the sites (all zero).
  void spins(std::initializer_list<int> twos, double g = 2.0) {
    model(twos, g);
    data::epr_normalise = 0;
    broadening_inputs();
  }
  // The strain widths, isotropic-strain flags and rotations sized for the sites
  // of the model, all zero.
  static void broadening_inputs() {
    const int n = data::num_sites;
    data::job.epr.allocate_site_arrays(n);
    data::epr_iso_ex_strain.allocate(n, n);
    data::epr_iso_g_strain.allocate(n);
    data::do_rotate.allocate(n);
    data::do_exrotate.allocate(n, n);
  }
  void axial_g(int site, double g_perp, double g_par) {
    data::gmat(1, 1, site) = g_perp;
    data::gmat(2, 2, site) = g_perp;
    data::gmat(3, 3, site) = g_par;
    data::aniso = 1;
  }
  // D and E (cm-1) of a spin site: B20 = D/3, B22 = E.
  void zfs(int site, double d, double e = 0.0) {
    data::metaltype(site) = 2;
    data::a2(site, 0) = d / 3.0;
    data::a2(site, 2) = e;
    data::aniso = 1;
  }

  // Frequencies (GHz) with one line width (GHz), Lorentzian fraction and mosaic
  // (degrees) for all, spectrum type, temperatures, field points and the
  // orientation settings.
  void settings(const std::vector<double>& ghz, double lw_ghz, double voigt,
                const std::vector<double>& temps, const std::vector<double>& fields,
                int type = 0, int level = -2, int cover = 3, double mosaic_deg = 0.0) {
    const int nf = static_cast<int>(ghz.size());
    data::epr_numf = nf;
    data::epr_freqs.allocate(nf);
    data::epr_linewidth.allocate(nf, 3);
    data::epr_voigt.allocate(nf);
    data::epr_mosaic.allocate(nf);
    data::epr_type.allocate(nf);
    for (int f = 1; f <= nf; ++f) {
      data::epr_freqs(f) = ghz[static_cast<std::size_t>(f - 1)] * kGHz;
      for (int c = 1; c <= 3; ++c) data::epr_linewidth(f, c) = lw_ghz * kGHz;
      data::epr_voigt(f) = voigt;
      data::epr_mosaic(f) = mosaic_deg * 3.141592653589793 / 180.0;
      data::epr_type(f) = type;
    }
    thermo_test::set_vector(data::epr_temps, temps);
    data::epr_numt = static_cast<int>(temps.size());
    thermo_test::set_vector(data::epr_fields, fields);
    data::epr_numb = static_cast<int>(fields.size());
    data::epr_calc.allocate(nf, data::epr_numt, data::epr_numb);
    data::epr_intlevel = level;
    data::epr_intcover = cover;
  }

  static std::vector<double> sweep(double lo, double hi, int points) {
    std::vector<double> b;
    for (int k = 0; k < points; ++k) b.push_back(lo + (hi - lo) * k / (points - 1));
    return b;
  }

  static void run_exact() { props::calc_epr(data::job.model, data::job.epr); }
  static void run_subspace(int subdim) {
    data::epr_pert_vecs.deallocate();
    data::epr_pert_vals.deallocate();
    props::pert_prep(data::job.model, data::epr_pert_vecs, data::epr_pert_vals);
    props::pert_epr(subdim, data::epr_pert_vecs, data::epr_pert_vals, data::job.model,
                    data::job.epr);
  }

  // The spectrum of frequency f and temperature t over the field points.
  static std::vector<double> spectrum(int f = 1, int t = 1) {
    std::vector<double> s;
    for (int b = 1; b <= data::epr_numb; ++b) s.push_back(data::epr_calc(f, t, b));
    return s;
  }
};

// The pseudo-Voigt line of full width w (J) at offset de (J).
inline double line(double de, double w, double eta) {
  const double lor = (2.0 / M_PI) / w / (1.0 + 4.0 * de * de / (w * w));
  const double gau = std::sqrt(4.0 * std::log(2.0) / M_PI) / w *
                     std::exp(-4.0 * std::log(2.0) * de * de / (w * w));
  return eta * lor + (1.0 - eta) * gau;
}

// The levels (J, ascending) of the Hamiltonian of parameters m at a field (T),
// diagonalised directly; with `vectors`, its eigenvectors (in columns) too.
inline std::vector<double> levels_at(const double field[3],
                                     const data::ModelParams& m = data::job.model,
                                     data::CArr<2>* vectors = nullptr) {
  const int td = data::totaldim;
  data::CArr<2> h;
  data::RArr<2> dummy;
  data::RArr<1> w;
  h.allocate(td, td);
  dummy.allocate(1, 1);
  w.allocate(td);
  ang_mom::matrix_elements('I', 'U', dummy, h, field, m, 1, 1, 1, 1, 0);
  ang_mom::diagonalize('I', vectors ? 'V' : 'N', 'U', td, dummy, h, w);
  if (vectors) *vectors = h;
  return std::vector<double>(w.begin(), w.end());
}

// The positions of the local maxima of s over the fields b above `floor`,
// refined by the parabola through each maximum and its neighbours.
inline std::vector<double> peaks(const std::vector<double>& b, const std::vector<double>& s,
                                 double floor) {
  std::vector<double> at;
  for (std::size_t k = 1; k + 1 < s.size(); ++k) {
    if (!(s[k] > s[k - 1] && s[k] >= s[k + 1] && s[k] > floor)) continue;
    const double d = (s[k - 1] - s[k + 1]) / (2.0 * (s[k - 1] - 2.0 * s[k] + s[k + 1]));
    at.push_back(b[k] + d * (b[k + 1] - b[k]));
  }
  return at;
}

// The field where s changes sign from positive to negative nearest to `near`,
// by linear interpolation.
inline double zero_crossing(const std::vector<double>& b, const std::vector<double>& s,
                            double near) {
  double best = std::nan(""), dist = 1e300;
  for (std::size_t k = 0; k + 1 < s.size(); ++k) {
    if (!(s[k] > 0.0 && s[k + 1] <= 0.0)) continue;
    const double x = b[k] + (b[k + 1] - b[k]) * s[k] / (s[k] - s[k + 1]);
    if (std::fabs(x - near) < dist) {
      dist = std::fabs(x - near);
      best = x;
    }
  }
  return best;
}

inline double max_abs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

}  // namespace epr_test
