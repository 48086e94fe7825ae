/*
 * Checks the namespace rule, the lookup map and the child's list on literal inputs. The expected
 * lists fix the order of entries as well as their values, so a change of order in BuildEnvList
 * fails here too.
 */
#include "toolsrv/command_env.h"

#include <gtest/gtest.h>

namespace toolsrv {
namespace {

TEST(plan9Namespace, DerivesFromUserAndDisplay) {
  struct Case {
    EnvMap env;
    std::string want;
  };
  const Case cases[] = {
      {{{"USER", "dev"}, {"DISPLAY", "host/x:1.0"}}, "/tmp/ns.dev.host_x:1"},
      {{{"USER", "dev"}, {"DISPLAY", ":0.0"}}, "/tmp/ns.dev.:0"},
      {{{"USER", "dev"}, {"DISPLAY", ":1.0.0"}}, "/tmp/ns.dev.:1.0"},  // cut once only
      {{{"USER", "dev"}, {"DISPLAY", ".0"}}, "/tmp/ns.dev."},
      {{{"USER", "dev"}}, ""},
      {{{"DISPLAY", ":0"}}, ""},
      {{{"USER", ""}, {"DISPLAY", ":0"}}, ""},
      {{{"NAMESPACE", "/ns"}, {"USER", "dev"}, {"DISPLAY", ":0"}}, "/ns"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plan9Namespace(c.env), c.want) << ::testing::PrintToString(c.env);
  }
}

TEST(BuildEnvMap, ExtraWinsThenInheritedThenNamespace) {
  // USER and DISPLAY arrive only as inherited entries, yet they yield a NAMESPACE, because it is
  // derived after the merge.
  auto env = BuildEnvMap({{"A", "extra"}}, {"A=inherited", "B=b=c", "NOVALUE", "USER=dev", "DISPLAY=:0.0"});
  EXPECT_EQ(env["A"], "extra");
  EXPECT_EQ(env["B"], "b=c");
  EXPECT_EQ(env["NOVALUE"], "");
  EXPECT_EQ(env["NAMESPACE"], "/tmp/ns.dev.:0");

  // Without DISPLAY the name is left out altogether, not set to empty text.
  EXPECT_FALSE(BuildEnvMap({}, {"USER=dev"}).contains("NAMESPACE"));
  EXPECT_EQ(BuildEnvMap({{"NAMESPACE", "/mine"}}, {"NAMESPACE=/server"})["NAMESPACE"], "/mine");
}

TEST(BuildEnvList, EachNameOnceWithItsLastValue) {
  auto list = BuildEnvList({"PATH=/bin", "A=inherited", "PELKO_TOOLS_PATH=/old", "NAMESPACE=/x", "A2=keep"},
                           {{"A", "extra"}}, "/tools", "/ns");
  // The old tools path and NAMESPACE are overwritten where they stood; the inherited A is skipped,
  // so A lands at the end.
  EXPECT_EQ(list, (std::vector<std::string>{"PATH=/bin", "PELKO_TOOLS_PATH=/tools", "NAMESPACE=/ns",
                                            "A2=keep", "A=extra"}));

  // An extra PELKO_TOOLS_PATH beats the tools path.
  auto own = BuildEnvList({}, {{"PELKO_TOOLS_PATH", "/mine"}}, "/tools", "");
  EXPECT_EQ(own, (std::vector<std::string>{"PELKO_TOOLS_PATH=/mine"}));
}

}  // namespace
}  // namespace toolsrv
