// Model state of an isotropic spin cluster in the isotropic-exchange approximation,
// filled directly, for the tests of the total-spin basis and solver.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "data/run_log.h"
#include "data/state.h"
#include "support/model.h"
#include "support/recording_bridge.h"
#include "zan.h"

namespace zan_test {

using zan_test::kEnergyConvert;

class CoupledCluster : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }
  void TearDown() override { zan_test::reset_model_state(); }

  // A fresh job in the approximation, on one thread.
  static void fresh() {
    zan_test::reset_model_state();
    reset_recording();
    data::approx = 1;
    data::maxcpu = 1;
  }

  // A fresh job with sites of the given doubled spins, all g = 2, no exchange; no
  // product basis.
  void sites(const std::vector<int>& twos) {
    fresh();
    const int n = static_cast<int>(twos.size());
    data::num_sites = n;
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
