// Dense linear algebra wrappers (stand-in interface until the Hamiltonian core
// lands; same arguments).
#pragma once

#include <complex>

#include "data/state.h"

namespace ang_mom {

void diagonalize(char type, char jobz, char uplo, int n, double* a_r, std::complex<double>* a_c,
                 double* w);
void diagonalize(char type, char jobz, char uplo, int n, data::RArr<2>& a_r, data::CArr<2>& a_c,
                 data::RArr<1>& w);

}  // namespace ang_mom
