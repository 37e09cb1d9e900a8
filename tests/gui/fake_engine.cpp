/*
 * Stands in for the engine entry ZanFort. Each call counts itself among the threads inside,
 * records the byte strings it was given and the job's input file, and runs a copy of the current
 * script. It then sets return_all before leaving. Tests call reset() to swap the script and clear
 * the record. The wait helpers poll once per millisecond on released and return_all.
 */
#include "fake_engine.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "zan.h"

namespace fake_engine {
namespace {

// Guards current_script and recorded; the counters are atomics read without it.
std::mutex mutex;
Script current_script;
std::vector<Call> recorded;
std::atomic<int> running{0};
std::atomic<int> most{0};
std::atomic<bool> released{false};
std::atomic<int> releases_of_job_files{0};

void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace

void reset(Script script) {
  std::lock_guard<std::mutex> lock(mutex);
  current_script = std::move(script);
  recorded.clear();
  most.store(0);
  released.store(false);
  releases_of_job_files.store(0);
}

std::vector<Call> calls() {
  std::lock_guard<std::mutex> lock(mutex);
  return recorded;
}

int max_concurrent() { return most.load(); }
int active() { return running.load(); }

void text(void* gui, const std::string& line, int kind) {
  // The kind holds only for this one send_text call and is then put back to plain.
  zan_text_kind = kind;
  send_text(line.data(), static_cast<int>(line.size()), gui);
  zan_text_kind = ZAN_TEXT_PLAIN;
}

void normal_exit(void* gui) {
  text(gui, std::string(60, '='));
  text(gui, "ZAN exits normally on 14/12/2026 at 9:05:01");
  text(gui, "Execution time: 0 days 0 hrs 0 min 0 s 12 ms");
  text(gui, std::string(60, '='));
}

void error_exit(void* gui) {
  text(gui, std::string(60, '='));
  text(gui, "ZAN exits erroneously on 14/12/2026 at 9:05:01");
  text(gui, std::string(60, '='));
}

void run_until_abort() {
  while (return_all.load() == 0) pause();
}

void block_until_released() {
  while (!released.load() && return_all.load() == 0) pause();
}

void release() { released.store(true); }

void diagonalise(int dimension, std::chrono::milliseconds at_most) {
  zan_diag_dimension.store(dimension);
  const auto end = std::chrono::steady_clock::now() + at_most;
  while (!released.load() && std::chrono::steady_clock::now() < end) pause();
  zan_diag_dimension.store(0);
}

int job_files_released() { return releases_of_job_files.load(); }

}  // namespace fake_engine

extern "C" void ZanFort(const char* workdir, const int64_t* workdir_len, const char* jobname,
                        const int64_t* jobname_len, void* gui) {
  using namespace fake_engine;
  const int now = ++running;
  int seen = most.load();
  // Raises most to now unless it is already higher; a failed exchange reloads seen. For example,
  // now=2 and seen=1 stores 2, while now=1 and seen=2 leaves most at 2.
  while (now > seen && !most.compare_exchange_weak(seen, now)) {
  }

  Call call;
  call.dir_len = *workdir_len;
  call.job_len = *jobname_len;
  call.dir.assign(workdir, static_cast<std::size_t>(*workdir_len));
  call.job.assign(jobname, static_cast<std::size_t>(*jobname_len));
  call.gui = gui;
  // Built from the exact bytes passed in: dir "/tmp/a" and job "cu" open "/tmp/a/cu.input".
  std::ifstream in(call.dir + "/" + call.job + ".input", std::ios::binary);
  call.input_readable = static_cast<bool>(in);
  if (in) call.input.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

  Script script;
  {
    std::lock_guard<std::mutex> lock(mutex);
    recorded.push_back(call);
    // Copied under the lock and run after it, so a script may call calls() or reset() without
    // blocking on the mutex.
    script = current_script;
  }
  if (script) script(gui);
  // The stop step: a job that ran to its end leaves the abort flag set.
  return_all.store(1);
  --running;
}

extern "C" void zan_release_job_files(void) { ++fake_engine::releases_of_job_files; }
