/*
 * Checks expandPath through a table of patterns, with one separate case for a server without a
 * home. Two environments are kept apart: ScopedEnv changes the test process itself, which stands
 * for the server, while lookupIn serves a command's variables from a map. Giving the two sides
 * different values shows which one was read.
 */
#include "sandbox/expand.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "tests/support/scoped_env.h"

namespace sandbox {
namespace {

using test_support::ScopedEnv;
using Env = std::map<std::string, std::string>;

// The returned function refers to `env` without copying it, so the map must outlive it. A
// temporary map lasts long enough when the lookup is used within the same expression.
Getenv lookupIn(const Env& env) {
  return [&env](const std::string& name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
}

TEST(ExpandPath, Placeholders) {
  // The server's own environment: the home for "~" and the two pelko folders.
  ScopedEnv home("HOME", "/srv/home");
  ScopedEnv cfg("PELKO_CFG_PATH", "/srv/cfg");
  ScopedEnv data("PELKO_DATA_PATH", "/srv/data");
  // Computed at run time, so the expected path is right for whichever user runs the test.
  const std::string runtime = "/run/user/" + std::to_string(getuid());

  const Env user = {{"HOME", "/home/u"}};
  struct Case {
    const char* pattern;
    Env env;
    const char* cwd;
    std::string want;
  };
  // A directory joined to HOME comes out normalised ("/home//u/x/.." gives "/home/u/.config"),
  // while a variable set directly keeps its bytes ("/d//x/"). The "{A}{B}" row forms "{HOME}" out
  // of two values and must leave it, whereas braces in the working directory are expanded.
  const Case cases[] = {
      {"{CWD}", user, "/w", "/w"},
      {"/x/{CWD}/y{CWD}", user, "/w", "/x//w/y/w"},
      {"{HOME}/.cache", user, "/w", "/home/u/.cache"},
      {"{HOME}/.cache", {}, "/w", "{HOME}/.cache"},
      {"{TMPDIR}", user, "/w", "/tmp"},
      {"{TMPDIR}/x", {{"TMPDIR", "/var/t"}}, "/w", "/var/t/x"},
      {"{XDG_RUNTIME_DIR}", user, "/w", runtime},
      {"{XDG_RUNTIME_DIR}", {{"XDG_RUNTIME_DIR", "/run/me"}}, "/w", "/run/me"},
      {"{XDG_DATA_HOME}", {{"HOME", "/home/u/"}}, "/w", "/home/u/.local/share"},
      {"{XDG_CACHE_HOME}", user, "/w", "/home/u/.cache"},
      {"{XDG_STATE_HOME}", user, "/w", "/home/u/.local/state"},
      {"{XDG_CONFIG_HOME}", {{"HOME", "/home//u/x/.."}}, "/w", "/home/u/.config"},
      {"{XDG_CONFIG_HOME}", {}, "/w", ".config"},
      {"{XDG_DATA_HOME}", {{"XDG_DATA_HOME", "/d//x/"}}, "/w", "/d//x/"},
      {"{PELKO_CFG_PATH}/sandbox", {{"PELKO_CFG_PATH", "/elsewhere"}}, "/w", "/srv/cfg/sandbox"},
      {"{PELKO_DATA_PATH}", {{"PELKO_DATA_PATH", "/elsewhere"}}, "/w", "/srv/data"},
      {"{PELKO_TOOLS_PATH}", {{"PELKO_TOOLS_PATH", "/t1:/t2"}}, "/w", "/t1:/t2"},
      {"{NOT_SET}/x", user, "/w", "{NOT_SET}/x"},
      {"{lower}", {{"lower", "/l"}}, "/w", "{lower}"},
      {"{A-B}{1A}{}{ A}", {{"A", "/a"}, {"1A", "/1"}}, "/w", "{A-B}{1A}{}{ A}"},
      {"{_X9}", {{"_X9", "/u"}}, "/w", "/u"},
      {"{{HOME}}", user, "/w", "{/home/u}"},
      {"{HOME", user, "/w", "{HOME"},
      {"{VAR}", {{"VAR", "{HOME}"}, {"HOME", "/home/u"}}, "/w", "{HOME}"},
      {"{A}{B}", {{"A", "{"}, {"B", "HOME}"}, {"HOME", "/h"}}, "/w", "{HOME}"},
      {"{CWD}/src", user, "/p/{HOME}", "/p//home/u/src"},
      {"~", user, "/w", "/srv/home"},
      {"~/", user, "/w", "/srv/home/"},
      {"~/.ssh", user, "/w", "/srv/home/.ssh"},
      {"{VAR}/x", {{"VAR", "~"}}, "/w", "/srv/home/x"},
      {"~bob/x", user, "/w", "~bob/x"},
      {"/tmp/~", user, "/w", "/tmp/~"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expandPath(c.pattern, c.cwd, lookupIn(c.env)), c.want)
        << "pattern " << c.pattern << " cwd " << c.cwd;
  }
}

TEST(ExpandPath, TildeStaysWithoutAHome) {
  // An empty home must leave the tilde alone; replacing it with nothing would turn "~/x" into
  // "/x".
  ScopedEnv home("HOME", "");
  EXPECT_EQ(expandPath("~/x", "/w", lookupIn({})), "~/x");
}

}  // namespace
}  // namespace sandbox
