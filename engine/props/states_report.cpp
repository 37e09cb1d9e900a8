// The states report of a simulation.
#include "props/states_report.h"

#include <cmath>
#include <string>
#include <vector>

#include "ang_mom/coupling.h"
#include "ang_mom/linalg.h"
#include "data/format.h"
#include "data/run_log.h"
#include "props/g_tensors.h"
#include "props/job_file.h"
#include "props/states.h"

namespace props {
namespace {

using data::cplx;
using data::Index;

const std::string kBlankCell(12, ' ');

int basis_cols() { return data::maxsnum + data::maxlnum; }

void title(JobFile& f, std::string_view text) {
  const std::string dashes(text.size(), '-');
  f.line(dashes);
  f.line(text);
  f.line(dashes);
  f.blank();
}

// "E cm-1", the basis columns' width less one group, and the level energies.
void energy_header(JobFile& f) {
  using namespace data;
  std::string& out = f.out();
  out += "E cm-1";
  out.append(static_cast<std::size_t>(6 * (basis_cols() - 1)), ' ');
  for (int j = 1; j <= totaldim; ++j)
    append_report_e(out, (levs_calc(j) - levs_calc(1)) / energyconvert);
  f.end_line();
}

// One label per basis column; "mJ" for a spin column of metal type 2 when asked.
void label_line(JobFile& f, bool j_labels) {
  using namespace data;
  std::string& out = f.out();
  out += ' ';
  for (int k = 1; k <= maxsnum; ++k)
    out += basis_label(j_labels && metaltype(k) == 2 ? "mJ" : "mS", k, k);
  for (int c = maxsnum + 1; c <= basis_cols(); ++c) out += basis_label("mL", c, c - maxsnum);
  f.end_line();
}

// The projections of product state i, one F6.1 per basis column.
void basis_columns(std::string& out, Index i) {
  for (int c = 1; c <= basis_cols(); ++c) data::append_f(out, data::basis_lookup(i, c) * 0.5, 6, 1);
}

void column_header(JobFile& f) {
  std::string& out = f.out();
  out += kBlankCell;
  for (int j = 1; j <= data::totaldim; ++j) out += data::fmt_i(j, 12);
  f.end_line();
}

bool show(double test_value, double threshold) {
  return data::fullwf == 1 || test_value >= threshold;
}

// One line per eigenstate i: i, then value(i, j) as E12.4E2 where shown(i, j, v)
// holds, otherwise a blank cell.
template <class Value, class Shown>
void state_table(JobFile& f, Value value, Shown shown) {
  const int td = data::totaldim;
  for (Index i = 1; i <= td; ++i) {
    std::string& out = f.out();
    out += data::fmt_i(i, 12);
    for (Index j = 1; j <= td; ++j) {
      const double v = value(i, j);
      if (shown(i, j, v))
        append_report_e(out, v);
      else
        out += kBlankCell;
    }
    f.end_line();
  }
}

// Section 1: the coefficients of every eigenstate, real parts then imaginary parts.
void coefficients(JobFile& f, const data::CArr<2>& vecs) {
  const int td = data::totaldim;
  title(f, "Eigenstates (Wavefunction coefficients)");
  energy_header(f);
  f.blank();
  label_line(f, true);
  for (int part = 0; part < 2; ++part) {
    if (part == 1) f.blank();
    for (Index i = 1; i <= td; ++i) {
      std::string& out = f.out();
      basis_columns(out, i);
      for (Index j = 1; j <= td; ++j) {
        const double v = part == 0 ? vecs(i, j).real() : vecs(i, j).imag();
        if (show(std::fabs(v), 5e-9))
          data::append_f(out, v, 12, 8);
        else
          out += kBlankCell;
      }
      f.end_line();
    }
  }
  f.blank();
  f.blank();
}

// Section 2: the weight of every product state in every eigenstate, in percent.
void composition(JobFile& f, const data::CArr<2>& vecs) {
  const int td = data::totaldim;
  title(f, "Eigenstates (Percentage Composition)");
  energy_header(f);
  f.blank();
  label_line(f, false);
  for (Index i = 1; i <= td; ++i) {
    std::string& out = f.out();
    basis_columns(out, i);
    for (Index j = 1; j <= td; ++j) {
      const cplx v = vecs(i, j);
      const double w = v.real() * v.real() + v.imag() * v.imag();
      if (show(w, 5e-8))
        data::append_f(out, 100.0 * w, 12, 7);
      else
        out += kBlankCell;
    }
    f.end_line();
  }
  f.blank();
  f.blank();
}

// True when the report has a |J,Jz> section: one site with both a spin and an
// orbital column in the basis, coupled (metal type 1).
bool has_j_section() {
  using namespace data;
  return num_sites == 1 && metaltype(1) == 1 && twos(1) != 0 && twol(1) != 0 && maxsnum == 1 &&
         maxlnum == 1;
}

// Section 3: the weight of every coupled state |J, M> of the one site in every
// eigenstate, in percent.
bool j_representation(JobFile& f, const data::CArr<2>& vecs) {
  using namespace data;
  const int td = totaldim;
  const int s2 = twos(1), l2 = twol(1);
  std::vector<int> j2, m2;
  for (int j = std::abs(s2 - l2); j <= s2 + l2; j += 2)
    for (int m = -j; m <= j; m += 2) {
      j2.push_back(j);
      m2.push_back(m);
    }
  if (static_cast<int>(j2.size()) != td) return true;  // not a product of one S and one L
  CArr<2> cg_mati;
  RArr<2> dummyr;
  if (!got_memory(cg_mati.allocate(td, td) && dummyr.allocate(1, 1),
                  "a matrix of dimension " + std::to_string(td)))
    return false;
  for (int i = 1; i <= td; ++i)
    for (int k = 1; k <= td; ++k)
      cg_mati(k, i) = ang_mom::cg(s2, basis_lookup(i, 1), l2, basis_lookup(i, 2),
                                  j2[static_cast<std::size_t>(k - 1)],
                                  m2[static_cast<std::size_t>(k - 1)]);
  ang_mom::multiply('I', 'N', 'N', td, dummyr, cg_mati, dummyr, vecs);
  if (aborted()) return false;
  title(f, "|J,Jz> Representation (Percentage Composition)");
  for (int k = 1; k <= td; ++k) {
    std::string& out = f.out();
    append_f(out, j2[static_cast<std::size_t>(k - 1)] * 0.5, 6, 1);
    append_f(out, m2[static_cast<std::size_t>(k - 1)] * 0.5, 6, 1);
    for (int j = 1; j <= td; ++j) {
      const cplx r = cg_mati(k, j);
      const double pct = 100.0 * (r.real() * r.real() + r.imag() * r.imag());
      if (show(pct, 1e-7))
        append_f(out, pct, 12, 7);
      else
        out += kBlankCell;
    }
    f.end_line();
  }
  f.blank();
  f.blank();
  return true;
}

// One operator component: its block in the report and its own file.
bool operator_block(JobFile& f, OperatorBuilder& ops, OperatorSet set, int axis,
                    const data::CArr<2>& vecs, data::CArr<2>& m) {
  static const char* const axes[] = {"x", "y", "z"};
  const char* letter = set == OperatorSet::spin ? "S" : "L";
  const std::string name = std::string(letter) + axes[axis - 1];
  title(f, "   " + name + " matrix elements   ");
  column_header(f);
  f.blank();
  if (!ops.eigenstate_basis(set, axis, vecs, m)) return false;
  if (!write_complex_matrix_file("_" + name + ".res", m, 1.0)) return false;
  const auto shown = [](Index, Index, double v) { return show(std::fabs(v), 1e-10); };
  state_table(f, [&m](Index i, Index j) { return m(i, j).real(); }, shown);
  f.blank();
  state_table(f, [&m](Index i, Index j) { return m(i, j).imag(); }, shown);
  f.blank();
  f.blank();
  return true;
}

// Section 6: the transition probabilities between eigenstates; on the way the
// doublets receive their moment matrices.
bool transition_probabilities(JobFile& f, OperatorBuilder& ops, const data::CArr<2>& vecs,
                              data::CArr<2>& m, std::vector<DoubletMoments>& doublets) {
  const int td = data::totaldim;
  data::RArr<2> prob;
  if (!got_memory(prob.allocate(td, td), "a matrix of dimension " + std::to_string(td)))
    return false;
  for (int k = 1; k <= 3; ++k) {
    if (!ops.eigenstate_basis(OperatorSet::moment, k, vecs, m)) return false;
    for (Index j = 1; j <= td; ++j)
      for (Index i = 1; i <= td; ++i) {
        const cplx v = m(i, j);
        prob(i, j) += v.real() * v.real() + v.imag() * v.imag();
      }
    take_doublet_moments(m, k, doublets);
  }
  if (data::aborted()) return false;
  title(f, "Transition Probabilities");
  column_header(f);
  f.blank();
  state_table(f, [&prob](Index i, Index j) { return prob(i, j) / 3.0; },
              [](Index i, Index j, double p) { return j != i && show(p, 1e-10); });
  f.blank();
  f.blank();
  return true;
}

}  // namespace

std::string basis_label(std::string_view prefix, int column, int number) {
  std::string label;
  if (column >= 100) return label;
  if (column <= 9) label += ' ';
  label += prefix;
  label += '(';
  label += column <= 9 ? std::to_string(number) : data::fmt_i(number, 2);
  label += ')';
  return label;
}

bool write_states_report(OperatorBuilder& ops, const data::CArr<2>& vecs) {
  if (data::aborted()) return false;
  JobFile f("_states.res", true);
  if (data::aborted()) return false;
  coefficients(f, vecs);
  composition(f, vecs);
  if (has_j_section() && !j_representation(f, vecs)) return false;
  data::CArr<2> m;
  for (int k = 1; k <= 3; ++k)
    if (!operator_block(f, ops, OperatorSet::spin, k, vecs, m)) return false;
  if (any_orbital_part())
    for (int k = 1; k <= 3; ++k)
      if (!operator_block(f, ops, OperatorSet::orbital, k, vecs, m)) return false;
  if (data::aborted()) return false;
  std::vector<DoubletMoments> doublets = doublets_of_groups();
  if (!transition_probabilities(f, ops, vecs, m, doublets)) return false;
  title(f, "G-tensors");
  pseudo_spin_g_tensors(doublets, &f);
  if (data::aborted()) return false;
  return f.commit();
}

}  // namespace props
