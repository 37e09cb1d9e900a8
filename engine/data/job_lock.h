// The lock that keeps two runs of one job apart, and that holds the run's
// journal of its own files (data/journal.h), with which the run after a kill
// puts the job's files back.
#pragma once

#include <string>
#include <vector>

namespace data {

// What the run that takes over a job's lock did with one file that the run it
// took over from recorded as its own (see JobLock).
struct StaleFile {
  enum Kind {
    temporary,   // a temporary file of that run
    kept_aside,  // the older file of a target, kept aside under a second name
    made,        // a file that run placed where the job had none
  };
  enum Action {
    removed,
    put_back,  // kept_aside: renamed back over target
    left,      // kept_aside: target holds a file that run did not leave there, so
               // both stay as they are
  };
  Kind kind = temporary;
  Action action = removed;
  std::string name;    // without folder
  std::string target;  // kept_aside: the place of the older file, without folder
  int error = 0;       // 0 when done, else the errno of the failure
};

// The advisory lock on a job for the length of a run: an exclusive lock on
// "<workdir>/<job>.lock", a file that exists only while a run holds it.  Every
// run of the engine takes it, so a second run of the same job (from a second
// window, say) is refused instead of writing the same files at the same time.
//
// The lock file is also the run's journal (data/journal.h): before a file of
// the job is made or changed, the run records there what a run taking over
// after a kill needs to undo it.  Being the lock file, the journal needs no
// name of its own: it exists exactly while the lock does, and a user's file
// named "<job>.lock" is treated as it always was, taken over as a left lock and
// removed at the end of the run.  A run killed outright (SIGKILL, the
// out-of-memory killer) leaves the lock file with its journal; the next run
// takes the lock over and puts the job's files back as they were before the
// killed run, as a write-out that fails does, or, once the killed run's set had
// ended (at a stop or the end of the run), leaves what it placed: either way
// one whole set, with none of the killed run's temporary files and older files
// kept aside left.  A fit's tables and .best, placed over many write-outs, thus
// all go back to what they were before the fit, never to a mix of
// evaluations.  The lock file, and with it the journal, goes when the run
// ends, is stopped or fails.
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
  // The files of the killed run that acquire() put back, left or removed, in
  // the order it did so: older files kept aside and files made where the job
  // had none, then temporary files.
  const std::vector<StaleFile>& cleaned_up() const { return cleaned_up_; }

 private:
  int fd_ = -1;
  std::string path_;
  bool took_over_ = false;
  std::vector<StaleFile> cleaned_up_;
};

}  // namespace data
