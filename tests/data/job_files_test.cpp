// Temporary files beside the files a job writes, and the lock on a job.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "data/job_files.h"
#include "support/test_util.h"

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

}  // namespace
