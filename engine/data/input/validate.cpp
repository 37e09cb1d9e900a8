// Checks across the blocks of the input file and the values derived from them: the
// g and exchange matrices, the anisotropy flag, the default lists of the requested
// properties, unit conversions and the physical constants.  Every refusal sends its
// lines without a banner and runs the kill step; the steps run in a fixed order and
// the first refusal ends the reading.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/constants.h"
#include "data/input/reader.h"
#include "data/run_log.h"
#include "data/state.h"

namespace data::input {

namespace {

bool mode_is(std::string_view m) { return mode() == m; }
bool report_mode() { return mode_is("mat") || mode_is("cou") || mode_is("eig"); }

// The fit table in mode "fit" or the survey table in mode "sur".
struct Targets {
  bool fit;
  int nops;
  const IArr<1>& n2;
  const Array<std::string, 2>& codes;
  const IArr<3>& nums;

  // Calls visit(p, t, code) for every target until it returns false.
  template <class Visit>
  bool each(Visit visit) const {
    for (int p = 1; p <= nops; ++p) {
      for (int t = 1; t <= n2(p); ++t) {
        if (!visit(p, t, codes(p, t))) return false;
      }
    }
    return true;
  }
};

Targets fit_targets() { return Targets{true, fit_nops, fit_n2, fit_codes, fit_nums}; }
Targets survey_targets() { return Targets{false, sur_nops, sur_n2, sur_codes, sur_nums}; }

bool site_ok(int s) { return s >= 1 && s <= num_sites; }

bool all_equal(double a, double b, double c) { return a == b && b == c; }

// An interaction matrix that is not a multiple of the identity (NaN counts as not).
bool anisotropic_matrix(const RArr<4>& m, int i, int j) {
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) {
      if (r != c && !(m(r, c, i, j) == 0.0)) return true;
    }
  }
  return !all_equal(m(1, 1, i, j), m(2, 2, i, j), m(3, 3, i, j));
}

// Steps 4 and 5: g matrices, the spin/orbit check and the exchange matrices.
bool build_matrices() {
  gmat.fill(0.0);
  const bool from_exchange = done_inter == 0;
  if (from_exchange) {
    exmat.fill(0.0);
    epr_strain_exmat.fill(0.0);
  }
  for (int i = 1; i <= num_sites; ++i) {
    if (twos(i) == 0 && twol(i) != 0) {
      fatal_lines({"Cannot have S = 0 and L /= 0"});
      return false;
    }
    for (int k = 1; k <= 3; ++k) gmat(k, k, i) = gfactor(k, i);
    if (!from_exchange) continue;
    // J S_i.S_j on the diagonal and D.(S_i x S_j) off it, rows first (0 - d
    // rather than -d: a pair without D gets zeros, not negative zeros).
    for (int j = 1; j <= num_sites; ++j) {
      const double jx = jss(i, j, 1), jy = jss(i, j, 2), jz = jss(i, j, 3);
      const double dx = dss(i, j, 1), dy = dss(i, j, 2), dz = dss(i, j, 3);
      exmat(1, 1, i, j) = jx;       exmat(1, 2, i, j) = dz;       exmat(1, 3, i, j) = 0.0 - dy;
      exmat(2, 1, i, j) = 0.0 - dz; exmat(2, 2, i, j) = jy;       exmat(2, 3, i, j) = dx;
      exmat(3, 1, i, j) = dy;       exmat(3, 2, i, j) = 0.0 - dx; exmat(3, 3, i, j) = jz;
    }
  }
  return true;
}

// Step 6: crystal-field targets and orbital sites decide the metal types.  A
// site of type 0 takes no crystal field at all, so a fitted or surveyed strain
// of its crystal field (cs) promotes it as a fitted value (cf) does: the strain
// would broaden nothing.
void promote_metal_types() {
  const auto cf_sites = [](const Targets& tt) {
    tt.each([&](int p, int t, const std::string& code) {
      const int s = tt.nums(p, t, 1);
      if ((code == "cf" || code == "cs") && site_ok(s) && metaltype(s) == 0) metaltype(s) = 2;
      return true;
    });
  };
  if (mode_is("fit")) cf_sites(fit_targets());
  if (mode_is("sur")) cf_sites(survey_targets());
  for (int i = 1; i <= num_sites; ++i) {
    if (twos(i) > 0 && twol(i) > 0) metaltype(i) = 1;
  }
}

