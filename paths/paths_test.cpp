/*
 * Runs tables of environment values through the path functions, setting the variables anew for
 * each row so that no row relies on the one before.
 */
#include "paths/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scoped_env.h"

namespace paths {
namespace {

using test_support::ScopedEnv;

// The tilde counts only at the start and only when alone or before a slash, so "~bob/x" and
// "/tmp/~" stay as they are.
TEST(ExpandHome, Table) {
  struct Case {
    const char* home;
    std::string in, want;
  } cases[] = {
      {"/home/u", "~", "/home/u"},
      {"/home/u", "~/", "/home/u/"},
      {"/home/u", "~/proj", "/home/u/proj"},
      {"/home/u", "~bob/x", "~bob/x"},
      {"/home/u", "/tmp/~", "/tmp/~"},
      {"/home/u", "", ""},
      {"", "~", "~"},
      {"", "~/proj", "~/proj"},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.Set("HOME", c.home);
    EXPECT_EQ(ExpandHome(c.in), c.want) << "HOME=" << c.home << " in=" << c.in;
  }
}

// Null and empty overrides expect the same fallback. An empty HOME still gives a path,
// "/.config/pelko", and a trailing slash in an override is kept.
TEST(Dirs, Table) {
  struct Case {
    const char* home;
    const char* cfg;
    const char* data;
    std::string want_cfg, want_data;
  } cases[] = {
      {"/home/u", nullptr, nullptr, "/home/u/.config/pelko", "/home/u/.local/share/pelko"},
      {"/home/u", "/etc/p", "/var/p", "/etc/p", "/var/p"},
      {"/home/u", "", "", "/home/u/.config/pelko", "/home/u/.local/share/pelko"},
      {"", nullptr, nullptr, "/.config/pelko", "/.local/share/pelko"},
      {"/home/u", "/etc/p/", nullptr, "/etc/p/", "/home/u/.local/share/pelko"},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.Set("HOME", c.home);
    env.Set("PELKO_CFG_PATH", c.cfg);
    env.Set("PELKO_DATA_PATH", c.data);
    EXPECT_EQ(CfgDir(), c.want_cfg);
    EXPECT_EQ(DataDir(), c.want_data);
  }
}

}  // namespace
}  // namespace paths
