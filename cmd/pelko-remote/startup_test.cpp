// The start-up steps that prepare the commands' world: environment, tools
// directory, sandbox profile.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <string>
#include <vector>

#include "base/files.h"
#include "cmd/pelko-remote/embedded_tools.h"
#include "cmd/pelko-remote/environment.h"
#include "cmd/pelko-remote/sandbox_config.h"
#include "tests/support/fs.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace pelkoremote {
namespace {

using test_support::ListDir;
using test_support::ModeOf;
using test_support::ScopedEnv;
using test_support::TempDir;

// The rows cover a trailing slash in HOME, which must not double the separator, an empty HOME,
// which leaves a relative folder, and an empty or unset PATH, which both leave the joining colon
// at the end.
TEST(PrepareCommandEnvironment, Table) {
  struct Case {
    const char* home;
    // A null pointer stands for an unset variable, as opposed to one set to the empty string.
    const char* path;
    std::string want;
  } cases[] = {
      {"/home/u", "/usr/bin:/bin", "/home/u/.cache/pelko/bin:/usr/bin:/bin"},
      {"/home/u/", "", "/home/u/.cache/pelko/bin:"},
      {"/home/u", nullptr, "/home/u/.cache/pelko/bin:"},
      {"", "/bin", ".cache/pelko/bin:/bin"},
  };
  for (const auto& c : cases) {
    ScopedEnv home("HOME", c.home);
    ScopedEnv path("PATH", c.path);
    ScopedEnv tools("PELKO_TOOLS_PATH", nullptr);
    // The tilde shows that the tools path is exported as given, without expansion.
    prepareCommandEnvironment("~/tools as written");
    EXPECT_STREQ(::getenv("PATH"), c.want.c_str());
    EXPECT_STREQ(::getenv("PELKO_TOOLS_PATH"), "~/tools as written");
  }
}

TEST(ExtractEmbeddedTools, TheBuiltTreeHoldsOnlyGitkeep) {
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  // A fixed umask keeps the modes checked below independent of the shell that runs the test. It is
  // put back before the first ASSERT, which could leave the function early.
  mode_t old = ::umask(022);
  auto dir = extractEmbeddedTools();
  ::umask(old);
  ASSERT_TRUE(dir.ok()) << dir.error().text();
  // The extra 1 skips the slash after the temporary folder, leaving the bare directory name.
  std::string name = dir->substr(tmp.path().size() + 1);
  EXPECT_EQ(dir->substr(0, tmp.path().size() + 1), tmp.path() + "/");
  ASSERT_TRUE(name.starts_with("pelko-tools-")) << name;
  // Offset 12 is the length of "pelko-tools-". This check wants at least one digit after it and
  // the next one nothing but digits: "pelko-tools-48" passes both, "pelko-tools-" fails here and
  // "pelko-tools-4x" fails the next.
  EXPECT_NE(name.find_first_of("0123456789", 12), std::string::npos);
  EXPECT_EQ(name.find_first_not_of("0123456789", 12), std::string::npos) << name;
  EXPECT_EQ(ModeOf(*dir), 0700u);
  EXPECT_EQ(ListDir(*dir), std::vector<std::string>{".gitkeep"});
  // Extracted files are executable whatever they hold, even this empty placeholder.
  EXPECT_EQ(ModeOf(*dir + "/.gitkeep"), 0755u);
  EXPECT_EQ(*base::ReadFile(*dir + "/.gitkeep"), "");
}

TEST(ExtractEmbeddedTools, NestedTreeAndFailures) {
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  // Each folder is listed before what lies in it; the failing call further down shows what happens
  // to a file whose folder has no entry.
  std::vector<EmbeddedEntry> tree = {
      {"bin", true, {}}, {"bin/lsp", true, {}}, {"bin/lsp/tool", false, "#!/bin/sh\n"}, {"tool.meta", false, "{}"}};
  auto dir = extractEmbeddedTools(tree);
  ASSERT_TRUE(dir.ok()) << dir.error().text();
  EXPECT_EQ(*base::ReadFile(*dir + "/bin/lsp/tool"), "#!/bin/sh\n");
  // Folders inside the tree are 0755, unlike the 0700 of the extracted root checked in the
  // previous test.
  EXPECT_EQ(ModeOf(*dir + "/bin/lsp"), 0755u);

  // A write that fails leaves no half-made directory behind.
  std::vector<std::string> before = ListDir(tmp.path());
  auto broken = extractEmbeddedTools({{"missing/parent/file", false, "x"}});
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().text().find("No such file or directory"), std::string::npos);
  // The first, successful tree is still in this listing, so equality means that only the failed
  // call's directory was removed.
  EXPECT_EQ(ListDir(tmp.path()), before);

  // From here on this value takes the place of the TMPDIR set at the top of the test.
  ScopedEnv nowhere("TMPDIR", "/nonexistent-dir");
  auto none = extractEmbeddedTools();
  ASSERT_FALSE(none.ok());
  // The asterisk in the message marks where the digits of a real name would go.
  EXPECT_EQ(none.error().text(), "mkdirtemp /nonexistent-dir/pelko-tools-*: No such file or directory");
}

