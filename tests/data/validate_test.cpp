// Checks across blocks and the derived values left by the input reader.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/input/reader.h"
#include "data/state.h"
#include "input_fixture.h"

namespace {

using zan_test::report;

// Each test builds a small job directly in the model state, runs the cross-block validation, and
// then checks either the exact report lines and kill state or the values that validation derived.
// Because cases in a loop share one fixture, every case starts with model() so that nothing from
// the previous case leaks into the next.
class Validate : public zan_test::InputTest {
 protected:
  // A fresh job with n spin-1/2 sites, mode and letters as an opmode line gives
  // them.
  void model(int sites, const std::string& mode, const std::string& letters) {
    // Blocks are cleared before the sites are allocated, so a call in the middle of a test throws
    // away arrays and flags that an earlier case set, such as done_inter, approx or singlextal.
    zan_test::fresh_blocks();
    zan_test::allocate_sites(sites);
    data::operationmode = mode;
    data::operationmodeb = letters;
  }
  // One fit or survey table with one target per parameter (codes and indices).
  struct Target {
    const char* code;
    int i1, i2, i3;
  };
  // Example: targets(true, {{"ex",1,2,1},{"ex",1,2,2}}) sets fit_nops = fit_npops = 2, allocates
  // codes as 2x2 and nums as 2x2x3, and fills only slot 1 of each parameter, so codes(2,1) = "ex"
  // and nums(2,1,3) = 2.
  static void targets(bool fit, const std::vector<Target>& t) {
    const int np = static_cast<int>(t.size());
    auto& codes = fit ? data::fit_codes : data::sur_codes;
    auto& nums = fit ? data::fit_nums : data::sur_nums;
    auto& n2 = fit ? data::fit_n2 : data::sur_n2;
    (fit ? data::fit_nops : data::sur_nops) = np;
    (fit ? data::fit_npops : data::sur_npops) = np;
    // The second dimension of codes and nums is sized np, but n2(p) = 1 means only the first
    // target of each parameter is meaningful.
    codes.allocate(np, np);
    nums.allocate(np, np, 3);
    for (int p = 1; p <= np; ++p) {
      // The tables are 1-based while the vector is 0-based, hence p - 1.
      const Target& x = t[static_cast<std::size_t>(p - 1)];
      n2(p) = 1;
      codes(p, 1) = x.code;
      nums(p, 1, 1) = x.i1;
      nums(p, 1, 2) = x.i2;
      nums(p, 1, 3) = x.i3;
    }
    // Only a fit gets working arrays, sized np + 1 rows. DefaultListsProgressAndFitMethod shows
    // that validation can reshape fit_vec afterwards.
    if (fit) {
      data::fit_init.allocate(np);
      data::fit_vec.allocate(np + 1, np);
      data::fit_yq.allocate(np + 1);
    }
  }
  // This is static so that the captureless lambdas in the case tables, which must convert to plain
  // function pointers, can call it.
  static void targets_fit(const std::vector<Target>& t) { targets(true, t); }
  // Nothing is asserted here, so it suits tables that mix accepted and refused cases and compare
  // report() afterwards.
  void run() { data::input::validate(); }
  // The whole report must match line for line, including any "Check:" line.
  void expect_refused(const std::vector<std::string>& lines) {
    run();
    EXPECT_TRUE(killed());
    EXPECT_EQ(report(), lines);
    EXPECT_EQ(data::beta, 0.0);  // constants are set only after every check
  }
  // ASSERT rather than EXPECT stops the test before it reads derived values from a job that was
  // killed, and the text log shows why it was refused.
  void expect_passed() {
    run();
    ASSERT_FALSE(killed()) << zan_test::text_log();
  }
};

// Exact EXPECT_EQ pins every bit, so any change in how these values are computed fails even if the
// result is equal within rounding.
TEST_F(Validate, PhysicalConstantsBitForBit) {
  model(1, "sim", "s");
  expect_passed();
  EXPECT_EQ(data::beta, 9.27400968e-24);
  EXPECT_EQ(data::erg_beta, 9.274009679999999e-21);
  EXPECT_EQ(data::energyconvert, 1.986445683269303e-23);
  // The same value is given both as a literal and as this product, so validation must form it by
  // exactly this multiplication.
  EXPECT_EQ(data::energyconvert, 6.62606957e-34 * 2.99792458e10);
}

TEST_F(Validate, EprFrequenciesInJoulesOnlyWhenComputed) {
  // The second frequency is zero to show that conversion maps zero to zero rather than skipping or
  // refusing it.
  const auto freqs = [] {
    data::epr_numf = 2;
    data::epr_freqs.allocate(2);
    data::epr_freqs(1) = 9.5;
    data::epr_freqs(2) = 0.0;
  };
  model(1, "sim", "e");
  freqs();
  expect_passed();
  EXPECT_EQ(data::epr_freqs(1), 6.2947660914999994e-24);  // 9.5e9 Hz times h
  EXPECT_EQ(data::epr_freqs(2), 0.0);
  ASSERT_EQ(data::epr_numt, 1);
  // No temperature list was given, so validation supplies a single default of 5.0.
  EXPECT_EQ(data::epr_temps(1), 5.0);

  // The report modes leave the frequencies as written even when "e" is requested. Two sites are
  // used because "cou" refuses a single centre.
  for (const char* mode : {"mat", "cou", "eig"}) {
    model(2, mode, "e");
    freqs();
    expect_passed();
    EXPECT_EQ(data::epr_freqs(1), 9.5) << mode;
  }
  // A simulation without "e" leaves the frequencies unconverted as well.
  model(1, "sim", "s");
  freqs();
  expect_passed();
  EXPECT_EQ(data::epr_freqs(1), 9.5);
}

TEST_F(Validate, ExchangeMatrixOfADzyaloshinskiiMoriyaPair) {
  model(2, "sim", "m");
  for (int k = 1; k <= 3; ++k) {
    data::jss(1, 2, k) = k;           // J = (1, 2, 3)
    data::dss(1, 2, k) = 0.1 * k;     // D = (0.1, 0.2, 0.3)
  }
  // Filling with 7 first proves that validation rewrites every element, because any element it
  // skipped would still read 7 in the loop below.
  data::exmat.fill(7.0);
  data::epr_strain_exmat.fill(7.0);
  expect_passed();
  // J S1.S2 on the diagonal and D.(S1 x S2) off it: rows (Jx, Dz, -Dy), (-Dz, Jy, Dx),
  // (Dy, -Dx, Jz).
  const double expected[3][3] = {{1, 0.3, -0.2}, {-0.3, 2, 0.1}, {0.2, -0.1, 3}};
  // Worked example of the first row: (Jx, Dz, -Dy) = (1, 0.3, -0.2).
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) {
      EXPECT_DOUBLE_EQ(data::exmat(r, c, 1, 2), expected[r - 1][c - 1]) << r << c;
      EXPECT_EQ(data::exmat(r, c, 2, 1), 0.0);  // the blocks store the smaller site first
      EXPECT_EQ(data::exmat(r, c, 1, 1), 0.0);
      EXPECT_EQ(data::epr_strain_exmat(r, c, 1, 2), 0.0);
    }
  }
  // A nonzero D alone is enough to make the model anisotropic.
  EXPECT_EQ(data::aniso, 1);

  // With an ****Interaction block its matrices stay as read.
  model(2, "sim", "m");
  // The block is marked as read, so jss = 9 must be ignored and not folded into exmat.
  data::done_inter = 5;
  data::use_interaction_matrix = 1;
  data::exmat(1, 1, 2, 1) = -3.0;
  data::exmat(2, 2, 2, 1) = -3.0;
  data::exmat(3, 3, 2, 1) = -3.0;
  data::epr_strain_exmat(3, 3, 2, 1) = 0.5;
  data::jss(1, 2, 1) = 9.0;
  data::jss(1, 2, 2) = 9.0;
  data::jss(1, 2, 3) = 9.0;
  expect_passed();
  EXPECT_EQ(data::exmat(1, 1, 2, 1), -3.0);
  // The matrix read into block (2,1) is not copied into block (1,2).
  EXPECT_EQ(data::exmat(1, 1, 1, 2), 0.0);
  EXPECT_EQ(data::epr_strain_exmat(3, 3, 2, 1), 0.5);
  EXPECT_EQ(data::aniso, 0);  // -3 times the identity is isotropic
}

