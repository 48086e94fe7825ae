/*
 * Checks the launcher's argument list at two levels. Most tests call landrunWords through wrap
 * with a made-up set of existing paths, so flag order and path filtering are tested without
 * touching the disk; one test uses real directories and symbolic links. WrapCommand also depends
 * on an answer kept for the whole process, so its tests run in child processes and report through
 * the exit status.
 */
#include "sandbox/landrun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "tests/support/temp_dir.h"

namespace sandbox {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using test_support::TempDir;
using Words = std::vector<std::string>;

// The last word contains a space, so a test fails if the command is joined and split again instead
// of being passed on word by word.
const Words kCommand = {"bash", "-c", "make test"};

// The returned function holds its own copy of the map, so it may outlive the argument, as the
// `env` lookup in PathRules does.
Getenv lookupIn(const std::map<std::string, std::string>& env) {
  return [env](const std::string& name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
}

// A file system in which exactly the listed paths exist.
PathProbe existing(std::set<std::string> paths) {
  return [paths = std::move(paths)](const std::string& path) { return paths.contains(path); };
}

// The default lookup knows no variables, so a placeholder without a fallback stays as written.
Words wrap(const Config& cfg, const PathProbe& exists, const std::string& cwd = "/w",
           const Getenv& getenv = lookupIn({})) {
  return landrunWords(cfg, kCommand, cwd, getenv, exists);
}

// The working directory exists here, yet no rule names it: only patterns listed in the profile
// give path flags.
TEST(LandrunWords, DefaultProfileWrapsTheCommandOnly) {
  EXPECT_THAT(wrap(Config{}, existing({"/w"})),
              ElementsAre("landrun", "--", "bash", "-c", "make test"));
}

// "/w" has 2 characters and "/etc" has 4, so the rule from the last list comes before the one from
// the first.
TEST(LandrunWords, ShorterPathsComeFirst) {
  Config cfg;
  cfg.General.BestEffort = true;
  cfg.Advanced.LDD = true;
  cfg.Filesystem.RO = {"/etc"};
  cfg.Filesystem.RWX = {"{CWD}"};
  EXPECT_THAT(wrap(cfg, existing({"/w", "/etc"})),
              ElementsAre("landrun", "--best-effort", "--ldd", "--rwx", "/w", "--ro", "/etc", "--",
                          "bash", "-c", "make test"));
}

// "not-a-level" and the port "x" show that such values reach the launcher unchecked. The expected
// words also fix the order of the flag groups: log level, switches, paths, network, environment
// names.
TEST(LandrunWords, EverySwitchInItsPlace) {
  Config cfg;
  cfg.General = {.BestEffort = true, .LogLevel = "not-a-level"};
  cfg.Advanced = {.LDD = true, .AddExec = true};
  cfg.Filesystem.RW = {"/dev/null"};
  cfg.Network = {.Enabled = true, .BindTCP = {"8080", "x"}, .ConnectTCP = {"443"}};
  cfg.Env = {"PATH", "HOME"};
  EXPECT_THAT(wrap(cfg, existing({"/dev/null"})),
              ElementsAre("landrun", "--log-level", "not-a-level", "--best-effort", "--ldd",
                          "--add-exec", "--rw", "/dev/null", "--bind-tcp", "8080", "--bind-tcp",
                          "x", "--connect-tcp", "443", "--env", "PATH", "--env", "HOME", "--",
                          "bash", "-c", "make test"));
}

TEST(LandrunWords, Network) {
  struct Case {
    bool enabled;
    bool unrestricted;
    Words want;
  };
  // Every row has the same ports configured, so an absent port flag can only come from the two
  // switches.
  const Case cases[] = {
      {false, false, {}},
      {true, false, {"--bind-tcp", "80", "--connect-tcp", "443", "--connect-tcp", "22"}},
      {false, true, {"--unrestricted-network"}},
      {true, true, {"--unrestricted-network"}},
  };
  for (const auto& c : cases) {
    Config cfg;
    cfg.Network = {.Enabled = c.enabled, .Unrestricted = c.unrestricted, .BindTCP = {"80"},
                   .ConnectTCP = {"443", "22"}};
    Words want = {"landrun"};
    want.insert(want.end(), c.want.begin(), c.want.end());
    want.insert(want.end(), {"--", "bash", "-c", "make test"});
    EXPECT_THAT(wrap(cfg, existing({})), ElementsAreArray(want))
        << "enabled " << c.enabled << " unrestricted " << c.unrestricted;
  }
}

TEST(LandrunWords, PathRules) {
  struct Case {
    const char* name;
    FilesystemConfig fs;
    std::set<std::string> exists;
    Words want;
  };
  // In the second row the probe claims that "" exists, so only the test for an empty piece can
  // drop it. In the byte-order row the three two-character paths come first, with "/B" ahead of
  // "/a" because capitals have lower byte values, followed by "/ab" and "/bb".
  const Case cases[] = {
      {"colon list gives one rule per existing piece",
       {.ROX = {"{PELKO_TOOLS_PATH}"}},
       {"/t1", "/t2"},
       {"--rox", "/t1", "--rox", "/t2"}},
      {"empty and missing pieces are dropped",
       {.ROX = {":/t2::/gone:"}},
       {"/t2", ""},
       {"--rox", "/t2"}},
      {"same directory in two lists gives both rules",
       {.RO = {"/d"}, .RW = {"/tmp"}, .RWX = {"/d"}},
       {"/d", "/tmp"},
       {"--ro", "/d", "--rwx", "/d", "--rw", "/tmp"}},
      {"shorter first, then byte order",
       {.RO = {"/bb", "/a"}, .RW = {"/ab", "/b", "/B"}},
       {"/a", "/ab", "/b", "/bb", "/B"},
       {"--rw", "/B", "--ro", "/a", "--rw", "/b", "--rw", "/ab", "--ro", "/bb"}},
      {"unexpanded placeholder names nothing",
       {.RO = {"{NOT_SET}/x", "{HOME}/.ssh"}},
       {"/h/.ssh"},
       {"--ro", "/h/.ssh"}},
      {"duplicates are kept",
       {.RO = {"/e", "/e"}},
       {"/e"},
       {"--ro", "/e", "--ro", "/e"}},
  };
  // The tools path splits into four pieces, "/t1", "/missing", "" and "/t2", of which the first
  // row keeps two.
  const auto env = lookupIn({{"PELKO_TOOLS_PATH", "/t1:/missing::/t2"}, {"HOME", "/h"}});
  for (const auto& c : cases) {
    Config cfg;
    cfg.Filesystem = c.fs;
    Words want = {"landrun"};
    want.insert(want.end(), c.want.begin(), c.want.end());
    want.insert(want.end(), {"--", "bash", "-c", "make test"});
    EXPECT_THAT(wrap(cfg, existing(c.exists), "/w", env), ElementsAreArray(want)) << c.name;
  }
}

TEST(LandrunWords, RealFileSystemFollowsSymbolicLinks) {
  TempDir dir;
  const std::string d = dir.path();
  std::filesystem::create_directory(d + "/real");
  std::filesystem::create_directory_symlink(d + "/real", d + "/link");
  // The link itself exists but its target does not, so a query that follows links fails and the
  // path is dropped.
  std::filesystem::create_symlink(d + "/nowhere", d + "/dangling");
  Config cfg;
  cfg.Filesystem.RO = {"{CWD}/link", "{CWD}/dangling", "{CWD}/real:{CWD}/gone"};
  // The link is passed under its own name, not its target's. Both kept paths have the same length,
  // so byte order puts "link" before "real".
  EXPECT_THAT(landrunWords(cfg, {"true"}, d, lookupIn({}), pathExists),
              ElementsAre("landrun", "--ro", d + "/link", "--ro", d + "/real", "--", "true"));
}

// The availability answer lives for the whole process, so each of these runs
// in a fresh child process and reports through its exit status.
class WrapCommandDeathTest : public ::testing::Test {
 protected:
  // In this style googletest starts the test program afresh for the child, so isAvailable has no
  // answer left over from an earlier test.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Returns an exit status, 0 for success. The first call finds an empty PATH directory and fixes
// the answer; the launcher is added only afterwards, so the second call must still fail.
int wrapWithLandrunAbsent() {
  TempDir bin;
  ::setenv("PATH", bin.path().c_str(), 1);
  auto first = WrapCommand(Config{}, kCommand, "/w", lookupIn({}));
  bin.Write("landrun", "", 0755);
  auto second = WrapCommand(Config{}, kCommand, "/w", lookupIn({}));
  const bool ok =
      !first.ok() &&
      first.error().text() ==
          "SANDBOX FAILURE: landrun is not installed or not in PATH — shell CANNOT run without it" &&
      !second.ok() && second.error().Is(ErrNotAvailable);
  return ok ? 0 : 1;
}

int wrapWithLandrunPresent() {
  TempDir bin;
  // An empty file is enough, since the launcher is looked up and never started.
  bin.Write("landrun", "", 0755);
  ::setenv("PATH", ("relative:" + bin.path()).c_str(), 1);
  auto words = WrapCommand(Config{}, kCommand, "/w", lookupIn({}));
  // The result is dereferenced only after ok() has held; the conditional applies to the whole
  // comparison.
  return words.ok() && *words == Words{"landrun", "--", "bash", "-c", "make test"} ? 0 : 1;
}

TEST_F(WrapCommandDeathTest, LandrunAbsentFailsAndIsNotSearchedAgain) {
  // The helper's locals are already destroyed when std::_Exit ends the child without running exit
  // handlers or static destructors.
  EXPECT_EXIT(std::_Exit(wrapWithLandrunAbsent()), ::testing::ExitedWithCode(0), "");
}

TEST_F(WrapCommandDeathTest, LandrunPresentGivesTheWords) {
  EXPECT_EXIT(std::_Exit(wrapWithLandrunPresent()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sandbox
