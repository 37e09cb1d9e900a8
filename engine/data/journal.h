// The journal a run keeps in its job's lock file: what it records of the files
// it makes and changes, and how the run that takes over after a kill reads it
// to put the job's files back.  Used by the temporary files and output sets
// (job_files.cpp), which write the records, and by the lock (job_lock.cpp),
// which starts the journal and undoes a killed run's.
//
// Its first line is kHeader; each record after it is a line of words separated
// by single spaces, then a space, the checksum of what precedes it (eight
// lowercase hexadecimal digits) and a newline.  Names are without folder (every
// file recorded lies in the lock file's folder), every byte outside '!'..'~'
// and '%' written as %XX.  A record is written with one call before the step it
// covers, so a kill leaves at most its last line incomplete; the run that takes
// over reads the complete, intact records up to the first that is not.
//
//   make <name> <time>            the run is about to create the temporary file
//                                 name (the clock read just before)
//   tmp <name> <id>               it created the temporary file name, which is
//                                 the file of that identity
//   ready <name> <size> <time>    the temporary file name is complete, with that
//                                 many bytes last written at that time; it is
//                                 about to be renamed over its target
//   keep <target> <id> <backup>   the older file of target (that identity) is
//                                 being kept aside as backup: a second name of
//                                 it, or the file itself moved there
//   new <target>                  target had no file before the run
//   leave <backup>                a write-out that failed could not put backup
//                                 back and told the user it holds the older file
//   done                          what the run has placed stays
//
// The rules of the run that takes over, each acting only on a file that is
// still the one recorded (the same identity), so that nothing a user made is
// ever removed or replaced:
// - Before `done`, the run is undone.  The older file of a `keep` target goes
//   back where the target's place is empty (also one that the run emptied by
//   moving its file on: a survey moves each point's tables to numbered names)
//   or still holds the file the run left there: the older file itself (its
//   second name is then removed) or one of the run's temporary files renamed
//   into place, directly or moved on there from another of its targets, as the
//   run left it (its identity, and the size and time of its `ready` record: a
//   table the user has written into since is theirs).  Where the place holds
//   anything else it stays, and so does the older file, under its second name.
//   A `new` target that holds one of the run's temporary files as the run left
//   it is removed.
// - `done` ends what can be undone: nothing that the records before it name is
//   put back, and the older files their `keep` records name are removed, all
//   but those a `leave` record names.
// - Every `tmp` file still under its name is removed.  A `make` that is the
//   last record may name a file the run created before the kill let it write
//   its `tmp`: it is removed when it is an empty file with one name, born (where
//   the file system keeps that time, else last changed) within kTimeSlack of
//   the time recorded.
// A journal that is cut off or damaged counts up to its last intact record; a
// lock file that does not begin with the header (a user's file of that name, a
// lock of an older version) holds none, and nothing is touched.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "data/job_lock.h"

namespace data::journal {

inline constexpr std::string_view kHeader = "zan-journal 1\n";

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
FileId file_id(int dirfd, const char* path, int flags);

// True when now is the file recorded: the same inode on the same device, born
// at the same time where both times are known.
bool same_file(const FileId& recorded, const FileId& now);

// What tells a complete file apart from the same file written to since: its
// size and the time its contents last changed.
struct Contents {
  std::uint64_t size = 0;
  std::int64_t changed_s = 0;
  std::uint32_t changed_ns = 0;
  bool operator==(const Contents&) const = default;
};

// The contents of the file at path; false (errno set) when it cannot be looked at.
bool contents_of(const std::string& path, Contents& contents);

// The journal of the run that holds the job's lock, written into the lock file
// fd.  Every call returns 0 (also when no journal is kept) or the errno of the
// failure.  A record that cannot be written whole is cut off again, so that the
// next one follows the last complete record; one that cannot be cut off breaks
// the journal, and every later record fails with the same errno.  The caller
// keeps two threads from writing at once.
class Writer {
 public:
  Writer() = default;  // no journal is kept
  // The journal in fd, of the files in folder (ending in '/'), with `size`
  // bytes of complete records; `broken`: the errno that kept its header from
  // being written (0 when it was).
  Writer(int fd, std::string folder, off_t size, int broken);

  // The name in the journal's folder of the file at path as a record writes
  // it; empty when no journal is kept or path lies elsewhere (it is then not
  // recorded).
  std::string word_of(const std::string& path) const;

  // The records; a name is a word from word_of.
  int make(std::string_view name);
  int tmp(std::string_view name, const FileId& id);
  int ready(std::string_view name, const Contents& contents);
  int keep(std::string_view target, const FileId& id, std::string_view backup);
  int made_none(std::string_view target);  // "new"
  int leave(std::string_view backup);
  // "done"; a journal that cannot take it is emptied (what a lock file without
  // a journal holds), so that the run after a kill does not undo a set that
  // has been placed whole.
  int done();

  // Asks the system to put the journal on the disk, and the folder's names too
  // (the links and moves that kept older files aside, the lock file's own name)
  // when `folder` is set or that was never done.  A file system that offers no
  // such call counts as done.
  int sync(bool folder);

 private:
  int record(std::initializer_list<std::string_view> words);

  int fd_ = -1;          // the lock file; -1 while no journal is kept
  std::string folder_;   // "<workdir>/": the folder of the files it records
  off_t size_ = 0;       // the length of its complete records
  int broken_ = 0;
  bool folder_synced_ = false;
};

// Starts a journal in the lock file fd, emptied first; 0 or the errno of the
// failure.
int start(int fd);

// Undoes the run whose journal the lock file fd holds, by the rules above, in
// the job `job` of the folder workdir: says what it did with each file.
std::vector<StaleFile> undo(int fd, const std::string& workdir, const std::string& job);

// Two seconds: how far the birth of a file the run created may lie from the
// time its `make` record gives (the coarse clock of file times, file systems
// that keep them in steps of up to two seconds).
inline constexpr std::int64_t kTimeSlack = 2;

}  // namespace data::journal
