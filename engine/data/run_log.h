// The run log and the job lifecycle: the abort flag, the text channel, the start,
// stop and kill steps and the two fatal-error reports.
//
// Every routine here may be reached from OpenMP workers: lines are formatted in
// call-local buffers, and the first fatal report of a job is claimed atomically so
// that workers failing together print exactly one report and one kill banner.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "zan.h"

namespace data {

// True when the current job must unwind.
inline bool aborted() { return return_all.load(std::memory_order_relaxed) != 0; }

// Sends one line to the output pane without its trailing blanks (blank != 0 sends
// a single blank).  Does nothing once the abort flag is set.
void output_text(std::string_view text, int blank = 0);

// Sends the first line of a warning, marked for the window (zan_text_kind): the
// job goes on, but something of the input was ignored or a result asked for is
// not given.
void output_warning(std::string_view text);

// Sends the lines of a fatal report, the first marked for the window as the
// report's start: for routines that print their own report before the kill step.
// The reports below mark their first line themselves.
void output_fatal_report(std::initializer_list<std::string_view> lines);

// "start", "stop " or "kill " (the last two compared without trailing blanks).
// stop and kill print their banner, close the engine's files, set the abort flag
// and mark the model state for freeing; the engine entry frees it when it returns.
void control(std::string_view word);

// Fatal reports: banner, title, hint, banner, kill step.
void error(std::string_view title, std::string_view hint);
void io_error(int iostat, std::string_view line, std::string_view hint);

// The status line of an IO error report: "IO error " and the status in three
// columns (I3: "***" when it does not fit), or in as many as it needs when
// `widen` is set (the survey's reports), followed by the system's words when the
// status is an error number the C library knows: "IO error  13 (Permission
// denied)".  The input reader's own statuses (-1 for a line that ends too soon,
// 5010 for an item that is not a number) stay bare.
std::string io_error_line(int status, bool widen = false);
// The error number of a call that has just failed: errno, or 5 (EIO) when the
// call left none.
int last_error();

// Prints the given lines (plain, no banner) and runs the kill step, as one claimed
// report: the form used by routines that report their own message lines.
void fatal_lines(std::initializer_list<std::string_view> lines);
void fatal_lines(const std::vector<std::string>& lines);

// Lines that say what the job was computing when it failed (the trial point of a
// fit or survey evaluation, say): while a note is set, the kill step prints it
// before the error-exit banner, also when a worker thread runs the step.
// nullptr clears it.
void set_failure_note(std::function<std::vector<std::string>()> note);

// True after a stop or kill step asked for the model state to be freed.
bool free_pending();
void clear_free_pending();

// True once the kill step has run in the current job (until the next start
// step): the job ends with the error exit.  Lets a file that the step closes
// (close_all_channels) tell a failed job from one that ends or is stopped.
bool error_exit();

// ------------------------------------------------------------------ clock
struct LocalTime {
  int year = 0, month = 0, day = 0, utc_offset_min = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  std::int64_t monotonic_ms = 0;  // steady clock, for elapsed times
};
using ClockSource = LocalTime (*)();
LocalTime now();                        // through the installed clock source
void set_clock_source(ClockSource src); // nullptr restores the system clock

// "D/M/YYYY at h:m:s" without leading zeros, as the banners write it.
std::string banner_date(const LocalTime& t);
// "Execution time: 0 days 1 hrs 2 min 5 s 42 ms" for an elapsed time in ms.
std::string execution_time_line(std::int64_t elapsed_ms);

// ---------------------------------------------------------------- progress
// Percentage done*100/total in 64-bit, 0 when total <= 0, clamped to 0..100.
int progress_percent(std::int64_t done, std::int64_t total);
// The progress of a calculator's parallel work: global_percent counts steps
// (field points), each made of `parts` parts (the orientations of a field point,
// the components of a tensor point) that workers finish in any order.  Every
// finished part moves the percentage on, so a long step does not sit at one
// value; a percentage is sent, in "sim" mode only, when it has risen past the
// last one sent, and never twice.
class PartProgress {
 public:
  explicit PartProgress(std::int64_t parts);
  // One more part finished: safe from workers.
  void part_done();
  // After the parts of `steps` steps (outside the region): global_percent
  // grows by steps.
  void steps_done(int steps);

 private:
  void show(int percent);  // under mutex_
  std::int64_t parts_;
  std::int64_t base_;  // global_percent at the start, in parts
  bool sends_;
  std::mutex mutex_;
  std::int64_t done_ = 0;
  int shown_ = -1;
};

// ------------------------------------------------- engine file channels
// Every file the engine keeps open between routines is registered under its
// channel number (24, 30, 40, 41, 43) with a function that flushes and closes
// it, so that the stop and kill steps can close it.
void open_channel(int unit, std::function<void()> close_fn);
void close_channel(int unit);  // closing a channel that is not open does nothing
void close_all_channels();  // 66, 40, 43, 24, 41, 30

}  // namespace data
