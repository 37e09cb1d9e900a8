// The run driver: what a job calls per operation mode and in which order, the
// model preparation it hands to the calculators, and its checks of the names.
//
// The routines of the other subsystems are replaced by recording stand-ins that
// write their name into the run log, so the log shows headings and calls in one
// sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/exp_tables.h"
#include "data/job_lock.h"
#include "data/plot_feed.h"
#include "data/results.h"
#include "data/run_log.h"
#include "data/state.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "support/tolerances.h"
#include "zan_driver.h"

namespace {

using Strings = std::vector<std::string>;
using data::RArr;

// What the recording input reader stores.
struct Job {
  // Defaults of a job: simulation mode with the letter "l" only, no approximation and two sites;
  // SetUp restores them before each test.
  std::string mode = "sim";
  std::string letters = "l";
  int approx = 0;
  int n = 2;
  // Runs at the end of fake_reader, after every array is allocated and filled, so a test can both
  // overwrite defaults and write into the allocated arrays.
  std::function<void()> extra;  // further settings of a test
};
// fake_reader takes no arguments, so a test's settings reach it only through this global.
Job g_job;
// Stays 0 when the driver refuses a job before reading its input; several tests check exactly
// that.
int g_reader_calls = 0;

// Values the calculators received.
struct Seen {
  // Values are taken at site 1 except a2_site2, which shows whether site 2 was left alone.
  double a2_0 = 0, a2_2 = 0, a2_m2 = 0, a4_4 = 0, a6_4 = 0, a2_site2 = 0;
  double strain_a2_0 = 0, strain_a4_4 = 0, strain_a6_4 = 0;
  double g11 = 0, g22 = 0, g33 = 0, ex12_11 = 0, ex12_22 = 0, ex21_11 = 0;
  double linewidth = 0, mosaic = 0;
  double impquant = 0, sus_tip = 0, sus_zj = 0, debye = 0;
  // Starts true so that a test expecting false fails when pert_prep is never called.
  bool pert_vecs_allocated_on_entry = true;
  int subdim = 0;
};
Seen g_seen;

void note(const std::string& what) { data::output_text(what); }

// Copies what a calculator would see: parameters from p, strain values from the data globals
// directly.
void look(const data::ModelParams& p) {
  g_seen.a2_0 = p.a2(1, 0);
  g_seen.a2_2 = p.a2(1, 2);
  g_seen.a2_m2 = p.a2(1, -2);
  g_seen.a4_4 = p.a4(1, 4);
  g_seen.a6_4 = p.a6(1, 4);
  g_seen.a2_site2 = p.a2(2, 0);
  g_seen.strain_a2_0 = data::epr_strain_a2(1, 0);
  g_seen.strain_a4_4 = data::epr_strain_a4(1, 4);
  g_seen.strain_a6_4 = data::epr_strain_a6(1, 4);
  g_seen.g11 = p.gmat(1, 1, 1);
  g_seen.g22 = p.gmat(2, 2, 1);
  g_seen.g33 = p.gmat(3, 3, 1);
  g_seen.ex12_11 = p.exmat(1, 1, 1, 2);
  g_seen.ex12_22 = p.exmat(2, 2, 1, 2);
  g_seen.ex21_11 = p.exmat(1, 1, 2, 1);
}

// The per-site arrays the input reader allocates, with a diagonal g and exchange.
void fake_reader() {
  using namespace data;
  ++g_reader_calls;
  note("smart_reading");
  operationmode = g_job.mode;
  operationmodeb = g_job.letters;
  approx = g_job.approx;
  const int n = g_job.n;
  num_sites = n;
  twos.allocate(n);
  job.model.allocate(n);
  job.epr.allocate_site_arrays(n);
  gfactor.allocate(3, n);
  jss.allocate(n, n, 3);
  force_cubic.allocate(n);
  d_not_b20.allocate(n);
  do_rotate.allocate(n);
  do_exrotate.allocate(n, n);
  // Every site gets g = diag(1, 2, 3) and every pair the same diagonal exchange; the rotation test
  // relies on the unequal x and y entries to see a swap.
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= 3; ++k) {
      gmat(k, k, i) = k;
      for (int j = 1; j <= n; ++j) exmat(k, k, i, j) = k;
    }
  // No EPR subspace by default and one linewidth set of three, so exact EPR runs unless a test
  // asks otherwise.
  epr_do_subspace = 0;
  epr_subdim = 0;
  epr_linewidth.allocate(1, 3);
  epr_voigt.allocate(1);
  epr_mosaic.allocate(1);
  impquant = 0.0;
  if (g_job.extra) g_job.extra();
}

