// zan_kill_run <workdir> <job> <before|after> <n> [nolink]: runs one job headless
// (no run log) and kills the process with SIGKILL at the n-th system call of
// its write-outs (each create of a temporary file, journal write, flush, link,
// rename and removal, the removal of the lock at the end included), before the
// call or right after it, as a run killed outright at that point.  With
// "nolink" no file can have a second name, so older files are moved aside.
// When the run makes fewer calls it ends on its own and prints every call it
// made, one a line: its kind and the name it acts on (for a journal write, the
// record's first word), as "create j_sus.res.tmp0a1b2c" or "write done".  Exit
// code 0 then.  Built for the tests only.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/job_files.h"
#include "zan.h"

namespace {

int g_kill_at = 0;
bool g_after = false;
bool g_no_links = false;
data::detail::FileCalls g_real;
std::vector<std::string> g_calls;

std::string name_of(const char* path) { return std::filesystem::path(path).filename().string(); }

// Runs call, the next system call of the write-outs, described as `what`; kills
// the process when it is the chosen one and the chosen side of it has come.
template <class Call>
auto step(const std::string& what, Call call) {
  g_calls.push_back(what);
  const bool chosen = static_cast<int>(g_calls.size()) == g_kill_at;
  if (chosen && !g_after) ::kill(::getpid(), SIGKILL);
  const auto result = call();
  const int error = errno;
  if (chosen) ::kill(::getpid(), SIGKILL);
  errno = error;
  return result;
}

int creating(const char* path) {
  return step("create " + name_of(path), [=] { return g_real.create(path); });
}

ssize_t writing(int fd, const void* data, std::size_t size, off_t offset) {
  const std::string_view text(static_cast<const char*>(data), size);
  const std::string_view record = offset == 0 ? "header" : text.substr(0, text.find(' '));
  return step("write " + std::string(record),
              [=] { return g_real.write(fd, data, size, offset); });
}

int syncing_data(int fd) {
  return step("fdatasync", [=] { return g_real.fdatasync(fd); });
}

int syncing(int fd) {
  return step("fsync", [=] { return g_real.fsync(fd); });
}

int linking(const char* from, const char* to) {
  return step("link " + name_of(to), [=] {
    if (!g_no_links) return g_real.link(from, to);
    errno = EPERM;
    return -1;
  });
}

int renaming(const char* from, const char* to) {
  return step("rename " + name_of(from) + " " + name_of(to),
              [=] { return g_real.rename(from, to); });
}

int unlinking(const char* path) {
  return step("unlink " + name_of(path), [=] { return g_real.unlink(path); });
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
  g_real = data::detail::set_file_calls(
      {&creating, &writing, &syncing_data, &syncing, &linking, &renaming, &unlinking});
  const std::string dir = argv[1], job = argv[2];
  const int64_t dl = static_cast<int64_t>(dir.size()), jl = static_cast<int64_t>(job.size());
  return_all.store(0);
  ZanFort(dir.data(), &dl, job.data(), &jl, nullptr);
  for (const std::string& call : g_calls) std::printf("%s\n", call.c_str());
  return 0;
}
