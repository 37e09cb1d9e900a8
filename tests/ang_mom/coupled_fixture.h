// Model state of an isotropic spin cluster, filled directly for the tests of the
// total-spin basis and solver.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "data/state.h"
#include "support/recording_bridge.h"
#include "data/run_log.h"
#include "zan.h"

namespace zan_test {

// J per cm-1 (Planck constant times the speed of light in cm/s).
inline const double kEnergyConvert = 6.62606957e-34 * 2.99792458e10;

class CoupledCluster : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_recording();
    return_all.store(0);
    data::free_model_state();
    data::set_consts();
    data::beta = 9.27400968e-24;
    data::energyconvert = kEnergyConvert;
    data::operationmode = "sim";
    data::approx = 1;
    data::maxcpu = 1;
  }
  void TearDown() override {
    return_all.store(0);
    data::free_model_state();
    data::clear_free_pending();
  }

  // Sites with the given doubled spins, all gz = 2, no exchange.
  void sites(const std::vector<int>& twos) {
    const int n = static_cast<int>(twos.size());
    data::n = n;
    data::twos.allocate(n);
    data::twol.allocate(n);
    data::gfactor.allocate(3, n);
    data::jss.allocate(n, n, 3);
    data::maxsnum = n;
    data::maxlnum = 0;
    data::totaldim = 1;
    for (int i = 1; i <= n; ++i) {
      data::twos(i) = twos[static_cast<std::size_t>(i - 1)];
      data::totaldim *= twos[static_cast<std::size_t>(i - 1)] + 1;
      for (int c = 1; c <= 3; ++c) data::gfactor(c, i) = 2.0;
    }
  }
  // Isotropic exchange J (cm-1) between sites i < j.
  void exchange(int i, int j, double jval) { data::jss(i, j, 3) = jval; }
};

}  // namespace zan_test
