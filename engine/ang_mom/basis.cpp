// The product basis and the size of the problem.
#include "ang_mom/basis.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "data/format.h"
#include "data/memory.h"
#include "data/run_log.h"
#include "data/state.h"

namespace ang_mom {
namespace {

const std::string kSeparator = "- - - - - - - - - - ";

// Bytes of one dense Hamiltonian: real for an isotropic model, complex otherwise.
double matrix_bytes(double dim, int aniso) { return dim * dim * (aniso == 0 ? 8.0 : 16.0); }

// Memory of one dense Hamiltonian in MB, as the run log shows it.
long long ram_estimate(double dim, int aniso) {
  const double mb = std::round(matrix_bytes(dim, aniso) * 9.5367431640625e-07);
  return mb < 1.0 ? 1 : static_cast<long long>(mb);
}

}  // namespace

void set_totaldim() {
  if (data::aborted()) return;
  using data::num_sites;
  data::maxsnum = 0;
  data::maxlnum = 0;
  std::int64_t product = 1;
  double dproduct = 1.0;
  for (int i = 1; i <= num_sites; ++i) {
    if (data::twos(i) != 0) ++data::maxsnum;
    if (data::twol(i) != 0) ++data::maxlnum;
    const std::int64_t f = states_of(data::twos(i)) * states_of(data::twol(i));
    dproduct *= static_cast<double>(f);
    if (dproduct < data::integer_limit) product *= f;
  }
  if (dproduct >= data::integer_limit) {
    data::totaldim = 0;
    data::fatal_lines({"Dimensionality of problem exceeds hardware limit",
                       "You may require 64-bit integers"});
    return;
  }
  data::totaldim = static_cast<int>(product);

  if (data::mpi_rank == 0) {
    data::output_text(kSeparator);
    data::output_text("    Spin System     ");
    data::output_text(" N |  Spin  | Orbit ");
    data::output_text(kSeparator);
    for (int i = 1; i <= num_sites; ++i)
      data::output_text(data::fmt_i(i, 2) + data::fmt_a(" | ", 3) +
                        data::fmt_f(data::twos(i) / 2.0, 6, 1) + data::fmt_a(" | ", 3) +
                        data::fmt_f(data::twol(i) / 2.0, 6, 1));
    data::output_text(kSeparator);
    data::output_text(data::fmt_a(" Dim: ", 6) + data::fmt_i(data::totaldim, 10));
  }
  if (data::approx == 1) return;
  if (data::mpi_rank == 0 && data::mode() != "cou") {
    data::output_text(data::fmt_a(" RAM (MB): ", 11) +
                      data::fmt_i(ram_estimate(dproduct, data::aniso), 5));
    data::output_text(kSeparator);
  }
  // Every job on the product basis holds a Hamiltonian and a second matrix of its
  // size (eigenvectors or a working copy) at once: refuse a model for which they
  // cannot fit rather than let the system end the process.
  if (data::mode() != "cou" && !data::matrices_fit(data::totaldim, 2.0 * matrix_bytes(dproduct, data::aniso)))
    return;
  if (data::given_multiplicities == 1) return;

  data::g_numcalc = data::totaldim;
  const bool ok = data::gtendegen.allocate(data::totaldim) &&
                  data::g_calc.allocate(3, data::totaldim) &&
                  data::gdir_calc.allocate(3, 3, data::totaldim);
  if (!ok) {
    data::gtendegen.deallocate();
    data::g_calc.deallocate();
    data::gdir_calc.deallocate();
    // The coupling report reads none of these arrays: a model too large for them
    // still gets its report.
    if (data::mode() == "cou") return;
    data::fatal_lines({"Not enough memory for the g-tensor tables of " +
                       std::to_string(data::totaldim) + " states"});
  }
}

void construct_map() {
  if (data::aborted()) return;
  using data::num_sites;
  const int ns = data::maxsnum, nl = data::maxlnum, ncols = ns + nl;
  const data::Index dim = data::totaldim;
  if (!data::locs.allocate(ns) || !data::locl.allocate(nl) ||
      !data::basis_lookup.allocate(dim, ncols)) {
    data::fatal_lines({"Not enough memory for the basis table of " + std::to_string(dim) +
                       " states"});
    return;
  }
  int ks = 0, kl = 0;
  for (int i = 1; i <= num_sites; ++i) {
    if (data::twos(i) != 0 && ks < ns) data::locs(++ks) = i;
    if (data::twol(i) != 0 && kl < nl) data::locl(++kl) = i;
  }
  if (ns == 0) {
    data::fatal_lines({"No basis elements found for lookup table generation"});
    return;
  }
  // Odometer order, column by column: column c repeats each of its values
  // stride(c) times, the last column (stride 1) running fastest.
  data::Index stride = 1;
  for (int c = ncols; c >= 1; --c) {
    const data::Index top = column_top(c);
    const data::Index period = stride * states_of(column_top(c));
    int* col = &data::basis_lookup(1, c);
    for (data::Index r = 0; r < dim; ++r)
      col[r] = static_cast<int>(-top + 2 * ((r % period) / stride));
    stride = period;
  }
}

BasisRow basis_row(data::Index r) {
  const int ncols = basis_columns();
  return BasisRow{&data::basis_lookup(r, 1), data::totaldim, ncols};
}

BasisRow basis_row(const int* values) { return BasisRow{values, 1, basis_columns()}; }

int basis_columns() { return data::maxsnum + data::maxlnum; }

data::Index column_stride(int col) {
  data::Index s = 1;
  for (int c = basis_columns(); c > col; --c) s *= states_of(column_top(c));
  return s;
}

int column_top(int col) {
  return col <= data::maxsnum ? data::twos(data::locs(col))
                              : data::twol(data::locl(col - data::maxsnum));
}

}  // namespace ang_mom
