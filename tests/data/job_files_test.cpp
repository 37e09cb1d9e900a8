// Temporary files beside the files a job writes, and the lock on a job.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/job_files.h"
#include "data/job_lock.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "zan.h"

namespace {

TEST(TempBeside, EveryWriteGetsANewFileOfItsOwn) {
  zan_test::TempDir dir;
  const std::string path = dir.str() + "/job_sus.res";
  dir.write("job_sus.res.tmp", "another writer's rows\n");
  std::set<std::string> names;
  for (int k = 0; k < 20; ++k) {
    std::string tmp, check;
    std::FILE* f = data::create_temp_beside(path, tmp, check);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::filesystem::path(tmp).parent_path(), dir.path());  // renameable over path
    EXPECT_EQ(tmp.rfind(path + ".tmp", 0), 0u);
    EXPECT_EQ(std::fputs("x", f), 1);
    std::fclose(f);
    names.insert(tmp);
  }
  EXPECT_EQ(names.size(), 20u);
  EXPECT_EQ(dir.read("job_sus.res.tmp"), "another writer's rows\n");
  EXPECT_FALSE(dir.exists("job_sus.res"));
}

TEST(JobLock, OneRunPerJobAtATime) {
  zan_test::TempDir dir;
  data::JobLock first, second, other;
  ASSERT_EQ(first.acquire(dir.str(), "job"), data::JobLock::locked);
  EXPECT_TRUE(dir.exists("job.lock"));
  EXPECT_EQ(second.acquire(dir.str(), "job"), data::JobLock::busy);
  EXPECT_EQ(other.acquire(dir.str(), "job2"), data::JobLock::locked);  // another job
  first.release();
  EXPECT_FALSE(dir.exists("job.lock"));
  EXPECT_EQ(second.acquire(dir.str(), "job"), data::JobLock::locked);
  EXPECT_FALSE(second.took_over());
  // A lock file left by a run that was killed holds no lock: it is taken over.
  other.release();
  dir.write("job2.lock", "");
  EXPECT_EQ(other.acquire(dir.str(), "job2"), data::JobLock::locked);
  EXPECT_TRUE(other.took_over());
  // No folder to put the lock in: the run goes on unlocked (and finds no input).
  data::JobLock nowhere;
  EXPECT_EQ(nowhere.acquire(dir.str() + "/absent", "job"), data::JobLock::unlockable);
}

// A complete temporary file holding `content`, written for `name` in dir.
std::string complete(const zan_test::TempDir& dir, const std::string& name,
                     const std::string& content) {
  std::string tmp, check;
  std::FILE* f = data::create_temp_beside(dir.str() + "/" + name, tmp, check);
  if (f == nullptr) return "";
  std::fputs(content.c_str(), f);
  std::fclose(f);
  return tmp;
}

std::set<std::string> names_in(const zan_test::TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  return names;
}

// While a set is open, complete files wait and go into place together; what
// still waits when the set ends is removed; with no set open a file goes into
// place at once.
TEST(OutputSet, FilesGoIntoPlaceTogether) {
  zan_test::TempDir dir;
  const std::string sus = dir.str() + "/job_sus.res", mag = dir.str() + "/job_mag.res";
  dir.write("job_sus.res", "older\n");
  dir.write("job_mag.res", "older\n");
  int told = 0;
  {
    data::OutputSet set;
    EXPECT_EQ(data::put_in_place(complete(dir, "job_sus.res", "first\n"), sus), 0);
    // A newer version of a waiting file takes its place.
    EXPECT_EQ(data::put_in_place(complete(dir, "job_sus.res", "newer\n"), sus), 0);
    EXPECT_EQ(data::put_in_place(complete(dir, "job_mag.res", "newer\n"), mag), 0);
    data::when_in_place([&told] { ++told; });
    EXPECT_EQ(dir.read("job_sus.res"), "older\n");
    EXPECT_EQ(dir.read("job_mag.res"), "older\n");
    EXPECT_EQ(names_in(dir).size(), 4u);  // two tables, two waiting files
    EXPECT_EQ(told, 0);

    EXPECT_TRUE(data::place_waiting_files());
    EXPECT_EQ(dir.read("job_sus.res"), "newer\n");
    EXPECT_EQ(dir.read("job_mag.res"), "newer\n");
    EXPECT_EQ(told, 1);

    EXPECT_EQ(data::put_in_place(complete(dir, "job_sus.res", "never\n"), sus), 0);
    data::when_in_place([&told] { ++told; });
  }
  EXPECT_EQ(dir.read("job_sus.res"), "newer\n");
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"job_mag.res", "job_sus.res"}));
  EXPECT_EQ(told, 1);

  EXPECT_EQ(data::put_in_place(complete(dir, "job_sus.res", "at once\n"), sus), 0);
  EXPECT_EQ(dir.read("job_sus.res"), "at once\n");
  data::when_in_place([&told] { ++told; });
  EXPECT_EQ(told, 2);
}

