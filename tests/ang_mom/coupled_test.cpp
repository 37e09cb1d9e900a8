// The total-spin basis: enumeration order, blocks and the coupling report.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "ang_mom/coupled.h"
#include "coupled_fixture.h"
#include "data/memory.h"
#include "data/state.h"
#include "support/coupling_report.h"
#include "support/recording_bridge.h"

namespace {

using zan_test::CoupledCluster;
using zan_test::recording;

using CoupledBasis = CoupledCluster;

TEST_F(CoupledBasis, ThreeSpinsHalfRowsMultipletsAndBlocks) {
  sites({1, 1, 1});
  ang_mom::couple_states(0);
  ASSERT_EQ(return_all.load(), 0);
  // (S12, S, M) doubled, sorted by S, paths ascending, M from -S to S.
  const int rows[8][3] = {{0, 1, -1}, {0, 1, 1}, {2, 1, -1}, {2, 1, 1},
                          {2, 3, -3}, {2, 3, -1}, {2, 3, 1},  {2, 3, 3}};
  ASSERT_EQ(data::coupled_basis.extent(1), 8);
  ASSERT_EQ(data::coupled_basis.extent(2), 3);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(data::coupled_basis(r + 1, c + 1), rows[r][c]) << "row " << r + 1 << " col " << c + 1;
  EXPECT_EQ(data::global_couple_pos, 9);
  EXPECT_EQ(data::sdim, 3);
  EXPECT_EQ(data::numblocks, 2);
  const int sb[3][3] = {{0, 1, 1}, {2, 1, 1}, {2, 3, 3}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(data::s_basis(r + 1, c + 1), sb[r][c]);
  const int ld[2][3] = {{1, 2, 1}, {3, 3, 3}};
  for (int b = 0; b < 2; ++b)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(data::s_localdim(b + 1, c + 1), ld[b][c]);
}

// Within a block the paths run in lexicographic order of (S12, S123, ...), and
// every multiplet's 2S+1 rows carry its full path.
TEST_F(CoupledBasis, MixedSpinsPathsSortedWithinBlocks) {
  sites({2, 1, 3, 2});  // 1, 1/2, 3/2, 1
  ang_mom::couple_states(0);
  ASSERT_EQ(return_all.load(), 0);
  int row = 1;
  for (int k = 1; k <= data::sdim; ++k) {
    if (k > 1) {
      // (2S, S12, S123) strictly ascending from one multiplet to the next.
      auto key = [](int m) {
        return std::vector<int>{data::s_basis(m, 3), data::s_basis(m, 1), data::s_basis(m, 2)};
      };
      EXPECT_LT(key(k - 1), key(k)) << "multiplet " << k;
    }
    const int s = data::s_basis(k, 4);
    EXPECT_EQ(data::s_basis(k, 3), s);
    for (int m = -s; m <= s; m += 2, ++row) {
      for (int c = 1; c <= 3; ++c) EXPECT_EQ(data::coupled_basis(row, c), data::s_basis(k, c));
      EXPECT_EQ(data::coupled_basis(row, 4), m);
    }
  }
  EXPECT_EQ(row - 1, 3 * 2 * 4 * 3);
}

// Block multiplicities follow the Clebsch-Gordan series, and the multiplets of all
// blocks with their 2S+1 projections fill the product space exactly.
TEST(CoupledSeries, MultiplicitiesFromTheClebschGordanSeries) {
  struct Case {
    std::vector<int> twos;
    std::map<int, long long> expected;  // 2S -> multiplets
  };
  const Case cases[] = {
      {{1, 1, 1}, {{1, 2}, {3, 1}}},
      {{1, 1, 1, 1}, {{0, 2}, {2, 3}, {4, 1}}},
      {{2, 2}, {{0, 1}, {2, 1}, {4, 1}}},
      {{5, 5}, {{0, 1}, {2, 1}, {4, 1}, {6, 1}, {8, 1}, {10, 1}}},
      {{2, 2, 2}, {{0, 1}, {2, 3}, {4, 2}, {6, 1}}},
      {{1, 3}, {{2, 1}, {4, 1}}},
  };
  for (const Case& c : cases) {
    const auto per = ang_mom::multiplets_per_spin(c.twos);
    std::map<int, long long> got;
    for (std::size_t s = 0; s < per.size(); ++s)
      if (per[s] != 0) got[static_cast<int>(s)] = per[s];
    EXPECT_EQ(got, c.expected);
  }
  for (const std::vector<int>& twos : {std::vector<int>{5, 5, 5, 5, 5, 5, 5, 5},
                                       std::vector<int>{1, 2, 3, 4, 5, 6}, std::vector<int>(14, 1)}) {
    const auto per = ang_mom::multiplets_per_spin(twos);
    long long rows = 0, product = 1;
    for (std::size_t s = 0; s < per.size(); ++s) rows += per[s] * static_cast<long long>(s + 1);
    for (int t : twos) product *= t + 1;
    EXPECT_EQ(rows, product);
  }
}

TEST_F(CoupledBasis, ReportOfThreeSpinsHalf) {
  sites({1, 1, 1});
  ang_mom::couple_states(1);
  EXPECT_EQ(recording().text, zan_test::kThreeSpinsHalfCouplingReport);
  EXPECT_EQ(data::sdim, 3);
  EXPECT_EQ(data::numblocks, 2);
  EXPECT_EQ(data::s_localdim(2, 1), 3);
  // "cou" reads nothing more: the basis tables are not built.
  EXPECT_FALSE(data::coupled_basis.allocated());
  EXPECT_FALSE(data::s_basis.allocated());
}

TEST_F(CoupledBasis, ShortReportInApproxMode) {
  sites({1, 1, 1});
  ang_mom::couple_states(0);
  const std::vector<std::string> expected = {
      "- - - - - - - - - - - - - - -",
      "Total RAM (MB):         2",
      "- - - - - - - - - - - - - - -",
  };
  EXPECT_EQ(recording().text, expected);
}

// Eight spins 5/2: sizes rounded half away from zero with at least 1 MB, the
// storage estimate from the product dimension.
TEST_F(CoupledBasis, ReportOfEightSpinsFiveHalves) {
  sites(std::vector<int>(8, 5));
  ang_mom::couple_states(1);
  const auto text = recording().text;
  ASSERT_EQ(text.size(), 4u + 21u + 4u);
  EXPECT_EQ(text[4], "  0.0 |      2666 |        54");
  EXPECT_EQ(text[9], "  5.0 |     16576 |      2096");
  EXPECT_EQ(text[14], " 10.0 |      6328 |       306");
  EXPECT_EQ(text[24], " 20.0 |         1 |         1");
  EXPECT_EQ(text[26], "Associated storage (MB):    282358");
  EXPECT_EQ(text[27], "Total RAM (MB):    295110");
  EXPECT_EQ(data::sdim, 135954);
  EXPECT_EQ(data::numblocks, 21);
}

// Ten spins 5/2 on a machine with 64 GB free: the block of total spin 6 has
// 484155 multiplets, whose matrix alone would take 1.9 TB.  The job ends before
// any table is allocated; the coupling report of the same cluster allocates
// nothing and still works.
TEST_F(CoupledBasis, ClusterBeyondTheMemoryIsRefused) {
  data::set_memory_source([] { return 64.0 * 1024 * 1024 * 1024; });
  sites(std::vector<int>(10, 5));
  ang_mom::couple_states(0);
  data::set_memory_source(nullptr);
  EXPECT_NE(return_all.load(), 0);
  const auto text = recording().text;
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text[3], "Not enough memory for the matrices of dimension 484155, please check input");
  EXPECT_FALSE(data::s_basis.allocated());
  EXPECT_FALSE(data::coupled_basis.allocated());

  sites(std::vector<int>(10, 5));
  ang_mom::couple_states(1);
  EXPECT_EQ(return_all.load(), 0);
  EXPECT_EQ(data::sdim, 4395456);
}

// With orbital sites ("cou" accepts them) the blocks are those of the spins alone;
// only the storage estimate sees the larger product dimension.
TEST_F(CoupledBasis, OrbitalSitesOnlyEnlargeTheStorageEstimate) {
  sites({1, 1, 1});
  data::totaldim = 8 * 3 * 3 * 1000;  // as if two sites carried L = 1 and more
  ang_mom::couple_states(1);
  const auto text = recording().text;
  ASSERT_EQ(text.size(), 10u);
  EXPECT_EQ(text[4], "  0.5 |         2 |         1");
  EXPECT_EQ(text[5], "  1.5 |         1 |         1");
  // (2*72000*3 + 6*3 + 2*9 + 8*72000 + 3*3) * 8 / 2^20 = 7.69...
  EXPECT_EQ(text[7], "Associated storage (MB):         8");
  EXPECT_EQ(text[8], "Total RAM (MB):        10");
}

TEST_F(CoupledBasis, NothingHappensWhenAborted) {
  sites({1, 1, 1});
  return_all.store(1);
  ang_mom::couple_states(1);
  ang_mom::couple_states(0);
  EXPECT_TRUE(recording().text.empty());
  EXPECT_FALSE(data::coupled_basis.allocated());
  EXPECT_FALSE(data::s_localdim.allocated());
}

}  // namespace
