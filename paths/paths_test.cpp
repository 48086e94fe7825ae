#include "paths/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

namespace paths {
namespace {

// Sets variables for one test and puts the old values back.
class EnvGuard {
 public:
  void Set(const char* name, const char* value) {
    const char* old = ::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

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
    EnvGuard env;
    env.Set("HOME", c.home);
    EXPECT_EQ(ExpandHome(c.in), c.want) << "HOME=" << c.home << " in=" << c.in;
  }
}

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
    EnvGuard env;
    env.Set("HOME", c.home);
    env.Set("PELKO_CFG_PATH", c.cfg);
    env.Set("PELKO_DATA_PATH", c.data);
    EXPECT_EQ(CfgDir(), c.want_cfg);
    EXPECT_EQ(DataDir(), c.want_data);
  }
}

}  // namespace
}  // namespace paths
