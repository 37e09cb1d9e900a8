// Safe sharing of a job folder: the temporary files that complete files are
// written through, the sets in which they go into place, and the lock that keeps
// two runs of one job apart and is the run's journal of its own files.  While
// they exist the temporary files and the lock are listed for
// zan_release_job_files (zan.h), which removes them when the process ends
// without waiting for the engine.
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
// program, ever shares it.  While the run holds the job's lock the file is
// recorded in its journal; one that cannot be recorded is not kept.  Returns
// nullptr with errno set when no file could be created; tmp_path receives the
// file's name.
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
// file of each is kept aside under a second name ("<path>.old" and a random tag)
// until the run ends, so that also after a rename that fails midway every target
// holds what it held before the run (a file the run created is removed).  The
// run's journal (JobLock) records each target before the write-out first
// changes it, and reaches the disk before the first rename that needs it, so
// that a run killed at any point of its write-outs is undone the same way by
// the run after it.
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
// that fails, ends the job with "IO error" and "Check: <file>" (the lock file,
// when the journal cannot be written); the waiting files are then removed and
// the run's targets hold their older files again.
bool place_waiting_files();

// Runs fn once the files handed to put_in_place so far are in place: at once
// when no OutputSet is open, else right after place_waiting_files (never when
// the files are removed unplaced).
void when_in_place(std::function<void()> fn);

// What the run that takes over a job's lock did with one file that the run it
// took over from recorded as its own (see JobLock).
struct StaleFile {
  enum Kind {
    temporary,   // a temporary file of that run: removed
    kept_aside,  // the older file of a target, kept aside under a second name: put
                 // back in its place, or removed where its place still holds it
    made,        // a file that run placed where the job had none: removed
  };
  Kind kind = temporary;
  std::string name;      // without folder
  std::string put_back;  // kept_aside: the name it was put back as, empty when removed
  int error = 0;         // 0 when done, else the errno of the failure
};

// The advisory lock on a job for the length of a run: an exclusive lock on
// "<workdir>/<job>.lock", a file that exists only while a run holds it.  Every
// run of the engine takes it, so a second run of the same job (from a second
// window, say) is refused instead of writing the same files at the same time.
//
// The lock file is also the run's journal: before a file of the job is made or
// changed, the run records there what a run taking over after a kill needs to
// undo it, and only that: the temporary files it creates (name and inode
// number), and before a write-out first changes a target, the second name its
// older file is kept aside under, or that it had none.  Being the lock file,
// the journal needs no name of its own: it exists exactly while the lock does,
// and a user's file named "<job>.lock" is treated as it always was, taken over
// as a left lock and removed at the end of the run.  A run killed outright
// (SIGKILL, the out-of-memory killer) leaves the lock file with its journal;
// the next run takes the lock over and puts the job's files back as they were
// before the killed run, as a write-out that fails does: every older file kept
// aside goes back in its place, a file the killed run placed where the job had
// none is removed, and so are its temporary files.  (Once the killed run's set
// had ended, as at a stop or the end of the run, what it placed stays.)  A
// fit's tables and .best, placed over many write-outs, thus all go back to
// what they were before the fit, never to a mix of evaluations.  It touches a
// file only when a complete, intact record names it and it is still the file
// recorded (same inode, and time of birth where the file system keeps one), so
// a truncated or damaged journal, or a lock file that holds none (a user's file
// of that name, a lock left by an older version), touches nothing.  The lock
// file, and with it the journal, goes when the run ends, is stopped or fails.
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

  // Takes the lock; after taking over a left lock file it first undoes what the
  // killed run's journal records (cleaned_up() says what), then starts this
  // run's journal in it.
  Result acquire(const std::string& workdir, const std::string& job);
  // Removes the lock file and releases the lock (also done on destruction).
  void release();
  // True when acquire() took over a lock file its run left behind: a run that
  // ended without releasing its lock (killed, or its process crashed).
  bool took_over() const { return took_over_; }
  // The files of the killed run that acquire() put back or removed, in the order
  // it did so: older files kept aside and files made where the job had none,
  // then temporary files.
  const std::vector<StaleFile>& cleaned_up() const { return cleaned_up_; }

 private:
  int fd_ = -1;
  std::string path_;
  bool took_over_ = false;
  std::vector<StaleFile> cleaned_up_;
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
