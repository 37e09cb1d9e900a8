// Temporary files, the sets in which they go into place, and the job lock.
#include "data/job_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

// The job files this process may still hold: the temporary files it created
// (a name stays listed until its file is found gone, renamed into place or
// removed by its writer), the ones among them waiting to go into place, and the
// lock file of the run.  Never destroyed, so a process that ends while the engine
// thread still runs has no destructor racing it.
struct HeldFiles {
  std::mutex mutex;
  std::vector<std::string> temporary;
  std::vector<Waiting> waiting;
  std::vector<std::function<void()>> after_placing;  // run once the waiting files are in place
  std::vector<Original> originals;  // every target the open set has placed or is placing
  int open_sets = 0;
  std::string lock;
};

HeldFiles& held() {
  static HeldFiles* files = new HeldFiles;
  return *files;
}

// Lists a temporary file; the caller holds the mutex.
void hold_temporary(HeldFiles& h, const std::string& path) {
  std::erase_if(h.temporary, [](const std::string& p) { return ::access(p.c_str(), F_OK) != 0; });
  h.temporary.push_back(path);
}

void hold_temporary(const std::string& path) {
  HeldFiles& h = held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  hold_temporary(h, path);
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
// caller holds the mutex.
void let_go_originals(HeldFiles& h) {
  for (const Original& o : h.originals) {
    if (o.backup.empty()) continue;
    ::unlink(o.backup.c_str());
    let_go_temporary(h, o.backup);
  }
  h.originals.clear();
}

void hold_lock(const std::string& path) {
  HeldFiles& h = held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  h.lock = path;
}

void let_go_lock(const std::string& path) {
  HeldFiles& h = held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  if (h.lock == path) h.lock.clear();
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

// Keeps the older file at o.path aside as o.backup: a second name of the file
// (a hard link) or, where the file system makes none, the file itself moved
// aside.  Returns 0 or the errno of the move.
int keep_aside(Original& o) {
  const detail::PlacingCalls calls = g_calls;
  const int link_error = with_new_name_beside(o.path, kOld, o.backup, [&](const std::string& name) {
    return calls.link(o.path.c_str(), name.c_str()) == 0 ? 0 : last_error();
  });
  if (link_error == 0) return 0;
  if (link_error == ENOENT) {  // gone meanwhile: nothing to keep
    o.backup.clear();
    return 0;
  }
  const int error = with_new_name_beside(o.path, kOld, o.backup, [&](const std::string& name) {
    if (::access(name.c_str(), F_OK) == 0) return EEXIST;  // rename would replace it
    return calls.rename(o.path.c_str(), name.c_str()) == 0 ? 0 : last_error();
  });
  if (error != 0) {
    o.backup.clear();
    return error;
  }
  o.replaced = true;
  return 0;
}

// 0 when a file can be renamed over path; else the errno of what stands in the
// way: a folder there (EISDIR, as the rename would say), or a name that cannot
// be looked up.  `exists` tells whether there is an older file.
int check_target(const std::string& path, bool& exists) {
  struct stat st {};
  exists = ::lstat(path.c_str(), &st) == 0;
  if (!exists) return errno == ENOENT ? 0 : last_error();
  return S_ISDIR(st.st_mode) ? EISDIR : 0;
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
// one the run has not placed before is kept aside, before the first rename; a
// failure puts back what the run has placed.  The caller holds the mutex.
PlacingFailure place_all(HeldFiles& h) {
  PlacingFailure f;
  const auto fail = [&f](int error, const std::string& path) {
    f.error = error;
    f.path = path;
  };
  std::vector<bool> exists(h.waiting.size());
  for (std::size_t k = 0; k < h.waiting.size() && f.error == 0; ++k) {
    bool there = false;
    if (const int error = check_target(h.waiting[k].path, there)) fail(error, h.waiting[k].path);
    exists[k] = there;
  }
  for (std::size_t k = 0; k < h.waiting.size() && f.error == 0; ++k) {
    const std::string& path = h.waiting[k].path;
    if (original_of(h, path) != nullptr) continue;
    Original o{path, "", false};
    if (exists[k]) {
      if (const int error = keep_aside(o)) {
        fail(error, path);
        continue;
      }
      if (!o.backup.empty()) hold_temporary(h, o.backup);
    }
    h.originals.push_back(std::move(o));
  }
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

// What follows the job's name in the name of a file the engine writes through a
// temporary file: the result tables, the reports, the matrix files and the
// survey table; the operator files are matched by is_operator_file_suffix.
constexpr std::string_view kJobFileSuffixes[] = {
    "_levels.res", "_mag.res",    "_sus.res",          "_tensor.res", "_G.res",
    "_mce.res",    "_heat.res",   "_epr.res",          "_zeeman.res", "_states.res",
    "_matrix.res", "_survey.res", "_wavefunction.res", ".best"};

// "_Sx.res" ... "_Lz.res" (the total operators and those between eigenstates) and
// "_Sx_01.res" ... "_Lz_99.res" (one per site).
bool is_operator_file_suffix(std::string_view s) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (s.size() < 3 || s[0] != '_' || (s[1] != 'S' && s[1] != 'L') || s[2] < 'x' || s[2] > 'z')
    return false;
  s.remove_prefix(3);
  if (s.size() == 3 + 4 && s[0] == '_' && digit(s[1]) && digit(s[2])) s.remove_prefix(3);
  return s == ".res";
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
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp_path.c_str());
    errno = err;
    return nullptr;
  }
  hold_temporary(tmp_path);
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

// The infix (kTmp or kOld) of a name "<job><suffix><infix><tag>" of a file the
// engine writes, empty for any other name.
std::string_view job_file_infix(std::string_view name, std::string_view job) {
  if (name.size() <= job.size() + kTmp.size() + kTagLength || !name.starts_with(job)) return {};
  const std::string_view tag = name.substr(name.size() - kTagLength);
  if (tag.find_first_not_of(kTagChars) != std::string_view::npos) return {};
  std::string_view suffix = name.substr(job.size(), name.size() - job.size() - kTagLength);
  const std::string_view infix = suffix.substr(suffix.size() - kTmp.size());
  if (infix != kTmp && infix != kOld) return {};
  suffix.remove_suffix(infix.size());
  const bool engine_file =
      std::find(std::begin(kJobFileSuffixes), std::end(kJobFileSuffixes), suffix) !=
          std::end(kJobFileSuffixes) ||
      is_operator_file_suffix(suffix);
  return engine_file ? infix : std::string_view();
}

}  // namespace

bool is_temporary_of_job(std::string_view name, std::string_view job) {
  return !job_file_infix(name, job).empty();
}

std::vector<StaleFile> remove_stale_temporaries(const std::string& workdir,
                                                const std::string& job) {
  std::vector<StaleFile> found;
  DIR* dir = ::opendir(workdir.c_str());
  if (dir == nullptr) return found;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view infix = job_file_infix(e->d_name, job);
    if (!infix.empty()) found.push_back({e->d_name, 0, {}, infix == kOld});
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(),
            [](const StaleFile& a, const StaleFile& b) { return a.name < b.name; });
  for (StaleFile& f : found) {
    const std::string path = workdir + "/" + f.name;
    // An older file kept aside while a run placed its files, which that run could
    // not put back: its own place is empty only when the run had moved it away
    // (where no second name could be made) and was killed before placing the new
    // one.  It then goes back there; otherwise it is the older of two files.
    if (f.kept_aside) {
      const std::string target = path.substr(0, path.size() - kOld.size() - kTagLength);
      struct stat st {};
      if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT) {
        f.put_back = target.substr(workdir.size() + 1);
        if (std::rename(path.c_str(), target.c_str()) != 0) f.error = last_error();
        continue;
      }
    }
    if (::unlink(path.c_str()) != 0) f.error = last_error();
  }
  return found;
}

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
      hold_lock(path_);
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
}

}  // namespace data

extern "C" void zan_release_job_files(void) {
  data::HeldFiles& h = data::held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  for (const std::string& path : h.temporary) ::unlink(path.c_str());
  h.temporary.clear();
  h.waiting.clear();
  h.after_placing.clear();
  h.originals.clear();
  if (!h.lock.empty()) ::unlink(h.lock.c_str());
  h.lock.clear();
}
