// The journal of a run's files in its lock file: its records, and the rules by
// which the run after a kill undoes them (see journal.h).
#include "data/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "data/job_files.h"
#include "data/run_log.h"

namespace data::journal {
namespace {

// FNV-1a, 32 bits: a byte changed anywhere in a record changes its checksum.
std::uint32_t checksum(std::string_view text) {
  std::uint32_t v = 2166136261u;
  for (const char c : text) v = (v ^ static_cast<unsigned char>(c)) * 16777619u;
  return v;
}

std::string checksum_text(std::string_view text) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(checksum(text)));
  return hex;
}

bool plain_byte(unsigned char c) { return c > ' ' && c < 0x7f && c != '%'; }

std::string name_word(std::string_view name) {
  std::string word;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (plain_byte(u)) {
      word += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned>(u));
      word += hex;
    }
  }
  return word;
}

// The name a word of the journal stands for; false for a word no record holds.
bool read_name(std::string_view word, std::string& name) {
  name.clear();
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (word[k] != '%') {
      if (!plain_byte(static_cast<unsigned char>(word[k]))) return false;
      name += word[k];
      continue;
    }
    if (k + 2 >= word.size() || digit(word[k + 1]) < 0 || digit(word[k + 2]) < 0) return false;
    name += static_cast<char>(digit(word[k + 1]) * 16 + digit(word[k + 2]));
    k += 2;
  }
  return !name.empty();
}

// A time in the journal: "<seconds>.<nanoseconds>", the nanoseconds in nine
// digits (a reader takes them as a whole number, with or without the zeros).
std::string time_word(std::int64_t s, std::uint32_t ns) {
  char digits[12];
  std::snprintf(digits, sizeof digits, "%09u", static_cast<unsigned>(ns));
  return std::to_string(s) + '.' + digits;
}

bool read_time(const char* w, std::int64_t& s, std::uint32_t& ns) {
  long long sec = 0;
  unsigned nsec = 0;
  int end = 0;
  if (std::sscanf(w, "%lld.%u%n", &sec, &nsec, &end) != 2 || w[end] != '\0' ||
      nsec >= 1000000000u)
    return false;
  s = sec;
  ns = nsec;
  return true;
}

bool read_size(const std::string& word, std::uint64_t& size) {
  unsigned long long n = 0;
  int end = 0;
  if (word.empty() || word[0] < '0' || word[0] > '9' ||
      std::sscanf(word.c_str(), "%llu%n", &n, &end) != 1 ||
      word[static_cast<std::size_t>(end)] != '\0')
    return false;
  size = n;
  return true;
}

// A file's identity in the journal: "<inode>" or "<inode>:<time of birth>".
std::string id_word(const FileId& id) {
  std::string word = std::to_string(id.ino);
  if (id.born) word += ':' + time_word(id.born_s, id.born_ns);
  return word;
}

bool read_id(const std::string& word, FileId& id) {
  id = FileId{};
  if (word.empty() || word[0] < '0' || word[0] > '9' ||
      word.find_first_not_of("0123456789:.-") != std::string::npos)
    return false;
  unsigned long long ino = 0;
  int end = 0;
  const char* w = word.c_str();
  if (std::sscanf(w, "%llu%n", &ino, &end) != 1) return false;
  if (w[end] == ':') {
    if (!read_time(w + end + 1, id.born_s, id.born_ns)) return false;
    id.born = true;
  } else if (w[end] != '\0') {
    return false;
  }
  id.ino = ino;
  return ino != 0;
}

// Writes all of text at offset into fd; 0 or the errno of the failure.
int write_at(int fd, std::string_view text, off_t offset) {
  const auto write_call = detail::file_calls().write;
  while (!text.empty()) {
    const ssize_t n = write_call(fd, text.data(), text.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? last_error() : EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return 0;
}

// The words of one line of the journal (the names decoded), when it is a
// complete, intact record.
bool record_words(std::string_view line, std::vector<std::string>& words) {
  words.clear();
  const std::size_t space = line.rfind(' ');
  if (space == std::string_view::npos ||
      line.substr(space + 1) != checksum_text(line.substr(0, space)))
    return false;
  std::string_view rest = line.substr(0, space);
  if (rest.empty()) return false;
  for (std::size_t cut; !rest.empty(); rest.remove_prefix(cut == rest.npos ? rest.size() : cut + 1)) {
    cut = rest.find(' ');
    std::string word;
    if (!read_name(rest.substr(0, cut), word)) return false;
    words.push_back(std::move(word));
  }
  return true;
}

// Calls fn with the words of every complete, intact record of the journal in
// the file fd, in order, up to the first that is not; with none when the file
// does not begin with the header.  The journal is read a piece at a time: a
// long run's may be large.
template <class Fn>
void for_each_record(int fd, Fn fn) {
  std::string text(kHeader.size(), '\0');
  if (::pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
      text != kHeader)
    return;
  text.clear();  // the start of a line not yet complete
  std::vector<std::string> words;
  char buf[1 << 16];
  off_t at = static_cast<off_t>(kHeader.size());
  for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, at)) > 0; at += n) {
    text.append(buf, static_cast<std::size_t>(n));
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
      if (!record_words(std::string_view(text).substr(begin, end - begin), words)) return;
      fn(std::as_const(words));
    }
    text.erase(0, begin);
  }
}

