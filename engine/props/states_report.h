// The states report <job>_states.res of a simulation and the operator files
// <job>_Sx.res ... <job>_Lz.res beside it (matrices between eigenstates).
#pragma once

#include <string>
#include <string_view>

#include "data/state.h"

namespace props {

class OperatorBuilder;

// Writes the report for the eigenvectors vecs (columns, eigenstate j in column j,
// levels in data::levs_calc), in this order: wavefunction coefficients,
// percentage composition, the |J,Jz> representation (one site with spin and
// orbital momentum and metal type 1), the Sx, Sy, Sz matrix elements, the Lx, Ly,
// Lz matrix elements (when some site has an orbital part), the transition
// probabilities and the g-tensors of the doublets (which it computes, filling
// data::g_calc, data::gdir_calc and data::g_numcalc).  The level groups must be
// set (group_levels).  True when the report and its operator files are complete
// and handed over to go into place (data::put_in_place); false when the job ends
// on the way, leaving any older report as it was.
bool write_states_report(OperatorBuilder& ops, const data::CArr<2>& vecs);

// The six-character label of basis column `column` (1-based) carrying `number`:
// " mS(3)" up to column 9, "mS(12)" from 10 to 99, nothing from 100 on.
std::string basis_label(std::string_view prefix, int column, int number);

}  // namespace props