using M = const data::ModelParams&;
using E = const data::EprInputs&;

data::DriverServices recording_services() {
  data::DriverServices s = data::default_driver_services();
  s.smart_reading = &fake_reader;
  // 4 matches the 4 x 4 vectors and 4 values pert_prep allocates.
  s.set_totaldim = [] {
    note("set_totaldim");
    data::totaldim = 4;
  };
  s.couple_states = [](int report) { note("couple_states " + std::to_string(report)); };
  s.construct_map = [] { note("construct_map"); };
  s.read_exp_data = [] { note("read_exp_data"); };
  s.send_exp_data_to_gui = [] { note("send_exp_data_to_gui"); };
  s.calc_mag = [](M p, double imp) {
    note("calc_mag");
    look(p);
    g_seen.impquant = imp;
  };
  s.calc_mce = [](M) { note("calc_mce"); };
  s.calc_sus = [](M, double tip, double zj, double imp) {
    note("calc_sus");
    g_seen.sus_tip = tip;
    g_seen.sus_zj = zj;
    g_seen.impquant = imp;
  };
  s.calc_tensor = [](M) { note("calc_tensor"); };
  s.calc_zee = [](M) { note("calc_zee"); };
  s.calc_epr = [](M, E e) {
    note("calc_epr");
    g_seen.linewidth = e.linewidth(1, 2);
    g_seen.mosaic = e.mosaic(1);
  };
  // Records whether the driver handed over freed arrays before allocating them, as the real
  // preparation would.
  s.pert_prep = [](M, data::CArr<2>& vecs, RArr<1>& vals) {
    note("pert_prep");
    g_seen.pert_vecs_allocated_on_entry = vecs.allocated() || vals.allocated();
    vecs.allocate(4, 4);
    vals.allocate(4);
  };
  s.pert_epr = [](int subdim, const data::CArr<2>&, const RArr<1>&, M, E e) {
    note("pert_epr");
    g_seen.subdim = subdim;
    g_seen.linewidth = e.linewidth(1, 2);
    g_seen.mosaic = e.mosaic(1);
  };
  s.calc_heat_capacity = [](M, const double lattice[2], double) {
    note("calc_heat_capacity");
    g_seen.debye = lattice[0];
  };
  s.calc_states = [](M) { note("calc_states"); };
  s.calc_coupled_props = [](const data::RArr<3>&, const RArr<2>&, double, double, double,
                            const double[2]) {
    note("calc_coupled_props");
  };
  s.print_results = [] { note("print_results"); };
  s.print_matrix_elements = [](M p) {
    note("print_matrix_elements");
    look(p);
  };
  s.site_operators = [] { note("site_operators"); };
  s.print_wave_function = [](M p) {
    note("print_wave_function");
    look(p);
  };
  s.run_fit = [] { note("run_fit"); };
  s.run_survey = [] { note("run_survey"); };
  return s;
}

// Each test installs the recording services, runs one job in a fresh folder and reads the run log.
class Driver : public ::testing::Test {
 protected:
  zan_test::TempDir dir;

  void SetUp() override {
    g_job = Job{};
    g_seen = Seen{};
    g_reader_calls = 0;
    data::driver_services() = recording_services();
  }
  // Also clears the abort flag, which a failed job leaves set and which would otherwise stop the
  // next test's job.
  void TearDown() override {
    data::driver_services() = data::default_driver_services();
    return_all.store(0);
  }

  void run() { zan_test::run_job(dir.str(), "job"); }

  // The lines between "Job: job" and the closing banner.
  static Strings body() { return zan_test::run_log_body("job"); }
  // Cuts the line at " on " so the comparison does not depend on what follows it.
  static std::string ending() {
    for (const auto& line : zan_test::recording().text)
      if (line.rfind("ZAN exits", 0) == 0) return line.substr(0, line.find(" on "));
    return "";
  }
};