// A folder standing at one target: the job ends naming it, and nothing of the
// write-out is placed; a target that had no older file gets none.
TEST(OutputSet, AFolderAtATargetPlacesNothing) {
  zan_test::fresh_job();
  zan_test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "job_mag.res");
  dir.write("job_heat.res", "older\n");
  {
    data::OutputSet set;
    for (const char* name : {"job_sus.res", "job_mag.res", "job_heat.res"})
      ASSERT_EQ(data::put_in_place(complete(dir, name, "newer\n"), dir.str() + "/" + name), 0);
    EXPECT_FALSE(data::place_waiting_files());
  }
  const auto text = zan_test::recording().text;
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text[0], "IO error  21 (Is a directory)");
  EXPECT_EQ(text[1], "Check: job_mag.res");
  EXPECT_NE(return_all.load(), 0);
  EXPECT_EQ(dir.read("job_heat.res"), "older\n");
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"job_heat.res", "job_mag.res"}));
  return_all.store(0);
}

// Files the set has placed move on to new names, as a survey keeps its
// snapshots: a move that cannot be made (a folder at the new name, or a file
// the set has not placed) ends the job naming it, with the line given for it,
// and takes back the whole set: the places the files left and the names they
// moved to hold their older files again, and the file not placed stays.
TEST(OutputSet, AMoveThatFailsTakesBackTheSet) {
  const struct {
    const char* from;
    const char* to;
    const char* status;
  } cases[] = {
      {"job_sus.res", "job_sus.survey.2", "IO error  21 (Is a directory)"},
      {"job_mag.res", "job_mag.survey.2", "IO error   2 (No such file or directory)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    zan_test::fresh_job();
    zan_test::TempDir dir;
    const std::string at = dir.str() + "/";
    dir.write("job_sus.res", "older sus\n");
    dir.write("job_sus.survey.1", "older snapshot\n");
    dir.write("job_mag.res", "the user's\n");
    std::filesystem::create_directory(dir.path() / "job_sus.survey.2");
    const std::map<std::string, std::string> older = zan_test::contents_of(dir.path());
    {
      data::OutputSet set;
      for (const char* point : {"1", "2"}) {
        ASSERT_EQ(data::put_in_place(complete(dir, "job_sus.res", point), at + "job_sus.res"), 0);
        ASSERT_TRUE(data::place_waiting_files());
        if (std::string(point) == "2") break;
        ASSERT_TRUE(data::move_placed_files({{at + "job_sus.res", at + "job_sus.survey.1", ""}}));
        EXPECT_EQ(dir.read("job_sus.survey.1"), "1");
        EXPECT_FALSE(dir.exists("job_sus.res"));
      }
      EXPECT_FALSE(data::move_placed_files({{at + c.from, at + c.to, "Error saving"}}));
    }
    const auto text = zan_test::recording().text;
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text[0], c.status);
    EXPECT_EQ(text[1], "Error saving");
    EXPECT_EQ(text[2], std::string("Check: ") + c.to);
    EXPECT_NE(return_all.load(), 0);
    EXPECT_EQ(zan_test::contents_of(dir.path()), older);
  }
  return_all.store(0);
}