// True when the file at path can be told to be an empty temporary file created
// right after a `make` record of time (s, ns): a plain file with one name and
// no bytes, born (or, where its birth is unknown, last changed) within
// kTimeSlack of that time.
bool created_after_make(const std::string& path, std::int64_t s, std::uint32_t ns) {
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_NLINK | STATX_SIZE | STATX_CTIME | STATX_BTIME, &st) != 0) {
    struct stat old {};
    if (::lstat(path.c_str(), &old) != 0) return false;
    st.stx_mode = static_cast<std::uint16_t>(old.st_mode);
    st.stx_nlink = static_cast<std::uint32_t>(old.st_nlink);
    st.stx_size = static_cast<std::uint64_t>(old.st_size);
    st.stx_ctime = {old.st_ctim.tv_sec, static_cast<std::uint32_t>(old.st_ctim.tv_nsec), 0};
    st.stx_mask = STATX_TYPE | STATX_NLINK | STATX_SIZE | STATX_CTIME;
  }
  if (!S_ISREG(st.stx_mode) || st.stx_nlink != 1 || st.stx_size != 0) return false;
  const statx_timestamp& t = (st.stx_mask & STATX_BTIME) != 0 ? st.stx_btime : st.stx_ctime;
  const auto nanoseconds = [](std::int64_t sec, std::uint32_t nsec) {
    return static_cast<long double>(sec) * 1e9L + nsec;
  };
  const long double apart = nanoseconds(t.tv_sec, t.tv_nsec) - nanoseconds(s, ns);
  return apart >= -kTimeSlack * 1e9L && apart <= kTimeSlack * 1e9L;
}

}  // namespace

FileId file_id(int dirfd, const char* path, int flags) {
  const auto device = [](unsigned major, unsigned minor) {
    return (static_cast<std::uint64_t>(major) << 32) | minor;
  };
  FileId id;
  struct statx st {};
  if (::statx(dirfd, path, flags | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME,
              &st) == 0) {
    id.dev = device(st.stx_dev_major, st.stx_dev_minor);
    id.ino = st.stx_ino;
    id.born = (st.stx_mask & STATX_BTIME) != 0;
    if (id.born) {
      id.born_s = st.stx_btime.tv_sec;
      id.born_ns = st.stx_btime.tv_nsec;
    }
  } else if (errno == ENOSYS || errno == EPERM) {
    struct stat old {};
    if (::fstatat(dirfd, path, &old, flags | AT_SYMLINK_NOFOLLOW) != 0) return {};
    st.stx_mode = static_cast<std::uint16_t>(old.st_mode);
    id.dev = device(major(old.st_dev), minor(old.st_dev));
    id.ino = old.st_ino;
  } else {
    return {};
  }
  if (S_ISDIR(st.stx_mode)) {
    errno = EISDIR;
    return {};
  }
  return id;
}

bool same_file(const FileId& recorded, const FileId& now) {
  return now.ino != 0 && now.ino == recorded.ino && now.dev == recorded.dev &&
         (!recorded.born || !now.born ||
          (now.born_s == recorded.born_s && now.born_ns == recorded.born_ns));
}

bool contents_of(const std::string& path, Contents& contents) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  contents = {static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec,
              static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
  return true;
}

Writer::Writer(int fd, std::string folder, off_t size, int broken)
    : fd_(fd), folder_(std::move(folder)), size_(size), broken_(broken) {}

std::string Writer::word_of(const std::string& path) const {
  if (fd_ < 0 || path.size() <= folder_.size() || !path.starts_with(folder_) ||
      path.find('/', folder_.size()) != std::string::npos)
    return {};
  return name_word(std::string_view(path).substr(folder_.size()));
}

