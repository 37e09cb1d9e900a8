// Runs the input reader on a small input file in a temporary job folder and
// builds the exact run-log lines of its reports (with a fixed clock).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "data/format.h"
#include "data/input/reader.h"
#include "data/run_log.h"
#include "data/state.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"

namespace reader_test {

inline data::LocalTime fixed_clock() {
  data::LocalTime t;
  t.year = 2024;
  t.month = 3;
  t.day = 5;
  t.hour = 9;
  t.minute = 7;
  t.second = 3;
  return t;
}

inline const std::string kBanner = std::string(53, '<') + " ERROR!";
inline const std::string kRule = std::string(60, '=');
inline const std::string kKilled = "ZAN exits erroneously on 5/3/2024 at 9:7:3";

using Log = std::vector<std::string>;

// Plain lines, then the kill step.
inline Log plain_report(std::initializer_list<std::string> lines) {
  Log log(lines);
  log.insert(log.end(), {kRule, kKilled, kRule});
  return log;
}
// data::error(title, hint).
inline Log error_report(const std::string& title, const std::string& hint) {
  return plain_report({kBanner, title, hint, kBanner});
}
// data::io_error(status, line, hint).
inline Log io_report(int status, const std::string& line, const std::string& hint) {
  return plain_report({kBanner, "IO error " + data::fmt_i(status, 3), line, hint, kBanner});
}
// The three-line report of a model line with the wrong number of tokens.
inline Log count_report(const std::string& message, const std::string& line,
                        const std::string& hint) {
  return plain_report({message, line, hint});
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { data::set_clock_source(&fixed_clock); }
  void TearDown() override {
    data::set_clock_source(nullptr);
    zan_test::fresh_job();
  }

  // Writes <job>.input with the text and runs the reader as the engine does, on a
  // freshly freed model state.  True when the reader left the abort flag clear.
  bool read(const std::string& text, const std::string& job = "job") {
    dir_.write(job + ".input", text);
    return read_job(job);
  }
  bool read_job(const std::string& job) {
    zan_test::fresh_job();
    data::workdir = dir_.str();
    data::jobtitle = job;
    data::smart_reading();
    return !data::aborted();
  }
  static Log log() { return zan_test::recording().text; }

  zan_test::TempDir dir_;
};

}  // namespace reader_test