// A file placed at once goes into place in a write-out of its own, and the
// files that wait stay waiting; taking back the set puts the older files of
// every place it filled back, that one's too.
TEST(OutputSet, AFilePlacedAtOnceLeavesTheWaitingOnesAndGoesBackWithTheSet) {
  zan_test::fresh_job();
  zan_test::TempDir dir;
  const std::string at = dir.str() + "/";
  dir.write("job_mag.res", "older mag\n");
  dir.write("job_survey.res", "older table\n");
  const std::map<std::string, std::string> older = zan_test::contents_of(dir.path());
  {
    data::OutputSet set;
    ASSERT_EQ(data::put_in_place(complete(dir, "job_sus.res", "sus\n"), at + "job_sus.res"), 0);
    ASSERT_TRUE(data::place_waiting_files());
    ASSERT_EQ(data::put_in_place(complete(dir, "job_mag.res", "mag\n"), at + "job_mag.res"), 0);
    EXPECT_TRUE(data::place_at_once(complete(dir, "job_survey.res", "table\n"), at + "job_survey.res"));
    EXPECT_EQ(dir.read("job_survey.res"), "table\n");
    EXPECT_EQ(dir.read("job_mag.res"), "older mag\n");
    EXPECT_EQ(dir.read("job_sus.res"), "sus\n");
    EXPECT_TRUE(data::take_back_placed_files().empty());
    std::map<std::string, std::string> now = zan_test::contents_of(dir.path());
    std::erase_if(now, [](const auto& f) { return f.first.starts_with("job_mag.res.tmp"); });
    EXPECT_EQ(now, older);
  }
  EXPECT_EQ(zan_test::contents_of(dir.path()), older);
  EXPECT_EQ(return_all.load(), 0);
}

// The placing calls of a test: a rename or link into a chosen file fails with
// EIO, as a file system can fail where no check beforehand sees it coming.
struct FailingCalls {
  static inline std::string rename_into;   // a rename of a new file over it fails
  static inline std::string restore_into;  // a rename of a kept older file over it fails
  static inline bool link_fails = false;   // no file can have a second name
  static inline std::set<std::string> kept;  // the second names made

  static bool ends_with(const char* path, const std::string& name) {
    return !name.empty() && std::string_view(path).ends_with("/" + name);
  }
  static int rename(const char* from, const char* to) {
    const bool restoring = kept.contains(from);
    if (ends_with(to, restoring ? restore_into : rename_into)) {
      errno = EIO;
      return -1;
    }
    if (!restoring && std::string_view(to).find(".old") != std::string_view::npos) kept.insert(to);
    return std::rename(from, to);
  }
  static int link(const char* from, const char* to) {
    if (link_fails) {
      errno = EPERM;
      return -1;
    }
    kept.insert(to);
    return ::link(from, to);
  }
  // Sets these calls in place of the engine's; returns the engine's.
  static data::detail::FileCalls install() {
    data::detail::FileCalls calls = data::detail::file_calls();
    calls.rename = &rename;
    calls.link = &link;
    return data::detail::set_file_calls(calls);
  }
};

// A rename that fails midway puts back every file the run has placed: those of
// this write-out renamed before it, and those of an earlier write-out of the
// same run; a target that had no older file has none again.  The older files
// are kept as second names (or, where no link can be made, moved aside) until
// then, and none of them is left behind.
TEST(OutputSet, ARenameFailingMidwayPutsBackWhatTheRunPlaced) {
  const struct {
    const char* failing;
    bool link_fails;
  } cases[] = {
      {"job_sus.res", false}, {"job_mag.res", false}, {"job_heat.res", false},
      {"job_heat.res", true},
  };
  const data::detail::FileCalls real = FailingCalls::install();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.failing) + (c.link_fails ? ", moved aside" : ", linked"));
    zan_test::fresh_job();
    FailingCalls::rename_into.clear();
    FailingCalls::restore_into.clear();
    FailingCalls::link_fails = c.link_fails;
    zan_test::TempDir dir;
    dir.write("job_sus.res", "older sus\n");
    dir.write("job_mag.res", "older mag\n");
    {
      data::OutputSet set;
      for (const char* name : {"job_sus.res", "job_levels.res"})
        ASSERT_EQ(data::put_in_place(complete(dir, name, "first\n"), dir.str() + "/" + name), 0);
      ASSERT_TRUE(data::place_waiting_files());
      EXPECT_EQ(dir.read("job_levels.res"), "first\n");
      FailingCalls::rename_into = c.failing;
      for (const char* name : {"job_sus.res", "job_mag.res", "job_heat.res"})
        ASSERT_EQ(data::put_in_place(complete(dir, name, "second\n"), dir.str() + "/" + name), 0);
      EXPECT_FALSE(data::place_waiting_files());
      EXPECT_EQ(names_in(dir), (std::set<std::string>{"job_mag.res", "job_sus.res"}));
    }
    const auto text = zan_test::recording().text;
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text[0], "IO error   5 (Input/output error)");
    EXPECT_EQ(text[1], std::string("Check: ") + c.failing);
    EXPECT_NE(return_all.load(), 0);
    EXPECT_EQ(dir.read("job_sus.res"), "older sus\n");
    EXPECT_EQ(dir.read("job_mag.res"), "older mag\n");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"job_mag.res", "job_sus.res"}));
  }
  data::detail::set_file_calls(real);
  return_all.store(0);
}

