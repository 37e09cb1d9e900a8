// Levels and the states report of the total-spin model.
#include "props/coupled_report.h"

#include <algorithm>
#include <string>

#include "ang_mom/basis.h"
#include "data/format.h"
#include "data/run_log.h"
#include "props/job_file.h"
#include "props/states.h"

namespace props {
namespace {

using data::Index;

void dashed_title(JobFile& f, int dashes, std::string_view text) {
  const std::string line(static_cast<std::size_t>(dashes), '-');
  f.line(line);
  f.line(text);
  f.line(line);
  f.blank();
}

// Intermediate couplings of the coupling path: maxsnum - 2, none for two sites.
int intermediates() { return data::maxsnum > 2 ? data::maxsnum - 2 : 0; }

std::string padding() { return std::string(static_cast<std::size_t>(6 * intermediates()), ' '); }

double wave_number(const data::RArr<1>& energies, Index i) {
  return (energies(i) - energies(1)) / data::energyconvert;
}

void energy_header(JobFile& f, const data::RArr<1>& energies) {
  std::string& out = f.out();
  out += "E cm-1";
  out += padding();
  for (Index i = 1; i <= data::sdim; ++i) append_report_e(out, wave_number(energies, i));
  f.end_line();
}

void label_line(JobFile& f) {
  std::string& out = f.out();
  out += ' ';
  for (int k = 1; k <= intermediates(); ++k) out += coupling_label(k);
  out += "  S(T)";
  f.end_line();
}

// The intermediate and total spins of multiplet j.
void spin_columns(std::string& out, Index j) {
  for (int k = 1; k <= data::maxsnum - 1; ++k) data::append_f(out, data::s_basis(j, k) * 0.5, 6, 1);
}

// The energy header, the labels and one line per multiplet j: its spins, then
// value(j, i) for every state i as F12.<decimals>.
template <class Value>
void multiplet_table(JobFile& f, const data::RArr<1>& energies, int decimals, Value value) {
  energy_header(f, energies);
  f.blank();
  label_line(f);
  for (Index j = 1; j <= data::sdim; ++j) {
    std::string& out = f.out();
    spin_columns(out, j);
    for (Index i = 1; i <= data::sdim; ++i) data::append_f(out, value(j, i), 12, decimals);
    f.end_line();
  }
}

// The total spin of a state is that of the multiplets it is made of: its
// coefficients lie in its own block, whose multiplets all have its total spin, and
// a normalised vector has a coefficient of at least 1/sqrt(d) there.
void short_table(JobFile& f, const data::IArr<1>& spins, const data::RArr<1>& energies,
                 const data::RArr<1>& gfactors) {
  using namespace data;
  dashed_title(f, 39, "Total Spin Eigenstates");
  f.line("    E cm-1      S(T)          G");
  for (Index i = 1; i <= sdim; ++i) {
    std::string& out = f.out();
    append_report_e(out, wave_number(energies, i));
    out += ' ';
    append_f(out, spins(i) * 0.5, 6, 1);
    out += "   ";
    append_f(out, gfactors(i), 12, 7);
    f.end_line();
  }
}

void full_report(JobFile& f, const data::RArr<1>& energies, const ang_mom::BlockVectors& vectors,
                 const data::RArr<1>& gfactors, const data::RArr<2>& projections) {
  using namespace data;
  dashed_title(f, 39, "Eigenstates (Wavefunction coefficients)");
  multiplet_table(f, energies, 8, [&vectors](Index j, Index i) { return vectors(j, i); });
  f.blank();
  {
    std::string& out = f.out();
    out += "G S(T)";
    out += padding();
    for (Index i = 1; i <= sdim; ++i) append_f(out, gfactors(i), 12, 7);
    f.end_line();
  }
  f.blank();
  dashed_title(f, 28, "Spin projection coefficients");
  for (int s = 1; s <= num_sites; ++s) {
    std::string& out = f.out();
    out += "Site";
    out += fmt_i(s, 2);
    out += padding();
    for (Index i = 1; i <= sdim; ++i) append_f(out, projections(i, s), 12, 7);
    f.end_line();
  }
  f.blank();
  dashed_title(f, 36, "Eigenstates (Percentage Composition)");
  multiplet_table(f, energies, 7,
                  [&vectors](Index j, Index i) { return 100.0 * vectors(j, i) * vectors(j, i); });
}

}  // namespace

std::string coupling_label(int k) {
  std::string label;
  if (k >= 100) return label;
  label += k <= 9 ? "  S(" : " S(";
  label += std::to_string(k);
  label += ')';
  return label;
}

void fill_coupled_levels(const data::IArr<1>& spins, const data::RArr<1>& energies) {
  using namespace data;
  if (aborted()) return;
  Index total = 0;
  for (Index i = 1; i <= sdim; ++i) total += ang_mom::states_of(spins(i));
  if (!levs_calc.allocated() || levs_calc.extent(1) < total) {
    if (!got_memory(levs_calc.allocate(std::max<Index>(total, totaldim)), "the energy levels"))
      return;
  }
  Index k = 0;
  for (Index i = 1; i <= sdim; ++i) {
    const double e = energies(i) - energies(1);
    for (int m = 0; m <= spins(i); ++m) levs_calc(++k) = e;
  }
}

void calc_states_coupled(const data::IArr<1>& spins, const data::RArr<1>& energies,
                         const ang_mom::BlockVectors& vectors, const data::RArr<1>& gfactors,
                         const data::RArr<2>& projections) {
  using namespace data;
  if (aborted()) return;
  JobFile f("_states.res", true);
  if (aborted()) return;
  fill_coupled_levels(spins, energies);
  if (aborted()) return;
  if (fullwf == 1)
    full_report(f, energies, vectors, gfactors, projections);
  else
    short_table(f, spins, energies, gfactors);
  if (f.commit() && mode() == "sim") tell_window_when_in_place();
}

}  // namespace props
