// Temporary files and the job lock.
#include "data/job_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>

namespace data {
namespace {

// Six characters from [0-9a-z] out of a per-thread generator seeded from the
// system's entropy, the process and the clock.
std::string random_tag() {
  thread_local std::mt19937_64 gen([] {
    std::random_device rd;
    const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
    return (static_cast<std::uint64_t>(rd()) << 32) ^ static_cast<std::uint64_t>(rd()) ^
           static_cast<std::uint64_t>(t) ^ (static_cast<std::uint64_t>(::getpid()) << 17);
  }());
  static constexpr char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string tag(6, '0');
  std::uint64_t v = gen();
  for (char& c : tag) {
    c = kChars[v % 36];
    v /= 36;
  }
  return tag;
}

}  // namespace

std::FILE* create_temp_beside(const std::string& path, std::string& tmp_path) {
  // A clash with an existing name only costs another try.
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp_path = path + ".tmp" + random_tag();
    const int fd = ::open(tmp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr) {
      const int err = errno;
      ::close(fd);
      ::unlink(tmp_path.c_str());
      errno = err;
    }
    return f;
  }
  errno = EEXIST;
  return nullptr;
}

JobLock::Result JobLock::acquire(const std::string& workdir, const std::string& job) {
  release();
  const std::string path = workdir + "/" + job + ".lock";
  // The holder removes the file before it lets go, so a lock taken on a file that
  // is no longer the one under the name is stale: take the new one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return unlockable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      return err == EWOULDBLOCK ? busy : unlockable;
    }
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      fd_ = fd;
      path_ = path;
      return locked;
    }
    ::close(fd);
  }
  return unlockable;
}

void JobLock::release() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace data
