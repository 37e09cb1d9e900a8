// zan_kill_run <workdir> <job> <before|after> <n> [nolink]: runs one job headless
// (no run log) and kills the process with SIGKILL at the n-th call that keeps an
// older file aside or puts a file into place (a link or a rename of a
// write-out), before the call or right after it, as a run killed outright at
// that point of its write-outs.  With "nolink" no file can have a second name,
// so older files are moved aside.  Exit code 0 when the run made fewer calls
// and ended on its own.  Built for the tests only.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/job_files.h"
#include "zan.h"

namespace {

int g_calls = 0;
int g_kill_at = 0;
bool g_after = false;
bool g_no_links = false;

// Counts a call; kills the process when it is the chosen one and the chosen
// side of it has come.
void step(bool done) {
  if (!done) ++g_calls;
  if (g_calls == g_kill_at && done == g_after) ::kill(::getpid(), SIGKILL);
}

int renaming(const char* from, const char* to) {
  step(false);
  const int result = std::rename(from, to);
  const int error = errno;
  step(true);
  errno = error;
  return result;
}

int linking(const char* from, const char* to) {
  step(false);
  int result = -1;
  if (g_no_links)
    errno = EPERM;
  else
    result = ::link(from, to);
  const int error = errno;
  step(true);
  errno = error;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6 ||
      (std::strcmp(argv[3], "before") != 0 && std::strcmp(argv[3], "after") != 0)) {
    std::fprintf(stderr, "usage: zan_kill_run <workdir> <job> <before|after> <n> [nolink]\n");
    return 2;
  }
  g_after = std::strcmp(argv[3], "after") == 0;
  g_kill_at = std::atoi(argv[4]);
  g_no_links = argc == 6 && std::strcmp(argv[5], "nolink") == 0;
  data::detail::set_placing_calls({&renaming, &linking});
  const std::string dir = argv[1], job = argv[2];
  const int64_t dl = static_cast<int64_t>(dir.size()), jl = static_cast<int64_t>(job.size());
  return_all.store(0);
  ZanFort(dir.data(), &dl, job.data(), &jl, nullptr);
  return 0;
}
