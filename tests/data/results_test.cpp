// Result tables: golden rows, which tables a job writes, and the copy of a
// result table back as the matching experimental table.
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "data/exp_tables.h"
#include "data/results.h"
#include "table_job.h"

namespace {

using data::print_results;
using zan_test::TableJob;
using Strings = std::vector<std::string>;

// Every element of b within the relative tolerance of a, both in storage order.
template <class A, class B>
void expect_close(const A& a, const B& b, double rel, const char* what) {
  // Sizes must match first, or the flat loop could read past the shorter array. Each element is
  // compared through data() in storage order, within rel times the expected value's magnitude.
  // With rel 5e-7 and b = 0.123 the allowed error is about 6.2e-8, and an expected 0 must match
  // exactly.
  ASSERT_EQ(a.size(), b.size()) << what;
  for (data::Index k = 0; k < a.size(); ++k)
    EXPECT_NEAR(a.data()[k], b.data()[k], rel * std::fabs(b.data()[k])) << what << " " << k;
}

// Fills a small job's result arrays, which print_results writes and the tests read back. rows
// splits one table into lines, and files lists the names in the job folder.
class Results : public TableJob {
 protected:
  // Every result array of a small job: 2 second-axis values per table, 3 grid
  // points, 4 levels, 2 g-tensors.
  void all_results() {
    using namespace data;
    // Each property gets a second-axis list of 2 values and a grid of 3 points. Every calc array
    // below is therefore sized (2, 3), indexed from 1 as (second axis, grid point).
    list(sus_fields, sus_numb, {0.1, 1.0});
    list(tensor_fields, tensor_numb, {0.1, 1.0});
    list(mag_temps, mag_numt, {2.0, 4.0});
    list(mce_fields, mce_numb, {1.0, 2.0});
    list(heat_fields, heat_numb, {0.1, 1.0});
    list(epr_freqs, epr_numf, {6.2e-24, 2.3e-23});
    list(epr_temps, epr_numt, {2.0, 5.0, 10.0});
    list(sus_temps, sus_numt, {2.0, 10.0, 300.0});
    list(tensor_temps, tensor_numt, {5.0, 50.0, 150.0});
    list(mag_fields, mag_numb, {0.5, 1.0, 7.0});
    list(mce_temps, mce_numt, {3.0, 4.0, 5.0});
    list(heat_temps, heat_numt, {1.0, 2.5, 4.0});
    list(epr_fields, epr_numb, {0.3, 0.31, 0.32});
    list(zee_fields, zee_numb, {0.0, 1.0, 2.0});
    sus_calc.allocate(2, 3);
    // The tensor holds 6 components per point, and the EPR array 3 temperatures per frequency and
    // field. zee_calc has one row per level, so totaldim must not exceed the 4 entries of cm
    // below.
    tensor_calc.allocate(2, 3, 6);
    mag_calc.allocate(2, 3);
    mce_calc.allocate(2, 3);
    heat_calc.allocate(2, 3);
    epr_calc.allocate(2, 3, 3);
    zee_calc.allocate(totaldim, 3);
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 2; ++j) {
        // Values encode their indices, so a golden row shows where each came from. sus_calc(1, 3)
        // = 0.13 and sus_calc(2, 3) = 0.23 appear in row 3 of job_sus.res beside the temperature
        // 300.
        sus_calc(j, i) = 0.1 * j + 0.01 * i;
        mag_calc(j, i) = -0.5 * j + 1.25 * i;
        mce_calc(j, i) = 1.5 * j + 0.001 * i;
        heat_calc(j, i) = 2e-3 * j + 3e-5 * i;
        // Tensor components read 100·i + 10·j + c, so 111 to 116 and 121 to 126 fill the first
        // grid row; epr_calc(j, t, i) follows the same pattern.
        for (int c = 1; c <= 6; ++c) tensor_calc(j, i, c) = 100 * i + 10 * j + c;
        for (int t = 1; t <= 3; ++t) epr_calc(j, t, i) = 100 * i + 10 * j + t;
      }
      // zee_calc(k, 2) = -1.5·k + 2 gives 0.5, -1, -2.5 and -4, the levels of the second Zeeman
      // row.
      for (int k = 1; k <= totaldim; ++k) zee_calc(k, i) = -1.5 * k + i;
    }
    levs_calc.allocate(totaldim);
    const double cm[] = {-3.0, -3.0, 9.3371, 120.5};
    // Levels in cm⁻¹ times energyconvert. The written table shows 0, 0, 12.3371 and 123.5, so it
    // holds them back in these units, above the lowest level of -3.
    for (int k = 1; k <= totaldim; ++k) levs_calc(k) = cm[k - 1] * energyconvert;
    // Two g-tensors: g_calc(k, i) holds their principal values, and gdir_calc(k, a, i) holds
    // component k of axis a. Axes are taken row by row from axes, so the first tensor's axes are
    // (1, 0, 0), (0, 0.6, 0.8) and (0, -0.8, 0.6).
    g_numcalc = 2;
    g_calc.allocate(3, 2);
    gdir_calc.allocate(3, 3, 2);
    const double g[2][3] = {{1.9, 2.0, 2.1}, {0.5, 4.25, 8.0}};
    const double axes[2][9] = {{1, 0, 0, 0, 0.6, 0.8, 0, -0.8, 0.6},
                               {0, 0, 1, 0, 1, 0, -1, 0, 0}};
    for (int i = 1; i <= 2; ++i) {
      for (int k = 1; k <= 3; ++k) g_calc(k, i) = g[i - 1][k - 1];
      for (int a = 1; a <= 3; ++a)
        for (int k = 1; k <= 3; ++k) gdir_calc(k, a, i) = axes[i - 1][3 * (a - 1) + k - 1];
    }
  }

  // getline drops each newline, so a table ending in one gives no empty last row.
  Strings rows(const std::string& name) const {
    std::istringstream in(dir.read(name));
    Strings out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // Names only, in sorted order, so a set of expected names compares directly.
  std::set<std::string> files() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      out.insert(e.path().filename().string());
    return out;
  }
};

