// Trial models: the job's model copied, the parameter codes written into the
// copy, and the derived relations applied to it.
#include "fitting/trial_model.h"

#include <cmath>
#include <initializer_list>
#include <string_view>

#include "data/format.h"
#include "data/parameter_targets.h"
#include "data/run_log.h"
#include "data/state.h"

namespace fitting {
namespace {

// The help lines printed after an exchange report; the "es" report prints only its first seven
// lines.
constexpr const char* kExchangeHelp[] = {
    "N = 1 = Jx", "N = 2 = Jy", "N = 3 = Jz", "N = 4 = Jx = Jy = Jz", "N = 5 = dx",
    "N = 6 = dy", "N = 7 = dz", "N = 8 = JD = (3/2)*Jz", "N = 9 = JE = (1/2)*(Jx-Jy)"};
// Shared by the "in" and "is" reports, which both print all nine lines.
constexpr const char* kInteractionHelp[] = {
    "N = 1 = Jxx", "N = 2 = Jxy", "N = 3 = Jxz", "N = 4 = Jyx", "N = 5 = Jyy",
    "N = 6 = Jyz", "N = 7 = Jzx", "N = 8 = Jzy", "N = 9 = Jzz"};
constexpr const char* kGHelp[] = {"N = 1 = Gx", "N = 2 = Gy", "N = 3 = Gz",
                                  "N = 4 = Gx = Gy = Gz"};
constexpr const char* kAngleHelp[] = {"N = 1 = alpha", "N = 2 = beta", "N = 3 = gamma"};

// Prints the lines, then `count` lines of a help table, and runs the kill step.
bool refuse(std::initializer_list<std::string_view> lines, const char* const* help = nullptr,
            int count = 0) {
  // The report lines come first, then any help lines, then the kill step. The false result lets
  // every caller end with `return refuse(...)` as its own failure.
  data::output_fatal_report(lines);
  for (int k = 0; k < count; ++k) data::output_text(help[k]);
  data::control("kill ");
  return false;
}

// Element (N) of a crystal-field row of rank 2, 4 or 6.
double& cf_element(TrialModel& t, bool strain, int site, int rank, int q) {
  // Any rank other than 2 or 4 selects the rank-6 row, so the rank must already have been accepted
  // before this is reached.
  if (rank == 2) return strain ? t.epr.strain_a2(site, q) : t.model.a2(site, q);
  if (rank == 4) return strain ? t.epr.strain_a4(site, q) : t.model.a4(site, q);
  return strain ? t.epr.strain_a6(site, q) : t.model.a6(site, q);
}

// A site index of the code line outside the model.  The reader accepts only
// existing sites; a table built otherwise is refused rather than written outside
// the model.
bool names_no_site(std::string_view code, const int idx[3]) {
  // Each of the three index places is asked whether it is a site index for this code. Only a site
  // place whose range does not hold its value counts, so non-site places are never range-checked
  // here.
  for (int place = 1; place <= 3; ++place) {
    const data::IndexRange range = data::index_range(code, place, idx);
    if (range.kind == data::IndexRange::Kind::site && !range.holds(idx[place - 1])) return true;
  }
  return false;
}

// The report of a code whose indices select no entry of the model (the reader
// refuses such a line; a table built otherwise is refused here), or of an
// unknown code.  rank: the second index, which tells the two crystal-field
// reports apart.
bool refuse_indices(const std::string& code, int rank) {
  // Decides between the two crystal-field reports. A "cf" line with rank 3 gets the "order
  // incorrect" report, while rank 4 with a bad order gets the "CF Site Rank Order" report.
  const bool rank_ok = rank == 2 || rank == 4 || rank == 6;
  if (code == "ex")
    return refuse(
        {"Please check Exchange components in the ****Fit/Survey block", "EX SiteA SiteB N"},
        kExchangeHelp, 9);
  if (code == "in")
    return refuse({"Please check Interaction components in the ****Fit/Survey block",
                   "IN SiteA SiteB N"},
                  kInteractionHelp, 9);
  if (code == "so")
    return refuse({"Please check SO coupling in the ****Fit/Survey block", "SO Site Order"});
  if (code == "gf")
    return refuse({"Please check G-factors in the ****Fit/Survey block", "GF Site N"}, kGHelp, 4);
  if (code == "cf" && !rank_ok)
    return refuse({"Crystal Field order incorrect, please check ****Fit/Survey block"});
  if (code == "cf")
    return refuse({"Please check CF in the ****Fit/Survey block", "CF Site Rank Order"});
  if (code == "cs" && !rank_ok)
    return refuse({"Crystal Field strain order incorrect, please check ****Fit/Survey block"});
  if (code == "cs")
    return refuse({"Please check CF strain in the ****Fit/Survey block", "CS Site Rank Order"});
  if (code == "es")
    return refuse({"Please check Exchange strain components in the ****Fit/Survey block",
                   "ES SiteA SiteB N"},
                  kExchangeHelp, 7);
  if (code == "is")
    return refuse({"Please check Interaction strain components in the ****Fit/Survey block",
                   "IS SiteA SiteB N"},
                  kInteractionHelp, 9);
  if (code == "ss")
    return refuse({"Please check SO strain in the ****Fit/Survey block", "SS Site Order"});
  if (code == "gs")
    return refuse({"Please check G-factor strain in the ****Fit/Survey block", "GS Site N"}, kGHelp,
                  4);
  if (code == "lw") return refuse({"EPR Linewidth incorrect, please check ****Fit/Survey block"});
  if (code == "vo") return refuse({"EPR Voigt incorrect, please check ****Fit/Survey block"});
  if (code == "mo") return refuse({"EPR Mosaic incorrect, please check ****Fit/Survey block"});
  if (code == "rc")
    return refuse({"Please check RC in the ****Fit/Survey block", "RC Site N"}, kAngleHelp, 3);
  if (code == "re")
    return refuse({"Please check RE in the ****Fit/Survey block", "RE SiteA SiteB N"}, kAngleHelp,
                  3);
  // Any code not matched above lands here, and the report names the code itself.
  return refuse({"Not a valid variable for fitting; check ****Fit/Survey block", code});
}

// Stores the value that entry e takes for the parameter value v.
void write_entry(TrialModel& t, const data::TargetEntry& e, double v) {
  using Q = data::Quantity;
  // The stored value comes from the entry's own mapping of v. Different entries of one code can
  // therefore receive different values from the same parameter.
  const double x = e.value(v);
  const int* i = e.index;
  switch (e.what) {
    case Q::exchange_matrix: t.model.exmat(i[0], i[1], i[2], i[3]) = x; return;
    case Q::exchange_constant: t.jss(i[0], i[1], i[2]) = x; return;
    case Q::spin_orbit: t.model.lamda(i[0], i[1]) = x; return;
    case Q::g_factor: t.gfactor(i[0], i[1]) = x; return;
    case Q::crystal_field: cf_element(t, false, i[0], i[1], i[2]) = x; return;
    case Q::orbital_reduction: t.model.orbred(i[0]) = x; return;
    case Q::strain_exchange_constant: t.epr.strain_jss(i[0], i[1], i[2]) = x; return;
    case Q::strain_antisymmetric: t.epr.strain_dss(i[0], i[1], i[2]) = x; return;
    case Q::strain_exchange_matrix: t.epr.strain_exmat(i[0], i[1], i[2], i[3]) = x; return;
    case Q::strain_spin_orbit: t.epr.strain_lamda(i[0], i[1]) = x; return;
    case Q::strain_g_factor: t.epr.strain_gfactor(i[0], i[1]) = x; return;
    case Q::strain_crystal_field: cf_element(t, true, i[0], i[1], i[2]) = x; return;
    case Q::strain_orbital_reduction: t.epr.strain_orbred(i[0]) = x; return;
    case Q::linewidth: t.epr.linewidth(i[0], i[1]) = x; return;
    case Q::voigt: t.epr.voigt(i[0]) = x; return;
    case Q::mosaic: t.epr.mosaic(i[0]) = x; return;
    // The scalar targets below ignore the entry's indices.
    case Q::tip: t.sus_tip = x; return;
    case Q::zj: t.sus_zj = x; return;
    case Q::impurity: t.impquant = x; return;
    case Q::debye_temperature: t.heat_lattice[0] = x; return;
    case Q::debye_alpha: t.heat_lattice[1] = x; return;
    case Q::site_rotation: t.epr.cfp_rot(i[0], i[1]) = x; return;
    case Q::pair_rotation: t.epr.ex_rot(i[0], i[1], i[2]) = x; return;
    // The switches are the job's own: they stay set for every later evaluation.
    case Q::iso_ex_strain: data::epr_iso_ex_strain(i[0], i[1]) = static_cast<int>(x); return;
    // The cast truncates toward zero, so a switch value of 0.9 stores 0.
    case Q::iso_g_strain: data::epr_iso_g_strain(i[0]) = static_cast<int>(x); return;
    case Q::rotate_site: data::do_rotate(i[0]) = static_cast<int>(x); return;
    case Q::rotate_pair: data::do_exrotate(i[0], i[1]) = static_cast<int>(x); return;
  }
}

}  // namespace

ParameterTables fit_tables() {
  // Holds pointers into the global fit tables rather than copies, so every holder sees their
  // current contents.
  return {data::fit_nops, &data::fit_n2, &data::fit_codes, &data::fit_nums};
}

// Same shape as fit_tables, over the survey's own tables.
ParameterTables survey_tables() {
  return {data::sur_nops, &data::sur_n2, &data::sur_codes, &data::sur_nums};
}

// Copies the job's model and the loose globals into the trial model, so that applied codes change
// only the copy.
void load_job_model(TrialModel& t) {
  using namespace data;
  t.model = job.model;
  t.epr = job.epr;
  t.gfactor = gfactor;
  t.jss = jss;
  t.sus_tip = sus_tip;
  t.sus_zj = sus_zj;
  t.impquant = impquant;
  t.heat_lattice[0] = heat_lattice[0];
  t.heat_lattice[1] = heat_lattice[1];
}

bool apply_codes(const std::vector<double>& params, const ParameterTables& tables, bool survey,
                 TrialModel& t) {
  // These flags persist across all parameters. Whichever of "ex" or "in" appears first is
  // accepted, and the other is refused wherever it occurs later.
  bool exchange = false, interaction = false;
  std::vector<data::TargetEntry> entries;
  // params is read zero-based at i - 1, so it must hold at least tables.nops values.
  for (int i = 1; i <= tables.nops; ++i) {
    const double v = params[static_cast<std::size_t>(i - 1)];
    for (int j = 1; j <= (*tables.n2)(i); ++j) {
      const std::string& code = (*tables.codes)(i, j);
      const auto& nums = *tables.nums;
      const int idx[3] = {nums(i, j, 1), nums(i, j, 2), nums(i, j, 3)};
      // The site check runs before target_entries, so a missing centre gets this report instead of
      // the per-code index report.
      if (names_no_site(code, idx))
        return refuse({"A non-existent centre has been specified in the ****Fit/Survey block"});
      if (code == "ex" && interaction)
        return refuse({"Cannot fit/survey Exchange as well as Interaction"});
      if (code == "in" && exchange)
        return refuse({"Cannot fit/survey Interaction as well as Exchange"});
      // target_entries fills entries for this code and these indices. On failure the second index
      // is passed as the rank that picks the crystal-field report.
      if (!data::target_entries(code, idx, entries)) return refuse_indices(code, idx[1]);
      // These survey-only value checks run after the indices are validated and before anything is
      // written. A refused value therefore leaves this code's targets untouched. For example, a
      // Voigt value of -1.2 is refused because its magnitude exceeds 1, while -0.5 passes.
      if (survey && code == "gf" && v < 0.0)
        return refuse({"G-Factors have gone negative. Best that we stop here..."});
      if (survey && code == "vo" && std::fabs(v) > 1.0)
        return refuse({"EPR Voigt must be > 0 and < 1"});
      // Every entry the code selects is written, so one code such as "ex" with N = 4 can set
      // several elements at once.
      for (const data::TargetEntry& e : entries) write_entry(t, e, v);
      exchange = exchange || code == "ex";
      interaction = interaction || code == "in";
    }
  }
  // Reached only when every code of every parameter has been written.
  return true;
}

// The g matrices are rebuilt from scratch, with off-diagonals zeroed, before the model relations
// run. The EPR unit conversion comes last.
void derive_model(TrialModel& t) {
  // The g matrices are diagonal, from the g-factors (the fitted ones among them).
  for (int i = 1; i <= data::num_sites; ++i)
    for (int c = 1; c <= 3; ++c)
      for (int r = 1; r <= 3; ++r) t.model.gmat(r, c, i) = r == c ? t.gfactor(r, i) : 0.0;
  data::apply_model_relations(t.model, t.epr, true);
  data::convert_epr_units(t.epr);
}

}  // namespace fitting