// The letters are scrambled, but the calls come in the order m, c, s, t, z, e, h, l, each after
// its heading, and print_results last.
TEST_F(Driver, SimulationCallsTheCalculatorsInFixedLetterOrder) {
  g_job.letters = "hezmtcsl";
  run();
  EXPECT_EQ(body(), (Strings{"smart_reading", "set_totaldim", "construct_map", "read_exp_data",
                             "send_exp_data_to_gui", "Simulation of:", "  Magnetization",
                             "calc_mag", "  MCE", "calc_mce", "  Susceptibility", "calc_sus",
                             "  Susceptibility Tensor", "calc_tensor", "  Zeeman Effect",
                             "calc_zee", "  EPR", "calc_epr", "  Heat Capacity",
                             "calc_heat_capacity", "  States", "calc_states",
                             "print_results"}));
  EXPECT_EQ(ending(), "ZAN exits normally");
}

// With approx = 1 couple_states 0 replaces construct_map, and all headings come first, followed by
// a single calc_coupled_props for all quantities.
TEST_F(Driver, ApproximationSendsHeadingsThenTheTotalSpinCalculator) {
  g_job.letters = "ms";
  g_job.approx = 1;
  run();
  EXPECT_EQ(body(), (Strings{"smart_reading", "set_totaldim", "couple_states 0", "read_exp_data",
                             "send_exp_data_to_gui", "Simulation of:", "  Magnetization",
                             "  Susceptibility", "calc_coupled_props", "print_results"}));
}

// l, g and d each want states, yet calc_states runs once under one heading; the first five lines
// are the common preparation steps.
TEST_F(Driver, LevelsAndGTensorsShareOneStatesCalculation) {
  g_job.letters = "lgd";
  run();
  const Strings b = body();
  EXPECT_EQ(Strings(b.begin() + 5, b.end()),
            (Strings{"Simulation of:", "  States", "calc_states", "print_results"}));
}

TEST_F(Driver, SimulationHandsItsExtraArgumentsToTheCalculators) {
  g_job.letters = "msh";
  g_job.extra = [] {
    data::impquant = 0.02;
    data::sus_tip = 1e-4;
    data::sus_zj = -0.1;
    data::heat_lattice[0] = 120.0;
  };
  run();
  EXPECT_EQ(g_seen.impquant, 0.02);
  EXPECT_EQ(g_seen.sus_tip, 1e-4);
  EXPECT_EQ(g_seen.sus_zj, -0.1);
  EXPECT_EQ(g_seen.debye, 120.0);
}

// Exact equality holds only for one conversion: 1 GHz times 1e9 times Planck's constant in joules,
// and 180 degrees to pi radians; a second conversion would scale again.
TEST_F(Driver, EprUnitsAreConvertedOnceBeforeTheSubspaceCalculation) {
  g_job.letters = "e";
  g_job.extra = [] {
    data::epr_do_subspace = 1;
    data::epr_subdim = 3;
    data::epr_linewidth(1, 2) = 1.0;  // GHz
    data::epr_mosaic(1) = 180.0;      // degrees
    data::epr_pert_vecs.allocate(2, 2);
    data::epr_pert_vals.allocate(2);
  };
  run();
  const Strings b = body();
  EXPECT_EQ(Strings(b.begin() + 5, b.end()),
            (Strings{"Simulation of:", "  EPR", "pert_prep", "pert_epr", "print_results"}));
  // The 2 x 2 arrays the extra settings allocated were freed before pert_prep ran.
  EXPECT_FALSE(g_seen.pert_vecs_allocated_on_entry);
  EXPECT_EQ(g_seen.subdim, 3);
  EXPECT_EQ(g_seen.linewidth, 1.0 * 1e9 * 6.62606957e-34);
  EXPECT_EQ(g_seen.mosaic, 180.0 * 3.141592653589793 / 180.0);
}

TEST_F(Driver, ExactEprGetsTheConvertedWidths) {
  g_job.letters = "e";
  g_job.extra = [] {
    data::epr_linewidth(1, 2) = 9.5;
    data::epr_mosaic(1) = 2.0;
  };
  run();
  EXPECT_EQ(g_seen.linewidth, 9.5 * 1e9 * 6.62606957e-34);
  EXPECT_EQ(g_seen.mosaic, 2.0 * 3.141592653589793 / 180.0);
}

