// Model state: constants, reset and the single-process defaults.
#include <gtest/gtest.h>

#include <cmath>

#include "data/run_log.h"
#include "data/state.h"
#include "support/engine_fixture.h"
#include "support/test_util.h"

namespace {

class State : public zan_test::EngineTest {};

TEST_F(State, ConstantsAreTheMachineAndTableValues) {
  data::set_consts();
  EXPECT_EQ(data::eps, std::ldexp(1.0, -53));  // dlamch("E"), not DBL_EPSILON
  EXPECT_TRUE(std::isfinite(data::fact(170)));
  EXPECT_TRUE(std::isinf(data::fact(171)));
  EXPECT_DOUBLE_EQ(data::fact(10), 3628800.0);
  EXPECT_EQ(data::fact.lbound(1), 0);
  EXPECT_NE(data::d_nan, data::d_nan);
  EXPECT_GT(data::infinity, 1.7e308);
  EXPECT_LT(data::negative_infinity, -1.7e308);
  EXPECT_EQ(data::integer_limit, 2147483646.0);
  EXPECT_EQ(data::fit_max_iter, 2147483646);
  EXPECT_EQ(data::largest_6j_index, 1);
  EXPECT_EQ(data::savetxt.size(), 10000u);
  EXPECT_GT(data::sfmin, 0.0);
  EXPECT_GT(data::underflow, 0.0);
}

// A reset returns every field of the job to the value the input reader starts
// from and frees every array; the constants stay.
TEST_F(State, ResetRestoresTheDefaultsAndHonoursTheAbortFlag) {
  data::set_consts();
  data::num_sites = 3;
  data::totaldim = 8;
  data::sus_numt = 7;
  data::heat_sweep_scale = "lin";
  data::operationmode = "fit";
  data::fit_n2(5) = 2;
  ASSERT_TRUE(data::a2.allocate(3, data::Dim{-2, 2}));
  ASSERT_TRUE(data::basis_lookup.allocate(8, 3));
  ASSERT_TRUE(data::fit_codes.allocate(1, 2));

  return_all.store(1);
  data::deallocate_all();
  EXPECT_TRUE(data::a2.allocated());
  EXPECT_EQ(data::num_sites, 3);

  return_all.store(0);
  data::deallocate_all();
  data::deallocate_all();
  EXPECT_FALSE(data::a2.allocated());
  EXPECT_FALSE(data::basis_lookup.allocated());
  EXPECT_FALSE(data::fit_codes.allocated());
  EXPECT_EQ(data::num_sites, 0);
  EXPECT_EQ(data::totaldim, 0);
  EXPECT_EQ(data::sus_numt, 250);
  EXPECT_EQ(data::heat_sweep_scale, "log");
  EXPECT_EQ(data::operationmode, "sim");
  EXPECT_EQ(data::fit_n2.extent(1), 100);  // fixed arrays always exist, zeroed
  EXPECT_EQ(data::fit_n2(5), 0);
  EXPECT_EQ(data::savetxt.size(), 10000u);
  EXPECT_EQ(data::eps, std::ldexp(1.0, -53));  // the constants are kept
  EXPECT_DOUBLE_EQ(data::fact(10), 3628800.0);
  EXPECT_EQ(data::fittolerance, 1000.0 * data::eps);
}

TEST_F(State, CrystalFieldRowsKeepTheirNegativeBounds) {
  ASSERT_TRUE(data::a4.allocate(2, data::Dim{-4, 4}));
  for (int q = -4; q <= 4; ++q) data::a4(2, q) = q;
  EXPECT_EQ(data::a4.lbound(2), -4);
  EXPECT_EQ(data::a4.extent(2), 9);
  // Column-major: the q index is the slower one.
  EXPECT_EQ(&data::a4(2, 1) - &data::a4(2, 0), 2);
  EXPECT_EQ(data::a4(2, -3), -3.0);
  EXPECT_EQ(data::a4(1, 0), 0.0);  // value-initialised
}

TEST_F(State, SingleProcessDefaultsAndLimits) {
  data::mpi_size = 7;
  data::check_compile_options();
  EXPECT_EQ(data::mpi_size, 1);
  EXPECT_EQ(data::mpi_rank, 0);
  int items = 5, first = -1, last = -1;
  data::set_mpi_limits(items, first, last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 5);
}

TEST(ArrayAllocation, ImpossibleSizesAreRefusedNotFatal) {
  data::Array<double, 3> a;
  EXPECT_FALSE(a.allocate(data::Index{1} << 40, data::Index{1} << 40, 16));
  EXPECT_FALSE(a.allocated());
  EXPECT_TRUE(a.allocate(0, 3, 2));  // zero extent is a valid empty array
  EXPECT_EQ(a.size(), 0);
}

}  // namespace
