/*
 * Runs loadSandboxConfig against real files in a temporary configuration directory. The tests
 * cover the default name, rereading after an edit, and the three ways to fail: a refused name, a
 * failed open, and a read or parse error. Error texts are mostly compared whole, because the first
 * two carry the "not found" prefix and the last must not.
 */
#include "toolsrv/sandbox_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace toolsrv {
namespace {

using ::testing::HasSubstr;

// A configuration directory of its own for each test, named by PELKO_CFG_PATH.
class LoadSandboxConfigTest : public ::testing::Test {
 protected:
  LoadSandboxConfigTest() { dir_.Mkdir("sandbox"); }
  void write(const std::string& relative, const std::string& text) { dir_.Write(relative, text); }

  // The order of these members matters: cfg_ is taken from dir_ and env_ from cfg_, and on
  // destruction the variable's guard goes before the directory it names.
  test_support::TempDir dir_{"sandbox-cfg-"};
  const std::string cfg_ = dir_.path();
  test_support::ScopedEnv env_{"PELKO_CFG_PATH", cfg_.c_str()};
};

TEST_F(LoadSandboxConfigTest, EmptyNameReadsDefault) {
  write("sandbox/default.yaml", "general:\n  best_effort: true\n");
  auto cfg = loadSandboxConfig("");
  ASSERT_TRUE(cfg.ok()) << cfg.error().text();
  EXPECT_TRUE(cfg->General.BestEffort);
}

TEST_F(LoadSandboxConfigTest, NamedProfileIsReadAfreshEveryTime) {
  write("sandbox/strict.yaml", "env: [PATH]\n");
  auto first = loadSandboxConfig("strict");
  ASSERT_TRUE(first.ok()) << first.error().text();
  EXPECT_EQ(first->Env, std::vector<std::string>{"PATH"});
  // Same name, new content: a result cached from the first call would still hold PATH.
  write("sandbox/strict.yaml", "env: [HOME, USER]\n");
  auto second = loadSandboxConfig("strict");
  ASSERT_TRUE(second.ok()) << second.error().text();
  EXPECT_EQ(second->Env, (std::vector<std::string>{"HOME", "USER"}));
}

TEST_F(LoadSandboxConfigTest, MissingProfileIsNotFoundWithTheOpenErrorAsCause) {
  write("default.yaml", "{}\n");  // beside the sandbox folder: never consulted
  auto cfg = loadSandboxConfig("");
  ASSERT_FALSE(cfg.ok());
  const std::string open = "open " + cfg_ + "/sandbox/default.yaml: No such file or directory";
  EXPECT_EQ(cfg.error().text(), "sandbox \"default\" not found: " + open);
  ASSERT_NE(cfg.error().cause(), nullptr);
  EXPECT_EQ(cfg.error().cause()->text(), open);
}

TEST_F(LoadSandboxConfigTest, NamesThatCouldLeaveTheFolderAreRefused) {
  // Both files exist, "../escape" leading from the sandbox folder to the first, so only the name
  // check can refuse these names, not a failed open.
  write("escape.yaml", "{}\n");
  write("sandbox/a..b.yaml", "{}\n");
  struct Case {
    std::string name;
    const char* quoted;
  };
  // The explicit length 9 (7 letters, the NUL and "x") keeps the NUL, at which a plain literal
  // would end.
  const Case cases[] = {
      {"../escape", R"("../escape")"},
      {"/etc/passwd", R"("/etc/passwd")"},
      {"sub/x", R"("sub/x")"},
      {"a..b", R"("a..b")"},
      {std::string("default\0x", 9), R"("default\x00x")"},
  };
  for (const auto& c : cases) {
    auto cfg = loadSandboxConfig(c.name);
    ASSERT_FALSE(cfg.ok()) << c.quoted;
    EXPECT_EQ(cfg.error().text(),
              std::string("sandbox ") + c.quoted +
                  R"( not found: a profile name must not hold "/", ".." or NUL)");
  }
}

TEST_F(LoadSandboxConfigTest, ReadAndParseErrorsComeBackUnchanged) {
  // A directory can be opened read-only and fails only at the read, past the point where errors
  // are wrapped.
  dir_.Mkdir("sandbox/dir.yaml");
  auto dir = loadSandboxConfig("dir");
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error().text(), "read " + cfg_ + "/sandbox/dir.yaml: Is a directory");

  write("sandbox/bad.yaml", "general:\n  best_effort: [yes]\n");
  auto bad = loadSandboxConfig("bad");
  ASSERT_FALSE(bad.ok());
  EXPECT_THAT(bad.error().text(), HasSubstr("general.best_effort must be a boolean"));
  // Neither the "not found" prefix nor the file's path, which also contains "sandbox", may appear.
  EXPECT_EQ(bad.error().text().find("sandbox"), std::string::npos);
}

}  // namespace
}  // namespace toolsrv
