// Parameter codes: where each code writes its value, the index checks and their
// messages, the survey-only checks, the codes that need an observable, the bound
// penalty and the number formats of the reports.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "data/run_log.h"
#include "data/state.h"
#include "fitting/objective.h"
#include "fitting/preparation.h"
#include "fitting/report_lines.h"
#include "fitting/trial_model.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"

namespace {

using fitting::TrialModel;

// Two sites, two EPR frequencies, every model array allocated and zero.
class Codes : public ::testing::Test {
 protected:
  // Each test starts from the same reset job, so values a previous test left in the shared data
  // module cannot change a result.
  void SetUp() override { fresh_state(); }
  // Tests that loop over cases call this again for each case, because applying a code also sets
  // shared flags (do_rotate, do_exrotate, the isotropic strain flags) that would otherwise carry
  // into the next case.
  static void fresh_state() {
    using namespace data;
    zan_test::fresh_job();
    // Two sites match the allocate(2) calls below, so a site index of 3 is out of range and gives
    // the non-existent-centre message.
    num_sites = 2;
    epr_numf = 2;
    // With done_ion at 0, crystal field values are written without the Stevens factor; the
    // CrystalFieldValues test shows the factor applies only when done_ion is 1 and nooef is 0.
    done_ion = 0;
    nooef = 0;
    operationmode = "fit";
    // An empty letter string means no observable is calculated, so codes_served rejects every code
    // that needs EPR, Susceptibility or Heat Capacity until a test sets letters.
    operationmodeb = "";
    job.model.allocate(2);
    job.epr.allocate_site_arrays(2);
    // gfactor is indexed (axis, site) and jss/dss are indexed (siteA, siteB, component), as the
    // expectations in EveryCodeWritesItsTarget read them.
    gfactor.allocate(3, 2);
    jss.allocate(2, 2, 3);
    dss.allocate(2, 2, 3);
    do_rotate.allocate(2);
    do_exrotate.allocate(2, 2);
    force_cubic.allocate(2);
    d_not_b20.allocate(2);
    sf2.allocate(2);
    sf4.allocate(2);
    sf6.allocate(2);
    epr_linewidth.allocate(2, 3);
    epr_voigt.allocate(2);
    epr_mosaic.allocate(2);
    epr_iso_g_strain.allocate(2);
    epr_iso_ex_strain.allocate(2, 2);
    // fit_n2 holds each parameter's target count; one_parameter only uses entry 1.
    fit_n2.allocate(100);
  }
  void TearDown() override {
    data::free_model_state();
    // return_all is the flag that ends the job; it is reset here because the error cases leave it
    // at 1.
    return_all.store(0);
    data::clear_free_pending();
  }

  // One parameter of value v tied to the targets given as "code a b n".
  static void one_parameter(const std::vector<std::vector<int>>& nums,
                            const std::vector<std::string>& codes) {
    using namespace data;
    // Each code with its three numbers is one target of the single parameter, so several targets
    // all receive the same value v.
    const int t = static_cast<int>(codes.size());
    fit_nops = 1;
    fit_n2(1) = t;
    fit_codes.allocate(1, t);
    fit_nums.allocate(1, t, 3);
    // Column 1 is the lower bound and column 2 the upper bound, as BoundPenalty sets them.
    fit_limits.allocate(1, 2);
    // An infinite bound is unset and adds no penalty, but the Voigt and g-factor range penalties
    // still apply with both bounds infinite.
    fit_limits.fill(infinity);
    for (int j = 1; j <= t; ++j) {
      // The vectors are 0-based and the data arrays 1-based, hence the j - 1 and k - 1.
      fit_codes(1, j) = codes[j - 1];
      for (int k = 1; k <= 3; ++k) fit_nums(1, j, k) = nums[j - 1][k - 1];
    }
  }