TEST(DefaultSandboxConfig, HoldsTheProfileKeysInOrder) {
  // The byte count pins the text as a whole, comments and blank lines included, so an edit that
  // changes its length must change this number too.
  EXPECT_EQ(defaultSandboxConfig.size(), 843u);
  // The text has to begin at the comment itself, with no newline slipped in after the opening of
  // the raw string.
  EXPECT_TRUE(defaultSandboxConfig.starts_with("# "));
  YAML::Node doc = YAML::Load(std::string(defaultSandboxConfig));
  std::vector<std::string> sections;
  // Comparing with an ordered vector relies on the parsed map being walked in document order.
  for (const auto& kv : doc) sections.push_back(kv.first.as<std::string>());
  EXPECT_EQ(sections, (std::vector<std::string>{"filesystem", "env", "network", "general"}));

  // Turns a YAML sequence into strings in their order, so the comparisons below also fail on
  // entries that are swapped, missing or added.
  auto list = [](const YAML::Node& n) {
    std::vector<std::string> out;
    for (const auto& v : n) out.push_back(v.as<std::string>());
    return out;
  };
  std::vector<std::string> fs_keys;
  for (const auto& kv : doc["filesystem"]) fs_keys.push_back(kv.first.as<std::string>());
  EXPECT_EQ(fs_keys, (std::vector<std::string>{"ro", "rw", "rox", "rwx"}));
  EXPECT_EQ(list(doc["filesystem"]["ro"]),
            (std::vector<std::string>{"/etc", "/proc", "/sys", "/dev", "{HOME}/.ssh/known_hosts",
                                      "{HOME}/.gitconfig", "{HOME}/.netrc"}));
  EXPECT_EQ(list(doc["filesystem"]["rw"]),
            (std::vector<std::string>{"/dev/null", "/dev/zero", "/dev/urandom", "/dev/random"}));
  EXPECT_EQ(list(doc["filesystem"]["rox"]),
            (std::vector<std::string>{"/usr", "/lib", "/lib64", "/bin", "/sbin", "{HOME}/go/bin",
                                      "{HOME}/.cargo/bin", "{HOME}/.local/bin", "{HOME}/.nvm",
                                      "{HOME}/.pyenv", "{PELKO_TOOLS_PATH}"}));
  EXPECT_EQ(list(doc["filesystem"]["rwx"]),
            (std::vector<std::string>{"{CWD}", "{TMPDIR}", "/tmp", "{HOME}/.cache", "{HOME}/go",
                                      "{HOME}/.cargo", "{HOME}/.npm"}));
  EXPECT_EQ(list(doc["env"]), (std::vector<std::string>{"PATH", "HOME", "TMPDIR", "GOPATH", "GOBIN",
                                                        "PELKO_TOOLS_PATH", "SSH_AUTH_SOCK"}));
  EXPECT_TRUE(doc["network"]["unrestricted"].as<bool>());
  // The size check catches a further key that the lookup by name would not notice.
  EXPECT_EQ(doc["network"].size(), 1u);
  EXPECT_TRUE(doc["general"]["best_effort"].as<bool>());
  EXPECT_EQ(doc["general"].size(), 1u);
  // Paths are quoted, variable names bare.
  EXPECT_NE(defaultSandboxConfig.find("    - \"{HOME}/.npm\"\n"), std::string_view::npos);
  EXPECT_NE(defaultSandboxConfig.find("  - SSH_AUTH_SOCK\n"), std::string_view::npos);
}

// The steps build on one another: each call overwrites the same target file, so each expected
// content also proves that the previous profile was replaced.
TEST(SetupSandboxConfig, ProjectFileOrDefault) {
  TempDir tmp;
  // Neither "cfg" nor "nested" exists yet, so the first call has to create the whole chain of
  // folders.
  ScopedEnv cfg("PELKO_CFG_PATH", (tmp.path() + "/cfg/nested").c_str());
  std::string project = tmp.path() + "/proj";
  ASSERT_TRUE(base::MkdirAll(project, 0755).ok());
  std::string written = tmp.path() + "/cfg/nested/sandbox/default.yaml";

  setupSandboxConfig(project);
  EXPECT_EQ(*base::ReadFile(written), defaultSandboxConfig);
  EXPECT_EQ(ModeOf(tmp.path() + "/cfg/nested/sandbox"), 0700u);

  // The explicit length keeps the bytes after the embedded NUL, where a plain C string would stop.
  // It counts 16 characters of text, the NUL, the 0xff byte and the literal's own terminator: 19.
  // Being invalid YAML, it also shows that nothing is parsed.
  const std::string odd = std::string("not: [valid yaml\0\xff", 19);
  ASSERT_TRUE(base::WriteFile(project + "/.pelko-sandbox.yaml", odd, 0644).ok());
  setupSandboxConfig(project);
  EXPECT_EQ(*base::ReadFile(written), odd);

  // An empty project file is still a choice of the project and must not bring back the default.
  ASSERT_TRUE(base::WriteFile(project + "/.pelko-sandbox.yaml", "", 0644).ok());
  setupSandboxConfig(project);
  EXPECT_EQ(*base::ReadFile(written), "");

  // A folder in place of the file counts as unreadable.
  ASSERT_TRUE(base::RemoveAll(project + "/.pelko-sandbox.yaml").ok());
  // The folder takes the file's name, so the file had to be removed first.
  ASSERT_TRUE(base::MkdirAll(project + "/.pelko-sandbox.yaml", 0755).ok());
  setupSandboxConfig(project);
  EXPECT_EQ(*base::ReadFile(written), defaultSandboxConfig);

  // No place to write: silently nothing.
  ScopedEnv blocked("PELKO_CFG_PATH", (written + "/under-a-file").c_str());
  // The configuration path now runs through a regular file, so its folders cannot be made; the
  // step passes if the call simply returns.
  setupSandboxConfig(project);
}

}  // namespace
}  // namespace pelkoremote