// The letters passed to use select the tables; WhichTablesAJobWrites gives the letter of each. Row
// 1 of job_mag.res is field 0.5, then -0.5·1 + 1.25 = 0.75 and -0.5·2 + 1.25 = 0.25. Every grid
// table has one row per point, 3 here. A G row is 12 values of 10 characters: 3 principal values
// and three axes.
TEST_F(Results, GoldenRowsOfEveryTable) {
  all_results();
  use("sim", "lmstgcehz");
  print_results();
  ASSERT_FALSE(killed());
  EXPECT_EQ(rows("job_levels.res"),
            (Strings{"  0.000000E+000", "  0.000000E+000", "  0.123371E+002",
                     "  0.123500E+003"}));
  EXPECT_EQ(rows("job_mag.res")[0], "  0.500000E+000  0.750000E+000  0.250000E+000");
  EXPECT_EQ(rows("job_sus.res")[2], "  0.300000E+003  0.130000E+000  0.230000E+000");
  EXPECT_EQ(rows("job_tensor.res")[0],
            "  0.500000E+001  0.111000E+003  0.112000E+003  0.113000E+003  0.114000E+003"
            "  0.115000E+003  0.116000E+003  0.121000E+003  0.122000E+003  0.123000E+003"
            "  0.124000E+003  0.125000E+003  0.126000E+003");
  EXPECT_EQ(rows("job_G.res"),
            (Strings{"    1.9000    2.0000    2.1000    1.0000    0.0000    0.0000"
                     "    0.0000    0.6000    0.8000    0.0000   -0.8000    0.6000",
                     "    0.5000    4.2500    8.0000    0.0000    0.0000    1.0000"
                     "    0.0000    1.0000    0.0000   -1.0000    0.0000    0.0000"}));
  EXPECT_EQ(rows("job_mce.res")[1], "  0.400000E+001  0.150200E+001  0.300200E+001");
  EXPECT_EQ(rows("job_heat.res")[0], "  0.100000E+001  0.203000E-002  0.403000E-002");
  // Frequency outer, temperature inner: f1 t1..t3, then f2 t1..t3.
  EXPECT_EQ(rows("job_epr.res")[0],
            "  0.300000E+000  0.111000E+003  0.112000E+003  0.113000E+003  0.121000E+003"
            "  0.122000E+003  0.123000E+003");
  EXPECT_EQ(rows("job_zeeman.res")[1],
            "  0.100000E+001  0.500000E+000 -0.100000E+001 -0.250000E+001 -0.400000E+001");
  for (const char* t : {"job_mag.res", "job_sus.res", "job_tensor.res", "job_mce.res",
                        "job_heat.res", "job_epr.res", "job_zeeman.res"})
    EXPECT_EQ(rows(t).size(), 3u) << t;
  EXPECT_EQ(rows("job_G.res")[0].size(), 120u);
  EXPECT_EQ(dir.read("job_levels.res").back(), '\n');
}

