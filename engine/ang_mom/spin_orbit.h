// Matrix elements of the powers (L.S)^k, k = 1..6, on one site's spin and
// orbital columns, without forming any matrix power.
//
// Each function takes the site, the ket and bra basis states, the site's orbital
// index (column maxsnum + orb) and its spin column, and returns
// <bra|(L.S)^k|ket>; the caller compares all other columns.
#pragma once

#include "ang_mom/basis.h"

namespace ang_mom {

double so1(int site, BasisRow ket, BasisRow bra, int orb, int spin_col);
double so2(int site, BasisRow ket, BasisRow bra, int orb, int spin_col);
double so3(int site, BasisRow ket, BasisRow bra, int orb, int spin_col);
double so4(int site, BasisRow ket, BasisRow bra, int orb, int spin_col);
double so5(int site, BasisRow ket, BasisRow bra, int orb, int spin_col);
double so6(int site, BasisRow ket, BasisRow bra, int orb, int spin_col);

// <mS' mL'|(L.S)^k|mS mL> for doubled 2S, 2L and doubled projections; k >= 0.
double ls_power(int k, int twos, int twol, int ms_ket, int ml_ket, int ms_bra, int ml_bra);

}  // namespace ang_mom