// gmat is prefilled with 5 to show it is rebuilt. Site 1 keeps a g of 2.0 on each axis, and site
// 2's diagonal is taken from its three gfactor entries, with zeros off the diagonal.
TEST_F(Validate, GMatricesFromGFactors) {
  model(2, "sim", "m");
  data::gfactor(1, 2) = 2.1;
  data::gfactor(2, 2) = 2.2;
  data::gfactor(3, 2) = 1.9;
  data::gmat.fill(5.0);
  data::single_ion = "";
  // Unequal g components make the model anisotropic, and single-crystal mode keeps the
  // powder-average stop from refusing the run.
  data::singlextal = 1;
  expect_passed();
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) {
      EXPECT_EQ(data::gmat(r, c, 1), r == c ? 2.0 : 0.0);
      EXPECT_EQ(data::gmat(r, c, 2), r == c ? data::gfactor(r, 2) : 0.0);
    }
  }
}

// Every anisotropic ingredient on its own sets the flag; an isotropic model clears it.
TEST_F(Validate, AnisotropyFlag) {
  // make is a plain function pointer, so every lambda in the table must be captureless.
  struct Case {
    const char* what;
    void (*make)();
    int aniso;
  };
  // A static local can be read by a captureless lambda, which is why the NaN is held here and not
  // in a local variable.
  static double s_nan;
  s_nan = std::numeric_limits<double>::quiet_NaN();
  // In "Jz differs" only Jx and Jy are set, so Jz stays 0. In the fit rows, component 3 of gf or
  // ex sets the flag, while index 4 leaves it clear; the EPR-width cases name index 4 as the
  // isotropic one.
  const Case cases[] = {
      {"Heisenberg dimer", [] { for (int k = 1; k <= 3; ++k) data::jss(1, 2, k) = -5.0; }, 0},
      {"B20", [] { data::a2(1, 0) = 1.0; }, 1},
      {"B6-6", [] { data::a6(2, -6) = 0.01; }, 1},
      {"Jz differs", [] { data::jss(1, 2, 1) = data::jss(1, 2, 2) = -5.0; }, 1},
      {"antisymmetric", [] { data::dss(1, 2, 2) = 0.1; }, 1},
      {"gz differs", [] { data::gfactor(3, 1) = 2.1; }, 1},
      {"g NaN", [] { data::gfactor(1, 2) = s_nan; }, 1},
      {"lambda6", [] { data::lamda(2, 6) = 1.0; }, 1},
      {"orbital site", [] { data::twol(1) = 2; }, 1},
      {"metal type 2", [] { data::metaltype(2) = 2; }, 1},
      {"anisotropic interaction matrix",
       [] {
         // A 0.2 off-diagonal element makes this matrix anisotropic even though its diagonal is 1,
         // 1, 1.
         data::done_inter = 3;
         data::exmat(1, 1, 2, 1) = data::exmat(2, 2, 2, 1) = data::exmat(3, 3, 2, 1) = 1.0;
         data::exmat(1, 2, 2, 1) = 0.2;
       },
       1},
      {"interaction matrix diagonal differs",
       [] {
         data::done_inter = 3;
         // The diagonal here is 1, 1, 0, which is not a multiple of the identity.
         data::exmat(1, 1, 1, 2) = data::exmat(2, 2, 1, 2) = 1.0;
       },
       1},
      {"fit in", [] { targets_fit({{"in", 1, 2, 5}}); }, 1},
      {"fit is", [] { targets_fit({{"is", 1, 2, 1}}); }, 1},
      {"fit cf", [] { targets_fit({{"cf", 1, 2, 0}}); }, 1},
      {"fit gf 3", [] { targets_fit({{"gf", 1, 3, 0}}); }, 1},
      {"fit gf 4", [] { targets_fit({{"gf", 1, 4, 0}}); }, 0},
      {"fit ex 1 2 3", [] { targets_fit({{"ex", 1, 2, 3}}); }, 1},
      {"fit ex 1 2 4", [] { targets_fit({{"ex", 1, 2, 4}}); }, 0},
  };
  for (const auto& c : cases) {
    model(2, "sim", "m");
    data::singlextal = 1;
    c.make();
    // Cases that filled fit tables run as a fit so that validation reads them; a simulation
    // ignores the fit tables, as FitAndSurveyTargets shows.
    if (data::fit_nops > 0) {
      data::operationmode = "fit";
      data::singlextal = 1;
    }
    run();
    // ASSERT stops at the first failing case and names it.
    ASSERT_FALSE(killed()) << c.what << "\n" << zan_test::text_log();
    EXPECT_EQ(data::aniso, c.aniso) << c.what;
  }
}

