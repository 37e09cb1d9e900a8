// A model state filled directly, without the input reader: the sites, the
// settings the Hamiltonian reads and the basis, plus a model parameter set.
// Header-only, shared by the angular-momentum tests and the Hamiltonian benchmark.
#pragma once

#include <vector>

#include "ang_mom/basis.h"
#include "data/array.h"
#include "data/run_log.h"
#include "data/state.h"
#include "zan.h"

namespace ang_test {

// CODATA 2010 values the input reader's validation would set.
constexpr double kBeta = 9.27400968e-24;                           // J/T
constexpr double kEnergyConvert = 6.62606957e-34 * 2.99792458e10;  // J per cm-1

struct Site {
  int twos = 1;
  int twol = 0;
  int metaltype = 0;
  int ln_j = 0;
};

// A fresh job: the abort flag and the pending free cleared, the job state reset,
// the constants set, and the constants the input reader sets.
inline void reset_model_state() {
  return_all.store(0);
  data::clear_free_pending();
  data::free_model_state();
  data::set_consts();
  data::beta = kBeta;
  data::erg_beta = 1000.0 * kBeta;
  data::energyconvert = kEnergyConvert;
}

// The sites and the basis, filled into the job state as it stands.
inline void fill_sites(const std::vector<Site>& sites) {
  const int n = static_cast<int>(sites.size());
  data::num_sites = n;
  data::twos.allocate(n);
  data::twol.allocate(n);
  data::metaltype.allocate(n);
  data::ln_j.allocate(n);
  data::jj_not_ss.allocate(n, n);
  for (int i = 1; i <= n; ++i) {
    const Site& s = sites[i - 1];
    data::twos(i) = s.twos;
    data::twol(i) = s.twol;
    data::metaltype(i) = s.metaltype;
    data::ln_j(i) = s.ln_j;
    if (s.ln_j != 0) data::done_ion = 1;
  }
  ang_mom::set_totaldim();
  ang_mom::construct_map();
}

// A fresh job with the sites and the basis.
inline void fill_model_state(const std::vector<Site>& sites) {
  reset_model_state();
  fill_sites(sites);
}

// A model parameter set for data::num_sites sites: everything 0, orbred 1.
struct Params : data::ModelParams {
  Params() {
    const int n = data::num_sites;
    lamda.allocate(n, 6);
    orbred.allocate(n);
    exmat.allocate(3, 3, n, n);
    gmat.allocate(3, 3, n);
    a2.allocate(n, data::Dim{-2, 2});
    a4.allocate(n, data::Dim{-4, 4});
    a6.allocate(n, data::Dim{-6, 6});
    for (int s = 1; s <= n; ++s) orbred(s) = 1.0;
  }
  void isotropic_g(int site, double g) {
    for (int p = 1; p <= 3; ++p) gmat(p, p, site) = g;
  }
  void isotropic_j(int a, int b, double j) {
    for (int p = 1; p <= 3; ++p) exmat(p, p, a, b) = j;
  }
};

}  // namespace ang_test
