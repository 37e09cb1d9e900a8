// Run log, lifecycle steps and fatal-error reports.
#include "data/run_log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <span>

#include "data/format.h"
#include "data/state.h"
#include "zan_version.h"

namespace data {
namespace {

// kRule is 60 columns wide, and kErrorBanner also comes to 60 (53 '<' plus the 7 characters of "
// ERROR!"), so the rules and the error banners line up in the pane.
const std::string kRule(60, '=');
const std::string kErrorBanner = std::string(53, '<') + " ERROR!";
constexpr const char* kWebLine = "ZAN: modelling of molecular magnetism";
constexpr const char* kContactLine = "Questions and reports: see the README of your ZAN copy";

// The first fatal report of a job is claimed here; a report that cannot claim it
// (another worker is reporting) stays silent, as does one that comes after the
// abort flag was set.
std::atomic<int> g_fatal_claim{0};
// Set by end_step, read by the engine entry through free_pending and cleared by
// clear_free_pending, so the freeing waits until no routine is left on the stack.
std::atomic<bool> g_free_pending{false};
// Raised only by a kill step and lowered by the next start_step, so error_exit reports the current
// job.
std::atomic<bool> g_error_exit{false};
// A plain function pointer kept atomic so that set_clock_source and now may race; nullptr selects
// system_now.
std::atomic<ClockSource> g_clock{nullptr};
// Written by start_step and read by end_step for the elapsed time of a normal exit.
std::int64_t g_start_monotonic = 0;

std::mutex g_note_mutex;
std::function<std::vector<std::string>()> g_failure_note;

std::mutex g_channel_mutex;
// A function-local static map from channel number to close function; every access goes through
// g_channel_mutex.
std::map<int, std::function<void()>>& channels() {
  static std::map<int, std::function<void()>> m;
  return m;
}

// Takes the claim with a 0-to-1 compare-exchange; if the abort flag is already up it gives the
// claim back at once, so held is false and the caller stays silent; the destructor releases it
// when the report returns.
struct Claim {
  bool held = false;
  Claim() {
    int expected = 0;
    held = g_fatal_claim.compare_exchange_strong(expected, 1);
    if (held && aborted()) release();
  }
  ~Claim() { release(); }
  void release() {
    if (held) g_fatal_claim.store(0);
    held = false;
  }
};

// localtime_r keeps the conversion per call; tm_gmtoff is in seconds (3600 gives 60 minutes), the
// milliseconds come from the same wall reading, and monotonic_ms from the steady clock for elapsed
// times.
LocalTime system_now() {
  using namespace std::chrono;
  LocalTime t;
  const auto wall = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(wall);
  std::tm tm{};
  localtime_r(&secs, &tm);
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.utc_offset_min = static_cast<int>(tm.tm_gmtoff / 60);
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.millisecond =
      static_cast<int>(duration_cast<milliseconds>(wall.time_since_epoch()).count() % 1000);
  t.monotonic_ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return t;
}

// I1 for 0..9, I2 above: no leading zero and no leading blank.
std::string small(int v) { return fmt_i(v, v <= 9 ? 1 : 2); }

// Stop and kill steps; the caller holds the claim.  Freeing is left to the
// engine entry (free_pending), so no caller still on the stack reads freed arrays.
void end_step(bool normal) {
  g_free_pending.store(true);
  if (!normal) {
    g_error_exit.store(true);
    // The note is copied under the lock and run after it is released, so it runs without
    // g_note_mutex held.
    std::function<std::vector<std::string>()> note;
    {
      std::lock_guard<std::mutex> lock(g_note_mutex);
      note = g_failure_note;
    }
    if (note)
      for (const std::string& line : note()) output_text(line);
  }
  const LocalTime t = now();
  output_text(kRule);
  if (normal) {
    output_text(fmt_a("ZAN exits normally on ", 22) + banner_date(t));
    // Elapsed time is measured from the steady-clock stamp start_step stored, so changes of the
    // wall clock do not alter it.
    output_text(execution_time_line(t.monotonic_ms - g_start_monotonic));
  } else {
    output_text(fmt_a("ZAN exits erroneously on ", 25) + banner_date(t));
  }
  output_text(kRule);
  // Every banner line must go out before return_all is set on the next line, because output_text
  // drops all text once the abort flag is up.
  close_all_channels();
  return_all.store(1);
}

// Clears the error-exit mark of any earlier job, then records the start in start_time in the order
// year, month, day, UTC offset, hour, minute, second, millisecond.
void start_step() {
  g_error_exit.store(false);
  versionholder = ZAN_VERSION;
  const LocalTime t = now();
  output_text(kRule);
  start_time[0] = t.year;
  start_time[1] = t.month;
  start_time[2] = t.day;
  start_time[3] = t.utc_offset_min;
  start_time[4] = t.hour;
  start_time[5] = t.minute;
  start_time[6] = t.second;
  start_time[7] = t.millisecond;
  g_start_monotonic = t.monotonic_ms;
  output_text(fmt_a("ZAN v", 5) + fmt_a(versionholder, 5) + fmt_a(" starts on ", 11) +
              banner_date(t));
  output_text(kWebLine);
  output_text(kContactLine);
  output_text(kRule);
  output_text("Job: " + jobtitle);
}

// Strips only blanks (not tabs); an all-blank line becomes empty.
std::string_view trim_right(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  return s.substr(0, e);
}

// A line the window finds by its kind (zan_text_kind).
void output_marked(std::string_view text, std::int32_t kind) {
  // zan_text_kind is one shared value, set around this single line and put back to plain
  // afterwards.
  zan_text_kind = kind;
  output_text(text);
  zan_text_kind = ZAN_TEXT_PLAIN;
}

}  // namespace

void output_text(std::string_view text, int blank) {
  // Only rank 0 writes, and nothing is written after the abort flag is set.
  if (aborted() || mpi_rank != 0) return;
  if (blank != 0) {
    send_text(" ", 1, ptr_to_c_code);
    return;
  }
  // "ab  " goes out as "ab" with length 2; an empty or all-blank text goes out with length 0.
  const std::string_view t = trim_right(text);
  send_text(t.data(), static_cast<int>(t.size()), ptr_to_c_code);
}

void output_warning(std::string_view text) { output_marked(text, ZAN_TEXT_WARNING); }

namespace {

// The first line is marked as an error for the window and the rest go out plain; an empty span
// prints nothing.
void output_report(std::span<const std::string_view> lines) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k == 0)
      output_marked(lines[k], ZAN_TEXT_ERROR);
    else
      output_text(lines[k]);
  }
}

