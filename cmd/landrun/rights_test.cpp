#include "cmd/landrun/rights.h"

#include <gtest/gtest.h>

namespace landrun {
namespace {

TEST(RightsTest, FileSystemRightsPerAbi) {
  struct Case {
    int abi;
    Access want;
  } cases[] = {
      {0, 0},      {1, 0x1FFF}, {2, 0x3FFF}, {3, 0x7FFF},  {4, 0x7FFF},   {5, 0xFFFF},
      {6, 0xFFFF}, {7, 0xFFFF}, {8, 0xFFFF}, {9, 0x1FFFF}, {12, 0x1FFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FsRightsForAbi(c.abi), c.want) << "ABI " << c.abi;
    EXPECT_EQ(NetRightsForAbi(c.abi), c.abi >= 4 ? 0x3u : 0u) << "ABI " << c.abi;
  }
}

// Every rule is the flag's rights, cut to what the ruleset handles on that
// ABI, and to the file-only rights when the target is not a directory (the
// kernel answers EINVAL otherwise, e.g. for --rw /dev/null).
TEST(RightsTest, RuleAccessPerFlagTargetAndAbi) {
  using M = PathMode;
  struct Case {
    M mode;
    bool is_dir;
    int abi;
    Access want;
  } cases[] = {
      // --ro: read_file|read_dir on directories, read_file on files.
      {M::kRead, true, 1, 0xC},
      {M::kRead, true, 7, 0xC},
      {M::kRead, false, 1, 0x4},
      {M::kRead, false, 9, 0x4},
      // --rox adds execute.
      {M::kReadExec, true, 5, 0xD},
      {M::kReadExec, false, 1, 0x5},
      {M::kReadExec, false, 7, 0x5},
      // --rw: everything but execute on directories; REFER from ABI 2,
      // TRUNCATE from 3, IOCTL_DEV from 5, RESOLVE_UNIX from 9.
      {M::kReadWrite, true, 1, 0x1FFE},
      {M::kReadWrite, true, 2, 0x3FFE},
      {M::kReadWrite, true, 3, 0x7FFE},
      {M::kReadWrite, true, 4, 0x7FFE},
      {M::kReadWrite, true, 5, 0xFFFE},
      {M::kReadWrite, true, 7, 0xFFFE},
      {M::kReadWrite, true, 9, 0x1FFFE},
      {M::kReadWrite, false, 1, 0x6},
      {M::kReadWrite, false, 3, 0x4006},
      {M::kReadWrite, false, 5, 0xC006},
      {M::kReadWrite, false, 9, 0x1C006},
      // --rwx: all of them.
      {M::kReadWriteExec, true, 1, 0x1FFF},
      {M::kReadWriteExec, true, 2, 0x3FFF},
      {M::kReadWriteExec, true, 6, 0xFFFF},
      {M::kReadWriteExec, true, 9, 0x1FFFF},
      {M::kReadWriteExec, false, 2, 0x7},
      {M::kReadWriteExec, false, 7, 0xC007},
      {M::kReadWriteExec, false, 9, 0x1C007},
      // Nothing handled (no Landlock, or --unrestricted-filesystem): no rule.
      {M::kReadWriteExec, true, 0, 0},
      {M::kRead, false, 0, 0},
  };
  for (const Case& c : cases) {
    Access got = RuleAccess(c.mode, c.is_dir, FsRightsForAbi(c.abi));
    EXPECT_EQ(got, c.want) << PathModeFlag(c.mode) << (c.is_dir ? " dir" : " file") << " ABI "
                           << c.abi << ": got " << DescribeFsAccess(got);
    if (!c.is_dir) {
      EXPECT_EQ(got & ~kFileOnlyRights, 0u);
    }
  }
}

TEST(RightsTest, OnlyWritableDirectoriesNeedRefer) {
  EXPECT_TRUE(GrantsRefer(PathMode::kReadWrite, true));
  EXPECT_TRUE(GrantsRefer(PathMode::kReadWriteExec, true));
  EXPECT_FALSE(GrantsRefer(PathMode::kReadWrite, false));
  EXPECT_FALSE(GrantsRefer(PathMode::kReadExec, true));
}

TEST(RightsTest, DescribeNamesEveryBit) {
  EXPECT_EQ(DescribeFsAccess(0xD), "execute|read_file|read_dir");
  EXPECT_EQ(DescribeFsAccess(0x1C000), "truncate|ioctl_dev|resolve_unix");
  EXPECT_EQ(DescribeFsAccess(0), "");
}

}  // namespace
}  // namespace landrun
