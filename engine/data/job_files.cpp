// Temporary files, and the sets in which they go into place.
#include "data/job_files.h"

#include <fcntl.h>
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
#include <unordered_map>
#include <vector>

#include "data/format.h"
#include "data/journal.h"
#include "data/run_log.h"
#include "zan.h"

namespace data {
namespace {

using journal::FileId;

// A file to go into place at `path`: a complete temporary file, or (moved) a
// file the open set has placed, moved on to a name of its own.
struct Waiting {
  std::string from, path;
  bool moved = false;
  std::string what;  // a line that a failure at path adds to the report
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
// removed by its writer), the ones among them waiting to go into place, the
// older files kept aside, and the lock file of the run with its journal.  Never
// destroyed, so a process that ends while the engine thread still runs has no
// destructor racing it.
struct HeldFiles {
  std::mutex mutex;
  std::vector<std::string> temporary;
  std::vector<Waiting> waiting;
  std::vector<std::function<void()>> after_placing;  // run once the waiting files are in place
  // Every target the open set has placed or is placing, in the order of its
  // first write-out, and where each is in that list: a survey that keeps its
  // snapshots has one per point.
  std::vector<Original> originals;
  std::unordered_map<std::string, std::size_t> original_at;
  int open_sets = 0;
  std::string lock;
  journal::Writer journal;
};

HeldFiles& held() {
  static HeldFiles* files = new HeldFiles;
  return *files;
}

int create_new(const char* path) {
  return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

// The system calls of a write-out; a test may set others (set_file_calls).
std::mutex g_calls_mutex;
detail::FileCalls g_calls{&create_new, &::pwrite, &::fdatasync, &::fsync,
                          &::link,     &std::rename, &::unlink};

std::string file_name(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Lists a temporary file; the caller holds the mutex.
void hold_temporary(HeldFiles& h, const std::string& path) {
  std::erase_if(h.temporary, [](const std::string& p) { return ::access(p.c_str(), F_OK) != 0; });
  h.temporary.push_back(path);
}

// Takes a temporary file off the list; the caller holds the mutex.
void let_go_temporary(HeldFiles& h, const std::string& path) { std::erase(h.temporary, path); }

// Removes a temporary file of the run and takes it off the list; the caller
// holds the mutex.
void remove_temporary(HeldFiles& h, const std::string& path) {
  detail::file_calls().unlink(path.c_str());
  let_go_temporary(h, path);
}

// Removes the waiting files; the caller holds the mutex.
void remove_waiting(HeldFiles& h) {
  for (const Waiting& w : h.waiting) remove_temporary(h, w.from);
  h.waiting.clear();
  h.after_placing.clear();
}

// Removes the older files kept aside: the run's files stay as they are.  The
// journal says so first, so that a run taking over after a kill from here on
// leaves them too (and removes the older files this one has not yet).  The
// caller holds the mutex.
void let_go_originals(HeldFiles& h) {
  if (!h.originals.empty() && h.journal.done() == 0) h.journal.sync(false);
  const auto unlink_call = detail::file_calls().unlink;
  for (const Original& o : h.originals)
    if (!o.backup.empty()) unlink_call(o.backup.c_str());
  h.originals.clear();
  h.original_at.clear();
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

// Keeps the older file at o.path, `older`, aside as o.backup: a second name of
// the file (a hard link) or, where the file system makes none, the file itself
// moved aside.  The journal records each name before it is tried.  Returns 0,
// or the errno of the move (journal_error set when it was the journal that
// could not be written).  The caller holds the mutex.
int keep_aside(HeldFiles& h, Original& o, const FileId& older, bool& journal_error) {
  const detail::FileCalls calls = detail::file_calls();
  const std::string target = h.journal.word_of(o.path);
  journal_error = false;
  const auto recorded = [&](const std::string& name) {
    if (target.empty()) return 0;
    const int error = h.journal.keep(target, older, h.journal.word_of(name));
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
  older = journal::file_id(AT_FDCWD, path.c_str(), 0);
  return older.ino != 0 || errno == ENOENT ? 0 : last_error();
}

// What a failed write-out reports.
struct PlacingFailure {
  int error = 0;
  std::string path;
  std::string what;  // a line of the report after the "IO error" line; may be empty
  std::vector<std::string> not_restored;  // lines for the targets left as they are
};

// The report of a failed write-out, and the kill step.
void report_failure(const PlacingFailure& f) {
  std::vector<std::string> lines = {io_error_line(f.error)};
  if (!f.what.empty()) lines.push_back(f.what);
  lines.push_back("Check: " + file_name(f.path));
  lines.insert(lines.end(), f.not_restored.begin(), f.not_restored.end());
  fatal_lines(lines);
}

// Puts every target the run has replaced back as it was before the run, and
// lets go of the older files kept aside.  A target that cannot be put back
// keeps its older file under the second name, and the report says where (and
// the journal, so that no later run removes it).  The caller holds the mutex.
void restore_originals(HeldFiles& h, PlacingFailure& f) {
  const detail::FileCalls calls = detail::file_calls();
  for (auto o = h.originals.rbegin(); o != h.originals.rend(); ++o) {
    if (!o->replaced) continue;
    if (o->backup.empty()) {
      // A file this run created: the older set had none.
      if (calls.unlink(o->path.c_str()) != 0 && errno != ENOENT) {
        f.not_restored.push_back(io_error_line(last_error()));
        f.not_restored.push_back("Check: " + file_name(o->path) + ", which this run made");
      }
      continue;
    }
    if (calls.rename(o->backup.c_str(), o->path.c_str()) != 0) {
      f.not_restored.push_back(io_error_line(last_error()));
      f.not_restored.push_back("Check: " + file_name(o->path) + ", its older file is kept as " +
                               file_name(o->backup));
      const std::string backup = h.journal.word_of(o->backup);
      if (!backup.empty()) h.journal.leave(backup);
    }
    o->backup.clear();  // put back, or stays for the user
  }
  let_go_originals(h);
}

Original* original_of(HeldFiles& h, const std::string& path) {
  const auto at = h.original_at.find(path);
  return at == h.original_at.end() ? nullptr : &h.originals[at->second];
}

// Places the files of a write-out, `list`: every target is checked, the
// journal records how each new file is as it goes into place, and the older
// file of each target the run has not placed before is kept aside (or the
// journal records that it had none), before the first rename; a failure puts
// back what the run has placed.  The journal reaches the disk before the first
// rename when the write-out recorded a target (its older file kept aside, or
// none): a system crash then cannot leave a changed target that it does not
// name.  A later write-out over the run's own files asks for no flush, so that
// a fit does not wait for the disk at every evaluation: a kill loses nothing
// the run wrote to the journal, and after a system crash a table of the run
// that the journal does not name is only left where it is.  A file moved on
// from a place the set filled keeps its identity and its contents, which the
// journal recorded when it first went into place.  The caller holds the mutex.
PlacingFailure place_all(HeldFiles& h, std::vector<Waiting>& list) {
  const detail::FileCalls calls = detail::file_calls();
  PlacingFailure f;
  const auto fail = [&f](int error, const std::string& path, const std::string& what = "") {
    f.error = error;
    f.path = path;
    f.what = what;
  };
  // Only a file whose older one the set keeps is moved on, so that it can go back.
  for (const Waiting& w : list) {
    const Original* o = w.moved ? original_of(h, w.from) : nullptr;
    if (w.moved && (o == nullptr || !o->replaced)) {
      fail(ENOENT, w.path, w.what);
      break;
    }
  }
  std::vector<FileId> older(list.size());
  for (std::size_t k = 0; k < list.size() && f.error == 0; ++k)
    if (const int error = check_target(list[k].path, older[k]))
      fail(error, list[k].path, list[k].what);
  // How each new file is as it goes into place: a target found so after a kill
  // is the run's, one written to since is the user's.
  for (std::size_t k = 0; k < list.size() && f.error == 0; ++k) {
    const std::string name = list[k].moved ? "" : h.journal.word_of(list[k].from);
    journal::Contents contents;
    if (name.empty()) continue;
    if (!journal::contents_of(list[k].from, contents))
      fail(last_error(), list[k].path);
    else if (const int error = h.journal.ready(name, contents))
      fail(error, h.lock);
  }
  bool must_sync = false, kept = false;
  for (std::size_t k = 0; k < list.size() && f.error == 0; ++k) {
    const std::string& path = list[k].path;
    // A target placed before: its older file is kept aside, or the journal
    // says it had none, since that write-out.
    if (original_of(h, path) != nullptr) continue;
    Original o{path, "", false};
    if (older[k].ino != 0) {
      bool journal_error = false;
      if (const int error = keep_aside(h, o, older[k], journal_error)) {
        fail(error, journal_error ? h.lock : path, list[k].what);
        continue;
      }
    }
    const std::string target = h.journal.word_of(path);
    if (o.backup.empty() && !target.empty()) {
      if (const int error = h.journal.made_none(target)) {
        fail(error, h.lock, list[k].what);
        continue;
      }
    }
    must_sync = true;
    kept = kept || !o.backup.empty();
    h.original_at.emplace(path, h.originals.size());
    h.originals.push_back(std::move(o));
  }
  if (f.error == 0 && must_sync)
    if (const int error = h.journal.sync(kept)) fail(error, h.lock);
  for (Waiting& w : list) {
    if (f.error == 0) {
      if (calls.rename(w.from.c_str(), w.path.c_str()) == 0)
        original_of(h, w.path)->replaced = true;
      else
        fail(last_error(), w.path, w.what);
    }
    if (w.moved) continue;  // a file the set placed goes back with the others
    if (f.error != 0)  // the one that failed and those after it
      remove_temporary(h, w.from);
    else
      let_go_temporary(h, w.from);
  }
  list.clear();
  if (f.error != 0) restore_originals(h, f);
  return f;
}

// Places `list` now, in a write-out of its own: with no set open, by plain
// renames (a temporary file that cannot go into place is removed).  True when
// every file is in place; else after the report.
bool place_now(std::vector<Waiting>& list) {
  HeldFiles& h = held();
  PlacingFailure f;
  {
    const std::lock_guard<std::mutex> lock(h.mutex);
    if (h.open_sets > 0) {
      f = place_all(h, list);
    } else {
      for (const Waiting& w : list) {
        if (f.error == 0 && std::rename(w.from.c_str(), w.path.c_str()) != 0)
          f = {last_error(), w.path, w.what, {}};
        if (w.moved) continue;
        if (f.error != 0)
          remove_temporary(h, w.from);
        else
          let_go_temporary(h, w.from);
      }
    }
  }
  if (f.error == 0) return true;
  report_failure(f);
  return false;
}

}  // namespace

std::FILE* create_temp_beside(const std::string& path, std::string& tmp_path, std::string& check) {
  HeldFiles& h = held();
  const detail::FileCalls calls = detail::file_calls();
  const std::lock_guard<std::mutex> lock(h.mutex);
  // The name is recorded before the file is made, so that no file of the run
  // is ever left that its journal does not name; its identity once it is made.
  bool journal_error = false;
  int fd = -1;
  int error = with_new_name_beside(path, kTmp, tmp_path, [&](const std::string& name) {
    const std::string word = h.journal.word_of(name);
    if (!word.empty()) {
      if (const int e = h.journal.make(word)) {
        journal_error = true;
        return e;
      }
    }
    fd = calls.create(name.c_str());
    if (fd < 0) return last_error();
    if (word.empty()) return 0;
    const FileId id = journal::file_id(fd, "", AT_EMPTY_PATH);
    const int e = id.ino == 0 ? last_error() : h.journal.tmp(word, id);
    if (e == 0) return 0;
    journal_error = id.ino != 0;
    ::close(fd);
    fd = -1;
    calls.unlink(name.c_str());
    return e;
  });
  std::FILE* f = nullptr;
  if (error == 0) {
    hold_temporary(h, tmp_path);
    f = ::fdopen(fd, "wb");
    if (f == nullptr) {
      error = last_error();
      ::close(fd);
      remove_temporary(h, tmp_path);
    }
  }
  check = file_name(journal_error ? h.lock : path);
  errno = error;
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
        remove_temporary(h, w.from);
        w.from = tmp_path;
        return 0;
      }
      h.waiting.push_back({tmp_path, path, false, ""});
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
    if (!h.waiting.empty()) f = place_all(h, h.waiting);
    then.swap(h.after_placing);
  }
  if (f.error != 0) {
    report_failure(f);
    return false;
  }
  for (const auto& fn : then) fn();
  return true;
}

bool place_at_once(const std::string& tmp_path, const std::string& path) {
  std::vector<Waiting> list = {{tmp_path, path, false, ""}};
  return place_now(list);
}

bool move_placed_files(const std::vector<Move>& moves) {
  std::vector<Waiting> list;
  for (const Move& m : moves) list.push_back({m.from, m.to, true, m.what});
  return place_now(list);
}

std::vector<std::string> take_back_placed_files() {
  HeldFiles& h = held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  PlacingFailure f;
  restore_originals(h, f);
  return f.not_restored;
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

namespace detail {

FileCalls set_file_calls(FileCalls calls) {
  const std::lock_guard<std::mutex> lock(g_calls_mutex);
  std::swap(calls, g_calls);
  return calls;
}

FileCalls file_calls() {
  const std::lock_guard<std::mutex> lock(g_calls_mutex);
  return g_calls;
}

void hold_lock(const std::string& path, const std::string& workdir, int journal_fd,
               off_t journal_size, int journal_error) {
  HeldFiles& h = held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  h.lock = path;
  h.journal = journal::Writer{};
  if (journal_fd >= 0)
    h.journal = journal::Writer{journal_fd, workdir + "/", journal_size, journal_error};
}

void let_go_lock(const std::string& path) {
  HeldFiles& h = held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  if (h.lock != path) return;
  h.lock.clear();
  h.journal = journal::Writer{};
}

}  // namespace detail
}  // namespace data

extern "C" void zan_release_job_files(void) {
  data::HeldFiles& h = data::held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  // The files the run placed stay, as after a stop: the older files kept aside
  // go, once the journal says so.
  if (!h.originals.empty()) h.journal.done();
  const auto unlink_call = data::detail::file_calls().unlink;
  for (const data::Original& o : h.originals)
    if (!o.backup.empty()) unlink_call(o.backup.c_str());
  for (const std::string& path : h.temporary) unlink_call(path.c_str());
  h.temporary.clear();
  h.waiting.clear();
  h.after_placing.clear();
  h.originals.clear();
  h.original_at.clear();
  if (!h.lock.empty()) unlink_call(h.lock.c_str());
  h.lock.clear();
  h.journal = data::journal::Writer{};
}
