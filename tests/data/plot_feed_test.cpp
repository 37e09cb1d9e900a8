// Feed of grids and experimental data to the plots, through the recording bridge.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "data/exp_tables.h"
#include "data/plot_feed.h"
#include "table_job.h"

namespace {

using data::send_exp_data_to_gui;
using zan_test::recording;
using zan_test::TableJob;
using Strings = std::vector<std::string>;
using Doubles = std::vector<double>;

// Fixture on top of TableJob that turns the recorded plot calls into forms easy to compare.
class PlotFeed : public TableJob {
 protected:
  // The recorded data calls as "key n value".
  static Strings calls() {
    Strings out;
    for (const auto& p : recording().plot_data) {
      std::string v = std::to_string(p.value);
      out.push_back(p.key + " " + std::to_string(p.n) + " " + v);
    }
    return out;
  }
  // The n of every recorded call with this key, in call order.
  static std::vector<int> counts_of(const std::string& key) {
    std::vector<int> out;
    for (const auto& p : recording().plot_data)
      if (p.key == key) out.push_back(p.n);
    return out;
  }
};

TEST_F(PlotFeed, NothingIsSentOnceTheJobIsAborted) {
  use("sim", "smche");
  list(data::sus_fields, data::sus_numb, {0.1});
  // Setting return_all stops the feed, so no data and no signal is sent. The flag is cleared again
  // right away so later tests still send.
  return_all.store(1);
  send_exp_data_to_gui();
  return_all.store(0);
  const auto r = recording();
  EXPECT_TRUE(r.plot_data.empty());
  EXPECT_TRUE(r.signals.empty());
}

TEST_F(PlotFeed, SimulationWithoutTablesSendsListsAndSignalsInFixedLetterOrder) {
  // The letters are given as "ms", yet the susceptibility calls come before the magnetisation
  // calls. The sizes come first, carried in n with a value of 0. With no table, each ExpB or ExpT
  // call sends n=0.
  use("sim", "ms");  // magnetisation first in the input
  data::totaldim = 6;
  data::epr_subdim = 2;
  list(data::sus_fields, data::sus_numb, {0.1, 1.0});
  list(data::mag_temps, data::mag_numt, {2, 4, 10});
  data::read_exp_data();
  send_exp_data_to_gui();
  EXPECT_EQ(calls(), (Strings{"tot_dim 6 0.000000", "sub_dim 2 0.000000",
                              "susCalB 2 0.100000", "susCalB 2 1.000000", "susExpB 0 0.000000",
                              "magCalT 3 2.000000", "magCalT 3 4.000000", "magCalT 3 10.000000",
                              "magExpT 0 0.000000"}));
  EXPECT_EQ(recording().signals, (Strings{"susE", "magE"}));
  // Every recorded call must carry ptr_to_c_code as its handle.
  for (void* h : recording().handles) EXPECT_EQ(h, data::ptr_to_c_code);
}

TEST_F(PlotFeed, SimulationSendsAStoredTableColumnByColumn) {
  use("sim", "s");
  list(data::sus_fields, data::sus_numb, {0.1});
  // A table of five rows and three columns is sent column by column. The first column is followed
  // by each data column, and every call carries n=5. susExpB reports 2, the table's data columns,
  // not the single listed field.
  dir.write("job_sus.exp", "2 0.1 0.2\n4 0.3 0.4\n6 0.5 0.6\n8 0.7 0.8\n10 0.9 1.0\n");
  data::read_exp_data();
  send_exp_data_to_gui();
  EXPECT_EQ(zan_test::values_of("sus_exp"),
            (Doubles{2, 4, 6, 8, 10, 0.1, 0.3, 0.5, 0.7, 0.9, 0.2, 0.4, 0.6, 0.8, 1.0}));
  EXPECT_EQ(counts_of("sus_exp"), std::vector<int>(15, 5));
  EXPECT_EQ(counts_of("susExpB"), (std::vector<int>{2}));
  EXPECT_EQ(recording().signals, (Strings{"susE"}));
}

TEST_F(PlotFeed, FitSendsEveryFittedTableOnItsGrid) {
  use("fit", "hcms");
  list(data::sus_fields, data::sus_numb, {0.1});
  list(data::mag_temps, data::mag_numt, {2, 4});
  list(data::mce_fields, data::mce_numb, {1});
  list(data::heat_fields, data::heat_numb, {0.5});
  dir.write("job_sus.exp", "2 0.1\n300 0.4\n");
  // The "." in the magnetisation table marks a missing value. Each table is sent on its own listed
  // grid.
  dir.write("job_mag.exp", "1 0.5 0.25\n2 0.9 .\n7 1 0.99\n");
  dir.write("job_mce.exp", "3 1.5\n");
  dir.write("job_heat.exp", "1 0.2\n2 0.3\n");
  data::read_exp_data();
  ASSERT_FALSE(killed()) << zan_test::text_log();
  send_exp_data_to_gui();
  EXPECT_EQ(recording().signals, (Strings{"susE", "magE", "mceE", "heaE"}));
  EXPECT_EQ(zan_test::values_of("sus_exp"), (Doubles{2, 300, 0.1, 0.4}));
  const Doubles mag = zan_test::values_of("mag_exp");
  // The three rows times (two temperatures plus the first column) give 9 values: the column 1 2 7
  // first, then 0.5 0.9 1, then 0.25, NaN and 0.99.
  ASSERT_EQ(mag.size(), 9u);  // (temperatures + 1) x rows
  EXPECT_EQ(Doubles(mag.begin(), mag.begin() + 6), (Doubles{1, 2, 7, 0.5, 0.9, 1}));
  EXPECT_EQ(mag[6], 0.25);
  EXPECT_TRUE(std::isnan(mag[7]));  // missing values reach the plots as NaN
  EXPECT_EQ(counts_of("mag_exp"), std::vector<int>(9, 3));
  EXPECT_EQ(counts_of("magExpT"), (std::vector<int>{2}));
  EXPECT_EQ(zan_test::values_of("mce_exp"), (Doubles{3, 1.5}));
  EXPECT_EQ(zan_test::values_of("hea_exp"), (Doubles{1, 2, 0.2, 0.3}));
  EXPECT_EQ(zan_test::values_of("heaCalB"), (Doubles{0.5}));
}

TEST_F(PlotFeed, EprSendsTemperaturesFrequenciesInGhzAndSpectraFrequencyOuter) {
  use("fit", "e");
  // Frequencies are listed in joules, as GHz times h. The feed must send them back as GHz.
  const double joule_per_ghz = 1.0e9 * 6.62606957e-34;
  list(data::epr_freqs, data::epr_numf, {9.5 * joule_per_ghz, 34.0 * joule_per_ghz});
  list(data::epr_temps, data::epr_numt, {2, 5, 10});
  std::string table;
  // Each cell holds 1000f+100t+b, so its frequency, temperature and field row can be read off its
  // value. For example, 2305 is f=2, t=3, row 5.
  for (int b = 1; b <= 100; ++b) {
    table += std::to_string(0.01 * b);
    for (int f = 1; f <= 2; ++f)
      for (int t = 1; t <= 3; ++t) table += " " + std::to_string(1000 * f + 100 * t + b);
    table += "\n";
  }
  dir.write("job_epr.exp", table);
  data::read_exp_data();
  ASSERT_FALSE(killed()) << zan_test::text_log();
  send_exp_data_to_gui();
  EXPECT_EQ(zan_test::values_of("epr_TTT"), (Doubles{2, 5, 10}));
  EXPECT_EQ(counts_of("epr_TTT"), (std::vector<int>{3, 3, 3}));
  const Doubles ghz = zan_test::values_of("epr_FFF");
  ASSERT_EQ(ghz.size(), 2u);
  EXPECT_NEAR(ghz[0], 9.5, 2e-15);
  EXPECT_NEAR(ghz[1], 34.0, 8e-15);
  const Doubles spectra = zan_test::values_of("epr_exp");
  // 700 values are the 100 fields plus 6 spectra of 100 points each.
  ASSERT_EQ(spectra.size(), 700u);
  EXPECT_EQ(counts_of("epr_exp"), std::vector<int>(700, 100));
  // Row 100 has the field 0.01*100, which is 1.0.
  EXPECT_EQ(spectra[99], 1.0);  // the last field point
  // After the fields: f1 t1, f1 t2, f1 t3, f2 t1, ... each over the 100 points.
  for (int block = 0; block < 6; ++block) {
    // The temperature runs inside the frequency: block 4 is f=2, t=2.
    const int f = block / 3 + 1, t = block % 3 + 1;
    EXPECT_EQ(spectra[static_cast<std::size_t>(100 + 100 * block)], 1000 * f + 100 * t + 1);
    EXPECT_EQ(spectra[static_cast<std::size_t>(199 + 100 * block)], 1000 * f + 100 * t + 100);
  }
  EXPECT_EQ(recording().signals, (Strings{"eprE"}));
}

TEST_F(PlotFeed, SimulationEprWithoutTableSendsListsAndSignalOnly) {
  // Simulation mode without a table sends no spectra, but the EPR signal is still sent.
  use("sim", "e");
  list(data::epr_freqs, data::epr_numf, {6.62606957e-24});
  list(data::epr_temps, data::epr_numt, {5});
  data::read_exp_data();
  send_exp_data_to_gui();
  EXPECT_TRUE(zan_test::values_of("epr_exp").empty());
  EXPECT_EQ(recording().signals, (Strings{"eprE"}));
}

TEST_F(PlotFeed, LettersWithoutPlotsOfTheirOwnSendOnlyTheSizes) {
  // None of these letters has plots of its own, so only the two sizes are sent, with sub_dim
  // reporting 0 here, and no signal.
  use("sim", "tzlgx");
  data::totaldim = 3;
  send_exp_data_to_gui();
  EXPECT_EQ(calls(), (Strings{"tot_dim 3 0.000000", "sub_dim 0 0.000000"}));
  EXPECT_TRUE(recording().signals.empty());
}

}  // namespace
