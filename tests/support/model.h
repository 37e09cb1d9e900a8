// Model builders for the engine tests and the benchmarks: a model state filled
// directly, without the input reader (the sites, the settings the Hamiltonian
// reads and the basis), and model parameter sets.
#pragma once

#include <vector>

#include "data/constants.h"
#include "data/model_params.h"

namespace zan_test {

// The values the input reader's validation sets (CODATA 2010 as stored).
inline constexpr double kBeta = data::kBohrMagneton;                         // J/T
inline constexpr double kEnergyConvert = data::kPlanck * data::kLightSpeed;  // J per cm-1

// A site: doubled spin and orbital momentum, metal type, ion preset index.
struct Site {
  int twos = 1;
  int twol = 0;
  int metaltype = 0;
  int ln_j = 0;
};

// The engine as a job starts it: the abort flag and the pending free cleared, the
// job state reset, the constants set.
void fresh_state();

// fresh_state with the constants the input reader sets (beta, erg_beta,
// energyconvert).
void reset_model_state();

// The sites and the basis, filled into the job state as it stands.
void fill_sites(const std::vector<Site>& sites);

// reset_model_state, then fill_sites.
void fill_model_state(const std::vector<Site>& sites);

// A model parameter set for data::num_sites sites: everything 0, orbred 1.
struct Params : data::ModelParams {
  Params();
  void isotropic_g(int site, double g);
  void isotropic_j(int a, int b, double j);
};

}  // namespace zan_test
