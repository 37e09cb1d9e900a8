// The uncoupled product basis and the size of the problem.
#pragma once

namespace ang_mom {

// Counts the sites with spin and orbital momentum, sets data::totaldim, prints the
// spin-system table and allocates the arrays of the pseudo-spin g-tensor analysis.
void set_totaldim();
// Builds data::locs, data::locl and the basis table data::basis_lookup.
void construct_map();

}  // namespace ang_mom
