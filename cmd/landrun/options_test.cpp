/*
 * Runs ParseCommandLine on literal word lists and checks the resulting Options or the error text.
 * Words owns writable copies of the strings, Parse hands them over with a stand-alone environment
 * function, and most cases sit in tables looped over by one test. The tests cover where the
 * command starts, how values are collected, which log level wins, and which command lines are
 * refused.
 */
#include "cmd/landrun/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace landrun {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Owns argv-style words for one parse.
class Words {
 public:
  // The pointers are taken after all strings are in place, because growing the vector would move
  // them. A copied Words would still point into the strings of its source, so the tables build
  // theirs in place.
  Words(std::initializer_list<const char*> words) : text_(words.begin(), words.end()) {
    for (std::string& w : text_) ptrs_.push_back(w.data());
  }
  // No null pointer follows the last word; the parser goes by the span's size.
  std::span<char* const> span() const { return ptrs_; }

 private:
  std::vector<std::string> text_;
  std::vector<char*> ptrs_;
};

// An environment with nothing set, so results don't depend on the variables of the machine running
// the tests.
const char* NoEnv(const char*) { return nullptr; }

// The command in the result is a view of w, so w must outlive any use of it. The tests that pass a
// temporary read the log level or the error, never the command.
base::Result<Options> Parse(const Words& w, const Getenv& getenv = NoEnv) {
  return ParseCommandLine(w.span(), getenv);
}

// Copies the words into strings so that they are compared by content, not by pointer.
std::vector<std::string> Command(const Options& o) { return {o.command.begin(), o.command.end()}; }

std::vector<std::string> PathsOf(const Options& o, PathMode mode) {
  std::vector<std::string> out;
  for (const PathArg& p : o.paths) {
    if (p.mode == mode) out.push_back(p.path);
  }
  return out;
}

// Each row pairs a full command line with the words expected to be left for the command.
TEST(OptionsTest, WhereTheCommandStarts) {
  struct Case {
    Words args;
    std::vector<std::string> command;
  } cases[] = {
      {{"--ro", "/usr", "--", "ls", "-l"}, {"ls", "-l"}},
      // No "--": flags stop at the first word that is not a flag.
      {{"--ro", "/usr", "ls", "-l"}, {"ls", "-l"}},
      // Only the first "--" is landrun's; a later one is the command's.
      {{"--", "bash", "-c", "echo", "--", "x"}, {"bash", "-c", "echo", "--", "x"}},
      {{"--ro", "/usr", "--", "--", "x"}, {"--", "x"}},
      // A command named like a flag that was used.
      {{"--env", "HOME", "--", "env"}, {"env"}},
      {{"--env", "HOME", "env"}, {"env"}},
      // A flag after the command belongs to the command.
      {{"ls", "--ro", "/x"}, {"ls", "--ro", "/x"}},
      // A lone "-" is a word, not a flag.
      {{"-", "x"}, {"-", "x"}},
  };
  for (const Case& c : cases) {
    base::Result<Options> o = Parse(c.args);
    ASSERT_TRUE(o.ok()) << o.error().text();
    EXPECT_EQ(Command(*o), c.command);
  }
}

TEST(OptionsTest, PathsPortsAndEnv) {
  // Mixes the accepted spellings: a value in the next word, a value after "=", and a single dash
  // in "-rw". --ro and --connect-tcp appear twice to show that repeats add up.
  Words w{"--ro",          "/etc,/proc", "--rox=/usr", "-rw",
          "/dev/null",     "--rwx",      "/w,/tmp",    "--ro",
          "/sys",          "--bind-tcp", "80,443",     "--connect-tcp=0",
          "--connect-tcp", "65535",      "--env",      "PATH",
          "--env=A=b=c",   "--",         "true"};
  base::Result<Options> o = Parse(w);
  ASSERT_TRUE(o.ok()) << o.error().text();
  EXPECT_THAT(PathsOf(*o, PathMode::kRead), ElementsAre("/etc", "/proc", "/sys"));
  EXPECT_THAT(PathsOf(*o, PathMode::kReadExec), ElementsAre("/usr"));
  EXPECT_THAT(PathsOf(*o, PathMode::kReadWrite), ElementsAre("/dev/null"));
  EXPECT_THAT(PathsOf(*o, PathMode::kReadWriteExec), ElementsAre("/w", "/tmp"));
  EXPECT_THAT(o->bind_tcp, ElementsAre(80, 443));
  // 0 and 65535 are the two ends of the accepted range.
  EXPECT_THAT(o->connect_tcp, ElementsAre(0, 65535));
  // The value is kept as written; just the first "=" of "--env=A=b=c" separates flag from value.
  EXPECT_THAT(o->env, ElementsAre("PATH", "A=b=c"));
  // Three --ro paths, one --rox, one --rw and two --rwx make seven, so no path was stored twice or
  // under another mode.
  EXPECT_EQ(o->paths.size(), 7u);
}

