#include "support/test_util.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

#include "support/recording_bridge.h"
#include "zan.h"

namespace zan_test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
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

int run_job(const std::string& workdir, const std::string& job) {
  reset_recording();
  return_all.store(0);
  const std::int64_t wl = static_cast<std::int64_t>(workdir.size());
  const std::int64_t jl = static_cast<std::int64_t>(job.size());
  ZanFort(workdir.data(), &wl, job.data(), &jl, kGuiHandle);
  return return_all.load();
}

std::filesystem::path source_dir() {
  if (const char* s = std::getenv("ZAN_SOURCE_DIR")) return s;
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

}  // namespace zan_test
