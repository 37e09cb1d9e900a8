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
  int open_sets = 0;
  std::string lock;
};

HeldFiles& held() {
  static HeldFiles* files = new HeldFiles;
  return *files;
}

void hold_temporary(const std::string& path) {
  HeldFiles& h = held();
  const std::lock_guard<std::mutex> lock(h.mutex);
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
      return nullptr;
    }
    hold_temporary(tmp_path);
    return f;
  }
  errno = EEXIST;
  return nullptr;
}

OutputSet::OutputSet() {
  HeldFiles& h = held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  ++h.open_sets;
}

OutputSet::~OutputSet() {
  HeldFiles& h = held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  if (--h.open_sets == 0) remove_waiting(h);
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
  return errno != 0 ? errno : 5;
}

bool place_waiting_files() {
  HeldFiles& h = held();
  std::vector<std::function<void()>> then;
  std::string failed;
  int error = 0;
  {
    const std::lock_guard<std::mutex> lock(h.mutex);
    for (const Waiting& w : h.waiting) {
      if (error == 0 && std::rename(w.tmp.c_str(), w.path.c_str()) != 0) {
        error = errno != 0 ? errno : 5;
        failed = w.path;
      }
      if (error != 0) ::unlink(w.tmp.c_str());
      let_go_temporary(h, w.tmp);
    }
    h.waiting.clear();
    then.swap(h.after_placing);
  }
  if (error != 0) {
    fatal_lines({io_error_line(error),
                 "Check: " + std::filesystem::path(failed).filename().string()});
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

bool is_temporary_of_job(std::string_view name, std::string_view job) {
  constexpr std::string_view kTmp = ".tmp";
  if (name.size() <= job.size() + kTmp.size() + kTagLength || !name.starts_with(job)) return false;
  const std::string_view tag = name.substr(name.size() - kTagLength);
  if (tag.find_first_not_of(kTagChars) != std::string_view::npos) return false;
  std::string_view suffix = name.substr(job.size(), name.size() - job.size() - kTagLength);
  if (!suffix.ends_with(kTmp)) return false;
  suffix.remove_suffix(kTmp.size());
  return std::find(std::begin(kJobFileSuffixes), std::end(kJobFileSuffixes), suffix) !=
             std::end(kJobFileSuffixes) ||
         is_operator_file_suffix(suffix);
}

std::vector<StaleFile> remove_stale_temporaries(const std::string& workdir,
                                                const std::string& job) {
  std::vector<StaleFile> found;
  DIR* dir = ::opendir(workdir.c_str());
  if (dir == nullptr) return found;
  while (const dirent* e = ::readdir(dir))
    if (is_temporary_of_job(e->d_name, job)) found.push_back({e->d_name, 0});
  ::closedir(dir);
  std::sort(found.begin(), found.end(),
            [](const StaleFile& a, const StaleFile& b) { return a.name < b.name; });
  for (StaleFile& f : found)
    if (::unlink((workdir + "/" + f.name).c_str()) != 0) f.error = errno != 0 ? errno : 5;
  return found;
}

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
  if (!h.lock.empty()) ::unlink(h.lock.c_str());
  h.lock.clear();
}
