/*
 * Feeds profile texts to LoadSandbox and compares the whole Config with an expected one, so a
 * value that lands in the wrong field fails as well as a missing one. The error tests look for
 * parts of the message, which tell a wrong kind reported by the decoder from a syntax error
 * reported by the YAML parser. The last tests cover very deep nesting and a complete profile read
 * from a fixture file.
 */
#include "sandbox/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace sandbox {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The texts reach the defaults by different ways: those with no value or a null one stop at the
// root, while "{}" is a map in which no key is found.
TEST(LoadSandbox, EmptyProfilesGiveEveryDefault) {
  for (const char* text : {"", "\n", "# only a comment\n", "---\n", "~\n", "null\n", "{}\n"}) {
    auto cfg = LoadSandbox(text);
    ASSERT_TRUE(cfg.ok()) << '"' << text << "\": " << cfg.error().text();
    EXPECT_EQ(*cfg, Config{}) << '"' << text << '"';
  }
}

TEST(LoadSandbox, OnlyUnrestrictedNetwork) {
  auto cfg = LoadSandbox("network:\n  unrestricted: true\n");
  ASSERT_TRUE(cfg.ok()) << cfg.error().text();
  Config want;
  want.Network.Unrestricted = true;
  EXPECT_EQ(*cfg, want);
}

// Sections and keys stand in another order than the decoder reads them, and both flow and block
// style occur. The quoted "443" and the plain 80 must both arrive as text.
TEST(LoadSandbox, ReadsEveryKey) {
  auto cfg = LoadSandbox(R"(advanced: {ldd: yes, add_exec: true}
env: [PATH, HOME]
network:
  connect_tcp: ["443", 80]
  bind_tcp: [8080]
  enabled: true
  unrestricted: false
filesystem:
  rwx: ["{CWD}"]
  rw: [/dev/null]
  rox: [/usr, /bin]
  ro: [/etc]
general:
  log_level: debug
  best_effort: true
)");
  ASSERT_TRUE(cfg.ok()) << cfg.error().text();
  Config want;
  want.General = {.BestEffort = true, .LogLevel = "debug"};
  want.Filesystem = {.RO = {"/etc"}, .ROX = {"/usr", "/bin"}, .RW = {"/dev/null"}, .RWX = {"{CWD}"}};
  want.Network = {.Enabled = true, .Unrestricted = false, .BindTCP = {"8080"}, .ConnectTCP = {"443", "80"}};
  want.Env = {"PATH", "HOME"};
  want.Advanced = {.LDD = true, .AddExec = true};
  EXPECT_EQ(*cfg, want);
}

// Keys are case-sensitive, so RO is an unknown key and its list must not reach filesystem.ro.
// Unknown keys may hold a value of any shape, and a null value, written as "~", as "null" or left
// out, keeps the default.
TEST(LoadSandbox, IgnoresUnknownKeysAndNullValues) {
  auto cfg = LoadSandbox(R"(version: 3
extra: [1, {a: [b]}]
general:
  colour: [red]
  best_effort: ~
  log_level:
filesystem:
  ro:
  RO: [/etc]
  rw: [~, /tmp]
network:
advanced: null
)");
  ASSERT_TRUE(cfg.ok()) << cfg.error().text();
  Config want;
  // A null entry of a list reads as empty text, which the wrapper drops.
  want.Filesystem.RW = {"", "/tmp"};
  EXPECT_EQ(*cfg, want);
}

TEST(LoadSandbox, BooleanWords) {
  struct Case {
    const char* word;
    bool ok;
    bool want;
  };
  // The quoted empty text is a scalar, not null, so it is an error instead of keeping the default.
  // "1" fails too, as numbers are not boolean words.
  const Case cases[] = {{"true", true, true},  {"TRUE", true, true},  {"yes", true, true},
                        {"On", true, true},    {"false", true, false}, {"no", true, false},
                        {"OFF", true, false},  {"tRUE", false, false}, {"1", false, false},
                        {"\"\"", false, false}};
  for (const auto& c : cases) {
    auto cfg = LoadSandbox(std::string("general: {best_effort: ") + c.word + "}\n");
    // Must be an assertion: if the outcome differs, cfg may hold an error and reading BestEffort
    // from it below would be wrong.
    ASSERT_EQ(cfg.ok(), c.ok) << c.word;
    if (c.ok) {
      EXPECT_EQ(cfg->General.BestEffort, c.want) << c.word;
    }
  }
}

// The list under "self" contains itself. Loading must still finish, though the key is unknown and
// its value is never decoded.
TEST(LoadSandbox, AliasesShareTheirAnchoredValue) {
  auto cfg = LoadSandbox("filesystem:\n  ro: &dirs [/etc, /usr]\n  rox: *dirs\nself: &s [*s]\n");
  ASSERT_TRUE(cfg.ok()) << cfg.error().text();
  EXPECT_EQ(cfg->Filesystem.ROX, (std::vector<std::string>{"/etc", "/usr"}));
  // An alias to the list that holds it is a list where a text belongs.
  auto loop = LoadSandbox("env: &e [PATH, *e]\n");
  ASSERT_FALSE(loop.ok());
  EXPECT_THAT(loop.error().text(), HasSubstr("an entry of env must be a text, not a list"));
}

