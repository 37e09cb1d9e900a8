// Shared fixture of the thermodynamic tests: constants, a model of spin (and
// orbital) sites filled directly into the model state, and grids allocated as
// the grid step allocates them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "data/run_log.h"
#include "data/state.h"
#include "props/calculator_frame.h"
#include "support/model.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "support/whole_teams.h"

namespace thermo_test {

inline constexpr double kB = 1.3806488e-23;
inline constexpr double kNA = 6.02214129e23;
inline constexpr double kCurie = 0.125049384;  // N_A beta^2 / (3 k_B), cgs, per g^2 S(S+1)

inline void set_vector(data::RArr<1>& a, const std::vector<double>& v) {
  a.allocate(static_cast<data::Index>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) a(static_cast<data::Index>(i + 1)) = v[i];
}

class Thermo : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }
  void TearDown() override { zan_test::reset_model_state(); }

  // A fresh job with the constants, isotropic until a test gives its model
  // anisotropy, susceptibility in the differential form.
  static void fresh() {
    zan_test::reset_model_state();
    zan_test::reset_recording();
    data::aniso = 0;
    data::operationmodeb = "s";
    data::sus_differential = 1;
    data::ptr_to_c_code = zan_test::kGuiHandle;
  }

  // A fresh job with sites of doubled spins twos and doubled orbital momenta
  // twol, isotropic g, orbital reduction 1, every other parameter zero.
  void model(std::initializer_list<int> twos, double g = 2.0,
             std::initializer_list<int> twol = {}) {
    fresh();
    std::vector<zan_test::Site> sites;
    for (int t : twos) sites.push_back({t, 0, 0, 0});
    std::size_t s = 0;
    for (int l : twol) sites[s++].twol = l;
    zan_test::fill_sites(sites);  // the basis as a job builds it
    const int n = data::num_sites;
    zan_test::Params p;
    for (int k = 1; k <= n; ++k) p.isotropic_g(k, g);
    data::job.model = p;
    data::gfactor.allocate(3, n);
    data::gfactor.fill(g);
    data::jss.allocate(n, n, 3);
    zan_test::reset_recording();  // the spin-system table
  }
  // A spin 1 with a rhombic zero-field splitting coupled to a spin 1/2 (J = -3
  // cm-1), anisotropic: dimension 6, complex matrices along any direction.
  void anisotropic_pair() {
    model({2, 1});
    exchange(1, 2, -3.0);
    data::metaltype(1) = 2;
    data::a2(1, 0) = 2.0;
    data::a2(1, 2) = 0.7;
    data::aniso = 1;
  }
  // Isotropic exchange J (cm-1, H = -2J S_a.S_b) between sites a < b.
  void exchange(int a, int b, double j) {
    for (int p = 1; p <= 3; ++p) data::exmat(p, p, a, b) = j;
    for (int p = 1; p <= 3; ++p) data::jss(a, b, p) = j;
  }

  // Field and temperature lists, the result table (rows, columns) and the
  // orientation settings of one observable.
  static void grid(data::RArr<1>& fields, int& numb, const std::vector<double>& f,
                   data::RArr<1>& temps, int& numt, const std::vector<double>& t) {
    set_vector(fields, f);
    set_vector(temps, t);
    numb = static_cast<int>(f.size());
    numt = static_cast<int>(t.size());
  }
  void sus_grid(const std::vector<double>& f, const std::vector<double>& t, int level = -2,
                int cover = 3) {
    grid(data::sus_fields, data::sus_numb, f, data::sus_temps, data::sus_numt, t);
    data::sus_calc.allocate(data::sus_numb, data::sus_numt);
    data::sus_intlevel = level;
    data::sus_intcover = cover;
  }
  void mag_grid(const std::vector<double>& f, const std::vector<double>& t, int level = -2,
                int cover = 3) {
    grid(data::mag_fields, data::mag_numb, f, data::mag_temps, data::mag_numt, t);
    data::mag_calc.allocate(data::mag_numt, data::mag_numb);
    data::mag_intlevel = level;
    data::mag_intcover = cover;
  }
  void mce_grid(const std::vector<double>& f, const std::vector<double>& t, int level = -2,
                int cover = 3) {
    grid(data::mce_fields, data::mce_numb, f, data::mce_temps, data::mce_numt, t);
    data::mce_calc.allocate(data::mce_numb, data::mce_numt);
    data::mce_intlevel = level;
    data::mce_intcover = cover;
  }
  void heat_grid(const std::vector<double>& f, const std::vector<double>& t, int level = -2,
                 int cover = 3) {
    grid(data::heat_fields, data::heat_numb, f, data::heat_temps, data::heat_numt, t);
    data::heat_calc.allocate(data::heat_numb, data::heat_numt);
    data::heat_intlevel = level;
    data::heat_intcover = cover;
  }
  // The Zeeman diagram's fields, its table (levels, fields) and the orientation
  // settings with the swept direction.
  static void zee_grid(const std::vector<double>& f, int level = -2, int cover = 3,
                       std::vector<double> vec = {0.0, 0.0, 1.0}) {
    set_vector(data::zee_fields, f);
    data::zee_numb = static_cast<int>(f.size());
    data::zee_calc.allocate(data::totaldim, data::zee_numb);
    data::zee_intlevel = level;
    data::zee_intcover = cover;
    for (int c = 0; c < 3; ++c) data::zee_field_vec[c] = vec[static_cast<std::size_t>(c)];
  }
  void tensor_grid(const std::vector<double>& f, const std::vector<double>& t) {
    grid(data::tensor_fields, data::tensor_numb, f, data::tensor_temps, data::tensor_numt, t);
    data::tensor_calc.allocate(data::tensor_numb, data::tensor_numt, 6);
  }
};

// The sorted total-spin states of the twins.
struct States {
  data::IArr<1> spins;
  data::RArr<1> energies, gfactors;
  States(std::initializer_list<int> twos, std::initializer_list<double> e_cm, double g = 2.0) {
    const int n = static_cast<int>(twos.size());
    spins.allocate(n);
    energies.allocate(n);
    gfactors.allocate(n);
    int k = 1;
    for (int t : twos) spins(k++) = t;
    k = 1;
    for (double e : e_cm) energies(k++) = e * data::energyconvert;
    for (k = 1; k <= n; ++k) gfactors(k) = g;
    data::sdim = n;
  }
};

}  // namespace thermo_test
