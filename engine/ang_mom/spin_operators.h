// Matrix elements of one site's spin and orbital components.
//
// Every function returns <bra|O|ket> between two basis states and looks only at
// its own site's column: it returns 0 unless the bra's entry differs from the
// ket's by exactly the operator's step.  Whether all other columns of the two
// states agree is the caller's test.  Spin functions take the spin-column index k
// (site data::locs(k)), orbital functions the orbital index k (column maxsnum+k,
// site data::locl(k)).
//
// mode = 1 asks the spin functions for the spin S projected into the ground J
// multiplet of a lanthanide entered in J form (data::ln_j(site) != 0 with an
// ****Ion block); it acts as (g_J - 1) J.  Any other mode gives plain elements.
// A J-form site whose ion or J does not match the table ends the job.
#pragma once

#include <complex>

#include "ang_mom/basis.h"

namespace ang_mom {

double szed(int k, int mode, BasisRow ket, BasisRow bra);
double splus(int k, int mode, BasisRow ket, BasisRow bra);
double sminus(int k, int mode, BasisRow ket, BasisRow bra);
double sx(int k, int mode, BasisRow ket, BasisRow bra);
std::complex<double> sy(int k, int mode, BasisRow ket, BasisRow bra);

double lzed(int k, BasisRow ket, BasisRow bra);
double lplus(int k, BasisRow ket, BasisRow bra);
double lminus(int k, BasisRow ket, BasisRow bra);
double lx(int k, BasisRow ket, BasisRow bra);
std::complex<double> ly(int k, BasisRow ket, BasisRow bra);

// sqrt(j(j+1) - m(m+1)) from doubled a = 2j and b = 2m: the element of J+ from m;
// with b replaced by -b, that of J- from m.  0 at the top state.
double ladder(int a, int b);

}  // namespace ang_mom