int Writer::record(std::initializer_list<std::string_view> words) {
  if (fd_ < 0) return 0;
  if (broken_ != 0) return broken_;
  std::string line;
  for (const std::string_view w : words) {
    if (!line.empty()) line += ' ';
    line += w;
  }
  line += ' ' + checksum_text(line) + '\n';
  const int error = write_at(fd_, line, size_);
  if (error == 0) {
    size_ += static_cast<off_t>(line.size());
  } else if (::ftruncate(fd_, size_) != 0) {
    broken_ = error;
  }
  return error;
}

int Writer::make(std::string_view name) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return record({"make", name, time_word(now.tv_sec, static_cast<std::uint32_t>(now.tv_nsec))});
}

int Writer::tmp(std::string_view name, const FileId& id) { return record({"tmp", name, id_word(id)}); }

int Writer::ready(std::string_view name, const Contents& contents) {
  return record({"ready", name, std::to_string(contents.size),
                 time_word(contents.changed_s, contents.changed_ns)});
}

int Writer::keep(std::string_view target, const FileId& id, std::string_view backup) {
  return record({"keep", target, id_word(id), backup});
}

int Writer::made_none(std::string_view target) { return record({"new", target}); }

int Writer::leave(std::string_view backup) { return record({"leave", backup}); }

int Writer::done() {
  const int error = record({"done"});
  if (error != 0 && fd_ >= 0 && ::ftruncate(fd_, 0) == 0) {
    size_ = 0;
    broken_ = error;
  }
  return error;
}

int Writer::sync(bool folder) {
  if (fd_ < 0) return 0;
  const auto flushed = [](int result) {
    return result == 0 || errno == EINVAL || errno == ENOTSUP || errno == EROFS;
  };
  const detail::FileCalls calls = detail::file_calls();
  if (!flushed(calls.fdatasync(fd_))) return last_error();
  if (!folder && folder_synced_) return 0;
  const std::string dir = folder_.size() > 1 ? folder_.substr(0, folder_.size() - 1) : "/";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  const int error = flushed(calls.fsync(fd)) ? 0 : last_error();
  ::close(fd);
  if (error == 0) folder_synced_ = true;
  return error;
}

int start(int fd) {
  if (::ftruncate(fd, 0) != 0) return last_error();
  return write_at(fd, kHeader, 0);
}

