// Helpers shared by the engine tests: temporary job folders and whole jobs run
// through ZanFort exactly as the window runs them.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zan_test {

// A fresh empty folder under the system temporary folder, or under base,
// removed on destruction.
class TempDir {
 public:
  TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // Writes a file in the folder (name relative to it) and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);

// Every file in a folder (not below it) with its bytes, by name.
std::map<std::string, std::string> contents_of(const std::filesystem::path& dir);

// The rows of a result table, each as its list of numbers ("NaN", "Infinity" and
// "****" read as NaN, so that a damaged table never passes as finite).
using Table = std::vector<std::vector<double>>;
Table read_table(const std::string& text);

// Clears the abort flag and the recording, then runs one job through ZanFort with
// the handle (void*)0x5A4E.  Returns the abort flag after the job (1 after a
// normal end or a kill, as the engine leaves it).
int run_job(const std::string& workdir, const std::string& job);

// True when the recorded run log closes with the normal-exit banner.
bool ended_normally();

// The recorded run-log lines between "Job: <job>" and the closing banner.
std::vector<std::string> run_log_body(const std::string& job);

// A handle value the tests recognise in the recorded callbacks.
inline void* const kGuiHandle = reinterpret_cast<void*>(0x5A4E);

// The start of every engine test case, as the engine starts a job: the abort flag
// and the pending free cleared, the recording empty, the job state reset to its
// defaults, the constants set and the window handle kGuiHandle.
void fresh_job();

// The source tree (for the shipped examples).
std::filesystem::path source_dir();

// The mean of f over [lo, hi] by Simpson's rule on `steps` intervals (even), and
// the total variation of f over the same points.  An end-point rule of n nodes
// k/n on [0, 1] lies within variation / n of the mean: the bound of a powder
// grid's error for a property that depends on cos(theta) alone.
struct MeanAndVariation {
  double mean, variation;
};
MeanAndVariation mean_and_variation(const std::function<double(double)>& f, double lo, double hi,
                                    int steps);

}  // namespace zan_test