void report_and_kill(std::span<const std::string_view> lines) {
  Claim claim;
  if (!claim.held) return;
  output_report(lines);
  // The kill step is skipped if the flag was raised while the report was printing.
  if (!aborted()) end_step(false);
}

}  // namespace

// Takes no claim and runs no kill step: the caller is expected to run the kill step after it.
void output_fatal_report(std::initializer_list<std::string_view> lines) {
  output_report({lines.begin(), lines.size()});
}

void control(std::string_view word) {
  if (aborted()) return;
  // "start" is matched on the first five characters of the untrimmed word, so any word beginning
  // with them starts a job, and no claim is needed.
  if (word.size() >= 5 && word.substr(0, 5) == "start") {
    start_step();
    return;
  }
  const std::string_view w = trim_right(word);
  if (w != "stop" && w != "kill") return;
  Claim claim;
  if (!claim.held) return;
  // "stop" ends normally with the execution time; "kill" ends with the error exit and runs the
  // failure note.
  end_step(w == "stop");
}

void error(std::string_view title, std::string_view hint) {
  Claim claim;
  if (!claim.held) return;
  output_marked(kErrorBanner, ZAN_TEXT_ERROR);
  // A blank title is left out; the hint is always sent, even when empty.
  if (!trim_right(title).empty()) output_text(title);
  output_text(hint);
  output_text(kErrorBanner);
  if (!aborted()) end_step(false);
}

void io_error(int iostat, std::string_view line, std::string_view hint) {
  Claim claim;
  if (!claim.held) return;
  output_marked(kErrorBanner, ZAN_TEXT_ERROR);
  output_text(io_error_line(iostat));
  output_text(line);
  output_text(hint);
  output_text(kErrorBanner);
  if (!aborted()) end_step(false);
}

// errno 0 would report success, so EIO stands in for a call that left none.
int last_error() { return errno != 0 ? errno : EIO; }

std::string io_error_line(int status, bool widen) {
  int width = 3;
  if (widen)
    for (long long m = status < 0 ? -10LL * status : status; m >= 1000; m /= 10) ++width;
  std::string line = fmt_a("IO error ", 9) + fmt_i(status, width);
  // strerrordesc_np (glibc) gives the English text, untranslated, and nullptr
  // for a number the library does not know; it never allocates or formats
  // "Unknown error NNN" as strerror does.
  if (status > 0)
    if (const char* words = strerrordesc_np(status)) line += std::string(" (") + words + ")";
  return line;
}

void fatal_lines(std::initializer_list<std::string_view> lines) {
  report_and_kill({lines.begin(), lines.size()});
}