// Step 7: spin-orbit targets need an orbital moment (which a site given
// MetalType 1 may lack); no target that the cubic relations overwrite.  (Two
// targets that set one model value, an exchange target given twice among them,
// are refused by the block reader.)
bool check_codes(const Targets& tt) {
  return tt.each([&](int p, int t, const std::string& code) {
    const int s = tt.nums(p, t, 1);
    if (code == "so") {
      if (!site_ok(s) || metaltype(s) != 1 || twol(s) == 0) {
        fatal_lines({tt.fit ? "Fit an SO Coupling constant where L = 0?"
                            : "Survey an SO Coupling constant where L = 0?"});
        return false;
      }
    }
    // A cubic site takes B4^4 and B6^4 (and their strains) from B4^0 and B6^0
    // when the model is evaluated: a code that set them would be overwritten.
    const int rank = tt.nums(p, t, 2), q = tt.nums(p, t, 3);
    if ((code == "cf" || code == "cs") && site_ok(s) && force_cubic(s) == 1 &&
        (rank == 4 || rank == 6) && q == 4) {
      const std::string k = std::to_string(rank), site = std::to_string(s);
      fatal_lines({code + " " + site + " " + k + " 4 sets B" + k + "^4 of site " + site +
                       ", which the cubic line of ****Params derives from B" + k + "^0",
                   tt.fit ? "Check: ****Fit block" : "Check: ****Survey block"});
      return false;
    }
    return true;
  });
}

// Step 8, fitted or surveyed targets: anisotropic codes add to count; an impurity
// needs imp and zJ needs the susceptibility.
bool count_target_anisotropy(const Targets& tt, std::int64_t& count) {
  return tt.each([&](int p, int t, const std::string& code) {
    // Fitted matrix elements make the exchange anisotropic, like single
    // components of g or of the exchange constants.
    if (code == "cf" || code == "in" || code == "is" ||
        (code == "gf" && tt.nums(p, t, 2) != 4) || (code == "ex" && tt.nums(p, t, 3) != 4))
      ++count;
    if (code == "im" && imps == 0) {
      fatal_lines({tt.fit ? "****Params keyword IMP required to fit magnetic impurity"
                          : "****Params keyword IMP required to survey magnetic impurity"});
      return false;
    }
    if (code == "zj" && !wants('s')) {
      fatal_lines({"zJ is redundant for anything other than susceptibility"});
      return false;
    }
    return true;
  });
}

// Step 8: the number of anisotropic ingredients of the model; promotes sites with
// crystal-field values, or strains of them, to metal type 2.  Returns false after
// a refusal.
bool anisotropy_count(std::int64_t& count) {
  count = 0;
  for (int i = 1; i <= num_sites; ++i) {
    std::int64_t cf = 0;
    bool strained = false;
    for (int q = -2; q <= 2; ++q) {
      cf += a2(i, q) != 0.0;
      strained = strained || epr_strain_a2(i, q) != 0.0;
    }
    for (int q = -4; q <= 4; ++q) {
      cf += a4(i, q) != 0.0;
      strained = strained || epr_strain_a4(i, q) != 0.0;
    }
    for (int q = -6; q <= 6; ++q) {
      cf += a6(i, q) != 0.0;
      strained = strained || epr_strain_a6(i, q) != 0.0;
    }
    if ((cf > 0 || strained) && metaltype(i) == 0) metaltype(i) = 2;
    count += cf;
  }
  for (int i = 1; i <= num_sites; ++i) {
    for (int j = 1; j <= num_sites; ++j) {
      if (!all_equal(jss(i, j, 1), jss(i, j, 2), jss(i, j, 3))) ++count;
      if (dss(i, j, 1) != 0.0 || dss(i, j, 2) != 0.0 || dss(i, j, 3) != 0.0) ++count;
      // A full interaction matrix is isotropic only as a multiple of the identity.
      if (done_inter != 0 && anisotropic_matrix(exmat, i, j)) ++count;
    }
  }
  for (int i = 1; i <= num_sites; ++i) {
    if (!all_equal(gfactor(1, i), gfactor(2, i), gfactor(3, i))) ++count;
    for (int k = 1; k <= 6; ++k) {
      if (lamda(i, k) != 0.0) {
        ++count;
        break;
      }
    }
  }
  for (int i = 1; i <= num_sites; ++i) {
    if (twol(i) > 0 || metaltype(i) == 2) ++count;
  }
  if (mode_is("fit") && !count_target_anisotropy(fit_targets(), count)) return false;
  if (mode_is("sur") && !count_target_anisotropy(survey_targets(), count)) return false;
  return true;
}

