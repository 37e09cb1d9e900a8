// The developer runner zan_run as a child process, for what only a process
// shows: signals, file-size limits, the environment it starts with.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <system_error>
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

// A folder every user can enter, and every folder above it: the system
// temporary folder when it is one (TMPDIR may name a folder in a home folder
// closed to others), /tmp otherwise; empty when neither is.  A child that runs
// as a user of its own reaches its job folder and its runner only there, not in
// a checkout under /root, a home folder or a mktemp -d folder (mode 0700).
inline std::filesystem::path folder_all_can_enter() {
  std::error_code ec;
  for (std::filesystem::path p :
       {std::filesystem::temp_directory_path(ec), std::filesystem::path("/tmp")}) {
    p = std::filesystem::canonical(p, ec);
    if (ec) continue;
    bool open = true;
    for (std::filesystem::path q = p; open; q = q.parent_path()) {
      struct stat st {};
      open = ::stat(q.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IXOTH) != 0;
      if (q == q.root_path()) break;
    }
    if (open) return p;
  }
  return {};
}

// A child running `zan_run dir job`, its run log read from a pipe.
class ChildRun {
 public:
  // file_limit (bytes, 0: none) limits every file the child writes; SIGXFSZ is
  // ignored, so that a write beyond the limit fails (EFBIG) instead of ending
  // the process, as on a full disk.  env ("NAME=value") is added to the
  // environment the child starts with, replacing a variable of the same name.
  // A child that becomes limit.user runs a copy of the runner in a fresh folder
  // under folder_all_can_enter(), since that user may not reach the build tree
  // (zan_run links the engine statically, so the copy needs nothing beside it);
  // its job folder must be where that user can reach and write it.  When the
  // child cannot be started, becomes that user or executes the runner,
  // started() is false and error() says why.
  ChildRun(const std::string& dir, const std::string& job, rlim_t file_limit = 0,
           const std::vector<std::string>& env = {}, ProcessLimit limit = {}) {
    std::string runner = ZAN_RUN_PATH;
    if (limit.user != 0 && !copy_runner(runner)) return;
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
    const char* const argv[] = {runner.c_str(), dir.c_str(), job.c_str(), nullptr};
    const std::string as_user = limit.user != 0 ? " as uid " + std::to_string(limit.user) : "";

    // The child writes the step that failed and its errno into `report`, which a
    // successful exec closes.
    static constexpr const char* kSteps[] = {"setrlimit(RLIMIT_FSIZE)",
                                             "setgroups, setgid or setuid",
                                             "setrlimit(RLIMIT_NPROC)", "execve"};
    int fds[2], report[2];
    if (::pipe(fds) != 0 || ::pipe2(report, O_CLOEXEC) != 0) {
      error_ = std::string("pipe: ") + std::strerror(errno);
      return;
    }
    const int null_fd = ::open("/dev/null", O_WRONLY);
    pid_ = ::fork();
    if (pid_ == 0) {
      const auto fail = [&](int step) {
        const int what[2] = {step, errno};
        [[maybe_unused]] const ssize_t n = ::write(report[1], what, sizeof what);
        ::_exit(127);
      };
      ::dup2(fds[1], STDOUT_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
      ::close(fds[0]);
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGXFSZ, SIG_IGN);
      if (file_limit > 0) {
        const rlimit r{file_limit, file_limit};
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) fail(0);
      }
      if (limit.user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(limit.user) != 0 ||
                              ::setuid(limit.user) != 0))
        fail(1);
      if (limit.nproc > 0) {
        const rlimit r{limit.nproc, limit.nproc};
        if (::setrlimit(RLIMIT_NPROC, &r) != 0) fail(2);
      }
      ::execve(runner.c_str(), const_cast<char* const*>(argv), envp.data());
      fail(3);
    }
    const int fork_errno = errno;
    ::close(fds[1]);
    ::close(report[1]);
    ::close(null_fd);
    out_ = fds[0];
    int what[2] = {};
    const bool failed = pid_ > 0 && ::read(report[0], what, sizeof what) == sizeof what;
    ::close(report[0]);
    if (pid_ < 0) error_ = std::string("fork: ") + std::strerror(fork_errno);
    if (failed) {
      wait();
      error_ = "could not run " + runner + as_user + ": " + kSteps[what[0]] + " failed (" +
               std::strerror(what[1]) + ")";
    }
  }
  ~ChildRun() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    std::error_code ec;
    if (!runner_dir_.empty()) std::filesystem::remove_all(runner_dir_, ec);
  }
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  bool started() const { return error_.empty() && pid_ > 0 && out_ >= 0; }
  // Why the runner did not start, "" when it did.
  const std::string& error() const { return error_; }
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
  // Copies the runner into a fresh folder that every user can enter, and names
  // the copy in runner; false, with error_ set, when it cannot.
  bool copy_runner(std::string& runner) {
    const std::filesystem::path base = folder_all_can_enter();
    if (base.empty()) {
      error_ = "no folder every user can enter for a copy of " + runner +
               ": neither the system temporary folder nor /tmp";
      return false;
    }
    std::string made = (base / "zan_runner_XXXXXX").string();
    if (::mkdtemp(made.data()) == nullptr) {
      error_ = "mkdtemp " + made + ": " + std::strerror(errno);
      return false;
    }
    runner_dir_ = made;
    const std::filesystem::path copy = runner_dir_ / "zan_run";
    std::error_code ec;
    std::filesystem::permissions(runner_dir_, std::filesystem::perms(0755), ec);
    if (!ec) std::filesystem::copy_file(runner, copy, ec);
    if (!ec) std::filesystem::permissions(copy, std::filesystem::perms(0755), ec);
    if (ec) {
      error_ = "could not copy " + runner + " to " + copy.string() + ": " + ec.message();
      return false;
    }
    runner = copy.string();
    return true;
  }

  std::filesystem::path runner_dir_;  // the folder of the runner's copy, if any
  std::string error_;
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
