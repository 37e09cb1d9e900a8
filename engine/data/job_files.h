// Safe sharing of a job folder: the temporary files that complete files are
// written through, and the lock that keeps two runs of one job apart.  While
// they exist both are listed for zan_release_job_files (zan.h), which removes
// them when the process ends without waiting for the engine.
#pragma once

#include <cstdio>
#include <string>

namespace data {

// Creates and opens for writing a new temporary file beside `path` (in the same
// folder, so that it can be renamed over path): "<path>.tmp" followed by a
// random tag, created exclusively, so no other write, of this run or of another
// program, ever shares it.  Returns nullptr with errno set when no file could be
// created; tmp_path receives the file's name.
std::FILE* create_temp_beside(const std::string& path, std::string& tmp_path);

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

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace data
