// The uncoupled product basis of a job and the size of the problem.
//
// data::basis_lookup(totaldim, maxsnum + maxlnum) holds one basis state per row:
// columns 1..maxsnum the doubled spin projections of the spin sites data::locs,
// columns maxsnum+1.. the doubled orbital projections of the orbital sites
// data::locl.  Rows run in odometer order (last column fastest, every column from
// -j to +j in steps of 2), so a state's 0-based index is the mixed-radix number
// sum_c (m_c + j_c)/2 * stride(c); every Hamiltonian and eigenvector of the job is
// written in this order.
#pragma once

#include "data/array.h"

namespace ang_mom {

// Counts the spin and orbital sites, computes data::totaldim, prints the "Spin
// System" table with the dimension and memory estimate, and allocates the
// g-tensor result arrays.  Ends the job when the dimension exceeds 32 bits.
void set_totaldim();

// Builds data::locs, data::locl and data::basis_lookup.  Ends the job when no site
// carries a spin.
void construct_map();

// One basis state: a row of the basis table, or any array holding one entry per
// basis column.  Columns count from 1, as in the table.
struct BasisRow {
  const int* values = nullptr;
  data::Index stride = 1;
  int ncols = 0;
  int operator()(int col) const {
#ifdef ZAN_BOUNDS_CHECK
    if (col < 1 || col > ncols) data::array_index_fault("basis column", col, 1, ncols);
#endif
    return values[(col - 1) * stride];
  }
};

// Row r (1-based) of data::basis_lookup.
BasisRow basis_row(data::Index r);
// A contiguous array of data::maxsnum + data::maxlnum entries.
BasisRow basis_row(const int* values);

// Number of basis columns, maxsnum + maxlnum.
int basis_columns();
// Doubled j of basis column col: 2S of a spin column, 2L of an orbital column.
int column_top(int col);

// The 2j + 1 projections of a doubled momentum 2j, counted in 64 bits: a spin
// or orbit of any size the reader accepts never overflows a size derived from it.
inline data::Index states_of(int twice_j) { return data::Index{twice_j} + 1; }

// Stride of basis column col in a state's index: the product of the radices of
// the columns after it (the last column runs fastest).
data::Index column_stride(int col);

}  // namespace ang_mom
