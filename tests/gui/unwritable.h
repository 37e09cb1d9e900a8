// Makes files and folders unwritable for the calling thread while alive, also
// when the tests run as root: root writes anything through CAP_DAC_OVERRIDE
// (and CAP_DAC_READ_SEARCH, CAP_FOWNER), so these leave the thread's effective
// capability set for as long as the guard lives and come back from the
// permitted set at its end.  Capabilities belong to a thread: a thread created
// meanwhile inherits the lowered set, other threads keep theirs.  Folders get
// mode 0555, files 0444; the old modes come back at the end.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cstdlib>
#include <utility>
#include <vector>

class Unwritable {
 public:
  explicit Unwritable(const QStringList& paths) {
    for (const QString& path : paths) {
      const QByteArray name = QFile::encodeName(path);
      struct stat st {};
      if (::stat(name.constData(), &st) != 0) continue;
      const bool folder = S_ISDIR(st.st_mode);
      modes_.push_back({name, st.st_mode & 07777, folder});
      ::chmod(name.constData(), folder ? 0555 : 0444);
    }
    if (get_caps(saved_) && (saved_[0].effective & overrides) != 0) {
      __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
      lowered[0].effective &= ~overrides;
      lowered_ = set_caps(lowered);
    }
  }
  ~Unwritable() {
    if (lowered_) set_caps(saved_);
    for (const Mode& m : modes_) ::chmod(m.name.constData(), m.mode);
  }
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;

  // Whether the guard holds: no file can be made in the folders nor opened for
  // writing among the files.
  bool holds() const {
    for (const Mode& m : modes_) {
      if (m.folder) {
        QByteArray name = m.name + "/.unwritable-XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd >= 0) {
          ::close(fd);
          ::unlink(name.constData());
          return false;
        }
      } else {
        const int fd = ::open(m.name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          ::close(fd);
          return false;
        }
      }
    }
    return !modes_.empty();
  }

 private:
  static constexpr __u32 overrides =
      (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
  struct Mode {
    QByteArray name;
    mode_t mode;
    bool folder;
  };
  // The calling thread's capability sets (pid 0: this thread).
  static bool get_caps(__user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
  }
  static bool set_caps(__user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
  }

  std::vector<Mode> modes_;
  __user_cap_data_struct saved_[2] = {};
  bool lowered_ = false;
};
