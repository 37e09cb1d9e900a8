// Levels and the states report of the total-spin (isotropic-exchange) model.
//
// The states come sorted by energy from the total-spin property driver: state i
// has the doubled total spin spins(i), the energy energies(i) in joules, the
// coefficients vectors(:, i) over the multiplets (rows of data::s_basis, stored
// block by block), the effective g gfactors(i) and the spin projection
// coefficients projections(i, s) of the sites.  Each state stands for 2S + 1
// degenerate levels.
#pragma once

#include <string>

#include "ang_mom/coupled_solver.h"
#include "data/state.h"

namespace props {

// data::levs_calc: the 2S + 1 levels of every state in order, in joules above the
// lowest state.
void fill_coupled_levels(const data::IArr<1>& spins, const data::RArr<1>& energies);

// Fills the levels and writes <job>_states.res: a short table of energy, total
// spin and g per state, or with data::fullwf = 1 every coefficient, g factor,
// projection coefficient and percentage (the short table reads neither vectors
// nor projections).  In operation mode "sim" the window is told once the report
// is in place.
void calc_states_coupled(const data::IArr<1>& spins, const data::RArr<1>& energies,
                         const ang_mom::BlockVectors& vectors, const data::RArr<1>& gfactors,
                         const data::RArr<2>& projections);

// The six-character label of intermediate coupling k of the full layout:
// "  S(3)", " S(12)", nothing from 100 on.
std::string coupling_label(int k);

}  // namespace props