std::vector<StaleFile> undo(int fd, const std::string& workdir, const std::string& job) {
  const FileId lock = file_id(fd, "", AT_EMPTY_PATH);
  // A file a record names: its name and identity.
  struct Named {
    std::string name;
    FileId id;
  };
  // A temporary file, with its contents once it was complete.
  struct Temporary {
    Named file;
    Contents contents;
    bool ready = false;
  };
  struct Target {
    std::string name;
    Named backup;  // the older file kept aside; name empty: the job had no file there
    bool left = false;
  };
  std::vector<Target> targets;  // since the last done, in the order recorded, one per name
  std::unordered_map<std::string, std::size_t> target_at, backup_at;  // where in targets
  std::vector<Named> obsolete;  // older files kept aside before a done
  std::vector<Temporary> temporaries;
  std::unordered_map<std::string, std::size_t> temporary_at;  // the last of each name
  Named unconfirmed;  // the name of a last `make` record
  std::int64_t made_s = 0;
  std::uint32_t made_ns = 0;

  // Only names of the job's own files count, never the lock's.
  const auto own = [&job](const std::string& name) {
    return name.starts_with(job) && name.find('/') == std::string::npos && name != "." &&
           name != ".." && name != job + ".lock";
  };
  // The identity in a record, of a file in the lock file's folder.
  const auto id = [&lock](const std::string& word, FileId& v) {
    const bool read = read_id(word, v);
    v.dev = lock.dev;
    return read;
  };
  // The target of that name, from now on with the older file `backup`.
  const auto set_target = [&](const std::string& name, const Named& backup) {
    const auto [at, added] = target_at.try_emplace(name, targets.size());
    if (added) targets.emplace_back();
    targets[at->second] = Target{name, backup, false};
    if (!backup.name.empty()) backup_at[backup.name] = at->second;
  };
  for_each_record(fd, [&](const std::vector<std::string>& r) {
    unconfirmed = Named{};
    FileId v;
    Contents c;
    if (r[0] == "make" && r.size() == 3 && own(r[1]) && read_time(r[2].c_str(), made_s, made_ns)) {
      unconfirmed.name = r[1];
    } else if (r[0] == "tmp" && r.size() == 3 && own(r[1]) && id(r[2], v)) {
      temporary_at[r[1]] = temporaries.size();
      temporaries.push_back({{r[1], v}, {}, false});
    } else if (r[0] == "ready" && r.size() == 4 && read_size(r[2], c.size) &&
               read_time(r[3].c_str(), c.changed_s, c.changed_ns)) {
      if (const auto t = temporary_at.find(r[1]); t != temporary_at.end()) {
        temporaries[t->second].contents = c;
        temporaries[t->second].ready = true;
      }
    } else if (r[0] == "keep" && r.size() == 4 && own(r[1]) && id(r[2], v) && own(r[3])) {
      set_target(r[1], {r[3], v});
    } else if (r[0] == "new" && r.size() == 2 && own(r[1])) {
      set_target(r[1], {});
    } else if (r[0] == "leave" && r.size() == 2) {
      if (const auto t = backup_at.find(r[1]); t != backup_at.end()) {
        if (targets[t->second].backup.name == r[1]) targets[t->second].left = true;
      }
    } else if (r[0] == "done" && r.size() == 1) {
      for (const Target& t : targets)
        if (!t.backup.name.empty() && !t.left) obsolete.push_back(t.backup);
      targets.clear();
      target_at.clear();
      backup_at.clear();
    }
  });
  // The complete temporary files by inode number.
  std::unordered_multimap<std::uint64_t, std::size_t> ready_at;
  for (std::size_t k = 0; k < temporaries.size(); ++k)
    if (temporaries[k].ready) ready_at.emplace(temporaries[k].file.id.ino, k);

  const std::string folder = workdir + "/";
  // The identity of the file at name; absent: there is none (no folder either).
  const auto id_at = [&folder](const std::string& name, bool* absent = nullptr) {
    const FileId now = file_id(AT_FDCWD, (folder + name).c_str(), 0);
    if (absent != nullptr) *absent = now.ino == 0 && errno == ENOENT;
    return now;
  };
  // True when the file at name, now, is one of the run's temporary files,
  // renamed there (or moved on there from another of its targets) as the run
  // left it.
  const auto made = [&](const std::string& name, const FileId& now) {
    Contents c;
    if (now.ino == 0 || !contents_of(folder + name, c)) return false;
    const auto [first, last] = ready_at.equal_range(now.ino);
    return std::any_of(first, last, [&](const auto& at) {
      const Temporary& t = temporaries[at.second];
      return same_file(t.file.id, now) && t.contents == c;
    });
  };
  std::vector<StaleFile> cleaned;
  const auto act = [&cleaned](StaleFile::Kind kind, StaleFile::Action action,
                              const std::string& name, const std::string& place, int result) {
    cleaned.push_back({kind, action, name, place, result == 0 ? 0 : last_error()});
  };
  const auto remove_file = [&](StaleFile::Kind kind, const std::string& name) {
    act(kind, StaleFile::removed, name, "", ::unlink((folder + name).c_str()));
  };
  for (const Target& t : targets) {
    bool empty = false;
    const FileId now = id_at(t.name, &empty);
    if (t.backup.name.empty()) {
      if (made(t.name, now)) remove_file(StaleFile::made, t.name);
      continue;
    }
    if (!same_file(t.backup.id, id_at(t.backup.name))) continue;
    if (same_file(t.backup.id, now)) {  // the older file never left its place
      remove_file(StaleFile::kept_aside, t.backup.name);
    } else if (empty || made(t.name, now)) {
      const std::string from = folder + t.backup.name, to = folder + t.name;
      // Over an empty place, a file put there meanwhile is not replaced.
      int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                               empty ? RENAME_NOREPLACE : 0);
      if (result != 0 && (errno == EINVAL || errno == ENOSYS)) result = std::rename(from.c_str(), to.c_str());
      if (result != 0 && errno == EEXIST)
        act(StaleFile::kept_aside, StaleFile::left, t.backup.name, t.name, 0);
      else
        act(StaleFile::kept_aside, StaleFile::put_back, t.backup.name, t.name, result);
    } else {
      act(StaleFile::kept_aside, StaleFile::left, t.backup.name, t.name, 0);
    }
  }
  for (const Named& k : obsolete)
    if (same_file(k.id, id_at(k.name))) remove_file(StaleFile::kept_aside, k.name);
  for (const Temporary& t : temporaries)
    if (same_file(t.file.id, id_at(t.file.name))) remove_file(StaleFile::temporary, t.file.name);
  if (!unconfirmed.name.empty() && created_after_make(folder + unconfirmed.name, made_s, made_ns))
    remove_file(StaleFile::temporary, unconfirmed.name);
  return cleaned;
}

}  // namespace data::journal
