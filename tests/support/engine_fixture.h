// A fixture for engine units tested alone: the abort flag clear, no model-state
// freeing pending and an empty recording before each test, and the flag cleared
// after it (a test may end the job on purpose).
#pragma once

#include <gtest/gtest.h>

#include "data/run_log.h"
#include "support/recording_bridge.h"
#include "zan.h"

namespace zan_test {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    return_all.store(0);
    data::clear_free_pending();
    reset_recording();
  }
  void TearDown() override {
    return_all.store(0);
    data::clear_free_pending();
  }
};

}  // namespace zan_test