// Steps 9 to 12: the isotropic-exchange approximation.
bool check_approx(std::int64_t count) {
  if (count == 0) aniso = 0;
  // The approximation couples total spins with the exchange constants only, so a
  // full interaction matrix would be ignored.
  if (approx == 1 && done_inter != 0) {
    fatal_lines({"Cannot use approx mode with an ****Interaction block,",
                 "Check: ****Params block"});
    return false;
  }
  if (count > 0 && aniso == 1 && approx == 1 && !mode_is("cou")) {
    fatal_lines({"Cannot use approx mode with an anisotropic system,", "or when L > 0 or J > 0"});
    return false;
  }
  if (!report_mode() && wants('e') && approx == 1) {
    fatal_lines({"Cannot calculate EPR with the Approx mode"});
    return false;
  }
  if ((mode_is("sur") || mode_is("fit")) && (wants('g') || wants('d')) && approx == 1) {
    fatal_lines({"Cannot Fit or Survey g-tensors with the Approx mode"});
    return false;
  }
  if (num_sites == 1 && approx == 1) {
    output_warning("Cannot apply Approx mode to a single centre");
    approx = 0;
  }
  // The total-spin states give no susceptibility tensor: a simulation would
  // write no table, and a fit would compare against values that never change.
  if (!report_mode() && wants('t') && approx == 1) {
    fatal_lines({"Cannot calculate the susceptibility tensor with the Approx mode",
                 "Check: ****Params block"});
    return false;
  }
  return true;
}

// Whether EPR lines of an isotropic model still depend on the field direction,
// through their widths: line widths unequal along x, y and z (the width of a
// line along n is that of lw(x) n_x, lw(y) n_y, lw(z) n_z), or a strain whose
// operator is not a scalar: g or exchange strains by component, the elements of
// an interaction matrix; as written or as a fit or survey code sets it.  (A
// strain of the crystal field, and a fitted strain of a matrix element, make the
// model anisotropic already.)  An isotropic g or exchange strain is a scalar,
// and strains of the spin-orbit coupling and the orbital reduction act on no
// site here (no site of an isotropic model has an orbital momentum).
bool epr_widths_depend_on_direction() {
  if (report_mode() || !wants('e')) return false;
  const auto given = [](double w) { return w != 0.0; };  // a NaN width counts
  if (epr_linewidth.allocated())
    for (int f = 1; f <= epr_linewidth.extent(1); ++f)
      if (!all_equal(epr_linewidth(f, 1), epr_linewidth(f, 2), epr_linewidth(f, 3))) return true;
  for (int i = 1; i <= num_sites; ++i) {
    if (epr_iso_g_strain(i) != 1)
      for (int c = 1; c <= 3; ++c)
        if (given(epr_strain_gfactor(c, i))) return true;
    for (int j = 1; j <= num_sites; ++j) {
      if (epr_iso_ex_strain(i, j) == 1) continue;
      for (int c = 1; c <= 3; ++c)
        if (given(epr_strain_jss(i, j, c)) || given(epr_strain_dss(i, j, c))) return true;
      for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
          if (given(epr_strain_exmat(r, c, i, j))) return true;
    }
  }
  const auto by_component = [](const Targets& tt) {
    return !tt.each([&](int p, int t, const std::string& code) {
      const bool one_axis = (code == "lw" || code == "gs") && tt.nums(p, t, 2) != 4;
      return !(one_axis || (code == "es" && tt.nums(p, t, 3) != 4));
    });
  };
  return (mode_is("fit") && by_component(fit_targets())) ||
         (mode_is("sur") && by_component(survey_targets()));
}