// Rows cover scalars, lists and maps in each other's place, at the root, in sections, in values
// and in list entries. The first also pins the position: the value starts after two spaces,
// "best_effort:" and one more space, which is column 16 counted from one.
TEST(LoadSandbox, WrongKindsAreErrors) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"general:\n  best_effort: [true]\n", "line 2, column 16: general.best_effort must be a boolean, not a list"},
      {"general:\n  best_effort: maybe\n", "general.best_effort must be a boolean, not a scalar"},
      {"network: {unrestricted: {a: 1}}\n", "network.unrestricted must be a boolean, not a map"},
      {"general:\n  log_level: [debug]\n", "general.log_level must be a text, not a list"},
      {"filesystem:\n  ro: {a: b}\n", "filesystem.ro must be a list, not a map"},
      {"filesystem:\n  rox: /usr\n", "filesystem.rox must be a list, not a scalar"},
      {"filesystem:\n  rw: [[/tmp]]\n", "an entry of filesystem.rw must be a text, not a list"},
      {"env: PATH\n", "env must be a list, not a scalar"},
      {"network: true\n", "network must be a map, not a scalar"},
      {"advanced: [ldd]\n", "advanced must be a map, not a list"},
      {"- /etc\n", "a profile must be a map, not a list"},
      {"just text\n", "a profile must be a map, not a scalar"},
  };
  for (const auto& c : cases) {
    auto cfg = LoadSandbox(c.text);
    ASSERT_FALSE(cfg.ok()) << c.text;
    EXPECT_THAT(cfg.error().text(), HasSubstr(c.want)) << c.text;
  }
}

// The prefix shows that the error comes from the parser and was passed on unchanged, since the
// decoder's own messages start with "yaml: line".
TEST(LoadSandbox, TextThatIsNotYamlGivesTheParserError) {
  for (const char* text : {"general: [\n", "a: b\n c: d\n", "a: b: c\n", "[[[[[[[[[[[[[[[[[[[["}) {
    auto cfg = LoadSandbox(text);
    ASSERT_FALSE(cfg.ok()) << text;
    EXPECT_THAT(cfg.error().text(), StartsWith("yaml-cpp: error at line")) << text;
  }
}

// A reader that recursed once per bracket without a limit could exhaust the stack on 100000 of
// them. Only the refusal is checked, not its wording.
TEST(LoadSandbox, DeepNestingIsRefusedNotACrash) {
  const std::string text = "env: " + std::string(100000, '[');
  EXPECT_FALSE(LoadSandbox(text).ok());
}

TEST(LoadSandbox, BuiltInDefaultProfileReadsBackExactly) {
  // The macro must expand to a string literal, because it is joined to the file name at compile
  // time. Binary mode keeps line ends as stored, so the size below is that of the file.
  std::ifstream in(PELKO_SANDBOX_TESTDATA "/default.yaml", std::ios::binary);
  ASSERT_TRUE(in) << "missing fixture";
  std::stringstream text;
  text << in.rdbuf();
  // Pins the fixture itself: an edit to the file fails here first, before the comparison of
  // values.
  EXPECT_EQ(text.str().size(), 843u);

  auto cfg = LoadSandbox(text.str());
  ASSERT_TRUE(cfg.ok()) << cfg.error().text();
  // Fields not set here must come back as defaults, so the profile may not switch on
  // network.enabled or either of the advanced options. The placeholders in braces are expected as
  // plain text, since loading does not expand them.
  Config want;
  want.Filesystem.RO = {"/etc", "/proc", "/sys", "/dev", "{HOME}/.ssh/known_hosts",
                        "{HOME}/.gitconfig", "{HOME}/.netrc"};
  want.Filesystem.RW = {"/dev/null", "/dev/zero", "/dev/urandom", "/dev/random"};
  want.Filesystem.ROX = {"/usr", "/lib", "/lib64", "/bin", "/sbin", "{HOME}/go/bin",
                         "{HOME}/.cargo/bin", "{HOME}/.local/bin", "{HOME}/.nvm",
                         "{HOME}/.pyenv", "{PELKO_TOOLS_PATH}"};
  want.Filesystem.RWX = {"{CWD}", "{TMPDIR}", "/tmp", "{HOME}/.cache",
                         "{HOME}/go", "{HOME}/.cargo", "{HOME}/.npm"};
  want.Env = {"PATH", "HOME", "TMPDIR", "GOPATH", "GOBIN", "PELKO_TOOLS_PATH", "SSH_AUTH_SOCK"};
  want.Network.Unrestricted = true;
  want.General.BestEffort = true;
  EXPECT_EQ(*cfg, want);
}

}  // namespace
}  // namespace sandbox
