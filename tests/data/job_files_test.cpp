// Temporary files beside the files a job writes, and the lock on a job.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "data/job_files.h"
#include "support/test_util.h"
#include "zan.h"

namespace {

TEST(TempBeside, EveryWriteGetsANewFileOfItsOwn) {
  zan_test::TempDir dir;
  const std::string path = dir.str() + "/job_sus.res";
  dir.write("job_sus.res.tmp", "another writer's rows\n");
  std::set<std::string> names;
  for (int k = 0; k < 20; ++k) {
    std::string tmp;
    std::FILE* f = data::create_temp_beside(path, tmp);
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
  // A lock file left by a run that was killed holds no lock.
  other.release();
  dir.write("job2.lock", "");
  EXPECT_EQ(other.acquire(dir.str(), "job2"), data::JobLock::locked);
  // No folder to put the lock in: the run goes on unlocked (and finds no input).
  data::JobLock nowhere;
  EXPECT_EQ(nowhere.acquire(dir.str() + "/absent", "job"), data::JobLock::unlockable);
}

// A process that ends without waiting for the engine removes what the engine
// still holds: the lock file and the temporary files not yet renamed into place
// or removed; files already in place and other files stay.
TEST(ReleaseJobFiles, RemovesTheLockAndTheTemporaryFilesStillHeld) {
  zan_test::TempDir dir;
  data::JobLock lock;
  ASSERT_EQ(lock.acquire(dir.str(), "job"), data::JobLock::locked);
  const std::string table = dir.str() + "/job_sus.res";
  std::string committed, open_tmp, removed;
  std::FILE* f = data::create_temp_beside(table, committed);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::filesystem::rename(committed, table);
  f = data::create_temp_beside(dir.str() + "/job_mag.res", removed);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::filesystem::remove(removed);
  std::FILE* held = data::create_temp_beside(dir.str() + "/job_epr.res", open_tmp);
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
}

}  // namespace
