/*
 * Runs the file helpers against a fresh temporary directory per test, which TearDown removes with
 * RemoveAll, itself one of the functions under test.
 */
#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/fs.h"
#include "tests/support/temp_dir.h"

namespace base {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test_support::MakeTempDir("files_test."); }
  void TearDown() override { EXPECT_TRUE(RemoveAll(dir_).ok()); }
  std::string dir_;
};

using test_support::ModeOf;

TEST_F(FilesTest, MkdirAllWriteReadRemove) {
  // The umask belongs to the whole process and would alter the modes checked below; 022 takes
  // nothing from 0700 or 0644.
  mode_t old = ::umask(022);
  std::string deep = dir_ + "/a/b/c";
  ASSERT_TRUE(MkdirAll(deep, 0700).ok());
  EXPECT_TRUE(MkdirAll(deep + "/", 0700).ok());  // existing is fine
  EXPECT_EQ(ModeOf(dir_ + "/a"), 0700u);
  EXPECT_EQ(ModeOf(deep), 0700u);

  std::string file = deep + "/f";
  // The explicit length keeps the NUL byte in the data.
  ASSERT_TRUE(WriteFile(file, std::string("x\0y", 3), 0644).ok());
  ASSERT_TRUE(WriteFile(file, "new", 0600).ok());  // truncates, keeps the mode
  EXPECT_EQ(ModeOf(file), 0644u);
  EXPECT_EQ(*ReadFile(file), "new");

  // The recursion reaches the plain file as a parent and passes its error up, so the message names
  // the file and not "/sub".
  auto not_dir = MkdirAll(file + "/sub", 0700);
  ASSERT_FALSE(not_dir.ok());
  EXPECT_EQ(not_dir.error().text(), "mkdir " + file + ": Not a directory");
  auto missing = ReadFile(dir_ + "/none");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "open " + dir_ + "/none: No such file or directory");

  ASSERT_TRUE(RemoveAll(dir_ + "/a").ok());
  EXPECT_NE(::access((dir_ + "/a").c_str(), F_OK), 0);
  // The second removal finds nothing and still succeeds.
  EXPECT_TRUE(RemoveAll(dir_ + "/a").ok());
  ::umask(old);
}

}  // namespace
}  // namespace base