TEST_F(Validate, IsotropicModelsUseOneDirectionAlongZ) {
  // "e" needs at least one frequency, otherwise validation refuses with "no EPR frequencies
  // defined".
  model(2, "sim", "smceh");
  data::epr_numf = 1;
  data::epr_freqs.allocate(1);
  data::epr_freqs(1) = 9.5;
  // Both are set to 7 to show that the tensor and Zeeman levels are never forced to a single
  // direction.
  data::tensor_intlevel = 7;
  data::zee_intlevel = 7;
  expect_passed();
  EXPECT_EQ(data::aniso, 0);
  for (int level : {data::sus_intlevel, data::mag_intlevel, data::mce_intlevel,
                    data::epr_intlevel, data::heat_intlevel})
    EXPECT_EQ(level, -2);
  for (int cover : {data::sus_intcover, data::mag_intcover, data::mce_intcover,
                    data::epr_intcover, data::heat_intcover})
    EXPECT_EQ(cover, 3);
  EXPECT_EQ(data::tensor_intlevel, 7);
  EXPECT_EQ(data::zee_intlevel, 7);

  // A static field makes the field direction matter.
  model(2, "sim", "m");
  // With any nonzero static field, mag_intlevel keeps the value 3 it had before validation,
  // instead of dropping to -2.
  data::static_field_magnitude = 0.5;
  data::static_field_direction[0] = 1.0;
  data::static_field_direction[2] = 0.0;
  expect_passed();
  EXPECT_EQ(data::aniso, 0);
  EXPECT_EQ(data::mag_intlevel, 3);

  // So does one along z: only a field along the static field would see an
  // isotropic model.
  model(2, "sim", "m");
  data::static_field_magnitude = 0.5;
  // Even a field antiparallel to z keeps the grid.
  data::static_field_direction[2] = -1.0;
  expect_passed();
  EXPECT_EQ(data::mag_intlevel, 3);

  // The approximate mode keeps the settings of the blocks.
  model(2, "sim", "m");
  // With approx set, the isotropic shortcut is not applied, and approx itself survives because
  // there are two sites.
  data::approx = 1;
  expect_passed();
  EXPECT_EQ(data::mag_intlevel, 3);
  EXPECT_EQ(data::approx, 1);
}

