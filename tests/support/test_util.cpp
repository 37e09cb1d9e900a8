/*
 * Runs whole jobs through ZanFort and inspects what the recording bridge captured. Also creates
 * and removes temporary job folders, reads result tables and files, and averages functions by
 * Simpson's rule. When ZAN_TEST_KEEP is set, TempDir's destructor and run_job also copy folders
 * and run logs under a per-test folder.
 */
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "data/run_log.h"
#include "data/state.h"
#include "support/model.h"
#include "support/recording_bridge.h"
#include "zan.h"

namespace zan_test {
namespace {

// With ZAN_TEST_KEEP set to a folder, every job folder a test used and the run
// logs of its jobs are kept under <folder>/<suite>.<test>/, so that the files the
// engine wrote can be compared between two builds (scripts/compare-results).
std::filesystem::path keep_folder() {
  const char* keep = std::getenv("ZAN_TEST_KEEP");
  // An unset or empty variable keeps nothing, signalled by the empty path.
  if (keep == nullptr || *keep == '\0') return {};
  std::string name = "no_test";
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
    name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterised test names hold '/', which would otherwise nest folders.
  for (char& c : name)
    if (c == '/') c = '_';
  auto p = std::filesystem::path(keep) / name;
  std::filesystem::create_directories(p);
  return p;
}

}  // namespace

Table read_table(const std::string& text) {
  Table rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    std::string f;
    while (fields >> f) {
      char* end = nullptr;
      const double v = std::strtod(f.c_str(), &end);
      // Any field that strtod does not consume whole, such as "****", becomes NaN; blank lines add
      // no row.
      row.push_back(*end == '\0' ? v : std::nan(""));
    }
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

TempDir::TempDir(const std::filesystem::path& base) {
  static std::atomic<int> counter{0};
  std::random_device rd;
  // create_directory returns false when the name already exists, so the loop tries a new random
  // number and counter until the name is new.
  for (;;) {
    auto p = base / ("zan_test_" + std::to_string(rd()) + "_" + std::to_string(counter++));
    if (std::filesystem::create_directory(p)) {
      path_ = p;
      break;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  if (const auto keep = keep_folder(); !keep.empty()) {
    static std::atomic<int> kept{0};
    // Copies go to dir0, dir1, ... in destruction order across the process; copy and remove errors
    // are ignored through ec.
    std::filesystem::copy(path_, keep / ("dir" + std::to_string(kept++)),
                          std::filesystem::copy_options::recursive, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
  auto p = path_ / name;
  std::ofstream out(p, std::ios::binary);
  out << content;
  return p;
}

std::string TempDir::read(const std::string& name) const { return read_file(path_ / name); }

bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::map<std::string, std::string> contents_of(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    files[e.path().filename().string()] = read_file(e.path());
  return files;
}

int run_job(const std::string& workdir, const std::string& job) {
  reset_recording();
  // The abort flag is cleared so that the callbacks record again.
  return_all.store(0);
  const std::int64_t wl = static_cast<std::int64_t>(workdir.size());
  const std::int64_t jl = static_cast<std::int64_t>(job.size());
  ZanFort(workdir.data(), &wl, job.data(), &jl, kGuiHandle);
  if (const auto keep = keep_folder(); !keep.empty()) {
    std::ofstream log(keep / "run_logs.txt", std::ios::app | std::ios::binary);
    log << "---- " << job << " in " << workdir << "\n" << text_log() << "\n";
  }
  return return_all.load();
}

void fresh_job() {
  fresh_state();
  reset_recording();
  data::ptr_to_c_code = kGuiHandle;
}

bool ended_normally() {
  const auto text = recording().text;
  // A normal end means at least three lines, with the last made of 60 '=' and the one before
  // starting with "Execution time:".
  return text.size() >= 3 && text.back() == std::string(60, '=') &&
         text[text.size() - 2].rfind("Execution time:", 0) == 0;
}

std::vector<std::string> run_log_body(const std::string& job) {
  std::vector<std::string> body;
  bool in = false;
  for (const auto& line : recording().text) {
    // The Job line itself is not kept; without a closing banner, the body runs to the last line.
    if (in && line == std::string(60, '=')) break;
    if (in) body.push_back(line);
    if (line == "Job: " + job) in = true;
  }
  return body;
}

std::filesystem::path source_dir() {
  if (const char* s = std::getenv("ZAN_SOURCE_DIR")) return s;
  // Three parents up from tests/support/test_util.cpp is the source root.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

MeanAndVariation mean_and_variation(const std::function<double(double)>& f, double lo, double hi,
                                    int steps) {
  const double h = (hi - lo) / steps;
  double sum = 0.0, variation = 0.0, prev = f(lo);
  for (int k = 0; k <= steps; ++k) {
    const double v = f(lo + k * h);
    // Simpson weights run 1, 4, 2, ..., 4, 1. For f(x) = x^2 on [0, 1] with 2 steps: h = 0.5, sum
    // = 0 + 1 + 1 = 2, mean = 2 x 0.5 / 3 = 1/3, and variation = 0.25 + 0.75 = 1. prev starts at
    // f(lo), so the first point adds no variation.
    sum += v * (k == 0 || k == steps ? 1.0 : k % 2 == 1 ? 4.0 : 2.0);
    variation += std::fabs(v - prev);
    prev = v;
  }
  return {sum * h / 3.0 / (hi - lo), variation};
}

}  // namespace zan_test