// Step 13: an isotropic model needs one field direction along z only, for each
// property that depends on nothing else of the direction.  A static field breaks
// that: the total field, and so every property, then depends on the angle between
// the applied field and the static field, so each block is computed in the
// directions its field line asks for.  EPR lines whose widths depend on the
// direction are computed in the directions of the EPR block too.
bool single_direction_shortcut() {
  if (approx == 1) {
    if (done_shift != 0) {
      fatal_lines({"Cannot use approx mode with energy shifts,"});
      return false;
    }
    return true;
  }
  if (aniso == 0 && static_field_magnitude == 0.0) {
    sus_intlevel = mag_intlevel = mce_intlevel = heat_intlevel = -2;
    sus_intcover = mag_intcover = mce_intcover = heat_intcover = 3;
    if (!epr_widths_depend_on_direction()) {
      epr_intlevel = -2;
      epr_intcover = 3;
    }
  }
  return true;
}

// Step 14: an anisotropic model along one field direction must be a single crystal.
bool check_powder_average() {
  tf = 0;
  if (aniso != 1 || singlextal != 0) return true;
  const bool single = (wants('s') && sus_intlevel == -2) || (wants('m') && mag_intlevel == -2) ||
                      (wants('c') && mce_intlevel == -2) || (wants('e') && epr_intlevel == -2) ||
                      (wants('h') && heat_intlevel == -2);
  if (!single) return true;
  tf = 1;
  fatal_lines({"The spin system is anisotropic",
               "Unless this is a single crystal, you must powder average",
               "Use ****Params keyword 'Single' to suppress"});
  return false;
}

void default_list(RArr<1>& list, int& count, std::initializer_list<double> values) {
  list.allocate(static_cast<Index>(values.size()));
  count = static_cast<int>(values.size());
  int i = 1;
  for (double v : values) list(i++) = v;
}

// Step 15: requested properties without a list get the default one.
bool default_lists() {
  if (report_mode()) return true;
  if (wants('s') && sus_numb == 0) default_list(sus_fields, sus_numb, {0.01});
  if (wants('t') && tensor_numb == 0) default_list(tensor_fields, tensor_numb, {0.01});
  if (wants('m') && mag_numt == 0) default_list(mag_temps, mag_numt, {2.0, 4.0, 10.0, 20.0});
  if (wants('e')) {
    if (epr_numf == 0) {
      fatal_lines({"EPR calculation requested but no EPR frequencies defined"});
      return false;
    }
    if (epr_numt == 0) default_list(epr_temps, epr_numt, {5.0});
  }
  if (wants('c') && mce_numb == 0) default_list(mce_fields, mce_numb, {7.0});
  if (wants('h') && heat_numb == 0) default_list(heat_fields, heat_numb, {0.1});
  return true;
}

// Step 16: the progress steps of a simulation (a negative count adds nothing).
void progress_total() {
  global_total = 0;
  if (!mode_is("sim") || approx != 0) return;
  std::int64_t total = 0;
  const auto add = [&](char letter, int count) {
    if (wants(letter)) total += std::max(count, 0);
  };
  add('s', sus_numb);
  add('t', tensor_numb);
  add('m', mag_numb);
  add('e', epr_numb);
  add('c', mce_numb);
  add('h', heat_numb);
  add('z', zee_numb);
  global_total = static_cast<int>(std::min<std::int64_t>(total, INT_MAX));
}