// An older file that cannot be put back is not lost: it stays under its second
// name, which the report gives.
TEST(OutputSet, AnOlderFileThatCannotBePutBackIsKeptAndNamed) {
  zan_test::fresh_job();
  const data::detail::FileCalls real = FailingCalls::install();
  FailingCalls::rename_into = "job_mag.res";
  FailingCalls::restore_into = "job_sus.res";
  FailingCalls::link_fails = false;
  zan_test::TempDir dir;
  dir.write("job_sus.res", "older sus\n");
  {
    data::OutputSet set;
    for (const char* name : {"job_sus.res", "job_mag.res"})
      ASSERT_EQ(data::put_in_place(complete(dir, name, "newer\n"), dir.str() + "/" + name), 0);
    EXPECT_FALSE(data::place_waiting_files());
  }
  data::detail::set_file_calls(real);
  const std::set<std::string> names = names_in(dir);
  ASSERT_EQ(names.size(), 2u);
  const std::string kept = *names.rbegin();
  EXPECT_EQ(kept.rfind("job_sus.res.old", 0), 0u);
  EXPECT_EQ(dir.read(kept), "older sus\n");
  EXPECT_EQ(dir.read("job_sus.res"), "newer\n");
  const auto text = zan_test::recording().text;
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text[1], "Check: job_mag.res");
  EXPECT_EQ(text[2], "IO error   5 (Input/output error)");
  EXPECT_EQ(text[3], "Check: job_sus.res, its older file is kept as " + kept);
  return_all.store(0);
}

// A run of job "j" (or `job`) in a child process: it holds the lock, places a
// write-out of three files (j_sus.res and j.best over older files, j_mag.res
// where there was none) and is killed with SIGKILL before it ends: its older
// files still kept aside and its journal whole in j.lock, or, with set_ended,
// once its set has ended and let go of them.  True when it was killed so.
bool killed_after_write_out(const zan_test::TempDir& dir, bool set_ended = false,
                            const std::string& job = "j") {
  const pid_t pid = ::fork();
  if (pid == 0) {
    data::JobLock lock;
    if (lock.acquire(dir.str(), job) != data::JobLock::locked) ::_exit(1);
    {
      data::OutputSet set;
      for (const std::string& name : {job + "_sus.res", job + "_mag.res", job + ".best"})
        if (data::put_in_place(complete(dir, name, "newer " + name), dir.str() + "/" + name))
          ::_exit(1);
      if (!data::place_waiting_files()) ::_exit(1);
      if (!set_ended) ::kill(::getpid(), SIGKILL);
    }
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) &&
         WTERMSIG(status) == SIGKILL;
}

// The journal names the files of a job whose name holds blanks or bytes
// beyond ASCII as well: after a kill the older files go back, and nothing of
// the killed run is left.
TEST(Journal, TheRunAfterAKillPutsBackTheFilesOfAJobOfAnyName) {
  for (const std::string& job : {std::string("a b"), std::string("j\xc3\xa9"), std::string("100%")}) {
    SCOPED_TRACE(job);
    zan_test::TempDir dir;
    dir.write(job + "_sus.res", "older sus\n");
    dir.write(job + ".best", "older best\n");
    const std::map<std::string, std::string> older = zan_test::contents_of(dir.path());
    ASSERT_TRUE(killed_after_write_out(dir, false, job));
    data::JobLock next;
    ASSERT_EQ(next.acquire(dir.str(), job), data::JobLock::locked);
    EXPECT_TRUE(next.took_over());
    next.release();
    EXPECT_EQ(zan_test::contents_of(dir.path()), older);
  }
}

