// Problem size, the spin-system table and the product basis.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ang_mom/basis.h"
#include "data/memory.h"
#include "data/state.h"
#include "model.h"
#include "support/recording_bridge.h"
#include "zan.h"

namespace {

using zan_test::recording;

// The spin system only (no basis): doubled spins and orbits per site.
void set_sites(const std::vector<int>& twos, const std::vector<int>& twol = {}) {
  ang_test::reset_state();
  const int n = static_cast<int>(twos.size());
  data::num_sites = n;
  data::twos.allocate(n);
  data::twol.allocate(n);
  for (int i = 1; i <= n; ++i) {
    data::twos(i) = twos[i - 1];
    data::twol(i) = twol.empty() ? 0 : twol[i - 1];
  }
  zan_test::reset_recording();
}

class Basis : public ::testing::Test {
 protected:
  void TearDown() override {
    ang_test::clear_abort();
    data::set_memory_source(nullptr);
  }
  // A machine with memory for any matrix, for tables of very large models.
  static void unlimited_memory() {
    data::set_memory_source([] { return 1e30; });
  }
};

TEST_F(Basis, SpinSystemTableForOneSite) {
  set_sites({5});
  ang_mom::set_totaldim();
  const std::vector<std::string> expected = {
      "- - - - - - - - - -", "    Spin System", " N |  Spin  | Orbit",
      "- - - - - - - - - -", " 1 |    2.5 |    0.0", "- - - - - - - - - -",
      " Dim:          6",    " RAM (MB):     1",     "- - - - - - - - - -"};
  EXPECT_EQ(recording().text, expected);
  EXPECT_EQ(data::totaldim, 6);
  EXPECT_EQ(data::maxsnum, 1);
  EXPECT_EQ(data::maxlnum, 0);
  EXPECT_EQ(data::g_numcalc, 6);
  EXPECT_EQ(data::g_calc.extent(2), 6);
  EXPECT_EQ(data::gdir_calc.extent(3), 6);
  EXPECT_EQ(data::gtendegen.extent(1), 6);
}

TEST_F(Basis, ApproxAndCouplingModesOmitTheMemoryLine) {
  for (const char* mode : {"approx", "cou"}) {
    set_sites({1, 1});
    if (std::string(mode) == "approx") data::approx = 1;
    else data::operationmode = "cou";
    ang_mom::set_totaldim();
    const auto text = recording().text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), " Dim:          4") << mode;
    EXPECT_EQ(data::g_calc.allocated(), std::string(mode) == "cou") << mode;
  }
}

TEST_F(Basis, MemoryEstimate) {
  unlimited_memory();
  struct Case { std::vector<int> twos; int aniso; const char* line; };
  const Case cases[] = {
      {{1}, 1, " RAM (MB):     1"},
      // 2^9 * 5 = 2560 states, complex: exactly 100 MB.
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 4}, 1, " RAM (MB):   100"},
      // 3 * 3 * 19 * 271 = 46341 states, real: the square no longer fits 32 bits.
      {{2, 2, 18, 270}, 0, " RAM (MB): 16384"},
  };
  for (const Case& c : cases) {
    set_sites(c.twos);
    data::aniso = c.aniso;
    ang_mom::set_totaldim();
    const auto text = recording().text;
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text[text.size() - 2], c.line);
  }
}

TEST_F(Basis, DimensionLimit) {
  // 5 * 19 * 22605091 = 2147483645 is the largest accepted dimension.
  unlimited_memory();
  set_sites({4, 18, 22605090});
  data::given_multiplicities = 1;
  ang_mom::set_totaldim();
  EXPECT_EQ(return_all.load(), 0);
  EXPECT_EQ(data::totaldim, 2147483645);
  const auto table = recording().text;
  ASSERT_EQ(table.size(), 11u);
  EXPECT_EQ(table[6], " 3 | ****** |    0.0");  // S does not fit F6.1
  EXPECT_EQ(table[8], " Dim: 2147483645");
}

