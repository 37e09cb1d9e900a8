// A fixture for engine units tested alone: every test starts from a fresh job
// (fresh_job) and leaves one behind (a test may end the job on purpose).
#pragma once

#include <gtest/gtest.h>

#include "data/run_log.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "zan.h"

namespace zan_test {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh_job(); }
  void TearDown() override { fresh_job(); }
};

}  // namespace zan_test
