// zan_run <workdir> <job>: runs one job headless and prints its run log.
//
// A developer tool for tests, benchmarks and debugging, not a user command line:
// it links the engine with a bridge that prints every text line to standard
// output and answers plot signals at once.  Standard output carries the run log
// and nothing else: the engine's own diagnostic lines on standard output are sent
// to standard error.  Exit code 0 after a normal end, 1 after the error exit.
//
// SIGINT and SIGTERM stop the run as the window's Stop does: they set the abort
// flag, the engine unwinds at its next test (temporary files removed, the job's
// lock released), and the run log ends with "Run stopped by SIGINT" (or SIGTERM);
// the exit code is then 128 plus the signal's number.  Later signals change
// nothing (tools such as timeout send theirs to the child and to its group).
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "zan.h"

namespace {
bool g_error_exit = false;
std::FILE* g_log = stdout;
volatile std::sig_atomic_t g_stop_signal = 0;

static_assert(decltype(return_all)::is_always_lock_free,
              "the abort flag is set from a signal handler");

extern "C" void stop_run(int sig) {
  g_stop_signal = sig;
  return_all.store(1);
}

// Stops the run on SIGINT and SIGTERM; a signal ignored when the process started
// (a background job of a shell, nohup) stays ignored.
void catch_stop_signals() {
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = stop_run;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
  }
}
}  // namespace

extern "C" {
void send_text(const char* chars, int length, void*) {
  if (return_all.load() != 0) return;
  std::string line(chars, length > 0 ? static_cast<std::size_t>(length) : 0);
  if (line.rfind("ZAN exits erroneously", 0) == 0) g_error_exit = true;
  std::fwrite(line.data(), 1, line.size(), g_log);
  std::fputc('\n', g_log);
}
void send_plot_data(const char*, int, double) {}
void send_plot_signal(const char*, void*) {}
void send_progress(int, void*) {}
void send_states_signal(void*) {}
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zan_run <workdir> <job>\n");
    return 2;
  }
  // Keep the real standard output for the run log and point file descriptor 1
  // at standard error for everything else.
  std::fflush(stdout);
  const int log_fd = ::dup(STDOUT_FILENO);
  if (log_fd >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) {
    if (std::FILE* f = ::fdopen(log_fd, "w")) {
      g_log = f;
      std::setvbuf(g_log, nullptr, _IOLBF, 0);  // a run that is killed keeps its log
    }
  }
  const std::string dir = argv[1];
  const std::string job = argv[2];
  const int64_t dl = static_cast<int64_t>(dir.size());
  const int64_t jl = static_cast<int64_t>(job.size());
  return_all.store(0);
  catch_stop_signals();
  ZanFort(dir.data(), &dl, job.data(), &jl, nullptr);
  std::fflush(stdout);
  const int sig = g_stop_signal;
  if (sig != 0) {
    std::fprintf(g_log, "Run stopped by %s\n", sig == SIGINT ? "SIGINT" : "SIGTERM");
    std::fflush(g_log);
    return 128 + sig;
  }
  std::fflush(g_log);
  return g_error_exit ? 1 : 0;
}
