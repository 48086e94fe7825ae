/*
 * Checks the path rules that AddLibraryRules appends for small ELF files built during the test. A
 * case writes programs and libraries into its temporary directory, may set LD_LIBRARY_PATH, and
 * runs the function on fresh Options. The resulting paths are then compared by mode and in order,
 * so the tests pin both which file was chosen and when it was visited.
 */
#include "cmd/landrun/libraries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cmd/landrun/testing_elf.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace landrun {
namespace {

using testing::BuildElf;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Keeps the order of opts.paths, so comparing the result also checks the order in which rules were
// added.
std::vector<std::string> RulesOf(const Options& opts, PathMode mode) {
  std::vector<std::string> out;
  for (const PathArg& p : opts.paths) {
    if (p.mode == mode) out.push_back(p.path);
  }
  return out;
}

class LibrariesTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
  Logger log_{LogLevel::kError};
  test_support::ScopedEnv env_;  // LD_LIBRARY_PATH as a case sets it
};

// The loader's order: DT_RPATH (when there is no DT_RUNPATH), LD_LIBRARY_PATH,
// DT_RUNPATH with $ORIGIN; objects of another ELF class are passed over.
TEST_F(LibrariesTest, FollowsTheLoadersSearchOrderRecursively) {
  const std::string d = dir_.path();
  std::string prog = dir_.Write("bin/prog",
                                BuildElf({.interpreter = "/lib64/ld-linux-x86-64.so.2",
                                          .needed = {"liblrt-a.so", "liblrt-missing.so"},
                                          .runpath = "$ORIGIN/../lib"}),
                                0755);
  // First on LD_LIBRARY_PATH, but 32-bit: the loader would skip it.
  dir_.Write("wrong/liblrt-a.so", BuildElf({.is64 = false, .machine = EM_386}));
  // This rpath names the directory that holds liblrt-b.so, and the program itself doesn't list it,
  // so b is found through the search path of the library that needs it.
  dir_.Write("lib/liblrt-a.so", BuildElf({.needed = {"liblrt-b.so"}, .rpath = d + "/rlib"}));
  // liblrt-b needs liblrt-a again: each object is visited once.
  dir_.Write("rlib/liblrt-b.so", BuildElf({.needed = {"liblrt-a.so"}}));
  // Searched before the program's runpath, so the 32-bit file is met first and has to be passed
  // over.
  env_.Set("LD_LIBRARY_PATH", d + "/wrong");

  Options opts;
  ASSERT_TRUE(AddLibraryRules(prog, opts, log_).ok());
  // The interpreter comes first, then libraries as they are reached. liblrt-missing.so exists
  // nowhere, yet the call succeeds and adds no rule for it. $ORIGIN is replaced as text, which is
  // why "bin/../lib" stays unshortened.
  EXPECT_THAT(RulesOf(opts, PathMode::kReadExec),
              ElementsAreArray({std::string("/lib64/ld-linux-x86-64.so.2"),
                                d + "/bin/../lib/liblrt-a.so", d + "/rlib/liblrt-b.so"}));
  // The cache rule depends on the host, so it is checked just where the file exists.
  struct stat st {};
  if (::stat("/etc/ld.so.cache", &st) == 0) {
    EXPECT_THAT(RulesOf(opts, PathMode::kRead), ElementsAreArray({"/etc/ld.so.cache"}));
  }
}

TEST_F(LibrariesTest, RunpathComesAfterLdLibraryPath) {
  const std::string d = dir_.path();
  std::string prog =
      dir_.Write("prog", BuildElf({.needed = {"liblrt-c.so"}, .runpath = d + "/run"}), 0755);
  // Both directories hold a usable library of the same name, so the path in the rule tells which
  // one won.
  dir_.Write("run/liblrt-c.so", BuildElf({}));
  dir_.Write("env/liblrt-c.so", BuildElf({}));
  env_.Set("LD_LIBRARY_PATH", d + "/env");
  Options opts;
  ASSERT_TRUE(AddLibraryRules(prog, opts, log_).ok());
  EXPECT_THAT(RulesOf(opts, PathMode::kReadExec), ElementsAreArray({d + "/env/liblrt-c.so"}));
}

TEST_F(LibrariesTest, ScriptsAndStaticProgramsAddNothing) {
  std::string script = dir_.Write("script", "#!/b\n", 0755);
  std::string static_prog = dir_.Write("static", BuildElf({}), 0755);
  for (const std::string& prog : {script, static_prog}) {
    Options opts;
    ASSERT_TRUE(AddLibraryRules(prog, opts, log_).ok()) << prog;
    // Not even the rule for /etc/ld.so.cache is added when there is nothing to load.
    EXPECT_THAT(opts.paths, IsEmpty()) << prog;
  }
}

TEST_F(LibrariesTest, ABrokenProgramIsAnError) {
  std::vector<unsigned char> bytes = BuildElf({.needed = {"liba.so"}});
  // A 64-bit ELF header takes 64 bytes, so 70 keeps it whole and the failure comes from what
  // follows it.
  bytes.resize(70);  // the program headers are cut off
  std::string prog = dir_.Write("broken", bytes, 0755);
  Options opts;
  base::Status s = AddLibraryRules(prog, opts, log_);
  ASSERT_FALSE(s.ok());
  EXPECT_THAT(s.error().text(), HasSubstr("--ldd: " + prog + ": truncated program headers"));
}

}  // namespace
}  // namespace landrun
