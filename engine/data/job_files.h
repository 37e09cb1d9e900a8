// Safe sharing of a job folder: the temporary files that complete files are
// written through, the sets in which they go into place, and the lock that keeps
// two runs of one job apart.  While they exist the temporary files and the lock
// are listed for zan_release_job_files (zan.h), which removes them when the
// process ends without waiting for the engine.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace data {

// Creates and opens for writing a new temporary file beside `path` (in the same
// folder, so that it can be renamed over path): "<path>.tmp" followed by a
// random tag, created exclusively, so no other write, of this run or of another
// program, ever shares it.  Returns nullptr with errno set when no file could be
// created; tmp_path receives the file's name.
std::FILE* create_temp_beside(const std::string& path, std::string& tmp_path);

// The files of a run go into place in sets.  While a run holds its OutputSet, a
// complete temporary file handed to put_in_place() waits, and
// place_waiting_files() renames every waiting file over the file it was written
// for in one step, at the end of a write-out (the end of a simulation, or of one
// fit or survey evaluation): the renames follow one another with no test of the
// abort flag between them, and zan_release_job_files waits until they are done.
// A stop or a failure before that step leaves the older files whole, a stop
// after it the new ones, never a mix of the two; files still waiting when the
// run's OutputSet ends are removed.
//
// A write-out whose files cannot all go into place places none of them, and the
// files that earlier write-outs of the run placed (a fit's tables and .best) go
// back too: every target is looked at before the first rename, and the older
// file of each is kept aside under a second name until the run ends, so that
// also after a rename that fails midway every target holds what it held before
// the run (a file the run created is removed).
class OutputSet {
 public:
  OutputSet();
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
};

// Puts the complete temporary file tmp_path in place of path: at once when no
// OutputSet is open, else with the other files of the write-out.  Returns 0, or
// the errno of a rename that failed (tmp_path then stays for the caller to
// remove).
int put_in_place(const std::string& tmp_path, const std::string& path);

// Renames every waiting file into place; true when all are (or none waits).  A
// target that cannot take its file (a folder stands there, say), or a rename
// that fails, ends the job with "IO error" and "Check: <file>"; the waiting files
// are then removed and the run's targets hold their older files again.
bool place_waiting_files();

// Runs fn once the files handed to put_in_place so far are in place: at once
// when no OutputSet is open, else right after place_waiting_files (never when
// the files are removed unplaced).
void when_in_place(std::function<void()> fn);

// True for the name (without folder) of a temporary file of job `job`:
// "<job><suffix>.tmp" and a six-character tag, for the suffix of a file the
// engine writes through a temporary file ("_sus.res", ".best", "_Sx_01.res",
// ...), or "<job><suffix>.old" and a tag, an older file a run kept aside while
// it placed its files.  No suffix ends with another, so a file of job "a_b" is
// never one of job "a".
bool is_temporary_of_job(std::string_view name, std::string_view job);

// Removes the temporary files of job `job` in workdir, left there by a run that
// ended without removing them (killed, or its process crashed); an older file
// kept aside whose place is empty goes back to its place instead.  Only the
// holder of the job's lock calls it, so no other run of the job is writing them.
struct StaleFile {
  std::string name;      // without folder
  int error = 0;         // 0 when removed (or put back), else the errno of the failure
  std::string put_back;  // the name it was put back as, empty when it was removed
  bool kept_aside = false;  // an older file kept aside, not a temporary file
};
std::vector<StaleFile> remove_stale_temporaries(const std::string& workdir, const std::string& job);

// The advisory lock on a job for the length of a run: an exclusive lock on
// "<workdir>/<job>.lock", a file that exists only while a run holds it.  Every
// run of the engine takes it, so a second run of the same job (from a second
// window, say) is refused instead of writing the same files at the same time.
class JobLock {
 public:
  enum Result {
    locked,      // this run holds the job
    busy,        // another run holds it
    unlockable,  // no lock file can be made here (a read-only folder): run unlocked
  };

  JobLock() = default;
  ~JobLock() { release(); }
  JobLock(const JobLock&) = delete;
  JobLock& operator=(const JobLock&) = delete;

  Result acquire(const std::string& workdir, const std::string& job);
  // Removes the lock file and releases the lock (also done on destruction).
  void release();
  // True when acquire() took over a lock file its run left behind: a run that
  // ended without releasing its lock (killed, or its process crashed).
  bool took_over() const { return took_over_; }

 private:
  int fd_ = -1;
  std::string path_;
  bool took_over_ = false;
};

namespace detail {
// The calls that put files into place and keep the older ones aside (::rename
// and ::link), so that a test can make one of them fail at a chosen file; a
// call returns 0, or -1 with errno set.  Returns the calls used before.
struct PlacingCalls {
  int (*rename)(const char* from, const char* to);
  int (*link)(const char* from, const char* to);
};
PlacingCalls set_placing_calls(PlacingCalls calls);
}  // namespace detail

}  // namespace data