  // Returns false when a code or index is rejected; survey turns on the survey-only checks
  // (negative g-factors, Voigt outside 0 to 1), which a fit leaves to the bound penalty.
  static bool apply(double v, TrialModel& t, bool survey = false) {
    // Loading comes first so each code writes over a copy of the job's model; the job's own arrays
    // stay as they were.
    fitting::load_job_model(t);
    return fitting::apply_codes({v}, fitting::fit_tables(), survey, t);
  }
};

TEST_F(Codes, EveryCodeWritesItsTarget) {
  struct Case {
    std::string code;
    std::vector<int> nums;
    double v;
    // Checks the trial model after the value is applied, and may also read the shared flags the
    // code sets.
    std::function<bool(const TrialModel&)> written;
  };
  const std::vector<Case> cases = {
      {"ex", {1, 2, 7}, 0.5,
       [](const TrialModel& t) {
         // N = 7 (dz) is antisymmetric: slot (1, 2) gets +v at (1, 2) and -v at (2, 1).
         return t.model.exmat(1, 2, 1, 2) == 0.5 && t.model.exmat(2, 1, 1, 2) == -0.5;
       }},
      {"ex", {2, 1, 7}, 0.5,
       [](const TrialModel& t) {
         // Naming the sites 2 1 writes the same slot with the signs swapped, since dz of the
         // reversed pair is -dz.
         return t.model.exmat(1, 2, 1, 2) == -0.5 && t.model.exmat(2, 1, 1, 2) == 0.5;
       }},
      {"ex", {1, 2, 5}, 0.5,
       [](const TrialModel& t) {
         return t.model.exmat(2, 3, 1, 2) == 0.5 && t.model.exmat(3, 2, 1, 2) == -0.5;
       }},
      {"ex", {1, 2, 6}, 0.5,
       [](const TrialModel& t) {
         return t.model.exmat(3, 1, 1, 2) == 0.5 && t.model.exmat(1, 3, 1, 2) == -0.5;
       }},
      {"ex", {2, 1, 1}, 3.0,
       [](const TrialModel& t) {
         // A diagonal component named 2 1 still lands in slot (1, 2); slot (2, 1) stays zero.
         return t.model.exmat(1, 1, 1, 2) == 3.0 && t.model.exmat(1, 1, 2, 1) == 0.0;
       }},
      {"ex", {1, 2, 4}, -10.0,
       [](const TrialModel& t) {
         // N = 4 sets all three diagonal elements and all three jss components of the pair.
         return t.model.exmat(1, 1, 1, 2) == -10 && t.model.exmat(2, 2, 1, 2) == -10 &&
                t.model.exmat(3, 3, 1, 2) == -10 && t.jss(1, 2, 1) == -10 && t.jss(1, 2, 3) == -10;
       }},
      {"ex", {2, 1, 8}, 3.0,
       [](const TrialModel& t) {
         // N = 8 is JD = (3/2)*Jz, so v = 3.0 gives Jz = 3.0 / 1.5 = 2.0, and Jx is left at zero.
         return t.model.exmat(3, 3, 1, 2) == 2.0 && t.model.exmat(1, 1, 1, 2) == 0.0;
       }},
      {"ex", {1, 2, 9}, 1.0,
       [](const TrialModel& t) {
         // N = 9 is JE = (1/2)*(Jx - Jy); from a zero start, v = 1.0 gives Jx = 2.0 and leaves Jy
         // at 0.
         return t.model.exmat(1, 1, 1, 2) == 2.0 && t.model.exmat(2, 2, 1, 2) == 0.0;
       }},
      {"in", {1, 2, 2}, 0.7, [](const TrialModel& t) { return t.model.exmat(1, 2, 1, 2) == 0.7; }},
      {"in", {2, 1, 2}, 0.7, [](const TrialModel& t) { return t.model.exmat(2, 1, 1, 2) == 0.7; }},
      {"so", {2, 3, 0}, -150, [](const TrialModel& t) { return t.model.lamda(2, 3) == -150; }},
      {"gf", {1, 4, 0}, 2.1,
       [](const TrialModel& t) {
         // N = 4 sets the x, y and z g-factors of the site together.
         return t.gfactor(1, 1) == 2.1 && t.gfactor(2, 1) == 2.1 && t.gfactor(3, 1) == 2.1;
       }},
      {"gf", {2, 3, 0}, 2.3,
       [](const TrialModel& t) { return t.gfactor(3, 2) == 2.3 && t.gfactor(1, 2) == 0.0; }},
      {"cf", {1, 4, -3}, 0.25, [](const TrialModel& t) { return t.model.a4(1, -3) == 0.25; }},
      {"or", {2, 0, 0}, 0.8, [](const TrialModel& t) { return t.model.orbred(2) == 0.8; }},
      {"lw", {0, 4, 0}, -0.3,
       [](const TrialModel& t) {
         // A negative value is stored as its magnitude, and indices 0 4 write every linewidth
         // entry.
         for (double w : t.epr.linewidth)
           if (w != 0.3) return false;
         return true;
       }},
      {"lw", {2, 1, 0}, 0.3,
       [](const TrialModel& t) {
         // Indices 2 1 write one entry only; its neighbours in both directions stay zero.
         return t.epr.linewidth(2, 1) == 0.3 && t.epr.linewidth(1, 1) == 0.0 &&
                t.epr.linewidth(2, 2) == 0.0;
       }},
      {"vo", {0, 0, 0}, -0.3,
       [](const TrialModel& t) { return t.epr.voigt(1) == 0.3 && t.epr.voigt(2) == 0.3; }},
      {"vo", {0, 0, 0}, 1.2, [](const TrialModel& t) { return t.epr.voigt(1) == 1.2; }},
      {"mo", {1, 0, 0}, -2.0,
       [](const TrialModel& t) { return t.epr.mosaic(1) == 2.0 && t.epr.mosaic(2) == 0.0; }},
      {"dt", {0, 0, 0}, -50, [](const TrialModel& t) { return t.heat_lattice[0] == 50; }},
      {"da", {0, 0, 0}, -3, [](const TrialModel& t) { return t.heat_lattice[1] == 3; }},
      {"ti", {0, 0, 0}, -1e-4, [](const TrialModel& t) { return t.sus_tip == -1e-4; }},
      {"zj", {0, 0, 0}, -0.2, [](const TrialModel& t) { return t.sus_zj == -0.2; }},
      {"im", {0, 0, 0}, -0.05, [](const TrialModel& t) { return t.impquant == 0.05; }},
      {"es", {2, 1, 6}, 0.4,
       [](const TrialModel& t) {
         // The dy component goes to the antisymmetric strain array, and the isotropic flag stays
         // 0.
         return t.epr.strain_dss(1, 2, 2) == 0.4 && data::epr_iso_ex_strain(1, 2) == 0;
       }},
      {"es", {1, 2, 4}, 0.4,
       [](const TrialModel& t) {
         // N = 4 is isotropic, so the pair's isotropic strain flag is set to 1 along with the
         // strain value.
         return t.epr.strain_jss(1, 2, 2) == 0.4 && data::epr_iso_ex_strain(1, 2) == 1;
       }},
      {"is", {2, 1, 6}, 0.4, [](const TrialModel& t) { return t.epr.strain_exmat(2, 3, 2, 1) == 0.4; }},
      {"ss", {1, 2, 0}, 9.0, [](const TrialModel& t) { return t.epr.strain_lamda(1, 2) == 9.0; }},
      {"gs", {2, 4, 0}, 0.01,
       [](const TrialModel& t) {
         // N = 4 sets the site's isotropic g strain flag as well as the value.
         return t.epr.strain_gfactor(2, 2) == 0.01 && data::epr_iso_g_strain(2) == 1;
       }},
      {"cs", {2, 2, 0}, 0.6, [](const TrialModel& t) { return t.epr.strain_a2(2, 0) == 0.6; }},
      {"os", {1, 0, 0}, 0.1, [](const TrialModel& t) { return t.epr.strain_orbred(1) == 0.1; }},
      {"rc", {2, 2, 0}, 30,
       [](const TrialModel& t) { return t.epr.cfp_rot(2, 2) == 30 && data::do_rotate(2) == 1; }},
      {"re", {1, 2, 3}, 45,
       [](const TrialModel& t) {
         return t.epr.ex_rot(1, 2, 3) == 45 && t.epr.ex_rot(2, 1, 3) == 45 &&
                data::do_exrotate(1, 2) == 1 && data::do_exrotate(2, 1) == 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + " " + std::to_string(c.nums[0]) + " " + std::to_string(c.nums[1]) +
                 " " + std::to_string(c.nums[2]));
    // A fresh state per case keeps flags set by one code, such as do_rotate, from passing the next
    // case's check.
    fresh_state();
    one_parameter({c.nums}, {c.code});
    TrialModel t;
    // text_log prints the recorded messages when a valid code is unexpectedly rejected.
    ASSERT_TRUE(apply(c.v, t)) << zan_test::text_log();
    EXPECT_TRUE(c.written(t));
    // The job's own model is never written.
    for (double x : data::exmat) EXPECT_EQ(x, 0.0);
    for (double x : data::gfactor) EXPECT_EQ(x, 0.0);
  }
}

TEST_F(Codes, CrystalFieldValuesTakeTheIonsStevensFactor) {
  // Stevens factors for site 1: 0.5 at rank 2 and 0.25 at rank 4.
  data::sf2(1) = 0.5;
  data::sf4(1) = 0.25;
  // cf 1 2 0 targets a2(1, 0) and cs 1 4 0 targets strain_a4(1, 0), so one value of 1.0 shows both
  // factors.
  one_parameter({{1, 2, 0}, {1, 4, 0}}, {"cf", "cs"});
  struct Case {
    int done_ion, nooef;
    double a2, strain_a4;
  };
  // With v = 1.0: an unset ion gives 1.0 and 1.0; a set ion gives 0.5 * 1 and 0.25 * 1; nooef = 1
  // drops the factors again.
  for (const Case& c : {Case{0, 0, 1.0, 1.0}, Case{1, 0, 0.5, 0.25}, Case{1, 1, 1.0, 1.0}}) {
    data::done_ion = c.done_ion;
    data::nooef = c.nooef;
    TrialModel t;
    ASSERT_TRUE(apply(1.0, t));
    EXPECT_EQ(t.model.a2(1, 0), c.a2);
    EXPECT_EQ(t.epr.strain_a4(1, 0), c.strain_a4);
  }
}

TEST_F(Codes, BadCodesAndIndicesAreReportedAndEndTheJob) {
  struct Case {
    std::vector<std::string> codes;
    std::vector<std::vector<int>> nums;
    double v;
    bool survey;
    std::vector<std::string> lines;
  };
  // Help lines listing the components; es prints only the first seven, since JD and JE are not
  // offered for strain.
  const std::vector<std::string> ex_help = {
      "N = 1 = Jx", "N = 2 = Jy", "N = 3 = Jz", "N = 4 = Jx = Jy = Jz", "N = 5 = dx",
      "N = 6 = dy", "N = 7 = dz", "N = 8 = JD = (3/2)*Jz", "N = 9 = JE = (1/2)*(Jx-Jy)"};
  const std::vector<std::string> in_help = {
      "N = 1 = Jxx", "N = 2 = Jxy", "N = 3 = Jxz", "N = 4 = Jyx", "N = 5 = Jyy",
      "N = 6 = Jyz", "N = 7 = Jzx", "N = 8 = Jzy", "N = 9 = Jzz"};
  // Builds the expected text: the heading lines, then the first count help lines.
  const auto with = [](std::vector<std::string> head, const std::vector<std::string>& help,
                       std::size_t count) {
    head.insert(head.end(), help.begin(), help.begin() + static_cast<long>(count));
    return head;
  };
  // The cases cover N past 9 or 0, ex and in given together (the message names the later code
  // either way), rank/order mismatches, site 3 beyond two sites, an unknown code, and the two
  // survey-only range checks.
  const std::vector<Case> cases = {
      {{"ex"}, {{1, 2, 10}}, 1, false,
       with({"Please check Exchange components in the ****Fit/Survey block", "EX SiteA SiteB N"},
            ex_help, 9)},
      {{"in"}, {{1, 2, 0}}, 1, false,
       with({"Please check Interaction components in the ****Fit/Survey block", "IN SiteA SiteB N"},
            in_help, 9)},
      {{"ex", "in"}, {{1, 2, 1}, {1, 2, 1}}, 1, false,
       {"Cannot fit/survey Interaction as well as Exchange"}},
      {{"in", "ex"}, {{1, 2, 1}, {1, 2, 1}}, 1, false,
       {"Cannot fit/survey Exchange as well as Interaction"}},
      {{"so"}, {{1, 7, 0}}, 1, false,
       {"Please check SO coupling in the ****Fit/Survey block", "SO Site Order"}},
      {{"gf"}, {{1, 5, 0}}, 1, false,
       {"Please check G-factors in the ****Fit/Survey block", "GF Site N", "N = 1 = Gx",
        "N = 2 = Gy", "N = 3 = Gz", "N = 4 = Gx = Gy = Gz"}},
      {{"gf"}, {{1, 4, 0}}, -0.1, true, {"G-Factors have gone negative. Best that we stop here..."}},
      {{"cf"}, {{1, 3, 0}}, 1, false,
       {"Crystal Field order incorrect, please check ****Fit/Survey block"}},
      {{"cf"}, {{1, 4, -5}}, 1, false,
       {"Please check CF in the ****Fit/Survey block", "CF Site Rank Order"}},
      {{"es"}, {{1, 2, 8}}, 1, false,
       with({"Please check Exchange strain components in the ****Fit/Survey block",
             "ES SiteA SiteB N"},
            ex_help, 7)},
      {{"is"}, {{1, 2, 10}}, 1, false,
       with({"Please check Interaction strain components in the ****Fit/Survey block",
             "IS SiteA SiteB N"},
            in_help, 9)},
      {{"ss"}, {{1, 0, 0}}, 1, false,
       {"Please check SO strain in the ****Fit/Survey block", "SS Site Order"}},
      {{"gs"}, {{1, 0, 0}}, 1, false,
       {"Please check G-factor strain in the ****Fit/Survey block", "GS Site N", "N = 1 = Gx",
        "N = 2 = Gy", "N = 3 = Gz", "N = 4 = Gx = Gy = Gz"}},
      {{"cs"}, {{1, 5, 0}}, 1, false,
       {"Crystal Field strain order incorrect, please check ****Fit/Survey block"}},
      {{"cs"}, {{1, 2, 3}}, 1, false,
       {"Please check CF strain in the ****Fit/Survey block", "CS Site Rank Order"}},
      {{"lw"}, {{3, 1, 0}}, 1, false, {"EPR Linewidth incorrect, please check ****Fit/Survey block"}},
      {{"lw"}, {{1, 5, 0}}, 1, false, {"EPR Linewidth incorrect, please check ****Fit/Survey block"}},
      {{"vo"}, {{3, 0, 0}}, 0.5, false, {"EPR Voigt incorrect, please check ****Fit/Survey block"}},
      {{"vo"}, {{0, 0, 0}}, 1.2, true, {"EPR Voigt must be > 0 and < 1"}},
      {{"mo"}, {{-1, 0, 0}}, 1, false, {"EPR Mosaic incorrect, please check ****Fit/Survey block"}},
      {{"rc"}, {{1, 4, 0}}, 1, false,
       {"Please check RC in the ****Fit/Survey block", "RC Site N", "N = 1 = alpha",
        "N = 2 = beta", "N = 3 = gamma"}},
      {{"re"}, {{1, 2, 4}}, 1, false,
       {"Please check RE in the ****Fit/Survey block", "RE SiteA SiteB N", "N = 1 = alpha",
        "N = 2 = beta", "N = 3 = gamma"}},
      {{"xx"}, {{0, 0, 0}}, 1, false,
       {"Not a valid variable for fitting; check ****Fit/Survey block", "xx"}},
      {{"so"}, {{3, 1, 0}}, 1, false,
       {"A non-existent centre has been specified in the ****Fit/Survey block"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes.back());
    fresh_state();
    one_parameter(c.nums, c.codes);
    TrialModel t;
    // Every case must fail, end the job and set return_all.
    EXPECT_FALSE(apply(c.v, t, c.survey));
    EXPECT_EQ(return_all.load(), 1);
    const auto text = zan_test::recording().text;
    // The job-ending path records three more lines after the case's own; the second of them starts
    // with the exit notice.
    ASSERT_EQ(text.size(), c.lines.size() + 3) << zan_test::text_log();
    for (std::size_t k = 0; k < c.lines.size(); ++k) EXPECT_EQ(text[k], c.lines[k]);
    EXPECT_EQ(text[c.lines.size() + 1].rfind("ZAN exits erroneously on ", 0), 0u);
  }
  // In a fit the same values are allowed (the bound penalty deals with them).
  for (const auto& [code, nums, v] :
       std::vector<std::tuple<std::string, std::vector<int>, double>>{
           {"gf", {1, 4, 0}, -0.1}, {"vo", {0, 0, 0}, 1.2}}) {
    // A negative g-factor and a Voigt of 1.2 are accepted in a fit, because only survey mode
    // checks them.
    fresh_state();
    one_parameter({nums}, {code});
    TrialModel t;
    EXPECT_TRUE(apply(v, t, false)) << code;
  }
}

// codes_served compares each code against the observable letters in operationmodeb.
TEST_F(Codes, CodesNeedTheirObservable) {
  struct Case {
    std::string code, letters, kind, line;
  };
  const std::vector<Case> cases = {
      {"lw", "s", "fit", "LW in fit but not calculating EPR?"},
      {"vo", "m", "fit", "VO in fit but not calculating EPR?"},
      {"es", "", "fit", "ES in fit but not calculating EPR?"},
      {"is", "l", "survey", "IS in survey but not calculating EPR?"},
      {"ss", "s", "fit", "SS in fit but not calculating EPR?"},
      {"gs", "s", "survey", "GS in survey but not calculating EPR?"},
      {"cs", "s", "fit", "CS in fit but not calculating EPR?"},
      {"os", "s", "fit", "OS in fit but not calculating EPR?"},
      {"ti", "m", "fit", "TI in fit but not calculating Susceptibility?"},
      {"zj", "m", "survey", "ZJ in survey but not calculating Susceptibility?"},
      {"im", "h", "fit", "IM in fit but not calculating Susceptibility?"},
      {"dt", "s", "fit", "DT in fit but not calculating Heat Capacity?"},
      {"da", "s", "survey", "DA in survey but not calculating Heat Capacity?"},
      {"mo", "s", "fit", ""},  // the mosaic spread needs no letter
      {"ti", "ms", "fit", ""},
      {"lw", "e", "survey", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + " " + c.letters);
    fresh_state();
    // From the cases: "e" serves the EPR codes, and "ms" serves TI while "m" alone does not; mo
    // passes with any letters.
    data::operationmodeb = c.letters;
    one_parameter({{0, 0, 0}}, {c.code});
    // The kind string only changes the wording of the message: "in fit" or "in survey".
    const bool ok = fitting::codes_served(fitting::fit_tables(), c.kind.c_str());
    const auto text = zan_test::recording().text;
    if (c.line.empty()) {
      EXPECT_TRUE(ok);
      EXPECT_TRUE(text.empty());
    } else {
      EXPECT_FALSE(ok);
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(text[0], c.line);
      // A refusal also ends the job, the same way a bad index does.
      EXPECT_EQ(return_all.load(), 1);
    }
  }
}

TEST_F(Codes, BoundPenaltyFactors) {
  // fitlimit is the slope of the exponential penalty: a distance d outside the bounds multiplies
  // the residual by exp(12 * d).
  data::fitlimit = 12.0;
  const double inf = data::infinity;
  struct Case {
    std::string name;
    std::vector<std::string> codes;
    double lo, hi, v, factor;
  };
  // Worked cases: 7 above an upper bound of 5 gives exp(12 * 2) whichever order the bounds are
  // given in; 0.5 below 1 gives exp(6); a rotation angle's distance is divided by 360; Voigt and
  // g-factor range penalties use fitlimit squared, 144, so -0.2 gives exp(0.2 * 144); two targets
  // multiply their factors.
  const std::vector<Case> cases = {
      {"above (1, 5)", {"ex"}, 1, 5, 7, std::exp(24.0)},
      {"above (5, 1)", {"ex"}, 5, 1, 7, std::exp(24.0)},
      {"below (1, 5)", {"ex"}, 1, 5, 0.5, std::exp(6.0)},
      {"inside", {"ex"}, 1, 5, 3, 1.0},
      {"lower bound only", {"ex"}, 1, inf, 0.0, std::exp(12.0)},
      {"rotation angle", {"rc"}, 1, 5, 7, std::exp(24.0 / 360.0)},
      {"Voigt below 0", {"vo"}, inf, inf, -0.2, std::exp(0.2 * 144.0)},
      {"Voigt above 1", {"vo"}, inf, inf, 1.5, std::exp(0.5 * 144.0)},
      {"g below 0", {"gf"}, inf, inf, -0.1, std::exp(0.1 * 144.0)},
      {"two Voigt targets", {"vo", "vo"}, inf, inf, -0.2, std::exp(0.2 * 144.0) * std::exp(0.2 * 144.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All targets share the indices 1 1 1, which are valid for every code used here.
    std::vector<std::vector<int>> nums(c.codes.size(), {1, 1, 1});
    one_parameter(nums, c.codes);
    data::fit_limits(1, 1) = c.lo;
    data::fit_limits(1, 2) = c.hi;
    // A residual of 1.0 makes the returned value equal to the penalty factor itself.
    EXPECT_DOUBLE_EQ(fitting::penalised({c.v}, 1.0), c.factor);
  }
}

// A penalty that would overflow a double must still rank trial points: all of
// them at the largest double would tie, and a minimiser would stop there.
TEST_F(Codes, PenaltyBeyondADoubleStaysFiniteAndGrowsWithTheDistance) {
  data::fitlimit = 12.0;
  one_parameter({{1, 1, 1}}, {"ex"});
  data::fit_limits(1, 1) = 1.8;
  data::fit_limits(1, 2) = 2.3;
  double previous = fitting::penalised({50.0}, 1.0);
  // exp(12 * 47.7) is still representable, so here the plain formula is checked exactly.
  EXPECT_DOUBLE_EQ(previous, std::exp(12.0 * (50.0 - 2.3)));  // below the saturation
  // From here on the exact penalty would exceed the largest double, yet each value must stay
  // finite and rise strictly with the distance.
  for (double v : {59.0, 60.0, 100.0, 101.0, 1e4, 1e100, 1e300, 1e307}) {
    SCOPED_TRACE(v);
    const double r = fitting::penalised({v}, 1.0);
    EXPECT_TRUE(std::isfinite(r));
    EXPECT_LT(r, std::numeric_limits<double>::max());
    EXPECT_GT(r, previous);
    previous = r;
  }
  // The residual itself still counts: a worse model stays worse at the same point.
  EXPECT_GT(fitting::penalised({100.0}, 2.0), fitting::penalised({100.0}, 1.0));
  // A zero residual gives exactly zero, which holds only because the factor stays finite; zero
  // times infinity would be NaN.
  EXPECT_EQ(fitting::penalised({100.0}, 0.0), 0.0);
}

// An Euler angle of a pair's rotation turns the pair's whole coupling, the slots
// of both orders, whichever order the code names the sites in.  An element of a
// pair's interaction matrix acts on the slot where the job's model holds the
// pair's coupling (the matrix of the reversed pair being the transpose), the
// term of the order named when ****Interaction gives the pair in both; an empty
// slot stays empty.
TEST_F(Codes, PairCodesFindTheCouplingInEitherOrder) {
  struct Case {
    std::string name, code;
    bool interaction;
    // held_a/held_b name where the test plants a -10 coupling; -1 plants Jxx in slot (1, 2) and
    // Jzz in slot (2, 1).
    int held_a, held_b;  // the slot holding a coupling (0: none; -1: both orders)
    std::vector<int> nums;
    int slot_a, slot_b;
    int row, col;  // the element of an "in" code in that slot
  };
  const std::vector<Case> cases = {
      {"exchange, sites as stored", "re", false, 1, 2, {1, 2, 3}, 1, 2, 0, 0},
      {"exchange, sites reversed", "re", false, 1, 2, {2, 1, 3}, 1, 2, 0, 0},
      {"interaction written 2 1", "re", true, 2, 1, {1, 2, 3}, 2, 1, 0, 0},
      {"no coupling yet", "re", false, 0, 0, {2, 1, 3}, 1, 2, 0, 0},
      {"interaction written 1 2, element xy", "in", true, 1, 2, {1, 2, 2}, 1, 2, 1, 2},
      {"interaction written 1 2, named 2 1", "in", true, 1, 2, {2, 1, 2}, 1, 2, 2, 1},
      {"interaction written 2 1, named 1 2", "in", true, 2, 1, {1, 2, 2}, 2, 1, 2, 1},
      {"interaction written 2 1, as written", "in", true, 2, 1, {2, 1, 2}, 2, 1, 1, 2},
      {"interaction in both orders, named 2 1", "in", true, -1, 0, {2, 1, 2}, 2, 1, 1, 2},
      {"interaction in both orders, named 1 2", "in", true, -1, 0, {1, 2, 4}, 1, 2, 2, 1},
      {"no interaction block", "in", false, 0, 0, {2, 1, 6}, 1, 2, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + ", " + c.name);
    fresh_state();
    // With the interaction matrix on, the coupling is planted in exmat; otherwise it goes in jss.
    data::use_interaction_matrix = c.interaction ? 1 : 0;
    if (c.held_a > 0 && c.interaction) data::exmat(1, 1, c.held_a, c.held_b) = -10.0;
    if (c.held_a > 0 && !c.interaction) data::jss(c.held_a, c.held_b, 1) = -10.0;
    if (c.held_a < 0) data::exmat(1, 1, 1, 2) = data::exmat(3, 3, 2, 1) = -10.0;
    one_parameter({c.nums}, {c.code});
    TrialModel t;
    // Every case here is valid; 45.0 serves both as an angle and as a matrix element.
    ASSERT_TRUE(apply(45.0, t)) << zan_test::text_log();
    // A rotation code writes the angle for both orders and sets both rotate flags, whichever slot
    // holds the coupling.
    if (c.code == "re") {
      for (const auto& [a, b] : {std::pair{1, 2}, std::pair{2, 1}}) {
        EXPECT_EQ(t.epr.ex_rot(a, b, 3), 45.0);
        EXPECT_EQ(data::do_exrotate(a, b), 1);
      }
      continue;
    }
    // For example, a coupling held at (1, 2) and named 2 1 with N = 2 (xy) is written as element
    // (2, 1) of slot (1, 2), the transpose.
    EXPECT_EQ(t.model.exmat(c.row, c.col, c.slot_a, c.slot_b), 45.0);
    // The other slot keeps what the block gave it: its own term, or nothing.
    for (int r = 1; r <= 3; ++r)
      for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(t.model.exmat(r, k, c.slot_b, c.slot_a), data::exmat(r, k, c.slot_b, c.slot_a));
  }
}

// value_text and residual_line print fixed decimals below 1000 and switch to a 0.dddE±nnn form at
// 1000 and above and at 0.001; for example, 12345.678 becomes 0.1234567800000E+005.
TEST_F(Codes, ReportNumberFormats) {
  struct Case {
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {fitting::value_text(123.456), "123.45600000000000"},
      {fitting::value_text(-12.5), "-12.500000000000000"},
      {fitting::value_text(0.25), "0.2500000000000000"},
      {fitting::value_text(-0.25), "-0.2500000000000000"},
      {fitting::value_text(12345.678), "  0.1234567800000E+005"},
      {fitting::value_text(1000.0), "  0.1000000000000E+004"},
      {fitting::value_text(0.001), "  0.1000000000000E-002"},
      {fitting::residual_line(0.5), "Residual: 0.50000000000000000"},
      {fitting::residual_line(1.5), "Residual: 1.5000000000000000"},
      {fitting::residual_line(12.5), "Residual: 12.500000000000000"},
      {fitting::residual_line(123.456), "Residual: 123.45600000000000"},
      {fitting::residual_line(1234.5), "Residual:   0.12345000000000000E+004"},
      {fitting::residual_line(1000.0), "Residual:   0.10000000000000000E+004"},
      {fitting::residual_line(0.001), "Residual:   0.10000000000000000E-002"},
      {fitting::iteration_line(7), "Iteration:           7"},
  };
  // Each expected string pins the exact width, digit count and padding.
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
  const int nums[3] = {1, 2, 4};
  // The code is upper-cased and padded to three columns, then each of the first count numbers is
  // right-aligned in three columns; a count of 0 prints the code alone.
  EXPECT_EQ(fitting::target_line("ex", nums, 3), "EX   1  2  4");
  EXPECT_EQ(fitting::target_line("so", nums, 2), "SO   1  2");
  EXPECT_EQ(fitting::target_line("ti", nums, 0), "TI");
}

}  // namespace