TEST(OptionsTest, BooleanFlags) {
  // --ldd is switched on and then off again, so the last mention has to win.
  Words w{"--best-effort",
          "--unrestricted-network",
          "--unrestricted-filesystem=true",
          "--add-exec",
          "--ldd",
          "--ldd=false",
          "x"};
  base::Result<Options> o = Parse(w);
  ASSERT_TRUE(o.ok()) << o.error().text();
  EXPECT_TRUE(o->best_effort);
  EXPECT_TRUE(o->unrestricted_network);
  EXPECT_TRUE(o->unrestricted_filesystem);
  EXPECT_TRUE(o->add_exec);
  EXPECT_FALSE(o->ldd);
  // A boolean flag never takes the next word as its value.
  Words next{"--best-effort", "true"};
  base::Result<Options> p = Parse(next);
  ASSERT_TRUE(p.ok());
  EXPECT_THAT(Command(*p), ElementsAre("true"));
}

TEST(OptionsTest, LogLevelFromFlagOrEnvironment) {
  // Answers for this one name, so asking for a different variable would leave the default level
  // and fail the test.
  auto env = [](const char* name) -> const char* {
    return std::string(name) == "LANDRUN_LOG_LEVEL" ? "debug" : nullptr;
  };
  base::Result<Options> from_env = Parse({"x"}, env);
  ASSERT_TRUE(from_env.ok());
  EXPECT_EQ(from_env->log_level, LogLevel::kDebug);
  // The environment still says debug here, so kInfo can come from the flag alone.
  base::Result<Options> flag_wins = Parse({"--log-level", "info", "x"}, env);
  ASSERT_TRUE(flag_wins.ok());
  EXPECT_EQ(flag_wins->log_level, LogLevel::kInfo);
  base::Result<Options> plain = Parse({"x"});
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->log_level, LogLevel::kError);
}

TEST(OptionsTest, HelpAndVersionStopParsing) {
  // None of these lines has a command, yet they parse: help and version return before that check.
  // "--nonsense" would be an error if it were read, so its row shows that parsing stops at --help.
  struct Case {
    Words args;
    Options::Action want;
  } cases[] = {
      {{"-h"}, Options::Action::kHelp},
      {{"--help", "--nonsense"}, Options::Action::kHelp},
      {{"--ro", "/x", "-v"}, Options::Action::kVersion},
      {{"--version"}, Options::Action::kVersion},
  };
  for (const Case& c : cases) {
    base::Result<Options> o = Parse(c.args);
    ASSERT_TRUE(o.ok()) << o.error().text();
    EXPECT_EQ(o->action, c.want);
  }
}

TEST(OptionsTest, RejectsBadCommandLines) {
  // The expected text is a substring, so a row fixes the cause and the quoted word but not the
  // advice after it. In "--ro /usr" the path is consumed as the value, which leaves no command.
  // 70000 is over the port limit, while the 20-digit number doesn't even fit the integer it is
  // parsed into.
  struct Case {
    Words args;
    const char* error;
  } cases[] = {
      {{"--nonsense", "x"}, "flag provided but not defined: --nonsense"},
      {{"--ro"}, "flag needs an argument: --ro"},
      {{"--ro", "/usr"}, "missing command"},
      {{"--ro", "/usr", "--"}, "missing command"},
      {{}, "missing command"},
      {{"--bind-tcp", "70000", "x"}, "invalid port \"70000\" for --bind-tcp"},
      {{"--bind-tcp", "-1", "x"}, "invalid port \"-1\""},
      {{"--connect-tcp", "80,,81", "x"}, "invalid port \"\""},
      {{"--connect-tcp", "http", "x"}, "invalid port \"http\""},
      {{"--connect-tcp", "80x", "x"}, "invalid port \"80x\""},
      {{"--connect-tcp", "99999999999999999999", "x"}, "invalid port"},
      {{"--ro", "/a,,/b", "x"}, "empty path in --ro"},
      {{"--rw=", "x"}, "empty path in --rw"},
      {{"--env", "=x", "x"}, "invalid --env \"=x\""},
      {{"--log-level", "loud", "x"}, "invalid log level \"loud\""},
      {{"--ldd=maybe", "x"}, "invalid boolean value \"maybe\" for --ldd"},
  };
  for (const Case& c : cases) {
    base::Result<Options> o = Parse(c.args);
    // Prints the expected error, which tells the row when a bad line is accepted.
    ASSERT_FALSE(o.ok()) << c.error;
    EXPECT_THAT(o.error().text(), HasSubstr(c.error));
  }
  // A bad level from the environment is fatal too, and the message must name the variable, since
  // the user typed no such flag.
  auto bad_env = [](const char*) -> const char* { return "chatty"; };
  base::Result<Options> o = Parse({"x"}, bad_env);
  ASSERT_FALSE(o.ok());
  EXPECT_THAT(o.error().text(), HasSubstr("LANDRUN_LOG_LEVEL: invalid log level \"chatty\""));
}

}  // namespace
}  // namespace landrun