// Letters without a fittable quantity, t, z and x, get no heading; "tz" leaves only "Fit of:".
TEST_F(Driver, FitAndSurveySendHeadingsOfFittableLettersOnly) {
  struct Case {
    const char* mode;
    const char* letters;
    Strings tail;
  };
  const Case cases[] = {
      {"fit", "tz", {"Fit of:", "run_fit"}},
      {"fit", "dglhescmx",
       {"Fit of:", "  Magnetization", "  MCE", "  Susceptibility", "  EPR", "  Heat Capacity",
        "  Energy Levels", "  G-tensors", "  G-tensors (dirs)", "run_fit"}},
      {"sur", "sm", {"Survey of:", "  Magnetization", "  Susceptibility", "run_survey"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.letters);
    g_job.mode = c.mode;
    g_job.letters = c.letters;
    run();
    const Strings b = body();
    ASSERT_GE(b.size(), 5u);
    EXPECT_EQ(Strings(b.begin(), b.begin() + 5),
              (Strings{"smart_reading", "set_totaldim", "construct_map", "read_exp_data",
                       "send_exp_data_to_gui"}));
    EXPECT_EQ(Strings(b.begin() + 5, b.end()), c.tail);
    EXPECT_EQ(ending(), "ZAN exits normally");
  }
}

// cou passes 1 to couple_states and skips the map; none of the three reads experimental tables or
// sends plot data.
TEST_F(Driver, OtherModesNeitherReadTablesNorFeedThePlots) {
  struct Case {
    const char* mode;
    Strings body;
  };
  const Case cases[] = {
      {"cou", {"smart_reading", "set_totaldim", "couple_states 1"}},
      {"mat",
       {"smart_reading", "set_totaldim", "construct_map", "Matrix Elements",
        "print_matrix_elements", "site_operators"}},
      {"wav",
       {"smart_reading", "set_totaldim", "construct_map", "Wavefunction", "print_wave_function"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    g_job.mode = c.mode;
    run();
    EXPECT_EQ(body(), c.body);
    EXPECT_EQ(ending(), "ZAN exits normally");
    EXPECT_TRUE(zan_test::recording().plot_data.empty());
  }
}

// An unknown mode stops right after reading, before set_totaldim.
TEST_F(Driver, AnUnknownModeIsRefusedBeforeAnythingElse) {
  g_job.mode = "eig";
  run();
  EXPECT_EQ(body(), (Strings{"smart_reading", "Invalid OpMode, please check input"}));
  EXPECT_EQ(ending(), "ZAN exits erroneously");
}

// A "kill " control from the reader ends the job: the last text line is a row of 60 '=' and no
// later step runs.
TEST_F(Driver, AFailedInputEndsTheJobAfterTheKillBanner) {
  data::driver_services().smart_reading = [] {
    note("smart_reading");
    data::control("kill ");
  };
  run();
  const Strings text = zan_test::recording().text;
  EXPECT_EQ(body(), (Strings{"smart_reading"}));
  EXPECT_EQ(text.back(), std::string(60, '='));
  EXPECT_EQ(ending(), "ZAN exits erroneously");
}

// After the kill in calc_mag neither the Susceptibility heading nor calc_sus appears.
TEST_F(Driver, AFailureInOneCalculatorSilencesTheRest) {
  g_job.letters = "ms";
  data::driver_services().calc_mag = [](M, double) {
    note("calc_mag");
    data::control("kill ");
  };
  run();
  const Strings b = body();
  EXPECT_EQ(Strings(b.begin() + 5, b.end()), (Strings{"Simulation of:", "  Magnetization",
                                                      "calc_mag"}));
  EXPECT_EQ(ending(), "ZAN exits erroneously");
}

TEST_F(Driver, SimulationImposesCubicRelationsAndDOnce) {
  g_job.letters = "m";
  g_job.extra = [] {
    using namespace data;
    force_cubic(1) = 1;
    a4(1, 0) = 0.1;
    a6(1, 0) = 0.01;
    epr_strain_a4(1, 0) = 0.2;
    epr_strain_a6(1, 0) = 0.02;
    d_not_b20(1) = 1;
    a2(1, 0) = 3.0;
    epr_strain_a2(1, 0) = 0.3;
    a2(2, 0) = 3.0;
  };
  run();
  EXPECT_DOUBLE_EQ(g_seen.a4_4, 0.5);
  EXPECT_DOUBLE_EQ(g_seen.a6_4, -0.21);
  EXPECT_DOUBLE_EQ(g_seen.strain_a4_4, 1.0);
  EXPECT_DOUBLE_EQ(g_seen.strain_a6_4, -0.42);
  EXPECT_EQ(g_seen.a2_0, 1.0);
  EXPECT_DOUBLE_EQ(g_seen.strain_a2_0, 0.1);
  EXPECT_EQ(g_seen.a2_site2, 3.0);  // a site without the flags is left alone
}

// In operator output a4(1,4) keeps its input 0.7 instead of 5 times 0.1, while the D flag still
// turns 3.0 into 1.0.
TEST_F(Driver, OperatorOutputKeepsTheInputCrystalFieldButTakesD) {
  g_job.mode = "mat";
  g_job.extra = [] {
    using namespace data;
    force_cubic(1) = 1;
    a4(1, 0) = 0.1;
    a4(1, 4) = 0.7;
    d_not_b20(1) = 1;
    a2(1, 0) = 3.0;
  };
  run();
  EXPECT_EQ(g_seen.a4_4, 0.7);
  EXPECT_EQ(g_seen.a2_0, 1.0);
}

// cfp_rot(1,1) is the site's angle about z and ex_rot(1,2,1) the pair's; the pair (2,1) keeps its
// unrotated 1.0 exactly.
TEST_F(Driver, SiteAndPairRotationsReachTheCalculators) {
  g_job.letters = "m";
  g_job.extra = [] {
    using namespace data;
    do_rotate(1) = 1;
    cfp_rot(1, 1) = 90.0;  // about z
    a2(1, 0) = 1.0;
    a2(1, 2) = 0.4;
    a2(1, -2) = 0.3;
    do_exrotate(1, 2) = 1;
    ex_rot(1, 2, 1) = 90.0;
  };
  run();
  // A quarter turn about z swaps x and y of g and of the (1,2) exchange only,
  // keeps B20 and changes the sign of B2±2.
  EXPECT_NEAR(g_seen.g11, 2.0, zan_test::kShortSums);
  EXPECT_NEAR(g_seen.g22, 1.0, zan_test::kShortSums);
  EXPECT_NEAR(g_seen.g33, 3.0, zan_test::kShortSums);
  EXPECT_NEAR(g_seen.ex12_11, 2.0, zan_test::kShortSums);
  EXPECT_NEAR(g_seen.ex12_22, 1.0, zan_test::kShortSums);
  EXPECT_EQ(g_seen.ex21_11, 1.0);
  EXPECT_NEAR(g_seen.a2_0, 1.0, zan_test::kShortSums);
  EXPECT_NEAR(g_seen.a2_2, -0.4, zan_test::kShortSums);
  EXPECT_NEAR(g_seen.a2_m2, -0.3, zan_test::kShortSums);
}

// ZanFort is called directly with the set flag; the job ends without reading input and leaves the
// flag at 1.
TEST_F(Driver, AnAbortFlagSetBeforeTheJobIsKept) {
  zan_test::reset_recording();
  return_all.store(1);
  const std::string d = dir.str();
  // The entry takes each name's byte length through a pointer to a 64-bit integer.
  const std::int64_t dl = static_cast<std::int64_t>(d.size()), jl = 3;
  ZanFort(d.data(), &dl, "job", &jl, zan_test::kGuiHandle);
  EXPECT_EQ(return_all.load(), 1);
  EXPECT_EQ(g_reader_calls, 0);
}

// Covers a job that ends normally and one killed in calc_sus; both leave no allocated model state
// and no pending free.
TEST_F(Driver, TheModelStateIsFreedWhenTheJobReturns) {
  for (const char* letters : {"m", "ms"}) {
    SCOPED_TRACE(letters);
    g_job.letters = letters;
    if (std::string(letters) == "ms") {
      data::driver_services().calc_sus = [](M, double, double, double) {
        data::control("kill ");
      };
    }
    run();
    EXPECT_FALSE(data::a2.allocated());
    EXPECT_FALSE(data::gmat.allocated());
    EXPECT_FALSE(data::free_pending());
  }
}

// Names whose characters do not fit or that would leave the folder are refused before reading; NUL
// is embedded through the length constructor of std::string.
TEST_F(Driver, NamesThatDoNotFitOrLeaveTheFolderAreRefused) {
  struct Case {
    std::string dir, job, message;
  };
  const std::string ok_dir = dir.str();
  // 10001 bytes is one past the limit in each name; the passing case at 10000 follows the loop.
  const Case cases[] = {
      {ok_dir, "sub/job", "Job name must not contain \"/\" or NUL characters"},
      {ok_dir, std::string("jo\0b", 4), "Job name must not contain \"/\" or NUL characters"},
      {ok_dir, std::string(10001, 'j'), "Job name is longer than 10000 bytes"},
      {std::string(10001, 'd'), "job", "Working directory name is longer than 10000 bytes"},
      {ok_dir + std::string("\0x", 2), "job",
       "Working directory name must not contain NUL characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    zan_test::run_job(c.dir, c.job);
    const Strings text = zan_test::recording().text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], c.message);
    EXPECT_EQ(ending(), "ZAN exits erroneously");
    EXPECT_EQ(g_reader_calls, 0);
  }
  // 10000 bytes are accepted (the reader then runs).
  zan_test::run_job(ok_dir, std::string(10000, 'j'));
  EXPECT_EQ(g_reader_calls, 1);
}

// A whole simulation with the real table reader, plot feed and result writer in
// a folder whose name is not ASCII: the calculator fills chi*T of a free S = 1/2
// with g = 2 (Curie constant 0.375 cm3 K/mol) on the sweep grid.
TEST_F(Driver, SimulationWritesItsResultTablesInAUtf8Folder) {
  data::DriverServices& s = data::driver_services();
  s.read_exp_data = &data::read_exp_data;
  s.send_exp_data_to_gui = &data::send_exp_data_to_gui;
  s.print_results = &data::print_results;
  s.calc_sus = [](M, double, double, double) {
    for (int i = 1; i <= data::sus_numt; ++i) data::sus_calc(1, i) = 0.375;
  };
  g_job.letters = "s";
  g_job.extra = [] {
    // A linear sweep of 3 temperatures from 2 to 300 K steps by (300 - 2) / 2 = 149: 2, 151 and
    // 300, the rows of the expected table.
    data::sus_numt = 3;
    data::sus_low_temp = 2.0;
    data::sus_high_temp = 300.0;
    data::sus_sweep_scale = "lin";
    data::sus_numb = 1;
    data::sus_fields.allocate(1);
    data::sus_fields(1) = 0.1;
    data::sus_exp_numt = data::sus_exp_numb = 0;
    data::high_prec = 0;
  };
  // The bytes C3 9C encode one non-ASCII character in UTF-8, so the folder name is multibyte.
  const std::string folder = dir.str() + "/Messungen_\xC3\x9C";
  std::filesystem::create_directory(folder);
  zan_test::run_job(folder, "job");
  EXPECT_EQ(ending(), "ZAN exits normally") << zan_test::text_log();
  EXPECT_EQ(zan_test::read_file(folder + "/job_sus.res"),
            "  0.200000E+001  0.375000E+000\n"
            "  0.151000E+003  0.375000E+000\n"
            "  0.300000E+003  0.375000E+000\n");
  EXPECT_EQ(zan_test::recording().signals, (Strings{"susE"}));
  EXPECT_EQ(zan_test::values_of("susCalB"), (std::vector<double>{0.1}));
}

TEST_F(Driver, AnExceptionEndsTheJobWithAReportAndTheKillStep) {
  struct Case {
    const char* name;
    // The cases' lambdas capture nothing, so they convert to this plain function pointer.
    void (*calculator)(M, double);
    const char* report;
  };
  // std::bad_alloc gets the memory message, other std::exception types their what() text after
  // "Internal error: ", and anything else the bare "Internal error".
  const Case cases[] = {
      {"memory", [](M, double) { throw std::bad_alloc(); },
       "Not enough memory for this job, please check input"},
      {"library", [](M, double) { throw std::length_error("vector::reserve"); },
       "Internal error: vector::reserve"},
      {"anything else", [](M, double) { throw 42; }, "Internal error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data::driver_services().calc_mag = c.calculator;
    g_job.letters = "m";
    run();
    const Strings b = body();
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.back(), c.report);
    EXPECT_EQ(ending(), "ZAN exits erroneously");
    EXPECT_NE(return_all.load(), 0);
    EXPECT_FALSE(data::twos.allocated());  // the model state is freed
    EXPECT_FALSE(data::free_pending());
  }
}

// A held lock on the same folder and job makes the driver refuse before the reader; once released,
// the job runs and its lock file is removed when it ends.
TEST_F(Driver, ASecondRunOfARunningJobIsRefused) {
  data::JobLock running;  // the run of another window
  ASSERT_EQ(running.acquire(dir.str(), "job"), data::JobLock::locked);
  run();
  EXPECT_EQ(body(), (Strings{"Job job is already running in this folder",
                             "Wait until that run has ended, or stop it"}));
  EXPECT_EQ(ending(), "ZAN exits erroneously");
  EXPECT_EQ(g_reader_calls, 0);
  running.release();
  run();
  EXPECT_EQ(ending(), "ZAN exits normally");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "job.lock"));  // held only while running
}

}  // namespace
