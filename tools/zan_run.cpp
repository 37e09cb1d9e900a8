// zan_run <workdir> <job>: runs one job headless and prints its run log.
//
// A developer tool for tests, benchmarks and debugging, not a user command line:
// it links the engine with a bridge that prints every text line to standard
// output and answers plot signals at once.  Standard output carries the run log
// and nothing else: the engine's own diagnostic lines on standard output are sent
// to standard error.  Exit code 0 after a normal end, 1 after the error exit.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "zan.h"

namespace {
bool g_error_exit = false;
std::FILE* g_log = stdout;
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
  ZanFort(dir.data(), &dl, job.data(), &jl, nullptr);
  std::fflush(stdout);
  std::fflush(g_log);
  return g_error_exit ? 1 : 0;
}