TEST_F(Basis, DimensionsBeyondTheLimitAreRejectedBeforeAnyTable) {
  struct Case {
    const char* name;
    std::vector<int> twos, twol;
  };
  const Case cases[] = {
      // 2 * 3^2 * 7 * 11 * 31 * 151 * 331 = 2147483646, the limit itself.
      {"product at the limit", {1, 2, 2, 6, 10, 30, 150, 330}, {}},
      // 2S + 1 and 2L + 1 overflow 32 bits for the largest integer.
      {"largest spin", {2147483647}, {}},
      {"largest orbit", {1}, {2147483647}},
      {"2S + 1 at the limit", {2147483645}, {}},
      // 65536^2 = 2^32 wraps to 0 in 32 bits.
      {"product wrapping to zero", {65535, 65535}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_sites(c.twos, c.twol);
    data::given_multiplicities = 1;
    ang_mom::set_totaldim();
    EXPECT_NE(return_all.load(), 0);
    const auto text = recording().text;
    ASSERT_EQ(text.size(), 5u);  // the two lines and the kill banner, no table
    EXPECT_EQ(text[0], "Dimensionality of problem exceeds hardware limit");
    EXPECT_EQ(text[1], "You may require 64-bit integers");
    EXPECT_EQ(text[3].rfind("ZAN exits erroneously", 0), 0u);
    ang_test::clear_abort();
  }
}

TEST_F(Basis, AModelWhoseMatricesCannotFitIsRefusedBeforeTheyAreMade) {
  // Two matrices of the dimension must fit: 2 * 8 * 6^2 = 576 bytes for a real
  // S = 5/2 model, twice that for a complex one.
  struct Case {
    double memory;
    int aniso;
    bool refused;
  };
  const Case cases[] = {{576.0, 0, false}, {575.0, 0, true}, {1152.0, 1, false}, {1151.0, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memory);
    static double memory;
    memory = c.memory;
    data::set_memory_source([] { return memory; });
    set_sites({5});
    data::aniso = c.aniso;
    ang_mom::set_totaldim();
    EXPECT_EQ(return_all.load() != 0, c.refused);
    EXPECT_EQ(data::g_calc.allocated(), !c.refused);
    const auto text = recording().text;
    if (c.refused) {
      ASSERT_EQ(text.size(), 13u);
      EXPECT_EQ(text[9], "Not enough memory for the matrices of dimension 6, please check input");
    }
    ang_test::clear_abort();
  }
  // The coupling report builds no such matrix.
  data::set_memory_source([] { return 1.0; });
  set_sites({5, 5});
  data::operationmode = "cou";
  ang_mom::set_totaldim();
  EXPECT_EQ(return_all.load(), 0);
}

TEST_F(Basis, OdometerOrderSpinThenOrbit) {
  ang_test::set_model({{1, 2}});
  ASSERT_EQ(data::totaldim, 6);
  const int rows[6][2] = {{-1, -2}, {-1, 0}, {-1, 2}, {1, -2}, {1, 0}, {1, 2}};
  for (int r = 1; r <= 6; ++r) {
    EXPECT_EQ(data::basis_lookup(r, 1), rows[r - 1][0]);
    EXPECT_EQ(data::basis_lookup(r, 2), rows[r - 1][1]);
  }
}

// Row r - 1 is the mixed-radix number of the column digits (m + j)/2, the last
// column fastest; orbital columns follow all spin columns.
TEST_F(Basis, RowIndexIsMixedRadix) {
  ang_test::set_model({{1, 2}, {2, 0}, {3, 0}, {1, 4}});
  ASSERT_EQ(data::maxsnum, 4);
  ASSERT_EQ(data::maxlnum, 2);
  EXPECT_EQ(data::locl(1), 1);
  EXPECT_EQ(data::locl(2), 4);
  const int tops[6] = {1, 2, 3, 1, 2, 4};
  ASSERT_EQ(data::totaldim, 2 * 3 * 4 * 2 * 3 * 5);
  for (int r = 1; r <= data::totaldim; ++r) {
    long index = 0;
    for (int c = 1; c <= 6; ++c) {
      const int m = data::basis_lookup(r, c);
      ASSERT_LE(std::abs(m), tops[c - 1]);
      index = index * (tops[c - 1] + 1) + (m + tops[c - 1]) / 2;
    }
    EXPECT_EQ(index, r - 1);
  }
}

TEST_F(Basis, NoSpinSiteEndsTheJob) {
  for (const auto& orbit : std::vector<std::vector<int>>{{}, {2}}) {
    set_sites(orbit.empty() ? std::vector<int>{} : std::vector<int>{0}, orbit);
    ang_mom::set_totaldim();
    EXPECT_EQ(data::totaldim, orbit.empty() ? 1 : 3);
    zan_test::reset_recording();
    ang_mom::construct_map();
    EXPECT_NE(return_all.load(), 0);
    EXPECT_EQ(recording().text.at(0), "No basis elements found for lookup table generation");
    ang_test::clear_abort();
  }
}

}  // namespace
