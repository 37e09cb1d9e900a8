// Hamiltonian assembly over the product basis (stand-in interface until the
// Hamiltonian core lands; same arguments).
#pragma once

#include "data/state.h"

namespace ang_mom {

void matrix_elements(char type, char uplo, data::RArr<2>& h_r, data::CArr<2>& h_c,
                     const double field[3], const data::RArr<2>& lamda,
                     const data::RArr<1>& orbred, const data::RArr<4>& exmat,
                     const data::RArr<3>& gmat, const data::RArr<2>& a2, const data::RArr<2>& a4,
                     const data::RArr<2>& a6, int do_soc, int do_inter, int do_zeeman, int do_cf,
                     int do_dkappa);

}  // namespace ang_mom