void fatal_lines(const std::vector<std::string>& lines) {
  // The views point into the caller's strings, which outlive the report.
  const std::vector<std::string_view> views(lines.begin(), lines.end());
  report_and_kill(views);
}

void set_failure_note(std::function<std::vector<std::string>()> note) {
  std::lock_guard<std::mutex> lock(g_note_mutex);
  g_failure_note = std::move(note);
}

bool free_pending() { return g_free_pending.load(); }
void clear_free_pending() { g_free_pending.store(false); }

bool error_exit() { return g_error_exit.load(); }

LocalTime now() {
  ClockSource src = g_clock.load();
  return src ? src() : system_now();
}

void set_clock_source(ClockSource src) { g_clock.store(src); }

std::string banner_date(const LocalTime& t) {
  return small(t.day) + "/" + small(t.month) + "/" + fmt_i(t.year, 4) + " at " + small(t.hour) +
         ":" + small(t.minute) + ":" + small(t.second);
}

// 3725042 ms gives 0 days, 1 hr, 2 min, 5 s and 42 ms; days take one column below 864000000 ms
// (ten days) and two above.
std::string execution_time_line(std::int64_t e) {
  if (e < 0) e = 0;
  const std::int64_t days = e / 86400000;
  const int hours = static_cast<int>((e % 86400000) / 3600000);
  const int minutes = static_cast<int>((e % 3600000) / 60000);
  const int seconds = static_cast<int>((e % 60000) / 1000);
  const int ms = static_cast<int>(e % 1000);
  return fmt_a("Execution time: ", 16) + fmt_i(days, e < 864000000 ? 1 : 2) +
         fmt_a(" days ", 6) + small(hours) + fmt_a(" hrs ", 5) + small(minutes) +
         fmt_a(" min ", 5) + small(seconds) + fmt_a(" s ", 3) +
         fmt_i(ms, ms <= 9 ? 1 : (ms <= 99 ? 2 : 3)) + fmt_a(" ms", 3);
}

int progress_percent(std::int64_t done, std::int64_t total) {
  if (total <= 0) return 0;
  // done is scaled in 64-bit before dividing: 3 of 8 gives 37.
  std::int64_t p = done * 100 / total;
  if (p < 0) p = 0;
  if (p > 100) p = 100;
  return static_cast<int>(p);
}

// parts is raised to at least 1; base_ is global_percent at construction counted in parts, and
// only rank 0 in "sim" mode sends.
PartProgress::PartProgress(std::int64_t parts)
    : parts_(std::max<std::int64_t>(parts, 1)),
      base_(static_cast<std::int64_t>(std::atomic_ref<int>(global_percent).load()) * parts_),
      sends_(mpi_rank == 0 && mode() == "sim") {}

void PartProgress::show(int percent) {
  // Values that do not rise are dropped, so the window never sees a repeat or a step back.
  if (percent <= shown_) return;
  shown_ = percent;
  send_progress(percent, ptr_to_c_code);
}

void PartProgress::part_done() {
  if (!sends_) return;
  // Counted and sent under the lock, so that the values go out in order.
  std::lock_guard<std::mutex> lock(mutex_);
  ++done_;
  // With 4 parts, global_percent 2 and global_total 10: base_ is 8, and the first part sends
  // 9*100/40 = 22.
  show(progress_percent(base_ + done_, static_cast<std::int64_t>(global_total) * parts_));
}

void PartProgress::steps_done(int steps) {
  // The counter grows on every rank and in every mode; fetch_add returns the old count, so steps
  // is added again to get the new one.
  const int now = std::atomic_ref<int>(global_percent).fetch_add(steps) + steps;
  if (!sends_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  show(progress_percent(now, global_total));
}

void open_channel(int unit, std::function<void()> close_fn) {
  std::function<void()> old;
  {
    std::lock_guard<std::mutex> lock(g_channel_mutex);
    auto& m = channels();
    auto it = m.find(unit);
    if (it != m.end()) old = std::move(it->second);
    m[unit] = std::move(close_fn);
  }
  // A unit opened twice closes its previous file, outside the lock, after the new close function
  // is registered.
  if (old) old();
}

void close_channel(int unit) {
  std::function<void()> fn;
  {
    std::lock_guard<std::mutex> lock(g_channel_mutex);
    auto& m = channels();
    auto it = m.find(unit);
    if (it == m.end()) return;
    fn = std::move(it->second);
    m.erase(it);
  }
  // The close function runs after the entry is erased and the lock released, so it can call the
  // channel routines without deadlocking.
  if (fn) fn();
}

void close_all_channels() {
  // Closes in this fixed order; units with nothing registered are skipped.
  for (int unit : {66, 40, 43, 24, 41, 30}) close_channel(unit);
}

}  // namespace data
