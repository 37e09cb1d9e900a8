// Operators that act on a few columns of the product basis, and their addition
// into dense matrices over the whole basis.
//
// A basis state's index is a mixed-radix number of its column digits (m + j)/2, so
// an operator on columns C maps a ket r to bras r + delta, where delta depends only
// on the digits of C.  A LocalOp holds the operator as a sparse matrix over the
// product space of its own columns; adding it into a d x d matrix visits each ket
// once and touches only the structurally non-zero elements, instead of testing all
// d^2 pairs.  The matrices follow the engine's element convention: row r, column c
// holds <c|O|r> (ket r, bra c).
#pragma once

#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

#include "ang_mom/basis.h"
#include "data/array.h"

namespace ang_mom::detail {

using cplx = std::complex<double>;

// How a global basis index maps to an op's local index: digit of column i is
// (index / gstride) % radix, weighted by lstride in the local index.  run is the
// number of consecutive basis states over which the local index stays the same.
struct IndexMap {
  struct Column {
    data::Index gstride, radix, lstride;
  };
  std::vector<Column> cols;
  data::Index run = 1;
  data::Index dim = 0;  // data::totaldim
};

struct LocalOp {
  std::vector<int> cols;  // basis columns, 1-based; the first varies slowest
  std::vector<int> tops;  // doubled j of each column
  int ncomp = 1;          // values per entry (3 for a vector operator)
  data::Index dim = 1;    // size of the local product space
  std::vector<data::Index> row_ptr;  // CSR over local kets, dim + 1 entries
  std::vector<data::Index> bra;      // local bra of each entry
  std::vector<cplx> val;             // ncomp values per entry
  std::vector<data::Index> delta;    // global index of bra minus that of ket
  IndexMap map;                      // set by the builders below
  bool empty() const { return bra.empty(); }
};

// Fills the ncomp values of <bra|O|ket> for two basis states whose columns outside
// the operator's own are all equal.
using ElementFn = std::function<void(BasisRow ket, BasisRow bra, cplx* out)>;

// The operator on the given columns from its elements.  Entries whose values are
// all exactly zero are dropped unless keep_zeros is set (a non-finite parameter
// must reach every element it multiplies, zeros included, so that it shows as NaN
// exactly where a term-by-term evaluation would put one).
LocalOp build_local(const std::vector<int>& cols, int ncomp, bool keep_zeros, const ElementFn& f);

// The product of two operators on disjoint columns: combine(va, vb, out) forms the
// ncomp values of an entry from the values of one entry of a and one of b.
using CombineFn = std::function<void(const cplx* va, const cplx* vb, cplx* out)>;
LocalOp tensor_product(const LocalOp& a, const LocalOp& b, int ncomp, bool keep_zeros,
                       const CombineFn& combine);

// Adds value(values of an entry) into h(ket, bra) for every entry and every
// basis state (row ket, column bra; only bra >= ket with upper).  h is
// column-major with leading dimension ld over 0-based indices, at least
// data::totaldim square.  value maps the op's ncomp values to a T.
template <class T, class Value>
void scatter(const LocalOp& op, bool upper, T* h, data::Index ld, Value value);

// ------------------------------------------------------------------ inline part

template <class T, class Value>
void scatter(const LocalOp& op, bool upper, T* h, data::Index ld, Value value) {
  if (op.empty()) return;
  const IndexMap& map = op.map;
  // The entries' values go to a buffer of the thread that only grows, so that
  // loops assembling the same terms at every field point allocate nothing.
  thread_local std::vector<T> v;
  if (v.size() < op.bra.size()) v.resize(op.bra.size());
  T* const vals = v.data();
  for (std::size_t e = 0; e < op.bra.size(); ++e) vals[e] = value(&op.val[e * op.ncomp]);
  const data::Index step = ld + 1, dim = map.dim, run = map.run;
  for (data::Index r0 = 0; r0 < dim; r0 += run) {
    data::Index kl = 0;
    for (const auto& c : map.cols) kl += ((r0 / c.gstride) % c.radix) * c.lstride;
    for (data::Index e = op.row_ptr[kl]; e < op.row_ptr[kl + 1]; ++e) {
      const data::Index delta = op.delta[e];
      if (upper && delta < 0) continue;
      const T x = vals[e];
      T* p = h + r0 + (r0 + delta) * ld;
      for (data::Index i = 0; i < run; ++i) p[i * step] += x;
    }
  }
}

}  // namespace ang_mom::detail
