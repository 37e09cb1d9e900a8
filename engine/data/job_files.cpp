// Temporary files, the sets in which they go into place, and the job lock.
#include "data/job_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "data/format.h"
#include "data/run_log.h"
#include "zan.h"

namespace data {
namespace {

// A complete temporary file waiting to be renamed over `path`.
struct Waiting {
  std::string tmp, path;
};

// A target of the run as it was before the run first placed a file there: its
// older file kept aside under the name `backup` (empty when there was none).
// A hard link leaves the older file in place as well until the new one replaces
// it; a file moved aside (where no link can be made) has left its place at once.
struct Original {
  std::string path, backup;
  bool replaced = false;  // path no longer holds the older file
};

// The journal of the run that holds the job's lock, written into the lock file.
// Its first line is kJournalHeader; each record after it is a line of words
// separated by single spaces, then a space, the checksum of what precedes it
// (eight lowercase hexadecimal digits) and a newline:
//   tmp <name> <inode>              a temporary file the run created
//   keep <target> <inode> <backup>  the older file of target (that inode) is being
//                                   kept aside as backup
//   new <target>                    target had no file before the run
//   done                            what the run has placed stays: the keep and
//                                   new records before it are void
// Names are without folder, every byte outside '!'..'~' and '%' written as %XX.
// A record is written with one call before the step it covers, so a kill leaves
// at most its last line incomplete.  The journal grows by a line for each
// temporary file (a fit or survey that places its tables at every evaluation
// adds a few lines each time) and goes with the lock file.
struct Journal {
  int fd = -1;          // the lock file; -1 while no journal is kept
  std::string folder;   // "<workdir>/": the folder of the files it records
  off_t size = 0;       // the length of its complete records
  int broken = 0;       // the errno that keeps records from being written: its
                        // header, or an incomplete record, could not be written
                        // or cut off again
  bool folder_synced = false;
};

// The job files this process may still hold: the temporary files it created
// (a name stays listed until its file is found gone, renamed into place or
// removed by its writer), the ones among them waiting to go into place, and the
// lock file of the run with its journal.  Never destroyed, so a process that
// ends while the engine thread still runs has no destructor racing it.
struct HeldFiles {
  std::mutex mutex;
  std::vector<std::string> temporary;
  std::vector<Waiting> waiting;
  std::vector<std::function<void()>> after_placing;  // run once the waiting files are in place
  std::vector<Original> originals;  // every target the open set has placed or is placing
  int open_sets = 0;
  std::string lock;
  Journal journal;
};

HeldFiles& held() {
  static HeldFiles* files = new HeldFiles;
  return *files;
}

constexpr std::string_view kJournalHeader = "zan-journal 1\n";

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

bool plain_journal_byte(unsigned char c) { return c > ' ' && c < 0x7f && c != '%'; }

std::string journal_word(std::string_view name) {
  std::string word;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (plain_journal_byte(u)) {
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
bool journal_name(std::string_view word, std::string& name) {
  name.clear();
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (word[k] != '%') {
      if (!plain_journal_byte(static_cast<unsigned char>(word[k]))) return false;
      name += word[k];
      continue;
    }
    if (k + 2 >= word.size() || digit(word[k + 1]) < 0 || digit(word[k + 2]) < 0) return false;
    name += static_cast<char>(digit(word[k + 1]) * 16 + digit(word[k + 2]));
    k += 2;
  }
  return !name.empty();
}

// The name in the journal's folder of the file at path, empty for a file
// elsewhere (which the journal does not record).
std::string name_in_journal_folder(const Journal& j, const std::string& path) {
  if (j.fd < 0 || path.size() <= j.folder.size() || !path.starts_with(j.folder) ||
      path.find('/', j.folder.size()) != std::string::npos)
    return {};
  return path.substr(j.folder.size());
}

// What tells a file apart from one that its name may hold later: the device
// and inode number and, where the file system keeps it, the time of its birth
// (the number of a removed file is soon given to a new one).
struct FileId {
  std::uint64_t dev = 0, ino = 0;  // ino 0: no file, or a folder
  std::int64_t born_s = 0;
  std::uint32_t born_ns = 0;
  bool born = false;  // the time of birth is known
};

// The identity of the file at path (relative to the folder dirfd; with an empty
// path and AT_EMPTY_PATH in flags, of the open file dirfd); its ino is 0 when
// there is none or it is a folder, and errno then tells why.  Where statx is
// refused (an old kernel, a container's filter) the time of birth is unknown.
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

// A file's identity in the journal: "<inode>" or "<inode>:<seconds>.<nanoseconds>".
std::string id_word(const FileId& id) {
  std::string word = std::to_string(id.ino);
  if (id.born) word += ':' + std::to_string(id.born_s) + '.' + std::to_string(id.born_ns);
  return word;
}

bool read_id_word(const std::string& word, FileId& id) {
  id = FileId{};
  unsigned long long ino = 0;
  long long s = 0;
  unsigned ns = 0;
  int end = 0;
  const char* w = word.c_str();
  if (word.empty() || word[0] < '0' || word[0] > '9' ||
      word.find_first_not_of("0123456789:.-") != std::string::npos)
    return false;
  if (std::sscanf(w, "%llu:%lld.%u%n", &ino, &s, &ns, &end) == 3 && w[end] == '\0') {
    id.born = true;
    id.born_s = s;
    id.born_ns = ns;
  } else if (std::sscanf(w, "%llu%n", &ino, &end) != 1 || w[end] != '\0') {
    return false;
  }
  id.ino = ino;
  return ino != 0;
}

// True when now is the file recorded: the same inode on the same device, born
// at the same time where both times are known.
bool same_file(const FileId& recorded, const FileId& now) {
  return now.ino != 0 && now.ino == recorded.ino && now.dev == recorded.dev &&
         (!recorded.born || !now.born ||
          (now.born_s == recorded.born_s && now.born_ns == recorded.born_ns));
}

// Writes all of text at offset into fd; 0 or the errno of the failure.
int write_at(int fd, std::string_view text, off_t offset) {
  while (!text.empty()) {
    const ssize_t n = ::pwrite(fd, text.data(), text.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? last_error() : EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return 0;
}

// Appends one record of the given words; 0 (also when no journal is kept) or
// the errno of the failure.  A record that cannot be written whole is cut off
// again, so the next one follows the last complete record.  The caller holds
// the mutex.
int record(HeldFiles& h, std::initializer_list<std::string_view> words) {
  Journal& j = h.journal;
  if (j.fd < 0) return 0;
  if (j.broken != 0) return j.broken;
  std::string line;
  for (const std::string_view w : words) {
    if (!line.empty()) line += ' ';
    line += w;
  }
  line += ' ' + checksum_text(line) + '\n';
  const int error = write_at(j.fd, line, j.size);
  if (error == 0) {
    j.size += static_cast<off_t>(line.size());
  } else if (::ftruncate(j.fd, j.size) != 0) {
    j.broken = error;
  }
  return error;
}

// Asks the system to put the journal on the disk, and the folder's names too
// (the links and moves that kept older files aside, the lock file's own name)
// when `folder` is set or that was never done; 0 or the errno of the failure.
// A file system that offers no such call counts as done.  The caller holds the
// mutex.
int sync_journal(HeldFiles& h, bool folder) {
  Journal& j = h.journal;
  if (j.fd < 0) return 0;
  const auto done = [](int result) {
    return result == 0 || errno == EINVAL || errno == ENOTSUP || errno == EROFS;
  };
  if (!done(::fdatasync(j.fd))) return last_error();
  if (!folder && j.folder_synced) return 0;
  const std::string dir = j.folder.size() > 1 ? j.folder.substr(0, j.folder.size() - 1) : "/";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  const int error = done(::fsync(fd)) ? 0 : last_error();
  ::close(fd);
  if (error == 0) j.folder_synced = true;
  return error;
}

// Lists a temporary file; the caller holds the mutex.
void hold_temporary(HeldFiles& h, const std::string& path) {
  std::erase_if(h.temporary, [](const std::string& p) { return ::access(p.c_str(), F_OK) != 0; });
  h.temporary.push_back(path);
}

// Takes a temporary file off the list; the caller holds the mutex.
void let_go_temporary(HeldFiles& h, const std::string& path) { std::erase(h.temporary, path); }

// Removes the waiting files; the caller holds the mutex.
void remove_waiting(HeldFiles& h) {
  for (const Waiting& w : h.waiting) {
    ::unlink(w.tmp.c_str());
    let_go_temporary(h, w.tmp);
  }
  h.waiting.clear();
  h.after_placing.clear();
}

// Removes the older files kept aside: the run's files stay as they are.  The
// journal says so first, so that a run taking over after a kill from here on
// leaves them too.  The caller holds the mutex.
void let_go_originals(HeldFiles& h) {
  if (!h.originals.empty() && record(h, {"done"}) == 0) sync_journal(h, false);
  for (const Original& o : h.originals) {
    if (o.backup.empty()) continue;
    ::unlink(o.backup.c_str());
    let_go_temporary(h, o.backup);
  }
  h.originals.clear();
}

// Lists the lock file, and keeps the run's journal in it: journal_fd is the lock
// file open for writing (-1: no journal is kept), journal_size the length of
// what it holds, journal_error the errno that kept its header from being written.
void hold_lock(const std::string& path, const std::string& workdir, int journal_fd,
               off_t journal_size, int journal_error) {
  HeldFiles& h = held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  h.lock = path;
  h.journal = Journal{};
  if (journal_fd >= 0)
    h.journal = Journal{journal_fd, workdir + "/", journal_size, journal_error, false};
}

void let_go_lock(const std::string& path) {
  HeldFiles& h = held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  if (h.lock != path) return;
  h.lock.clear();
  h.journal = Journal{};
}

constexpr std::size_t kTagLength = 6;
constexpr char kTagChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Six characters from [0-9a-z] out of a per-thread generator seeded from the
// system's entropy, the process and the clock.
std::string random_tag() {
  thread_local std::mt19937_64 gen([] {
    std::random_device rd;
    const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
    return (static_cast<std::uint64_t>(rd()) << 32) ^ static_cast<std::uint64_t>(rd()) ^
           static_cast<std::uint64_t>(t) ^ (static_cast<std::uint64_t>(::getpid()) << 17);
  }());
  std::string tag(kTagLength, '0');
  std::uint64_t v = gen();
  for (char& c : tag) {
    c = kTagChars[v % 36];
    v /= 36;
  }
  return tag;
}

// The infix of a temporary file, and that of an older file kept aside.
constexpr std::string_view kTmp = ".tmp";
constexpr std::string_view kOld = ".old";

// Sets `name` to a new name beside path, "<path><infix>" and a random tag, and
// calls make(name), which returns 0 or an errno, until the name it tries is not
// taken (EEXIST).  Returns what make returned last.
template <class Make>
int with_new_name_beside(const std::string& path, std::string_view infix, std::string& name,
                         Make make) {
  // A clash with an existing name only costs another try.
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = path + std::string(infix) + random_tag();
    const int error = make(name);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

detail::PlacingCalls g_calls{&std::rename, &::link};

// Keeps the older file at o.path, `older`, aside as o.backup: a second name of
// the file (a hard link) or, where the file system makes none, the file itself
// moved aside.  The journal records each name before it is tried.  Returns 0,
// or the errno of the move (journal_error set when it was the journal that
// could not be written).  The caller holds the mutex.
int keep_aside(HeldFiles& h, Original& o, const FileId& older, bool& journal_error) {
  const detail::PlacingCalls calls = g_calls;
  const std::string target = name_in_journal_folder(h.journal, o.path);
  const std::string inode_text = id_word(older);
  journal_error = false;
  const auto recorded = [&](const std::string& name) {
    if (target.empty()) return 0;
    const int error = record(h, {"keep", journal_word(target), inode_text,
                                 journal_word(name.substr(o.path.size() - target.size()))});
    journal_error = error != 0;
    return error;
  };
  const int link_error = with_new_name_beside(o.path, kOld, o.backup, [&](const std::string& name) {
    if (const int error = recorded(name)) return error;
    return calls.link(o.path.c_str(), name.c_str()) == 0 ? 0 : last_error();
  });
  if (link_error == 0) return 0;
  if (link_error == ENOENT) {  // gone meanwhile: nothing to keep
    o.backup.clear();
    return 0;
  }
  int error = link_error;
  if (!journal_error) {
    error = with_new_name_beside(o.path, kOld, o.backup, [&](const std::string& name) {
      if (::access(name.c_str(), F_OK) == 0) return EEXIST;  // rename would replace it
      if (const int e = recorded(name)) return e;
      return calls.rename(o.path.c_str(), name.c_str()) == 0 ? 0 : last_error();
    });
  }
  if (error != 0) {
    o.backup.clear();
    return error;
  }
  o.replaced = true;
  return 0;
}

// 0 when a file can be renamed over path; else the errno of what stands in the
// way: a folder there (EISDIR, as the rename would say), or a name that cannot
// be looked up.  `older` receives the identity of the older file (ino 0 when
// there is none).
int check_target(const std::string& path, FileId& older) {
  older = file_id(AT_FDCWD, path.c_str(), 0);
  return older.ino != 0 || errno == ENOENT ? 0 : last_error();
}

// What a failed write-out reports.
struct PlacingFailure {
  int error = 0;
  std::string path;
  std::vector<std::string> not_restored;  // lines for the targets left as they are
};

// Puts every target the run has replaced back as it was before the run, and
// lets go of the older files kept aside.  A target that cannot be put back
// keeps its older file under the second name, and the report says where.  The
// caller holds the mutex.
void restore_originals(HeldFiles& h, PlacingFailure& f) {
  const auto name_of = [](const std::string& path) {
    return std::filesystem::path(path).filename().string();
  };
  for (auto o = h.originals.rbegin(); o != h.originals.rend(); ++o) {
    if (!o->replaced) continue;
    if (o->backup.empty()) {
      // A file this run created: the older set had none.
      if (::unlink(o->path.c_str()) != 0 && errno != ENOENT) {
        f.not_restored.push_back(io_error_line(last_error()));
        f.not_restored.push_back("Check: " + name_of(o->path) + ", which this run made");
      }
    } else if (g_calls.rename(o->backup.c_str(), o->path.c_str()) != 0) {
      f.not_restored.push_back(io_error_line(last_error()));
      f.not_restored.push_back("Check: " + name_of(o->path) + ", its older file is kept as " +
                               name_of(o->backup));
      let_go_temporary(h, o->backup);
      o->backup.clear();  // stays
    } else {
      let_go_temporary(h, o->backup);
      o->backup.clear();
    }
  }
  let_go_originals(h);
}

Original* original_of(HeldFiles& h, const std::string& path) {
  for (Original& o : h.originals)
    if (o.path == path) return &o;
  return nullptr;
}

// Places the waiting files: every target is checked, and the older file of each
// one the run has not placed before is kept aside (or the journal records that
// it had none), before the first rename; a failure puts back what the run has
// placed.  The journal reaches the disk before the first rename when the
// write-out recorded a target (its older file kept aside, or none): a system
// crash then cannot leave a changed target that it does not name.  A later
// write-out over the run's own files asks for no flush, so that a fit does
// not wait for the disk at every evaluation: a kill loses nothing the run
// wrote to the journal, and after a system crash a table of the run that the
// journal does not name is only left where it is.  The caller holds the mutex.
PlacingFailure place_all(HeldFiles& h) {
  PlacingFailure f;
  const auto fail = [&f](int error, const std::string& path) {
    f.error = error;
    f.path = path;
  };
  std::vector<FileId> older(h.waiting.size());
  for (std::size_t k = 0; k < h.waiting.size() && f.error == 0; ++k)
    if (const int error = check_target(h.waiting[k].path, older[k])) fail(error, h.waiting[k].path);
  bool must_sync = false, kept = false;
  for (std::size_t k = 0; k < h.waiting.size() && f.error == 0; ++k) {
    const std::string& path = h.waiting[k].path;
    // A target placed before: its older file is kept aside, or the journal
    // says it had none, since that write-out.
    if (original_of(h, path) != nullptr) continue;
    Original o{path, "", false};
    if (older[k].ino != 0) {
      bool journal_error = false;
      if (const int error = keep_aside(h, o, older[k], journal_error)) {
        fail(error, journal_error ? h.lock : path);
        continue;
      }
    }
    const std::string target = name_in_journal_folder(h.journal, path);
    if (o.backup.empty() && !target.empty()) {
      if (const int error = record(h, {"new", journal_word(target)})) {
        fail(error, h.lock);
        continue;
      }
    }
    if (!o.backup.empty()) hold_temporary(h, o.backup);
    must_sync = true;
    kept = kept || !o.backup.empty();
    h.originals.push_back(std::move(o));
  }
  if (f.error == 0 && must_sync)
    if (const int error = sync_journal(h, kept)) fail(error, h.lock);
  for (Waiting& w : h.waiting) {
    if (f.error == 0) {
      if (g_calls.rename(w.tmp.c_str(), w.path.c_str()) == 0)
        original_of(h, w.path)->replaced = true;
      else
        fail(last_error(), w.path);
    }
    if (f.error != 0) ::unlink(w.tmp.c_str());  // the one that failed and those after it
    let_go_temporary(h, w.tmp);
  }
  h.waiting.clear();
  if (f.error != 0) restore_originals(h, f);
  return f;
}

}  // namespace

std::FILE* create_temp_beside(const std::string& path, std::string& tmp_path) {
  int fd = -1;
  const int error = with_new_name_beside(path, kTmp, tmp_path, [&fd](const std::string& name) {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd < 0 ? last_error() : 0;
  });
  if (error != 0) {
    errno = error;
    return nullptr;
  }
  int err = 0;
  {
    HeldFiles& h = held();
    const std::lock_guard<std::mutex> lock(h.mutex);
    const std::string name = name_in_journal_folder(h.journal, tmp_path);
    if (!name.empty()) {
      const FileId id = file_id(fd, "", AT_EMPTY_PATH);
      err = id.ino == 0 ? last_error() : record(h, {"tmp", journal_word(name), id_word(id)});
    }
    if (err == 0) hold_temporary(h, tmp_path);
  }
  std::FILE* f = err == 0 ? ::fdopen(fd, "wb") : nullptr;
  if (f == nullptr) {
    if (err == 0) err = errno;
    ::close(fd);
    ::unlink(tmp_path.c_str());
    errno = err;
    return nullptr;
  }
  return f;
}

OutputSet::OutputSet() {
  HeldFiles& h = held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  ++h.open_sets;
}

OutputSet::~OutputSet() {
  HeldFiles& h = held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  if (--h.open_sets == 0) {
    remove_waiting(h);
    let_go_originals(h);
  }
}

int put_in_place(const std::string& tmp_path, const std::string& path) {
  HeldFiles& h = held();
  {
    const std::lock_guard<std::mutex> lock(h.mutex);
    if (h.open_sets > 0) {
      // A newer version of a file that is already waiting takes its place.
      for (Waiting& w : h.waiting) {
        if (w.path != path) continue;
        ::unlink(w.tmp.c_str());
        let_go_temporary(h, w.tmp);
        w.tmp = tmp_path;
        return 0;
      }
      h.waiting.push_back({tmp_path, path});
      return 0;
    }
  }
  if (std::rename(tmp_path.c_str(), path.c_str()) == 0) return 0;
  return last_error();
}

bool place_waiting_files() {
  HeldFiles& h = held();
  std::vector<std::function<void()>> then;
  PlacingFailure f;
  {
    const std::lock_guard<std::mutex> lock(h.mutex);
    if (!h.waiting.empty()) f = place_all(h);
    then.swap(h.after_placing);
  }
  if (f.error != 0) {
    std::vector<std::string> lines = {
        io_error_line(f.error), "Check: " + std::filesystem::path(f.path).filename().string()};
    lines.insert(lines.end(), f.not_restored.begin(), f.not_restored.end());
    fatal_lines(lines);
    return false;
  }
  for (const auto& fn : then) fn();
  return true;
}

void when_in_place(std::function<void()> fn) {
  HeldFiles& h = held();
  {
    const std::lock_guard<std::mutex> lock(h.mutex);
    if (h.open_sets > 0) {
      h.after_placing.push_back(std::move(fn));
      return;
    }
  }
  fn();
}

namespace {

// The complete, intact records of the journal in the file fd, each as its words
// (the names decoded), up to the first that is not: none when the file does not
// begin with the header.
std::vector<std::vector<std::string>> journal_records(int fd) {
  std::vector<std::vector<std::string>> records;
  std::string text(kJournalHeader.size(), '\0');
  if (::pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
      text != kJournalHeader)
    return records;
  char buf[1 << 16];
  off_t at = static_cast<off_t>(text.size());
  for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, at)) > 0; at += n)
    text.append(buf, static_cast<std::size_t>(n));
  std::size_t begin = kJournalHeader.size();
  for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const std::string_view line(text.data() + begin, end - begin);
    const std::size_t space = line.rfind(' ');
    if (space == std::string_view::npos ||
        line.substr(space + 1) != checksum_text(line.substr(0, space)))
      break;
    std::vector<std::string> words;
    std::string_view rest = line.substr(0, space);
    if (rest.empty()) break;
    for (std::size_t cut; !rest.empty();
         rest.remove_prefix(cut == rest.npos ? rest.size() : cut + 1)) {
      cut = rest.find(' ');
      std::string word;
      if (!journal_name(rest.substr(0, cut), word)) return records;
      words.push_back(std::move(word));
    }
    records.push_back(std::move(words));
  }
  return records;
}

// Puts the job's files back as they were before the run whose journal the lock
// file fd holds, and removes that run's temporary files; see JobLock.
std::vector<StaleFile> undo_killed_run(int fd, const std::string& workdir, const std::string& job) {
  const FileId lock = file_id(fd, "", AT_EMPTY_PATH);
  struct Target {
    std::string name, backup;  // backup empty: the job had no file there
    FileId older;              // the older file kept aside
  };
  std::vector<Target> targets;  // in the order recorded, one per name
  std::vector<std::pair<std::string, FileId>> temporaries;
  const auto own = [&job](const std::string& name) {
    return name.starts_with(job) && name.find('/') == std::string::npos && name != "." &&
           name != ".." && name != job + ".lock";
  };
  // The identity in a record, of a file in the lock file's folder.
  const auto id = [&lock](const std::string& word, FileId& v) {
    const bool read = read_id_word(word, v);
    v.dev = lock.dev;
    return read;
  };
  const auto target = [&targets](const std::string& name) -> Target& {
    for (Target& t : targets)
      if (t.name == name) return t;
    return targets.emplace_back(Target{name, "", {}});
  };
  for (const std::vector<std::string>& r : journal_records(fd)) {
    FileId v;
    if (r[0] == "tmp" && r.size() == 3 && own(r[1]) && id(r[2], v)) {
      temporaries.emplace_back(r[1], v);
    } else if (r[0] == "keep" && r.size() == 4 && own(r[1]) && id(r[2], v) && own(r[3])) {
      target(r[1]) = Target{r[1], r[3], v};
    } else if (r[0] == "new" && r.size() == 2 && own(r[1])) {
      target(r[1]) = Target{r[1], "", {}};
    } else if (r[0] == "done" && r.size() == 1) {
      targets.clear();
    }
  }

  const std::string folder = workdir + "/";
  const auto id_at = [&folder](const std::string& name) {
    return file_id(AT_FDCWD, (folder + name).c_str(), 0);
  };
  // True when the file at name is one of the run's temporary files.
  const auto made = [&](const FileId& now) {
    return std::any_of(temporaries.begin(), temporaries.end(),
                       [&now](const auto& t) { return same_file(t.second, now); });
  };
  std::vector<StaleFile> cleaned;
  const auto act = [&cleaned](StaleFile::Kind kind, const std::string& name,
                              const std::string& put_back, int result) {
    cleaned.push_back({kind, name, put_back, result == 0 ? 0 : last_error()});
  };
  for (const Target& t : targets) {
    const FileId now = id_at(t.name);
    if (t.backup.empty()) {
      if (made(now)) act(StaleFile::made, t.name, "", ::unlink((folder + t.name).c_str()));
    } else if (same_file(t.older, id_at(t.backup))) {
      if (same_file(t.older, now))  // the older file never left its place
        act(StaleFile::kept_aside, t.backup, "", ::unlink((folder + t.backup).c_str()));
      else
        act(StaleFile::kept_aside, t.backup, t.name,
            std::rename((folder + t.backup).c_str(), (folder + t.name).c_str()));
    }
  }
  for (const auto& [name, recorded] : temporaries)
    if (same_file(recorded, id_at(name)))
      act(StaleFile::temporary, name, "", ::unlink((folder + name).c_str()));
  return cleaned;
}

// Starts the journal of this run in the lock file fd; 0 or the errno of the
// failure.
int start_journal(int fd) {
  if (::ftruncate(fd, 0) != 0) return last_error();
  return write_at(fd, kJournalHeader, 0);
}

}  // namespace

namespace detail {
PlacingCalls set_placing_calls(PlacingCalls calls) {
  HeldFiles& h = held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  std::swap(calls, g_calls);
  return calls;
}
}  // namespace detail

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
      if (existed && plain) cleaned_up_ = undo_killed_run(fd, workdir, job);
      hold_lock(path_, workdir, plain ? fd : -1, static_cast<off_t>(kJournalHeader.size()),
                plain ? start_journal(fd) : 0);
      return locked;
    }
    ::close(fd);
  }
  return unlockable;
}

void JobLock::release() {
  if (fd_ < 0) return;
  let_go_lock(path_);
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
  took_over_ = false;
  cleaned_up_.clear();
}

}  // namespace data

extern "C" void zan_release_job_files(void) {
  data::HeldFiles& h = data::held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  // The files the run placed stay, as after a stop: the older files kept aside
  // (listed with the temporary files) go, once the journal says so.
  if (!h.originals.empty()) data::record(h, {"done"});
  for (const std::string& path : h.temporary) ::unlink(path.c_str());
  h.temporary.clear();
  h.waiting.clear();
  h.after_placing.clear();
  h.originals.clear();
  if (!h.lock.empty()) ::unlink(h.lock.c_str());
  h.lock.clear();
  h.journal = data::Journal{};
}