// The run that takes over after the kill touches only files that complete,
// intact records of the journal name, and only while they are still the files
// recorded: a journal cut off anywhere (the run killed while writing it) or
// damaged in one byte counts up to its last intact record, a lock file with no
// journal counts as none, and a file replaced since the kill is not the one
// recorded.  The whole journal puts back the older set exactly, and once the
// run's set has ended (a stop), the new set stays whole.
TEST(Journal, TheRunAfterAKillTouchesOnlyWhatIntactRecordsName) {
  const std::map<std::string, std::string> older = {
      {"j_sus.res", "older sus\n"},
      {"j.best", "older best\n"},
      // A user's files whose names look like the engine's own.
      {"j_sus.res.old241215", "a dated copy\n"},
      {"j.best.oldbackup", "a backup\n"},
      {"j_mag.res.old0a1b2c", "an older copy\n"},
      {"j_sus.res.tmpabc123", "a download\n"},
      {"j.input", "****Spin\n"}};
  const auto prepare = [&older](const zan_test::TempDir& dir) {
    for (const auto& [name, content] : older) dir.write(name, content);
  };
  // The journal of such a run, line by line: the header, three temporary files
  // (each named before it is made, then with its identity, and how it is once
  // complete), a new file and two older files kept aside.
  const auto lines_of = [](const std::string& journal) {
    std::vector<std::string> lines;
    std::istringstream in(journal);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
  };
  constexpr std::size_t count = 13;

  enum Damage {
    none, cut_in_line, cut_before_newline, byte_changed, no_journal, file_replaced, set_ended };
  struct Case {
    Damage damage;
    std::size_t line;  // the first line that is not intact
  };
  std::vector<Case> cases = {
      {none, count}, {no_journal, 0}, {file_replaced, count}, {set_ended, count + 1}};
  for (std::size_t k = 0; k < count; ++k)
    for (const Damage d : {cut_in_line, cut_before_newline, byte_changed}) cases.push_back({d, k});

  for (const Case& c : cases) {
    SCOPED_TRACE("damage " + std::to_string(c.damage) + " at line " + std::to_string(c.line));
    zan_test::TempDir dir;
    prepare(dir);
    ASSERT_TRUE(killed_after_write_out(dir, c.damage == set_ended));
    std::string journal = dir.read("j.lock");
    const std::vector<std::string> lines = lines_of(journal);
    ASSERT_EQ(lines.size(), c.damage == set_ended ? count + 1 : count);  // + "done"
    std::size_t at = 0;
    for (std::size_t k = 0; k < c.line; ++k) at += lines[k].size();
    switch (c.damage) {
      case none: break;
      case cut_in_line: journal.resize(at + lines[c.line].size() / 2); break;
      case cut_before_newline: journal.resize(at + lines[c.line].size() - 1); break;
      case byte_changed: journal[at + lines[c.line].size() / 3] ^= 0x01; break;
      case no_journal: journal = "j_sus.res.tmpabc123\nj_mag.res.old0a1b2c\n"; break;
      case file_replaced: break;
      case set_ended: break;
    }
    dir.write("j.lock", journal);
    // After the kill, the older file of j_sus.res kept aside is replaced by a
    // copy, and j_mag.res, which the run made, by a file of the user's.
    std::string replaced;
    if (c.damage == file_replaced) {
      for (const auto& [name, content] : zan_test::contents_of(dir.path()))
        if (name.starts_with("j_sus.res.old") && !older.contains(name)) replaced = name;
      ASSERT_FALSE(replaced.empty());
      // New files, so new inodes: the older ones are still in use.
      dir.write("copy", dir.read(replaced));
      std::filesystem::rename(dir.path() / "copy", dir.path() / replaced);
      dir.write("copy", "the user's table\n");
      std::filesystem::rename(dir.path() / "copy", dir.path() / "j_mag.res");
    }
    // The names in the intact records.
    std::set<std::string> named;
    for (std::size_t k = 1; k < c.line; ++k) {
      std::istringstream words(lines[k]);
      for (std::string w; words >> w;) named.insert(w);
    }
    const std::map<std::string, std::string> before = zan_test::contents_of(dir.path());

    data::JobLock next;
    ASSERT_EQ(next.acquire(dir.str(), "j"), data::JobLock::locked);
    EXPECT_TRUE(next.took_over());
    next.release();

    const std::map<std::string, std::string> after = zan_test::contents_of(dir.path());
    for (const auto& [name, content] : before) {
      if (name == "j.lock" || named.contains(name)) continue;
      EXPECT_TRUE(after.contains(name) && after.at(name) == content) << name;
    }
    for (const auto& [name, content] : after) EXPECT_TRUE(before.contains(name)) << name;
    if (c.damage == none) {
      EXPECT_EQ(after, older);
    } else if (c.damage == file_replaced) {
      // Everything else as before the killed run; the copy, the newer
      // j_sus.res and the user's j_mag.res stay, as they are not the files the
      // journal recorded.
      std::map<std::string, std::string> expected = older;
      expected["j_sus.res"] = "newer j_sus.res";
      expected[replaced] = "older sus\n";
      expected["j_mag.res"] = "the user's table\n";
      EXPECT_EQ(after, expected);
    } else if (c.damage == set_ended) {
      // The set that ended stays whole: the new one.
      std::map<std::string, std::string> expected = older;
      for (const char* name : {"j_sus.res", "j_mag.res", "j.best"})
        expected[name] = std::string("newer ") + name;
      EXPECT_EQ(after, expected);
    }
  }
}