// Step 17.
bool check_variables() {
  if (mode_is("fit") && fit_nops == 0) {
    fatal_lines({"Fit selected, but no fitting variables?"});
    return false;
  }
  if (mode_is("sur") && sur_nops == 0) {
    fatal_lines({"Survey selected, but no survey variables?"});
    return false;
  }
  // A simplex of one parameter is a line search: Powell's method does it better.
  if (fit_nops == 1 && fitmethod == "simplex") {
    fitmethod = "powell";
    fit_vec.allocate(1, 1);
  }
  return true;
}

// Step 18: the crystal field of ion presets in operator-equivalent form.
void scale_presets() {
  if (done_ion == 0 || nooef != 0) return;
  for (int i = 1; i <= num_sites; ++i) {
    for (int q = -2; q <= 2; ++q) {
      a2(i, q) *= sf2(i);
      epr_strain_a2(i, q) *= sf2(i);
    }
    for (int q = -4; q <= 4; ++q) {
      a4(i, q) *= sf4(i);
      epr_strain_a4(i, q) *= sf4(i);
    }
    for (int q = -6; q <= 6; ++q) {
      a6(i, q) *= sf6(i);
      epr_strain_a6(i, q) *= sf6(i);
    }
  }
}

// Step 20: a survey target must be calculated; the Zeeman diagram has no data to fit.
bool check_survey_target() {
  if (mode_is("sur") && !surveytarget.empty()) {
    struct Target { char letter; std::string_view line; };
    static constexpr Target kTargets[] = {
        {'m', "Survey target is magnetization,"},
        {'s', "Survey target is susceptibility,"},
        {'c', "Survey target is the magnetocaloric effect,"},
    };
    for (const Target& t : kTargets) {
      if (surveytarget[0] == t.letter && !wants(t.letter)) {
        fatal_lines({t.line, "yet it is not a property you want to calculate?"});
        return false;
      }
    }
  }
  if ((mode_is("sur") || mode_is("fit")) && wants('z')) {
    fatal_lines({"The Zeeman spectrum cannot be surveyed or fitted"});
    return false;
  }
  return true;
}

}  // namespace

void validate() {
  if (aborted()) return;
  // Operation mode and observable letters.  A letter that names no observable
  // would be passed over and the job would compute less than was asked.
  if (!report_mode()) {
    const std::size_t bad = operationmodeb.find_first_not_of("gdsmczehiltx ");
    if (bad != std::string::npos) {
      error(std::string("Unknown OpMode letter ") + operationmodeb[bad], "Check: ****Params block");
      return;
    }
  }
  if (!report_mode() && operationmodeb.find_first_of("gdsmczehilt") == std::string::npos) {
    fatal_lines({"Invalid OpMode"});
    return;
  }
  if (mode_is("cou")) {
    if (num_sites == 1) {
      fatal_lines({"Cannot deliver Coupling Report for a single centre"});
      return;
    }
  } else if (wants('g') && wants('d')) {
    fatal_lines({"OpModes G and D are mutally exclusive"});
    return;
  }

  if (!build_matrices()) return;
  promote_metal_types();
  if (mode_is("fit") && !check_codes(fit_targets())) return;
  if (mode_is("sur") && !check_codes(survey_targets())) return;

  std::int64_t count = 0;
  if (!anisotropy_count(count)) return;
  if (!check_approx(count)) return;
  if (!single_direction_shortcut()) return;
  if (!check_powder_average()) return;
  if (!default_lists()) return;
  progress_total();
  if (!check_variables()) return;
  scale_presets();

  // EPR frequencies from GHz to joules.
  if (!report_mode() && wants('e')) {
    for (int f = 1; f <= epr_numf; ++f) epr_freqs(f) = epr_freqs(f) * 1.0e9 * kPlanck;
  }
  if (!check_survey_target()) return;

  beta = kBohrMagneton;
  erg_beta = 1000.0 * beta;  // erg/G
  energyconvert = kPlanck * kLightSpeed;
}

}  // namespace data::input
