// Thermodynamic properties in the isotropic-exchange (total-spin) approximation.
//
// The total-spin property driver hands every twin the total-spin states sorted by
// ascending energy: spins (2S of each state), energies (J, not shifted) and
// effective g factors, all of length data::sdim.  Each state stands for 2S + 1
// levels E + M g beta B; the field is a scalar (the static field's magnitude is
// added to it).  The twins fill the same result arrays, apply the same
// corrections and send the same plots as the exact calculators, serially and
// without progress messages.
#pragma once

#include "data/state.h"

namespace props {

void calc_sus_coupled(const data::IArr<1>& spins, const data::RArr<1>& energies,
                      const data::RArr<1>& gfactors, double sus_tip, double sus_zj,
                      double impquant);
void calc_mag_coupled(const data::IArr<1>& spins, const data::RArr<1>& energies,
                      const data::RArr<1>& gfactors, double impquant);
void calc_mce_coupled(const data::IArr<1>& spins, const data::RArr<1>& energies,
                      const data::RArr<1>& gfactors);
void calc_heat_capacity_coupled(const data::IArr<1>& spins, const data::RArr<1>& energies,
                                const data::RArr<1>& gfactors, const double heat_lattice[2],
                                double impquant);

}  // namespace props
