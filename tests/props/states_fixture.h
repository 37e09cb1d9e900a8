// Shared fixture of the states tests: constants, a model filled directly into the
// model state (sites, parameters, static field), the basis built as a job builds
// it, and a job folder for the files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/run_log.h"
#include "data/state.h"
#include "props/props.h"
#include "support/model.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"

namespace states_test {

using zan_test::kBeta;
using zan_test::kEnergyConvert;

// Sz of a spin 1/2 in the complex matrix layout (product states, or the
// eigenstates of a field along z).
inline const char* const kSpinHalfSz =
    " -0.500000000000000E+000  0.000000000000000E+000\n"
    "  0.000000000000000E+000  0.500000000000000E+000\n"
    "\n"
    "  0.000000000000000E+000  0.000000000000000E+000\n"
    "  0.000000000000000E+000  0.000000000000000E+000\n";

// Doubled spin, doubled orbital momentum and metal type of a site.
struct Site {
  int twos = 1;
  int twol = 0;
  int metaltype = 0;
};

class States : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }
  void TearDown() override { zan_test::reset_model_state(); }

  // A fresh job with the constants, writing its files into the test's folder.
  void fresh() {
    zan_test::reset_model_state();
    zan_test::reset_recording();
    // Whole strings assigned (not literals), which GCC 12's restrict check
    // misreads in optimised builds.
    data::workdir = dir.str();
    data::jobtitle = std::string("job");
    data::ptr_to_c_code = zan_test::kGuiHandle;
  }

  static void field(double tesla, double x, double y, double z) {
    data::static_field_magnitude = tesla;
    data::static_field_direction[0] = x;
    data::static_field_direction[1] = y;
    data::static_field_direction[2] = z;
  }

  // A fresh job with the sites, the basis and a parameter set with g = 2 on
  // every spin, orbital reduction 1 and every other parameter 0.
  void model(const std::vector<Site>& sites) {
    using namespace data;
    fresh();
    std::vector<zan_test::Site> model_sites;
    for (const Site& site : sites) model_sites.push_back({site.twos, site.twol, site.metaltype, 0});
    zan_test::fill_sites(model_sites);
    zan_test::Params p;
    for (int i = 1; i <= num_sites; ++i) p.isotropic_g(i, 2.0);
    job.model = p;
    zan_test::reset_recording();
  }

  static void calc() {
    using namespace data;
    props::calc_states(job.model);
  }

  // Level i above the ground level, in cm-1.
  static double level(int i) {
    return (data::levs_calc(i) - data::levs_calc(1)) / data::energyconvert;
  }

  std::string file(const std::string& suffix) const { return dir.read("job" + suffix); }
  bool has(const std::string& suffix) const { return dir.exists("job" + suffix); }

  zan_test::TempDir dir;
};

}  // namespace states_test
