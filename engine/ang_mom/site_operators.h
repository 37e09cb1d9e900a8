// Operator matrix files of "mat" mode.
#pragma once

namespace ang_mom {

// Writes the spin and orbital component matrices of every site over the product
// basis, one file per site and component.
void site_operators();

}  // namespace ang_mom
