// The memory checks made before large allocations.
#include <gtest/gtest.h>

#include "data/array.h"
#include "data/memory.h"

namespace {

class Memory : public ::testing::Test {
 protected:
  void TearDown() override { data::set_memory_source(nullptr); }
};

TEST_F(Memory, TheSystemFigureIsPlausible) {
  const double available = data::available_memory();
  EXPECT_GT(available, 0.0);
  EXPECT_TRUE(data::memory_fits(1.0));
  EXPECT_FALSE(data::memory_fits(2.0 * available));
}

TEST_F(Memory, AnArrayBeyondTheAvailableMemoryIsNotAllocated) {
  // With overcommit the allocation itself would succeed and the process be ended
  // when its pages are filled; the array refuses it instead.
  data::set_memory_source([] { return 80.0 * 1024 * 1024; });
  data::Array<double, 2> a;
  EXPECT_FALSE(a.allocate(4096, 4096));  // 128 MB
  EXPECT_FALSE(a.allocated());
  EXPECT_TRUE(a.allocate(4096, 2048));  // 64 MB
  EXPECT_EQ(a.extent(2), 2048);
}

}  // namespace