// With high_prec each value takes 24 characters: 3 per mag row give 72, and 12 per G row give 288.
// The G table writes two-digit exponents where the other tables write three. Offset 240 is the
// eleventh G value, the second component of the third axis, -0.8.
TEST_F(Results, HighPrecisionRows) {
  all_results();
  use("sim", "mg");
  data::high_prec = 1;
  data::mag_calc(2, 1) = -2.25;
  print_results();
  const Strings mag = rows("job_mag.res");
  EXPECT_EQ(mag[0],
            "  0.500000000000000E+000  0.750000000000000E+000 -0.225000000000000E+001");
  EXPECT_EQ(mag[0].size(), 72u);
  const Strings g = rows("job_G.res");
  EXPECT_EQ(g[0].size(), 288u);
  EXPECT_EQ(g[0].substr(0, 48), "   0.190000000000000E+01   0.200000000000000E+01");
  EXPECT_EQ(g[0].substr(240, 24), "  -0.800000000000000E+00");
}

// The sign of -0.0 is kept in the written value.
TEST_F(Results, NegativeZeroAsTheDescriptorWritesIt) {
  all_results();
  use("sim", "s");
  data::sus_calc(2, 2) = -0.0;
  print_results();
  EXPECT_EQ(rows("job_sus.res")[1], "  0.100000E+002  0.120000E+000 -0.000000E+000");
}