// In the child process of a test: whether the first name a temporary file is
// to be created under is found taken, by an empty file of the user's that
// appeared there just before.
bool g_first_name_taken = false;

// A create that makes the file, then kills the process (SIGKILL) before the
// engine can go on; with g_first_name_taken, the first name tried is taken.
int create_then_die(const char* path) {
  if (g_first_name_taken) {
    g_first_name_taken = false;
    ::close(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    errno = EEXIST;
    return -1;
  }
  ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  ::kill(::getpid(), SIGKILL);
  return -1;
}

// A run killed right after it created a temporary file, before it could write
// the file's identity into its journal, leaves the file's name as the last
// record.  The run that takes over removes the file there only while it can
// tell it is that file, still empty, with one name, born just now; a file put
// in its place, or one that has been written to or given a second name, stays,
// and so does a file that took a name before the run could create it there.
TEST(Journal, ATemporaryFileNamedButNotYetRecordedIsRemovedOnlyWhileItIsTheRunsOwn) {
  enum Change { none, written_to, second_name, users_file, folder, first_name_taken };
  for (const Change change :
       {none, written_to, second_name, users_file, folder, first_name_taken}) {
    SCOPED_TRACE("change " + std::to_string(change));
    zan_test::TempDir dir;
    dir.write("j_sus.res.tmpabc123", "a download\n");
    const pid_t pid = ::fork();
    if (pid == 0) {
      data::JobLock lock;
      if (lock.acquire(dir.str(), "j") != data::JobLock::locked) ::_exit(1);
      data::detail::FileCalls calls = data::detail::file_calls();
      calls.create = &create_then_die;
      g_first_name_taken = change == first_name_taken;
      data::detail::set_file_calls(calls);
      std::string tmp, check;
      data::create_temp_beside(dir.str() + "/j_sus.res", tmp, check);
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    // The run's file, and the user's that took the first name.
    std::vector<std::string> made;
    for (const std::string& name : names_in(dir))
      if (name.starts_with("j_sus.res.tmp") && name != "j_sus.res.tmpabc123") made.push_back(name);
    ASSERT_EQ(made.size(), change == first_name_taken ? 2u : 1u);
    const std::string journal = dir.read("j.lock");
    std::string ours = made[0];
    if (change == first_name_taken) {
      // The name the run tried first is recorded before the second.
      if (journal.find("make " + made[0]) < journal.find("make " + made[1])) ours = made[1];
    }
    ASSERT_EQ(dir.read(ours), "");
    const std::filesystem::path at = dir.path() / ours;
    switch (change) {
      case none: break;
      case first_name_taken: break;
      case written_to: dir.write(ours, "rows\n"); break;
      case second_name: std::filesystem::create_hard_link(at, dir.path() / "j_copy"); break;
      case users_file:
        std::filesystem::remove(at);
        dir.write(ours, "the user's file\n");
        break;
      case folder:
        std::filesystem::remove(at);
        std::filesystem::create_directory(at);
        break;
    }
    std::set<std::string> expected = names_in(dir);
    expected.erase("j.lock");
    if (change == none || change == first_name_taken) expected.erase(ours);

    data::JobLock next;
    ASSERT_EQ(next.acquire(dir.str(), "j"), data::JobLock::locked);
    EXPECT_TRUE(next.took_over());
    next.release();
    EXPECT_EQ(names_in(dir), expected);
    EXPECT_EQ(dir.read("j_sus.res.tmpabc123"), "a download\n");
    if (change == written_to) {
      EXPECT_EQ(dir.read(ours), "rows\n");
    } else if (change == users_file) {
      EXPECT_EQ(dir.read(ours), "the user's file\n");
    }
  }
}

// An older file that a failed write-out could not put back, and named to the
// user, stays where it is also when the run is killed after its set ended: the
// run that takes over removes the other older files kept aside, never that one.
TEST(Journal, AnOlderFileNamedAfterAFailedWriteOutOutlivesAKill) {
  zan_test::fresh_job();
  zan_test::TempDir dir;
  dir.write("job_sus.res", "older sus\n");
  dir.write("job_levels.res", "older levels\n");
  data::JobLock lock;
  ASSERT_EQ(lock.acquire(dir.str(), "job"), data::JobLock::locked);
  const data::detail::FileCalls real = FailingCalls::install();
  FailingCalls::rename_into = "job_mag.res";
  FailingCalls::restore_into = "job_sus.res";
  FailingCalls::link_fails = false;
  {
    data::OutputSet set;
    for (const char* name : {"job_sus.res", "job_levels.res", "job_mag.res"})
      ASSERT_EQ(data::put_in_place(complete(dir, name, "newer\n"), dir.str() + "/" + name), 0);
    EXPECT_FALSE(data::place_waiting_files());
  }
  data::detail::set_file_calls(real);
  // The run is killed now: its lock file and journal stay.
  const std::string journal = dir.read("job.lock");
  lock.release();
  dir.write("job.lock", journal);
  std::string kept;
  for (const std::string& name : names_in(dir))
    if (name.starts_with("job_sus.res.old")) kept = name;
  ASSERT_FALSE(kept.empty());

  data::JobLock next;
  ASSERT_EQ(next.acquire(dir.str(), "job"), data::JobLock::locked);
  EXPECT_TRUE(next.took_over());
  EXPECT_TRUE(next.cleaned_up().empty());
  next.release();
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"job_levels.res", "job_sus.res", kept}));
  EXPECT_EQ(dir.read(kept), "older sus\n");
  EXPECT_EQ(dir.read("job_levels.res"), "older levels\n");
  return_all.store(0);
}

