/*
 * Checks single conditions and whole matches against a made-up host, so the results don't depend
 * on the machine that runs the tests. FakeHost answers from fixed tables. The first test calls
 * checkCondition with plain texts; the second binds JSON to a Match and sends it through
 * matchesMet, which also covers how the JSON kinds turn into texts.
 */
#include "toolsrv/conditions.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/json_bind.h"

namespace toolsrv {
namespace {

// A host with two variables set (one to empty text), one file and one
// program on PATH.
HostFacts FakeHost() {
  // Static, so the lambdas can use both tables without capturing them and still reach them after
  // FakeHost returns.
  static const std::map<std::string, std::string> env = {{"HAVE", "1"}, {"EMPTY", ""}};
  static const std::set<std::string> files = {"/etc/present", "/usr/bin/tool"};
  return HostFacts{
      .os = "linux",
      .arch = "amd64",
      .getenv =
          [](const std::string& n) {
            auto it = env.find(n);
            return it == env.end() ? std::string() : it->second;
          },
      .exists = [](const std::string& p) { return files.count(p) > 0; },
      .lookPath = [](const std::string& n) -> std::optional<std::string> {
        if (n == "tool") return "/usr/bin/tool";
        return std::nullopt;
      },
  };
}

TEST(CheckCondition, Table) {
  struct Case {
    std::string key, val;
    bool want;
  };
  // An empty variable counts as unset, so EMPTY fails "env" and passes "nenv". A "binary" with a
  // leading slash is tested as a file; any other goes to lookPath. Names and values compare by
  // exact case.
  const Case cases[] = {
      {"os", "linux", true},       {"os", "darwin", false},     {"os", "Linux", false},
      {"arch", "amd64", true},     {"arch", "arm64", false},    {"env", "HAVE", true},
      {"env", "EMPTY", false},     {"env", "UNSET", false},     {"nenv", "UNSET", true},
      {"nenv", "EMPTY", true},     {"nenv", "HAVE", false},     {"file", "/etc/present", true},
      {"file", "/etc/absent", false}, {"binary", "tool", true}, {"binary", "other", false},
      {"binary", "/usr/bin/tool", true}, {"binary", "/usr/bin/other", false},
      {"OS", "linux", false},      {"shell", "bash", false},    {"", "", false},
  };
  const HostFacts host = FakeHost();
  for (const Case& c : cases) {
    EXPECT_EQ(checkCondition(c.key, c.val, host), c.want) << c.key << "=" << c.val;
  }
}

TEST(MatchesMet, Table) {
  struct Case {
    const char* name;
    const char* match;  // JSON object
    bool want;
  };
  // The null rows guard against null being read as empty text: getenv("") is empty on this host,
  // so "nenv" would then hold.
  const Case cases[] = {
      {"empty match holds", "{}", true},
      {"os and one of two env names", R"({"os":"linux","env":["UNSET","HAVE"]})", true},
      {"os and neither env name", R"({"os":"linux","env":["UNSET","EMPTY"]})", false},
      {"keys combine with AND", R"({"os":"linux","arch":"arm64"})", false},
      {"number never holds", R"({"os":7})", false},
      {"boolean never holds", R"({"env":true})", false},
      {"null never holds", R"({"os":null})", false},
      {"null never holds, not even for nenv", R"({"nenv":null})", false},
      {"null in a list is skipped", R"({"nenv":[null]})", false},
      {"object never holds", R"({"os":{"linux":true}})", false},
      {"list of numbers never holds", R"({"os":[1,2]})", false},
      {"empty list never holds", R"({"os":[]})", false},
      {"non-texts in a list are skipped", R"({"os":[1,"linux"]})", true},
      {"unknown condition fails the match", R"({"os":"linux","distro":"debian"})", false},
  };
  const HostFacts host = FakeHost();
  for (const Case& c : cases) {
    auto match = base::json::Bind<Match>(c.match);
    // Values of the wrong kind must still bind; they fail only later, in matchesMet.
    ASSERT_TRUE(match.ok()) << c.name;
    EXPECT_EQ(matchesMet(*match, host), c.want) << c.name;
  }
}

}  // namespace
}  // namespace toolsrv
