// Operator matrix files of "mat" mode.
#pragma once

namespace ang_mom {

// Writes the matrices of Sx, Sy, Sz of every site with a spin and of Lx, Ly, Lz of
// every site with an orbital momentum over the product basis, one file
// <workdir>/<job>_<Op>_<NN>.res per site and component (NN the site number in two
// digits): totaldim lines of the real parts, an empty line, totaldim lines of the
// imaginary parts, each value E24.15E3.  Line r lists <c|Op|r> for c = 1..totaldim.
// Returns at once when the abort flag is set or the product basis does not exist
// (isotropic-exchange approximation).  Sites numbered 100 or more, a NaN element
// or a file that cannot be written end the job.
void site_operators();

}  // namespace ang_mom
