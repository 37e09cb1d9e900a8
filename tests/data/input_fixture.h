// Test fixture for the block parsers of the input reader: installs hand-made
// cleaned block lines as the frame would, allocates the per-site arrays with their
// initial values, and reads back the recorded report.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "data/format.h"
#include "data/input/reader.h"
#include "data/run_log.h"
#include "data/state.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"

namespace zan_test {

using BlockLines = std::pair<data::input::Tag, std::vector<std::string>>;

// Kept lines: each block's header followed by its (already cleaned) lines, then
// ****End; block_line and block_order as the frame computes them.
inline void install_blocks(const std::vector<BlockLines>& blocks) {
  data::input::Lines l;
  for (const auto& [tag, lines] : blocks) {
    l.kept.push_back("****block");
    l.block_line[tag] = static_cast<int>(l.kept.size());
    for (const auto& s : lines) l.kept.push_back(s);
  }
  l.kept.push_back("****end");
  l.block_line[data::input::kEnd] = static_cast<int>(l.kept.size());
  std::vector<int> tags(23);
  std::iota(tags.begin(), tags.end(), 1);
  std::stable_sort(tags.begin(), tags.end(),
                   [&](int a, int b) { return l.block_line[a] < l.block_line[b]; });
  for (int i = 0; i < 23; ++i) l.block_order[i + 1] = tags[static_cast<std::size_t>(i)];
  data::input::set_current(std::move(l));
}

inline void install_block(data::input::Tag tag, const std::vector<std::string>& lines) {
  install_blocks({{tag, lines}});
}

// The per-site arrays of n spin-1/2 sites as the frame allocates them.
inline void allocate_sites(int n) {
  data::num_sites = n;
  ASSERT_TRUE(data::input::allocate_site_arrays());
  data::twos.fill(1);
}

// The recorded lines before the kill banner (the report itself).
inline std::vector<std::string> report() {
  const auto text = recording().text;
  std::vector<std::string> out;
  for (const auto& s : text) {
    if (s == std::string(60, '=')) break;
    out.push_back(s);
  }
  return out;
}

inline const std::string& error_banner() {
  static const std::string b = std::string(53, '<') + " ERROR!";
  return b;
}

inline std::vector<std::string> error_report(const std::string& title, const std::string& hint) {
  return {error_banner(), title, hint, error_banner()};
}

inline std::vector<std::string> io_report(int status, const std::string& line,
                                          const std::string& hint) {
  return {error_banner(), "IO error " + data::fmt_i(status, 3), line, hint, error_banner()};
}

// A fresh job as the frame hands it to the block parsers: the job state reset
// (zan_test::fresh_job), the job "job", one spin-1/2 site with the frame's
// initial values and the given blocks installed.
inline void fresh_blocks(const std::vector<BlockLines>& blocks = {}) {
  fresh_job();
  data::jobtitle = "job";
  allocate_sites(1);
  install_blocks(blocks);
}
inline void fresh_block(data::input::Tag tag, const std::vector<std::string>& lines) {
  fresh_blocks({{tag, lines}});
}

class InputTest : public ::testing::Test {
 public:
  void SetUp() override { fresh_blocks(); }
  void TearDown() override { fresh_job(); }

 protected:
  // The job ended with a report and the kill step.
  static bool killed() { return data::aborted(); }
};

// One block read that must end with the expected report.
struct Refusal {
  data::input::Tag tag;
  std::vector<std::string> lines;
  std::vector<std::string> expected;
};

// Runs each case from a fresh state through read(tag) and compares the report.
template <class Read>
void expect_refusals(const std::vector<Refusal>& cases, Read read) {
  for (const auto& c : cases) {
    fresh_block(c.tag, c.lines);
    read(c.tag);
    EXPECT_TRUE(data::aborted()) << (c.lines.empty() ? "" : c.lines.back());
    EXPECT_EQ(report(), c.expected) << (c.lines.empty() ? "" : c.lines.back());
  }
}

}  // namespace zan_test