// A run killed after it moved a table it placed on to a snapshot name: the
// run that takes over tells the moved file by its identity and the size and
// time of its `ready` record, and puts the older snapshot back over it and the
// older table back in the place the move left empty.  A file the user put in
// either place after the kill, or wrote into, stays, with the older file
// beside it under its second name.
TEST(Journal, AFileMovedOnIsTheKilledRunsOwnAndAUsersFileStays) {
  enum Change { none, snapshot_written_to, table_put_back };
  for (const Change change : {none, snapshot_written_to, table_put_back}) {
    SCOPED_TRACE("change " + std::to_string(change));
    zan_test::TempDir dir;
    dir.write("j_sus.res", "older table\n");
    dir.write("j_sus.survey.1", "older snapshot\n");
    dir.write("j_sus.survey.1.old0a1b2c", "the user's copy\n");
    const std::map<std::string, std::string> older = zan_test::contents_of(dir.path());
    const std::string at = dir.str() + "/";
    const pid_t pid = ::fork();
    if (pid == 0) {
      data::JobLock lock;
      if (lock.acquire(dir.str(), "j") != data::JobLock::locked) ::_exit(1);
      data::OutputSet set;
      const std::vector<data::Move> snapshot = {{at + "j_sus.res", at + "j_sus.survey.1", ""}};
      if (data::put_in_place(complete(dir, "j_sus.res", "point 1\n"), at + "j_sus.res") != 0 ||
          !data::place_waiting_files() || !data::move_placed_files(snapshot))
        ::_exit(1);
      ::kill(::getpid(), SIGKILL);
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_EQ(dir.read("j_sus.survey.1"), "point 1\n");
    ASSERT_FALSE(dir.exists("j_sus.res"));
    std::map<std::string, std::string> expected = older;
    // The second name the killed run kept the older file of name under.
    const auto kept_aside = [&dir, &older](const std::string& name) {
      std::string kept;
      for (const std::string& n : names_in(dir))
        if (n.starts_with(name + ".old") && !older.contains(n)) kept = n;
      return kept;
    };
    if (change == snapshot_written_to) {
      dir.write("j_sus.survey.1", "point 1, the user's notes\n");
      expected["j_sus.survey.1"] = "point 1, the user's notes\n";
      expected[kept_aside("j_sus.survey.1")] = "older snapshot\n";
    } else if (change == table_put_back) {
      dir.write("j_sus.res", "the user's table\n");
      expected["j_sus.res"] = "the user's table\n";
      expected[kept_aside("j_sus.res")] = "older table\n";
    }
    data::JobLock next;
    ASSERT_EQ(next.acquire(dir.str(), "j"), data::JobLock::locked);
    EXPECT_TRUE(next.took_over());
    next.release();
    EXPECT_EQ(zan_test::contents_of(dir.path()), expected);
  }
}

// A process that ends without waiting for the engine removes what the engine
// still holds: the lock file and the temporary files not yet renamed into place
// or removed; files already in place and other files stay.
TEST(ReleaseJobFiles, RemovesTheLockAndTheTemporaryFilesStillHeld) {
  zan_test::TempDir dir;
  data::JobLock lock;
  ASSERT_EQ(lock.acquire(dir.str(), "job"), data::JobLock::locked);
  const std::string table = dir.str() + "/job_sus.res";
  std::string committed, open_tmp, removed, check;
  std::FILE* f = data::create_temp_beside(table, committed, check);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::filesystem::rename(committed, table);
  f = data::create_temp_beside(dir.str() + "/job_mag.res", removed, check);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::filesystem::remove(removed);
  std::FILE* held = data::create_temp_beside(dir.str() + "/job_epr.res", open_tmp, check);
  ASSERT_NE(held, nullptr);
  dir.write("job.input", "****Spin\n");
  dir.write("job_epr.res.tmpzzzzzz", "another program's file\n");

  zan_release_job_files();
  std::fclose(held);
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"job.input", "job_sus.res", "job_epr.res.tmpzzzzzz"}));
  // Nothing is listed twice: a second call finds nothing more to remove.
  zan_release_job_files();
  EXPECT_TRUE(dir.exists("job_sus.res"));
  // The lock was let go with its file; the job can be locked again.
  lock.release();
  data::JobLock again;
  EXPECT_EQ(again.acquire(dir.str(), "job"), data::JobLock::locked);
  again.release();
  // A lock released normally is no longer listed.
  dir.write("job.lock", "");
  zan_release_job_files();
  EXPECT_TRUE(dir.exists("job.lock"));
  // Files waiting to go into place are removed, and nothing goes into place later;
  // the older file kept aside for a file already placed goes too.
  {
    data::OutputSet set;
    data::put_in_place(complete(dir, "job_sus.res", "newer\n"), table);
    ASSERT_TRUE(data::place_waiting_files());
    data::put_in_place(complete(dir, "job_mag.res", "newer\n"), dir.str() + "/job_mag.res");
    zan_release_job_files();
    EXPECT_TRUE(data::place_waiting_files());
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"job.input", "job.lock", "job_sus.res",
                                                    "job_epr.res.tmpzzzzzz"}));
  }
  EXPECT_FALSE(dir.exists("job_mag.res"));
  EXPECT_EQ(dir.read("job_sus.res"), "newer\n");
}

}  // namespace
