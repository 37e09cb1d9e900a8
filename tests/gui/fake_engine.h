// A scripted stand-in for the engine entry ZanFort, for the window tests.  Each
// call records what the window handed over and then runs the test's script on
// the engine thread; like the real engine, a job that was not aborted ends with
// the stop step, which sets the abort flag.  zan_release_job_files only counts
// its calls.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zan.h"

namespace fake_engine {

struct Call {
  std::string dir;      // the directory bytes, exactly dir_len of them
  std::string job;      // the job-name bytes, exactly job_len of them
  int64_t dir_len = 0;
  int64_t job_len = 0;
  void* gui = nullptr;
  bool input_readable = false;  // <dir>/<job>.input could be opened by these bytes
  std::string input;            // its content
};

using Script = std::function<void(void* gui)>;

// Forgets the calls and sets the script (an empty script ends the job at once).
void reset(Script script = {});
std::vector<Call> calls();
// Most engine threads inside ZanFort at the same time since the last reset.
int max_concurrent();
// Engine threads inside ZanFort now.
int active();

// Script helpers (engine thread).  A line goes with its kind (zan_text_kind), as
// the engine marks the start of an error report and a warning.
void text(void* gui, const std::string& line, int kind = ZAN_TEXT_PLAIN);
// The closing lines of the engine's run log after a normal end and after an
// error.
void normal_exit(void* gui);
void error_exit(void* gui);
// Waits until the abort flag is set.
void run_until_abort();
// Waits until released by release() or until the abort flag is set.
void block_until_released();
void release();
// One long diagonalisation of the given dimension, as the engine announces it
// in zan_diag_dimension.  Like a LAPACK call it pays no heed to the abort flag:
// it returns when released by release(), or after at_most.
void diagonalise(int dimension, std::chrono::milliseconds at_most = std::chrono::seconds(30));

// Calls of zan_release_job_files since the last reset.
int job_files_released();

}  // namespace fake_engine