// EPR lines of an isotropic model can still depend on the direction, through
// their widths: then the EPR block keeps its directions (here its default grid,
// level 6), while the other properties, which do not see the widths, are
// computed along z alone.
TEST_F(Validate, IsotropicModelWithDirectionalEprWidthsKeepsTheEprGrid) {
  struct Case {
    const char* name;
    void (*set)();
    // directional drives both expectations at the end of each case: keep 6 and 2, or fall to -2
    // and 3.
    std::vector<Target> fit;  // fit codes, none for a simulation
    bool directional;
  };
  // The widths are all 0.27, so unequal widths only arise through a case. Equal component strains
  // still count as directional unless the matching epr_iso_* flag is set. Spin-orbit strain and
  // mosaic spread do not count as directional.
  const Case cases[] = {
      {"equal widths", [] {}, {}, false},
      {"a wider z", [] { data::epr_linewidth(1, 3) = 1.0; }, {}, true},
      {"a wider z at the second frequency", [] { data::epr_linewidth(2, 3) = 1.0; }, {}, true},
      {"g strain on gz", [] { data::epr_strain_gfactor(3, 1) = 0.02; }, {}, true},
      {"equal g strains by component", [] {
         for (int c = 1; c <= 3; ++c) data::epr_strain_gfactor(c, 1) = 0.02;
       }, {}, true},
      {"isotropic g strain", [] {
         for (int c = 1; c <= 3; ++c) data::epr_strain_gfactor(c, 1) = 0.02;
         data::epr_iso_g_strain(1) = 1;
       }, {}, false},
      {"isotropic exchange strain", [] {
         for (int c = 1; c <= 3; ++c) data::epr_strain_jss(1, 2, c) = 0.5;
         data::epr_iso_ex_strain(1, 2) = 1;
       }, {}, false},
      {"exchange strain on Jz", [] { data::epr_strain_jss(1, 2, 3) = 0.5; }, {}, true},
      {"antisymmetric strain", [] { data::epr_strain_dss(1, 2, 1) = 0.5; }, {}, true},
      {"strain of an element of an isotropic interaction matrix", [] {
         // An interaction block is present here, so a strain on one matrix element counts even
         // though the matrix is isotropic.
         data::done_inter = 1;
         data::epr_strain_exmat(1, 2, 1, 2) = 0.5;
       }, {}, true},
      {"spin-orbit strain", [] { data::epr_strain_lamda(1, 1) = 1.0; }, {}, false},
      {"fit of one axis of the width", [] {}, {{"lw", 1, 3, 0}}, true},
      {"fit of the width", [] {}, {{"lw", 0, 4, 0}}, false},
      {"fit of the g strain on gx", [] {}, {{"gs", 1, 1, 0}}, true},
      {"fit of the isotropic g strain", [] {}, {{"gs", 1, 4, 0}}, false},
      {"fit of the exchange strain on Jx", [] {}, {{"es", 1, 2, 1}}, true},
      {"fit of the isotropic exchange strain", [] {}, {{"es", 1, 2, 4}}, false},
      {"fit of the mosaic spread", [] {}, {{"mo", 0, 0, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A mode of "fit" is needed for the fit codes to be read, and "s" shows that the other
    // properties still collapse to z.
    model(2, c.fit.empty() ? "sim" : "fit", "se");
    data::epr_numf = 2;
    data::epr_freqs.allocate(2);
    data::epr_freqs(1) = 9.5;
    data::epr_freqs(2) = 34.0;
    // The linewidth has one row per frequency and one column per axis, so the case that sets (2,3)
    // alters only the second frequency's z width.
    data::epr_linewidth.allocate(2, 3);
    data::epr_linewidth.fill(0.27);
    data::epr_intlevel = 6;
    data::epr_intcover = 2;
    c.set();
    // The targets are added after set(), so both a written value and a fitted one can be combined
    // in one case.
    if (!c.fit.empty()) targets_fit(c.fit);
    expect_passed();
    EXPECT_EQ(data::aniso, 0);
    EXPECT_EQ(data::sus_intlevel, -2);
    EXPECT_EQ(data::epr_intlevel, c.directional ? 6 : -2);
    EXPECT_EQ(data::epr_intcover, c.directional ? 2 : 3);
  }
}

TEST_F(Validate, AnisotropicModelAlongOneDirection) {
  // These three lines are the refusal for an anisotropic model when a requested property is
  // computed along one direction only.
  const std::vector<std::string> stop = {"The spin system is anisotropic",
                                         "Unless this is a single crystal, you must powder average",
                                         "Use ****Params keyword 'Single' to suppress"};
  model(1, "sim", "s");
  data::a2(1, 0) = 1.0;
  data::sus_intlevel = -2;
  expect_refused(stop);
  // tf is 1 after this refusal and 0 after the accepted run that follows.
  EXPECT_EQ(data::tf, 1);

  model(1, "sim", "s");
  data::a2(1, 0) = 1.0;
  data::sus_intlevel = -2;
  data::singlextal = 1;
  expect_passed();
  EXPECT_EQ(data::tf, 0);

  // Only requested properties count.
  model(1, "sim", "m");
  data::a2(1, 0) = 1.0;
  data::sus_intlevel = -2;
  expect_passed();

  model(1, "sim", "h");
  // An unequal g component alone is enough to trigger the same stop for the heat capacity.
  data::gfactor(1, 1) = 2.3;
  data::heat_intlevel = -2;
  expect_refused(stop);
}

TEST_F(Validate, OperationModeAndLetters) {
  struct Case {
    const char* mode;
    const char* letters;
    int sites;
    std::vector<std::string> lines;  // empty: accepted
  };
  // A letter that names no observable is refused by name, outside the report
  // modes (whose letters are not observables).
  const auto unknown = [](const char* letter) {
    return zan_test::error_report(std::string("Unknown OpMode letter ") + letter,
                                  "Check: ****Params block");
  };
  // A letter that is valid elsewhere can still fail alone: "x" is accepted inside "mcsthzlgxi" but
  // refused as the only letter. An empty letter string is refused for "fit" but accepted for
  // "mat". The longer mode word "simulate" is accepted.
  const Case cases[] = {
      {"sim", "mslq", 2, unknown("q")},
      {"sim", "q", 2, unknown("q")},
      {"fit", "s2", 2, unknown("2")},
      {"wav", "l-", 2, unknown("-")},
      {"sim", "mcsthzlgxi", 2, {}},
      {"sim", "d", 2, {}},
      {"sim", "x", 2, {"Invalid OpMode"}},
      {"fit", "", 2, {"Invalid OpMode"}},
      {"sim", "i", 2, {}},
      {"mat", "", 2, {}},
      {"eig", "q", 2, {}},
      {"cou", "", 1, {"Cannot deliver Coupling Report for a single centre"}},
      {"cou", "gd", 2, {}},
      {"sim", "gd", 2, {"OpModes G and D are mutally exclusive"}},
      {"mat", "dg", 2, {"OpModes G and D are mutally exclusive"}},
      {"simulate", "l", 2, {}},
      {"sim", "e", 2, {"EPR calculation requested but no EPR frequencies defined"}},
      {"fit", "s", 2, {"Fit selected, but no fitting variables?"}},
      {"sur", "s", 2, {"Survey selected, but no survey variables?"}},
  };
  // Both outcomes occur in the table, so the kill state must agree with whether any lines were
  // expected.
  for (const auto& c : cases) {
    model(c.sites, c.mode, c.letters);
    run();
    EXPECT_EQ(report(), c.lines) << c.mode << " " << c.letters;
    EXPECT_EQ(killed(), !c.lines.empty()) << c.mode << " " << c.letters;
  }
}

TEST_F(Validate, SpinsOrbitsAndMetalTypes) {
  model(3, "sim", "m");
  // Site 2 has S = 0 but L nonzero, which is refused outright.
  data::twos(2) = 0;
  data::twol(2) = 2;
  expect_refused({"Cannot have S = 0 and L /= 0"});

  model(3, "fit", "m");
  data::twol(1) = 2;
  // Three rules are exercised at once: an orbital site is forced to type 1, site 2 starts at type
  // 0 and its crystal field moves it to 2, and site 3's type 1 is not promoted.
  data::metaltype(1) = 2;  // an orbital site is always type 1
  data::a4(2, 4) = 0.1;    // a crystal field promotes type 0 to 2
  data::metaltype(3) = 1;
  data::a2(3, 2) = 0.1;    // but not type 1
  // The "gf 1 4 0" target only satisfies the need for a fit variable; it leaves the model
  // isotropic.
  targets_fit({{"gf", 1, 4, 0}});
  data::singlextal = 1;
  expect_passed();
  EXPECT_EQ(data::metaltype(1), 1);
  EXPECT_EQ(data::metaltype(2), 2);
  EXPECT_EQ(data::metaltype(3), 1);

  // A fitted crystal field on a type-0 site makes it type 2.
  model(2, "fit", "m");
  targets_fit({{"cf", 2, 2, 0}});
  data::singlextal = 1;
  expect_passed();
  EXPECT_EQ(data::metaltype(1), 0);
  EXPECT_EQ(data::metaltype(2), 2);
  EXPECT_EQ(data::aniso, 1);

  // So does the strain of a crystal field, written or fitted: a site of type 0
  // takes no crystal field, and its strain would broaden nothing.
  model(3, "fit", "m");
  data::epr_strain_a4(2, -3) = 0.01;
  targets_fit({{"cs", 3, 2, 0}});
  data::singlextal = 1;
  expect_passed();
  EXPECT_EQ(data::metaltype(1), 0);
  EXPECT_EQ(data::metaltype(2), 2);
  EXPECT_EQ(data::metaltype(3), 2);
  EXPECT_EQ(data::aniso, 1);
}

TEST_F(Validate, FitAndSurveyTargets) {
  struct Case {
    const char* mode;
    const char* letters;
    std::vector<Target> t;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"fit", "m", {{"so", 1, 1, 0}}, {"Fit an SO Coupling constant where L = 0?"}},
      {"sur", "m", {{"so", 2, 1, 0}}, {"Survey an SO Coupling constant where L = 0?"}},
      {"fit", "m", {{"ex", 1, 2, 1}, {"ex", 1, 2, 2}}, {}},
      {"fit", "m", {{"im", 0, 0, 0}}, {"****Params keyword IMP required to fit magnetic impurity"}},
      {"sur", "m", {{"im", 0, 0, 0}},
       {"****Params keyword IMP required to survey magnetic impurity"}},
      {"fit", "m", {{"zj", 0, 0, 0}}, {"zJ is redundant for anything other than susceptibility"}},
      {"fit", "s", {{"zj", 0, 0, 0}}, {}},
      {"fit", "mz", {{"ti", 0, 0, 0}}, {"The Zeeman spectrum cannot be surveyed or fitted"}},
      // The tables of the other mode are not checked.
      {"sim", "m", {{"im", 0, 0, 0}}, {}},
  };
  for (const auto& c : cases) {
    model(2, c.mode, c.letters);
    // Every mode other than "sur" fills the fit table, so the "sim" row shows that fit targets are
    // ignored outside a fit.
    targets(std::string(c.mode) != "sur", c.t);
    data::singlextal = 1;
    run();
    // Every case has at least one target, so t[0] exists.
    EXPECT_EQ(report(), c.lines) << c.mode << " " << c.t[0].code;
  }
  // MetalType 1 on a site without an orbital moment gives spin-orbit coupling
  // nothing to act on.
  model(2, "fit", "m");
  data::metaltype(1) = 1;
  targets_fit({{"so", 1, 1, 0}});
  data::singlextal = 1;
  run();
  EXPECT_EQ(report(), (std::vector<std::string>{"Fit an SO Coupling constant where L = 0?"}));
}

// A cubic site takes B4^4 and B6^4 from B4^0 and B6^0 whenever the model is
// evaluated: a fitted or surveyed B4^4 or B6^4 of that site, or its strain,
// would be overwritten and do nothing.
TEST_F(Validate, CubicSiteKeepsItsDerivedCrystalField) {
  struct Case {
    const char* mode;
    Target t;
    std::vector<std::string> lines;
  };
  // Only q = 4 is caught: q = 0, q = -4 and the same code on site 2, which is not cubic, all pass.
  // The "Check:" line names the block that matches the mode.
  const Case cases[] = {
      {"fit", {"cf", 1, 4, 4},
       {"cf 1 4 4 sets B4^4 of site 1, which the cubic line of ****Params derives from B4^0",
        "Check: ****Fit block"}},
      {"sur", {"cs", 1, 6, 4},
       {"cs 1 6 4 sets B6^4 of site 1, which the cubic line of ****Params derives from B6^0",
        "Check: ****Survey block"}},
      {"fit", {"cf", 1, 4, 0}, {}},
      {"fit", {"cf", 1, 6, -4}, {}},
      {"sur", {"cf", 2, 4, 4}, {}},  // site 2 is not cubic
  };
  for (const auto& c : cases) {
    model(2, c.mode, "m");
    data::force_cubic(1) = 1;
    // Braces wrap the single Target into the vector that targets() expects.
    targets(std::string(c.mode) != "sur", {c.t});
    data::singlextal = 1;
    run();
    EXPECT_EQ(report(), c.lines) << c.mode << " " << c.t.code << " " << c.t.i1 << " " << c.t.i2
                                 << " " << c.t.i3;
  }
}

TEST_F(Validate, SurveyTargetNeedsItsProperty) {
  struct Case {
    const char* target;
    const char* letters;
    std::vector<std::string> lines;
  };
  const std::string tail = "yet it is not a property you want to calculate?";
  // The table shows m, s and c survey targets checked against the letters; "h(1,1)" passes with
  // only "m", and "residual" fails only because of "z".
  const Case cases[] = {
      {"m(1,1)", "s", {"Survey target is magnetization,", tail}},
      {"s(1,1)", "m", {"Survey target is susceptibility,", tail}},
      {"c(1,1)", "m", {"Survey target is the magnetocaloric effect,", tail}},
      {"m(1,1)", "m", {}},
      {"h(1,1)", "m", {}},
      {"residual", "m", {}},
      {"residual", "mz", {"The Zeeman spectrum cannot be surveyed or fitted"}},
  };
  for (const auto& c : cases) {
    model(2, "sur", c.letters);
    // One survey variable is needed, otherwise "no survey variables" would replace the message
    // under test.
    targets(false, {{"gf", 1, 4, 0}});
    data::surveytarget = c.target;
    run();
    EXPECT_EQ(report(), c.lines) << c.target << " " << c.letters;
  }
}

TEST_F(Validate, ApproximateMode) {
  const std::vector<std::string> aniso = {"Cannot use approx mode with an anisotropic system,",
                                          "or when L > 0 or J > 0"};
  const std::vector<std::string> tensor = {
      "Cannot calculate the susceptibility tensor with the Approx mode", "Check: ****Params block"};
  struct Case {
    const char* what;
    const char* mode;
    const char* letters;
    int sites;
    void (*make)();
    std::vector<std::string> lines;
  };
  // Each combination is refused only in the modes shown. "cou" accepts an anisotropic model and
  // the tensor, while an interaction block is refused even there. "mat" accepts EPR.
  const Case cases[] = {
      {"anisotropic", "sim", "m", 2, [] { data::a2(1, 0) = 1.0; }, aniso},
      {"anisotropic in cou", "cou", "", 2, [] { data::a2(1, 0) = 1.0; }, {}},
      {"anisotropic single site (before the single-centre notice)", "sim", "m", 1,
       [] { data::a2(1, 0) = 1.0; }, aniso},
      {"interaction block", "cou", "", 2,
       [] {
         data::done_inter = 4;
         for (int k = 1; k <= 3; ++k) data::exmat(k, k, 1, 2) = 1.0;
       },
       {"Cannot use approx mode with an ****Interaction block,", "Check: ****Params block"}},
      {"EPR", "sim", "e", 2, [] {}, {"Cannot calculate EPR with the Approx mode"}},
      {"EPR in mat", "mat", "e", 2, [] {}, {}},
      {"fitted g", "fit", "g", 2, [] { targets_fit({{"ti", 0, 0, 0}}); },
       {"Cannot Fit or Survey g-tensors with the Approx mode"}},
      {"tensor", "sim", "st", 2, [] {}, tensor},
      {"fitted tensor", "fit", "t", 2, [] { targets_fit({{"ex", 1, 2, 4}}); }, tensor},
      {"tensor in cou", "cou", "t", 2, [] {}, {}},
      {"shift", "sim", "m", 2, [] { data::done_shift = 9; },
       {"Cannot use approx mode with energy shifts,"}},
  };
  // approx is set after model() because the reset clears it.
  for (const auto& c : cases) {
    model(c.sites, c.mode, c.letters);
    data::approx = 1;
    c.make();
    run();
    EXPECT_EQ(report(), c.lines) << c.what;
  }

  // A single isotropic site: a notice, then the full model, which computes the
  // tensor as well.
  model(1, "sim", "mt");
  data::approx = 1;
  expect_passed();
  EXPECT_EQ(report(), (std::vector<std::string>{"Cannot apply Approx mode to a single centre"}));
  EXPECT_EQ(data::approx, 0);
  EXPECT_EQ(data::mag_intlevel, -2);
}

TEST_F(Validate, DefaultListsProgressAndFitMethod) {
  model(2, "sim", "stmech");
  data::epr_numf = 1;
  data::epr_freqs.allocate(1);
  data::sus_numt = 250;
  data::mag_numb = -3;  // a negative count adds nothing
  data::epr_numb = 100;
  data::zee_numb = 1000;  // z not requested
  expect_passed();
  // With no list given, each requested property gets its default: s and t at 0.01, four
  // magnetization temperatures from 2 to 20, e at 5.0, c at 7.0 and h at 0.1.
  ASSERT_EQ(data::sus_numb, 1);
  EXPECT_EQ(data::sus_fields(1), 0.01);
  ASSERT_EQ(data::tensor_numb, 1);
  EXPECT_EQ(data::tensor_fields(1), 0.01);
  ASSERT_EQ(data::mag_numt, 4);
  EXPECT_EQ(data::mag_temps(1), 2.0);
  EXPECT_EQ(data::mag_temps(4), 20.0);
  ASSERT_EQ(data::epr_numt, 1);
  EXPECT_EQ(data::epr_temps(1), 5.0);
  ASSERT_EQ(data::mce_numb, 1);
  EXPECT_EQ(data::mce_fields(1), 7.0);
  ASSERT_EQ(data::heat_numb, 1);
  EXPECT_EQ(data::heat_fields(1), 0.1);
  // s 1 + t 1 + m 0 + e 100 + c 1 + h 1.
  EXPECT_EQ(data::global_total, 104);

  // Given lists stay; no default outside sim/fit/sur; no total outside sim.
  model(2, "fit", "s");
  data::sus_numb = 2;
  data::sus_fields.allocate(2);
  targets_fit({{"ti", 0, 0, 0}});
  expect_passed();
  EXPECT_EQ(data::sus_numb, 2);
  EXPECT_EQ(data::global_total, 0);
  EXPECT_EQ(data::fitmethod, "powell");  // one parameter
  // Targets allocated two rows (np + 1), and validation leaves a single one for Powell's method.
  EXPECT_EQ(data::fit_vec.extent(1), 1);

  model(2, "fit", "s");
  targets_fit({{"ti", 0, 0, 0}, {"gf", 1, 4, 0}});
  expect_passed();
  // Two parameters switch the method to simplex.
  EXPECT_EQ(data::fitmethod, "simplex");

  model(2, "cou", "m");
  expect_passed();
  // A report mode gets no default lists.
  EXPECT_EQ(data::mag_numt, 0);

  model(2, "sim", "m");
  data::approx = 1;
  data::mag_numb = 5;
  expect_passed();
  // The approximate mode also leaves no total.
  EXPECT_EQ(data::global_total, 0);
}

TEST_F(Validate, IonPresetCrystalFieldsScaled) {
  model(2, "sim", "m");
  // With an ion preset, each crystal-field term and its strain is multiplied by its rank's factor.
  // a6 = 1 therefore becomes exactly sf6.
  data::done_ion = 1;
  data::sf2(1) = -2.0 / 315.0;
  data::sf4(1) = -8.0 / 135135.0;
  data::sf6(1) = 4.0 / 3864861.0;
  data::a2(1, 2) = 10.0;
  data::a4(1, -4) = 3.0;
  data::a6(1, 0) = 1.0;
  data::epr_strain_a2(1, 2) = 0.5;
  data::singlextal = 1;
  expect_passed();
  EXPECT_EQ(data::a2(1, 2), 10.0 * (-2.0 / 315.0));
  EXPECT_EQ(data::a4(1, -4), 3.0 * (-8.0 / 135135.0));
  EXPECT_EQ(data::a6(1, 0), 4.0 / 3864861.0);
  EXPECT_EQ(data::epr_strain_a2(1, 2), 0.5 * (-2.0 / 315.0));

  // In both variants the written value stays unscaled, whether nooef is set alongside done_ion or
  // there is no ion preset.
  for (int variant = 0; variant < 2; ++variant) {
    model(1, "sim", "m");
    data::done_ion = variant == 0 ? 1 : 0;  // nooef, or a ****Spin model
    data::nooef = variant == 0 ? 1 : 0;
    data::sf2(1) = 0.5;
    data::a2(1, 0) = 10.0;
    data::singlextal = 1;
    expect_passed();
    EXPECT_EQ(data::a2(1, 0), 10.0) << variant;
  }
}

}  // namespace