// Each case spoils one value before print_results and expects the two-line report, the earlier
// content of the table unchanged, and no .tmp file. The Mag case spoils the field grid, so grid
// columns are checked as well as results. 123456 needs 11 characters as 123456.0000, one more than
// the G table's width of 10, so it is refused as too large though finite.
TEST_F(Results, ATableThatIsNotFiniteEndsTheJobInsteadOfBeingWritten) {
  // The table of the previous run stays as it was; nothing of the new one is
  // left behind.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* letters;
    std::function<void()> spoil;
    const char* file;
    Strings report;
  };
  const Case cases[] = {
      {"s", [&] { data::sus_calc(2, 1) = inf; }, "job_sus.res",
       {"A value of the calculated susceptibility is not a finite number",
        "job_sus.res is not written, please check input"}},
      {"m", [&] { data::mag_fields(3) = -inf; }, "job_mag.res",
       {"A value of the calculated magnetization is not a finite number",
        "job_mag.res is not written, please check input"}},
      {"l", [&] { data::levs_calc(3) = nan; }, "job_levels.res",
       {"A value of the calculated energy levels is not a finite number",
        "job_levels.res is not written, please check input"}},
      // F10.4 would print asterisks.
      {"g", [&] { data::g_calc(2, 1) = 123456.0; }, "job_G.res",
       {"A value of the calculated g-tensors is too large for its table",
        "job_G.res is not written, please check input"}},
      {"h", [&] { data::heat_calc(1, 3) = nan; }, "job_heat.res",
       {"A value of the calculated heat capacity is not a finite number",
        "job_heat.res is not written, please check input"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    // table_job starts a fresh job and the folder is emptied, so files() and the previous-table
    // check see only this case's work.
    table_job();
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove(e.path());
    all_results();
    use("sim", c.letters);
    dir.write(c.file, "the previous run's table\n");
    c.spoil();
    print_results();
    EXPECT_EQ(messages(), c.report);
    EXPECT_EQ(dir.read(c.file), "the previous run's table\n");
    for (const std::string& f : files()) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
  }
}

// The mode and letters decide the tables, as the cases show. In simulation, l or g writes both
// levels and G, unless approx is 1, which leaves levels only. In fit mode each letter writes just
// its own table. z has no table in fit mode, and t none under approx 1. An unknown letter writes
// nothing.
TEST_F(Results, WhichTablesAJobWrites) {
  struct Case {
    const char* mode;
    const char* letters;
    int approx;
    std::set<std::string> written;
  };
  const Case cases[] = {
      {"sim", "l", 0, {"job_levels.res", "job_G.res"}},
      {"sim", "l", 1, {"job_levels.res"}},
      {"sim", "g", 0, {"job_levels.res", "job_G.res"}},
      {"sim", "d", 1, {"job_levels.res"}},
      {"fit", "l", 0, {"job_levels.res"}},
      {"fit", "g", 0, {"job_G.res"}},
      {"sur", "d", 0, {"job_G.res"}},
      {"sim", "z", 0, {"job_zeeman.res"}},
      {"fit", "sz", 0, {"job_sus.res"}},
      {"sim", "t", 0, {"job_tensor.res"}},
      {"sim", "tm", 1, {"job_mag.res"}},
      {"fit", "mcseh", 0, {"job_mag.res", "job_mce.res", "job_sus.res", "job_epr.res",
                           "job_heat.res"}},
      {"sim", "x", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.letters + " approx " + std::to_string(c.approx));
    table_job();
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove(e.path());
    all_results();
    use(c.mode, c.letters);
    data::approx = c.approx;
    print_results();
    EXPECT_EQ(files(), c.written);
  }
}

// A second run over the same folder gives the same names and the same mag table. With return_all
// set, print_results writes nothing, shown by an empty folder. return_all is cleared afterwards so
// later tests write again.
TEST_F(Results, WritingTwiceGivesTheSameFilesAndNothingWhenStopped) {
  all_results();
  use("sim", "lmstgcehz");
  print_results();
  const std::set<std::string> first = files();
  const std::string mag = dir.read("job_mag.res");
  print_results();
  EXPECT_EQ(files(), first);  // no temporary file left behind
  EXPECT_EQ(dir.read("job_mag.res"), mag);

  zan_test::TempDir other;
  data::workdir = other.str();
  return_all.store(1);
  print_results();
  return_all.store(0);
  EXPECT_TRUE(std::filesystem::is_empty(other.path()));
}

TEST_F(Results, TablesAreWrittenThroughTemporaryFilesOfTheirOwn) {
  // Another run writing the same tables holds temporary files beside them (here
  // under the names "<table>.tmp"): this run must neither truncate nor rename
  // them, and its own tables arrive complete.
  all_results();
  use("sim", "lmstgcehz");
  print_results();
  std::map<std::string, std::string> golden;
  for (const std::string& f : files()) golden[f] = dir.read(f);
  for (const auto& [f, text] : golden) dir.write(f + ".tmp", "another run's rows of " + f + "\n");
  // Each table must equal its first-run text and each foreign .tmp file must stay unchanged. The
  // count of twice the tables shows no further file.
  print_results();
  for (const auto& [f, text] : golden) {
    SCOPED_TRACE(f);
    EXPECT_EQ(dir.read(f), text);
    EXPECT_EQ(dir.read(f + ".tmp"), "another run's rows of " + f + "\n");
  }
  EXPECT_EQ(files().size(), 2 * golden.size());  // nothing else left behind
}

// With no grid point the table is still written, but empty.
TEST_F(Results, NoGridPointGivesAnEmptyTable) {
  all_results();
  use("sim", "m");
  data::mag_numb = 0;
  print_results();
  EXPECT_EQ(dir.read("job_mag.res"), "");
}

TEST_F(Results, TableThatCannotBeReplacedIsReportedAndLeavesNoTemporaryFile) {
  all_results();
  use("sim", "ms");
  // A directory named job_mag.res cannot be replaced. The IO error names status 21 and the table,
  // and the Sus table, also asked for, is not written, so writing stops at the first failure.
  std::filesystem::create_directory(dir.path() / "job_mag.res");
  print_results();
  EXPECT_EQ(messages(), (Strings{"IO error  21 (Is a directory)", "Check: job_mag.res"}));
  EXPECT_EQ(files(), (std::set<std::string>{"job_mag.res"}));  // the later table is not written
}

// Every table written by the engine reads back as the matching experimental
// table: counts, column order and values (to the six digits written).
TEST_F(Results, ResultTablesReadBackAsExperimentalTables) {
  using namespace data;
  all_results();
  use("fit", "lmstcehd");
  print_results();
  ASSERT_FALSE(killed());
  const std::pair<const char*, const char*> copies[] = {
      {"job_levels.res", "job_levels.exp"}, {"job_mag.res", "job_mag.exp"},
      {"job_sus.res", "job_sus.exp"},       {"job_tensor.res", "job_tensor.exp"},
      {"job_G.res", "job_G.exp"},           {"job_mce.res", "job_mce.exp"},
      {"job_heat.res", "job_heat.exp"},     {"job_epr.res", "job_epr.exp"}};
  for (const auto& [res, exp] : copies)
    std::filesystem::copy_file(dir.path() / res, dir.path() / exp);

  // Copies of the results taken before table_job clears the state; the .exp reads must give them
  // back.
  const RArr<2> sus = sus_calc, mag = mag_calc, mce = mce_calc, heat = heat_calc;
  const RArr<3> tensor = tensor_calc, epr = epr_calc, g_axes = gdir_calc;
  const RArr<2> g = g_calc;
  const RArr<1> sus_t = sus_temps, tensor_t = tensor_temps, mag_b = mag_fields,
                mce_t = mce_temps, heat_t = heat_temps, epr_b = epr_fields;
  // A fresh job with the same settings reads the copies.
  table_job();
  all_results();
  use("fit", "lmstcehd");
  // Reads the .exp copies into the experimental arrays of the fresh job, which all_results has
  // filled again with the same lists and counts.
  read_exp_data();
  ASSERT_FALSE(killed()) << zan_test::text_log();

  // Six significant digits are written; the values of the fixture have no more,
  // apart from the rounding of their binary form.
  const double six = 5e-7;
  expect_close(sus_exp, sus, six, "sus");
  expect_close(sus_temps, sus_t, six, "sus grid");
  expect_close(tensor_exp, tensor, six, "tensor");
  expect_close(tensor_temps, tensor_t, six, "tensor grid");
  expect_close(mag_exp, mag, six, "mag");
  expect_close(mag_fields, mag_b, six, "mag grid");
  expect_close(mce_exp, mce, six, "mce");
  expect_close(mce_temps, mce_t, six, "mce grid");
  expect_close(heat_exp, heat, six, "heat");
  expect_close(heat_temps, heat_t, six, "heat grid");
  expect_close(epr_exp, epr, six, "epr");
  expect_close(epr_fields, epr_b, six, "epr grid");
  expect_close(g_exp, g, six, "g");
  expect_close(gdir_exp, g_axes, six, "g axes");
  // Levels come back above the lowest level, with 3 cm⁻¹ added: 9.3371 becomes 12.3371. The two
  // zeros must match exactly.
  const double above_ground[] = {0.0, 0.0, 12.3371, 123.5};
  ASSERT_EQ(levs_numexp, 4);
  for (int k = 1; k <= 4; ++k)
    EXPECT_NEAR(levs_exp(k), above_ground[k - 1], 5e-7 * above_ground[k - 1]) << k;
}

TEST_F(Results, HighPrecisionTablesReadBackToFifteenDigits) {
  using namespace data;
  all_results();
  use("fit", "s");
  high_prec = 1;
  // Values needing more than six digits, 1/3 and -2/7e-5, must read back within 5e-15 once
  // high_prec writes fifteen digits.
  sus_calc(1, 1) = 1.0 / 3.0;
  sus_calc(2, 3) = -2.0 / 7.0e-5;
  print_results();
  std::filesystem::copy_file(dir.path() / "job_sus.res", dir.path() / "job_sus.exp");
  const RArr<2> sus = sus_calc;
  table_job();
  all_results();
  use("fit", "s");
  read_exp_data();
  ASSERT_FALSE(killed());
  expect_close(sus_exp, sus, 5e-15, "sus");
}

}  // namespace
