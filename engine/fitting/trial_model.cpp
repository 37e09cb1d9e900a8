// Trial models: the job's model copied, the parameter codes written into the
// copy, and the derived relations applied to it.
#include "fitting/trial_model.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "data/format.h"
#include "data/run_log.h"
#include "data/state.h"

namespace fitting {
namespace {

constexpr const char* kExchangeHelp[] = {
    "N = 1 = Jx", "N = 2 = Jy", "N = 3 = Jz", "N = 4 = Jx = Jy = Jz", "N = 5 = dx",
    "N = 6 = dy", "N = 7 = dz", "N = 8 = JD = (3/2)*Jz", "N = 9 = JE = (1/2)*(Jx-Jy)"};
constexpr const char* kInteractionHelp[] = {
    "N = 1 = Jxx", "N = 2 = Jxy", "N = 3 = Jxz", "N = 4 = Jyx", "N = 5 = Jyy",
    "N = 6 = Jyz", "N = 7 = Jzx", "N = 8 = Jzy", "N = 9 = Jzz"};
constexpr const char* kGHelp[] = {"N = 1 = Gx", "N = 2 = Gy", "N = 3 = Gz",
                                  "N = 4 = Gx = Gy = Gz"};
constexpr const char* kAngleHelp[] = {"N = 1 = alpha", "N = 2 = beta", "N = 3 = gamma"};

// Prints the lines, then `count` lines of a help table, and runs the kill step.
bool refuse(std::initializer_list<std::string_view> lines, const char* const* help = nullptr,
            int count = 0) {
  data::output_fatal_report(lines);
  for (int k = 0; k < count; ++k) data::output_text(help[k]);
  data::control("kill ");
  return false;
}

bool codes_using_two_sites(std::string_view c) {
  return c == "ex" || c == "in" || c == "re" || c == "es" || c == "is";
}
bool codes_using_a_site(std::string_view c) {
  return codes_using_two_sites(c) || c == "so" || c == "gf" || c == "cf" || c == "rc" ||
         c == "or" || c == "ss" || c == "gs" || c == "cs" || c == "os";
}

// Element (N) of a crystal-field row of rank 2, 4 or 6.
double& cf_element(TrialModel& t, bool strain, int site, int rank, int q) {
  if (rank == 2) return strain ? t.epr.strain_a2(site, q) : t.model.a2(site, q);
  if (rank == 4) return strain ? t.epr.strain_a4(site, q) : t.model.a4(site, q);
  return strain ? t.epr.strain_a6(site, q) : t.model.a6(site, q);
}

// The Stevens factor of a site's ion preset for a rank, when presets apply.
double cf_scale(int site, int rank) {
  if (data::done_ion == 0 || data::nooef != 0) return 1.0;
  if (rank == 2) return data::sf2(site);
  if (rank == 4) return data::sf4(site);
  return data::sf6(site);
}

// Sets element f of a per-frequency vector (f = 0: every frequency).
void set_per_frequency(data::Array<double, 1>& a, int f, double v) {
  const int nf = data::epr_numf;
  for (int k = 1; k <= nf; ++k)
    if (f == 0 || f == k) a(k) = v;
}

}  // namespace

ParameterTables fit_tables() {
  return {data::fit_nops, &data::fit_n2, &data::fit_codes, &data::fit_nums};
}

ParameterTables survey_tables() {
  return {data::sur_nops, &data::sur_n2, &data::sur_codes, &data::sur_nums};
}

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
  using namespace data;
  bool exchange = false, interaction = false;
  const int nf = epr_numf;
  for (int i = 1; i <= tables.nops; ++i) {
    const double v = params[static_cast<std::size_t>(i - 1)];
    const double av = std::fabs(v);
    for (int j = 1; j <= (*tables.n2)(i); ++j) {
      const std::string& code = (*tables.codes)(i, j);
      const int a = (*tables.nums)(i, j, 1);
      const int b = (*tables.nums)(i, j, 2);
      const int nn = (*tables.nums)(i, j, 3);
      // The reader accepts only existing sites; a table built otherwise is refused
      // here rather than written outside the model.
      const auto site = [](int s) { return s >= 1 && s <= data::num_sites; };
      if ((codes_using_a_site(code) && !site(a)) || (codes_using_two_sites(code) && !site(b)))
        return refuse({"A non-existent centre has been specified in the ****Fit/Survey block"});
      const int lo = std::min(a, b), hi = std::max(a, b);

      if (code == "ex") {
        if (interaction) return refuse({"Cannot fit/survey Exchange as well as Interaction"});
        if (nn < 1 || nn > 9)
          return refuse({"Please check Exchange components in the ****Fit/Survey block",
                         "EX SiteA SiteB N"},
                        kExchangeHelp, 9);
        auto& m = t.model.exmat;
        const double sign = a < b ? 1.0 : -1.0;
        switch (nn) {
          case 1: case 2: case 3: m(nn, nn, lo, hi) = v; break;
          case 4:
            m(1, 1, lo, hi) = m(2, 2, lo, hi) = m(3, 3, lo, hi) = v;
            for (int k = 1; k <= 3; ++k) t.jss(lo, hi, k) = v;
            break;
          case 5: m(2, 3, lo, hi) = sign * v; m(3, 2, lo, hi) = -sign * v; break;
          case 6: m(3, 1, lo, hi) = sign * v; m(1, 3, lo, hi) = -sign * v; break;
          case 7: m(1, 2, lo, hi) = sign * v; m(2, 1, lo, hi) = -sign * v; break;
          case 8: m(3, 3, lo, hi) = 0.6666666666666666 * v; break;
          case 9: m(1, 1, lo, hi) = 2.0 * v; m(2, 2, lo, hi) = 0.0; break;
        }
        exchange = true;
      } else if (code == "in") {
        if (exchange) return refuse({"Cannot fit/survey Interaction as well as Exchange"});
        if (nn < 1 || nn > 9)
          return refuse({"Please check Interaction components in the ****Fit/Survey block",
                         "IN SiteA SiteB N"},
                        kInteractionHelp, 9);
        // Element (r, c) of the pair's matrix, in the slot where the job's model
        // holds the pair's coupling: the matrix of the reversed pair is the
        // transpose.  Writing the other slot would add a second coupling of the
        // same pair beside the one the ****Interaction block gave.
        const int r = (nn - 1) / 3 + 1, c = (nn - 1) % 3 + 1;
        const data::PairSlot slot = data::pair_slot(a, b);
        if (slot.first == a)
          t.model.exmat(r, c, a, b) = v;
        else
          t.model.exmat(c, r, b, a) = v;
        interaction = true;
      } else if (code == "so") {
        if (b < 1 || b > 6)
          return refuse({"Please check SO coupling in the ****Fit/Survey block", "SO Site Order"});
        t.model.lamda(a, b) = v;
      } else if (code == "gf") {
        if (b < 1 || b > 4)
          return refuse({"Please check G-factors in the ****Fit/Survey block", "GF Site N"},
                        kGHelp, 4);
        if (survey && v < 0.0)
          return refuse({"G-Factors have gone negative. Best that we stop here..."});
        for (int k = 1; k <= 3; ++k)
          if (b == 4 || b == k) t.gfactor(k, a) = v;
      } else if (code == "cf" || code == "cs") {
        const bool strain = code == "cs";
        if (b != 2 && b != 4 && b != 6)
          return refuse({strain ? "Crystal Field strain order incorrect, please check ****Fit/Survey block"
                                : "Crystal Field order incorrect, please check ****Fit/Survey block"});
        if (nn < -b || nn > b)
          return refuse(strain ? std::initializer_list<std::string_view>{
                                     "Please check CF strain in the ****Fit/Survey block",
                                     "CS Site Rank Order"}
                               : std::initializer_list<std::string_view>{
                                     "Please check CF in the ****Fit/Survey block",
                                     "CF Site Rank Order"});
        cf_element(t, strain, a, b, nn) = v * cf_scale(a, b);
      } else if (code == "or") {
        t.model.orbred(a) = v;
      } else if (code == "es") {
        if (nn < 1 || nn > 7)
          return refuse({"Please check Exchange strain components in the ****Fit/Survey block",
                         "ES SiteA SiteB N"},
                        kExchangeHelp, 7);
        if (nn <= 3) {
          t.epr.strain_jss(lo, hi, nn) = v;
          epr_iso_ex_strain(lo, hi) = 0;
        } else if (nn == 4) {
          for (int k = 1; k <= 3; ++k) t.epr.strain_jss(lo, hi, k) = v;
          epr_iso_ex_strain(lo, hi) = 1;
        } else {
          t.epr.strain_dss(lo, hi, nn - 4) = v;
          epr_iso_ex_strain(lo, hi) = 0;
        }
      } else if (code == "is") {
        if (nn < 1 || nn > 9)
          return refuse({"Please check Interaction strain components in the ****Fit/Survey block",
                         "IS SiteA SiteB N"},
                        kInteractionHelp, 9);
        t.epr.strain_exmat((nn - 1) / 3 + 1, (nn - 1) % 3 + 1, a, b) = v;
      } else if (code == "ss") {
        if (b < 1 || b > 6)
          return refuse({"Please check SO strain in the ****Fit/Survey block", "SS Site Order"});
        t.epr.strain_lamda(a, b) = v;
      } else if (code == "gs") {
        if (b < 1 || b > 4)
          return refuse({"Please check G-factor strain in the ****Fit/Survey block", "GS Site N"},
                        kGHelp, 4);
        for (int k = 1; k <= 3; ++k)
          if (b == 4 || b == k) t.epr.strain_gfactor(k, a) = v;
        epr_iso_g_strain(a) = b == 4 ? 1 : 0;
      } else if (code == "os") {
        t.epr.strain_orbred(a) = v;
      } else if (code == "lw") {
        if (a < 0 || a > nf || b < 1 || b > 4)
          return refuse({"EPR Linewidth incorrect, please check ****Fit/Survey block"});
        for (int f = 1; f <= nf; ++f) {
          if (a != 0 && a != f) continue;
          for (int k = 1; k <= 3; ++k)
            if (b == 4 || b == k) t.epr.linewidth(f, k) = av;
        }
      } else if (code == "vo") {
        if (a < 0 || a > nf)
          return refuse({"EPR Voigt incorrect, please check ****Fit/Survey block"});
        set_per_frequency(t.epr.voigt, a, av);
        if (survey && av > 1.0) return refuse({"EPR Voigt must be > 0 and < 1"});
      } else if (code == "mo") {
        if (a < 0 || a > nf)
          return refuse({"EPR Mosaic incorrect, please check ****Fit/Survey block"});
        set_per_frequency(t.epr.mosaic, a, av);
      } else if (code == "ti") {
        t.sus_tip = v;
      } else if (code == "dt") {
        t.heat_lattice[0] = av;
      } else if (code == "da") {
        t.heat_lattice[1] = av;
      } else if (code == "zj") {
        t.sus_zj = v;
      } else if (code == "im") {
        t.impquant = av;
      } else if (code == "rc") {
        if (b < 1 || b > 3)
          return refuse({"Please check RC in the ****Fit/Survey block", "RC Site N"}, kAngleHelp, 3);
        do_rotate(a) = 1;
        t.epr.cfp_rot(a, b) = v;
      } else if (code == "re") {
        if (nn < 1 || nn > 3)
          return refuse({"Please check RE in the ****Fit/Survey block", "RE SiteA SiteB N"},
                        kAngleHelp, 3);
        data::set_pair_rotation(t.epr, a, b, nn, v);
      } else {
        return refuse({"Not a valid variable for fitting; check ****Fit/Survey block", code});
      }
    }
  }
  return true;
}

void derive_model(TrialModel& t) {
  // The g matrices are diagonal, from the g-factors (the fitted ones among them).
  for (int i = 1; i <= data::num_sites; ++i)
    for (int c = 1; c <= 3; ++c)
      for (int r = 1; r <= 3; ++r) t.model.gmat(r, c, i) = r == c ? t.gfactor(r, i) : 0.0;
  data::apply_model_relations(t.model, t.epr, true);
  data::convert_epr_units(t.epr);
}

}  // namespace fitting
