// The developer runner zan_run as a child process, for what only a process
// shows: signals, file-size limits, the environment it starts with.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace zan_test {

// The processes and threads a child may have: it becomes `user` (a uid with its
// group of the same number; 0 leaves it as it is, and only root can change it),
// and then no more than nproc processes and threads of that user may exist
// (RLIMIT_NPROC; 0: no limit).  Root ignores the limit, so a root test becomes
// an unprivileged user for it.
struct ProcessLimit {
  rlim_t nproc = 0;
  uid_t user = 0;
};

// A child running `zan_run dir job`, its run log read from a pipe.
class ChildRun {
 public:
  // file_limit (bytes, 0: none) limits every file the child writes; SIGXFSZ is
  // ignored, so that a write beyond the limit fails (EFBIG) instead of ending
  // the process, as on a full disk.  env ("NAME=value") is added to the
  // environment the child starts with, replacing a variable of the same name.
  ChildRun(const std::string& dir, const std::string& job, rlim_t file_limit = 0,
           const std::vector<std::string>& env = {}, ProcessLimit limit = {}) {
    // The environment is built before the fork: between fork and exec only
    // async-signal-safe calls.
    std::vector<std::string> vars = env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string var = *e;
      bool replaced = false;
      for (const std::string& v : env)
        replaced = replaced || var.compare(0, v.find('=') + 1, v, 0, v.find('=') + 1) == 0;
      if (!replaced) vars.push_back(var);
    }
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    const char* const argv[] = {ZAN_RUN_PATH, dir.c_str(), job.c_str(), nullptr};

    int fds[2];
    if (::pipe(fds) != 0) return;
    const int null_fd = ::open("/dev/null", O_WRONLY);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
      ::close(fds[0]);
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGXFSZ, SIG_IGN);
      if (file_limit > 0) {
        const rlimit r{file_limit, file_limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
      }
      if (limit.user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(limit.user) != 0 ||
                              ::setuid(limit.user) != 0))
        ::_exit(126);
      if (limit.nproc > 0) {
        const rlimit r{limit.nproc, limit.nproc};
        ::setrlimit(RLIMIT_NPROC, &r);
      }
      ::execve(ZAN_RUN_PATH, const_cast<char* const*>(argv), envp.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    ::close(null_fd);
    out_ = fds[0];
  }
  ~ChildRun() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  bool started() const { return pid_ > 0 && out_ >= 0; }
  void signal(int sig) const { ::kill(pid_, sig); }
  // Reads the run log to its end and waits for the child: its wait status.
  int wait() {
    char buf[4096];
    for (ssize_t n; (n = ::read(out_, buf, sizeof buf)) > 0;)
      log_.append(buf, static_cast<std::size_t>(n));
    ::close(out_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    return status;
  }
  // The lines of the run log read by wait().
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    std::istringstream in(log_);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool waited_ = false;
  std::string log_;
};

// The names of the files in a folder.
inline std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

}  // namespace zan_test
