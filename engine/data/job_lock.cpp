// The job lock, which holds the run's journal.
#include "data/job_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data/job_files.h"
#include "data/journal.h"

namespace data {

JobLock::Result JobLock::acquire(const std::string& workdir, const std::string& job) {
  release();
  const std::string path = workdir + "/" + job + ".lock";
  // The holder removes the file before it lets go, so a lock taken on a file that
  // is no longer the one under the name is stale: take the new one.  A file that
  // was there already and could be locked is one a run left behind when it ended
  // without releasing it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    bool existed = false;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
      existed = true;
      fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) continue;  // its holder has just removed it
    }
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
      took_over_ = existed;
      // A journal is read from, and written into, only a lock file that is
      // nothing else: not a file reached through a symbolic link, nor one with
      // a second name.
      struct stat own {};
      const bool plain = ::lstat(path.c_str(), &own) == 0 && S_ISREG(own.st_mode) &&
                         own.st_nlink == 1 && own.st_ino == held.st_ino;
      cleaned_up_.clear();
      if (existed && plain) cleaned_up_ = journal::undo(fd, workdir, job);
      detail::hold_lock(path_, workdir, plain ? fd : -1,
                        static_cast<off_t>(journal::kHeader.size()),
                        plain ? journal::start(fd) : 0);
      return locked;
    }
    ::close(fd);
  }
  return unlockable;
}

void JobLock::release() {
  if (fd_ < 0) return;
  detail::let_go_lock(path_);
  detail::file_calls().unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
  took_over_ = false;
  cleaned_up_.clear();
}

}  // namespace data
