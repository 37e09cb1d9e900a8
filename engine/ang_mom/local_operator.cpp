// Operators on a few basis columns.
#include "ang_mom/local_operator.h"

#include <algorithm>

#include "data/state.h"

namespace ang_mom::detail {
namespace {

// Values are compared exactly with zero, so a NaN or a tiny value counts as non-zero; with n 0 the
// answer is true.
bool all_zero(const cplx* v, int n) {
  for (int i = 0; i < n; ++i)
    if (v[i] != cplx(0.0, 0.0)) return false;
  return true;
}

// The op's index map over the job's basis, once per op rather than per addition.
void set_index_map(LocalOp& op) {
  IndexMap& map = op.map;
  map.cols.clear();
  map.dim = data::totaldim;
  map.run = map.dim;
  data::Index lstride = 1;
  // Walking the columns from last to first gives the last column lstride 1, as in build_local, so
  // local indices here agree with the entries' CSR rows. The run is the smallest global stride:
  // below it no digit of the op's columns changes, so scatter may treat that many consecutive
  // states as one ket. With no columns the run stays the whole dimension.
  for (int i = static_cast<int>(op.cols.size()) - 1; i >= 0; --i) {
    const data::Index g = column_stride(op.cols[i]);
    map.cols.push_back({g, states_of(op.tops[i]), lstride});
    lstride *= states_of(op.tops[i]);
    map.run = std::min(map.run, g);
  }
  if (map.run < 1) map.run = 1;
}

}  // namespace

LocalOp build_local(const std::vector<int>& cols, int ncomp, bool keep_zeros, const ElementFn& f) {
  LocalOp op;
  op.cols = cols;
  op.ncomp = ncomp;
  const int nc = static_cast<int>(cols.size());
  std::vector<data::Index> lstride(nc), gstride(nc);
  // Iterating backwards while inserting at the front keeps tops in the order of cols; lstride[i]
  // is the product of the later columns' radices (radices 2 and 3 give lstride {3, 1}, dim 6), so
  // the first column varies slowest.
  for (int i = nc - 1; i >= 0; --i) {
    op.tops.insert(op.tops.begin(), column_top(cols[i]));
    lstride[i] = op.dim;
    gstride[i] = column_stride(cols[i]);
    op.dim *= states_of(op.tops.front());
  }
  // Two scratch basis states: only the op's own columns are set; the element
  // functions look at nothing else.
  std::vector<int> ket_vals(basis_columns(), 0), bra_vals(basis_columns(), 0);
  const BasisRow ket = basis_row(ket_vals.data()), bra = basis_row(bra_vals.data());
  // Digit d of a column becomes the doubled m = -top + 2d; with top 2, digits 0, 1, 2 give -2, 0,
  // 2.
  auto set_state = [&](std::vector<int>& vals, data::Index local) {
    for (int i = 0; i < nc; ++i)
      vals[cols[i] - 1] = static_cast<int>(-data::Index{op.tops[i]} +
                                           2 * ((local / lstride[i]) % states_of(op.tops[i])));
  };
  std::vector<cplx> out(ncomp);
  op.row_ptr.assign(op.dim + 1, 0);
  for (data::Index k = 0; k < op.dim; ++k) {
    set_state(ket_vals, k);
    for (data::Index b = 0; b < op.dim; ++b) {
      set_state(bra_vals, b);
      std::fill(out.begin(), out.end(), cplx(0.0, 0.0));
      f(ket, bra, out.data());
      if (!keep_zeros && all_zero(out.data(), ncomp)) continue;
      op.bra.push_back(b);
      op.val.insert(op.val.end(), out.begin(), out.end());
      // Both m are doubled, so half their difference is the change of the column's digit; weighted
      // by the global stride, it is the bra's global index minus the ket's.
      data::Index delta = 0;
      for (int i = 0; i < nc; ++i)
        delta += ((bra_vals[cols[i] - 1] - ket_vals[cols[i] - 1]) / 2) * gstride[i];
      op.delta.push_back(delta);
    }
    op.row_ptr[k + 1] = static_cast<data::Index>(op.bra.size());
  }
  set_index_map(op);
  return op;
}

LocalOp tensor_product(const LocalOp& a, const LocalOp& b, int ncomp, bool keep_zeros,
                       const CombineFn& combine) {
  LocalOp op;
  op.cols = a.cols;
  op.cols.insert(op.cols.end(), b.cols.begin(), b.cols.end());
  op.tops = a.tops;
  op.tops.insert(op.tops.end(), b.tops.begin(), b.tops.end());
  op.ncomp = ncomp;
  op.dim = a.dim * b.dim;
  op.row_ptr.assign(op.dim + 1, 0);
  std::vector<cplx> out(ncomp);
  for (data::Index ka = 0; ka < a.dim; ++ka) {
    for (data::Index kb = 0; kb < b.dim; ++kb) {
      for (data::Index ea = a.row_ptr[ka]; ea < a.row_ptr[ka + 1]; ++ea) {
        for (data::Index eb = b.row_ptr[kb]; eb < b.row_ptr[kb + 1]; ++eb) {
          std::fill(out.begin(), out.end(), cplx(0.0, 0.0));
          combine(&a.val[ea * a.ncomp], &b.val[eb * b.ncomp], out.data());
          if (!keep_zeros && all_zero(out.data(), ncomp)) continue;
          // The a columns come first and vary slowest, so the combined local index is a-index
          // times b.dim plus b-index; deltas add because the columns are disjoint.
          op.bra.push_back(a.bra[ea] * b.dim + b.bra[eb]);
          op.val.insert(op.val.end(), out.begin(), out.end());
          op.delta.push_back(a.delta[ea] + b.delta[eb]);
        }
      }
      op.row_ptr[ka * b.dim + kb + 1] = static_cast<data::Index>(op.bra.size());
    }
  }
  set_index_map(op);
  return op;
}

}  // namespace ang_mom::detail
