// Safe sharing of a job folder: the temporary files that complete files are
// written through, and the sets in which they go into place, recorded in the
// journal of the run that holds the job's lock (data/job_lock.h,
// data/journal.h).  While they exist the temporary files and the lock are
// listed for zan_release_job_files (zan.h), which removes them when the
// process ends without waiting for the engine.
#pragma once

#include <sys/types.h>

#include <cstddef>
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
// recorded in its journal, its name before it is created and its identity
// after; one that cannot be recorded is not kept.  Returns nullptr with errno
// set when no file could be created; tmp_path receives the file's name, and
// `check` the name (without folder) that a report of a failure names: the
// job's lock file when it was the journal that could not be written (a full
// disk), else path's.
std::FILE* create_temp_beside(const std::string& path, std::string& tmp_path, std::string& check);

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
// run's journal (data/journal.h) records each target before the write-out
// first changes it, and reaches the disk before the first rename that needs
// it, so that a run killed at any point of its write-outs before its set ends
// is undone the same way by the run after it; once the set has ended, what
// it placed stays.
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

// Puts the complete temporary file tmp_path in place of path now, in a
// write-out of its own: the files that wait stay waiting (a stopped survey
// places its table, but not the tables of the evaluation the stop cut short).
// As place_waiting_files: true when it is in place; else the job ends with the
// report, the temporary file is removed and the run's targets hold their older
// files again.  With no OutputSet open it is renamed at once.
bool place_at_once(const std::string& tmp_path, const std::string& path);

// Moves files the open OutputSet has placed on to new names, in one write-out,
// as a survey keeps each point's result tables under numbered names: every new
// name is a target like any other (its older file kept aside until the set
// ends, the journal recording it before the first move), and every place a
// file leaves stays empty, its older file going back wherever the set's files
// go back.  `what` is a line that a failure at that move adds to the report,
// after the "IO error" line.  A file the set has not placed is not moved: the
// move fails as for a missing file.  Returns as place_waiting_files does; with
// no OutputSet open the files are renamed at once.
struct Move {
  std::string from, to, what;
};
bool move_placed_files(const std::vector<Move>& moves);

// Takes back every file the open OutputSet has placed, as a write-out that
// fails does: each target holds again what it held before the run (one the run
// made where there was none is removed), and so it stays.  Returns the lines
// that name a target whose older file could not be put back and where that file
// is kept; none when every one went back.
std::vector<std::string> take_back_placed_files();

// Runs fn once the files handed to put_in_place so far are in place: at once
// when no OutputSet is open, else right after place_waiting_files (never when
// the files are removed unplaced).
void when_in_place(std::function<void()> fn);

namespace detail {
// The system calls with which the engine makes, records, keeps aside, places
// and removes the files of a write-out, so that a test can make one of them
// fail at a chosen file, or end the process at it.  Each returns what the
// system call returns, with errno set.
struct FileCalls {
  int (*create)(const char* path);  // a new file, opened for writing (O_CREAT | O_EXCL)
  ssize_t (*write)(int fd, const void* data, std::size_t size, off_t offset);  // the journal
  int (*fdatasync)(int fd);  // the journal
  int (*fsync)(int fd);      // the journal's folder
  int (*link)(const char* from, const char* to);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
};
// Sets the calls; returns those used before.
FileCalls set_file_calls(FileCalls calls);
FileCalls file_calls();

// Lists the lock file at path (JobLock), and keeps the run's journal in it:
// journal_fd is the lock file open for writing (-1: no journal is kept),
// journal_size the length of what it holds, journal_error the errno that kept
// its header from being written.
void hold_lock(const std::string& path, const std::string& workdir, int journal_fd,
               off_t journal_size, int journal_error);
// Takes the lock file at path off the list, with its journal.
void let_go_lock(const std::string& path);
}  // namespace detail

}  // namespace data
