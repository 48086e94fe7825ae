/*
 * Checks the listing order, the registry behind it, and where a tier or a read-only answer comes
 * from. The listing tests build registries in memory; the tier tests also write meta files into
 * the fixture's tools directory and ask by tool name.
 */
#include "toolsrv/listing.h"

#include <gtest/gtest.h>

#include "tests/support/tools_dir.h"

namespace toolsrv {
namespace {

std::vector<std::string> Names(const std::vector<ToolInfo>& tools) {
  std::vector<std::string> names;
  for (const ToolInfo& t : tools) names.push_back(t.Name);
  return names;
}

// The order matters, since whole name lists are compared.
const std::vector<std::string> kBuiltinNames = {"shell", "tool_list", "tool_load", "tool_active",
                                                "reasoning_think"};

TEST(ListTools, BuiltinsOnlyWithoutRegistries) {
  EXPECT_EQ(Names(listTools({})), kBuiltinNames);
  Registry registry;
  registry.Load("s", ToolInfo{.Name = "x"});
  // A registry without a session id lists nothing loaded.
  EXPECT_EQ(Names(listTools({.registry = &registry})), kBuiltinNames);
}

TEST(ListTools, LoadedToolsByNameBetweenBuiltinsAndSkills) {
  Registry registry;
  // Loaded as b and then a, so the expected a, b shows sorting by name rather than by load order.
  // The tool of session "other" must not appear.
  registry.Load("s", ToolInfo{.Name = "b", .Tier = "warm"});
  registry.Load("s", ToolInfo{.Name = "a"});
  registry.Load("other", ToolInfo{.Name = "c"});
  SkillsRegistry skills;
  std::vector<ToolInfo> tools =
      listTools({.registry = &registry, .skills = &skills, .sessionID = "s"});
  std::vector<std::string> want = kBuiltinNames;
  for (const char* n : {"a", "b", "skill_list", "skill_load", "skill_active"}) want.push_back(n);
  EXPECT_EQ(Names(tools), want);
  // Five builtins take indexes 0 to 4 and "a" takes 5, so "b" is at 6.
  EXPECT_EQ(tools[6].Tier, "warm");
}

TEST(ListTools, EntriesAreCopies) {
  std::vector<ToolInfo> first = listTools({});
  // Changes the returned entries, then lists again: a listing that shared its entries would show
  // the edits.
  first[0].InputSchema.text = "{}";
  first[0].Description.clear();
  EXPECT_EQ(listTools({})[0], BuiltinTools()[0]);
  EXPECT_NE(listTools({})[0].InputSchema.text, "{}");
}

TEST(Registry, LoadedAndLookup) {
  Registry registry;
  EXPECT_TRUE(registry.Loaded("s").empty());
  EXPECT_FALSE(registry.Lookup("s", "a").second);
  registry.Load("s", ToolInfo{.Name = "a", .Description = "one"});
  // Loading the same name again replaces the entry, so one tool remains, yet the revision counts
  // both loads and reaches 2.
  registry.Load("s", ToolInfo{.Name = "a", .Description = "two"});
  auto [tool, found] = registry.Lookup("s", "a");
  EXPECT_TRUE(found);
  EXPECT_EQ(tool.Description, "two");
  EXPECT_EQ(registry.Loaded("s").size(), 1u);
  EXPECT_FALSE(registry.Lookup("other", "a").second);
  EXPECT_EQ(registry.Revision("s"), 2u);
}

using TierTest = test_support::ToolsDirTest;

TEST_F(TierTest, FromMetaFileTopLevel) {
  tools_.Write("warm.meta", R"({"tier":"warm","readOnly":true})");
  tools_.Write("notier.meta", R"({"description":"x"})");
  // Variants are not applied: their tier and readOnly are not the tool's.
  tools_.Write("variant.meta",
               R"({"variants":[{"match":{"os":"linux"},"tier":"warm","readOnly":true}]})");
  // The closing brace is missing, so the file can't be parsed and the defaults "hot" and false
  // apply.
  tools_.Write("broken.meta", R"({"tier":"warm")");
  struct Case {
    std::string name, tier;
    bool parallel;
  };
  // "../warm" gets the same defaults as an absent tool, although warm.meta exists in the tools
  // directory.
  const Case cases[] = {
      {"warm", "warm", true},     {"notier", "hot", false}, {"variant", "hot", false},
      {"broken", "hot", false},   {"absent", "hot", false}, {"../warm", "hot", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resultTier({}, c.name), c.tier) << c.name;
    EXPECT_EQ(isParallelRead({}, c.name), c.parallel) << c.name;
  }
}

TEST_F(TierTest, LoadedToolFirst) {
  // The file and the loaded entry disagree on both tier and readOnly, so each result shows which
  // of them answered.
  tools_.Write("t.meta", R"({"tier":"warm","readOnly":true})");
  Registry registry;
  registry.Load("s", ToolInfo{.Name = "t", .Tier = "cold", .ReadOnly = false});
  registry.Load("s", ToolInfo{.Name = "notier", .ReadOnly = true});
  ToolSources with{.registry = &registry, .sessionID = "s"};
  EXPECT_EQ(resultTier(with, "t"), "cold");
  EXPECT_FALSE(isParallelRead(with, "t"));
  // An empty loaded tier falls through to the meta file, then "hot".
  EXPECT_EQ(resultTier(with, "notier"), "hot");
  // The same entry that left the tier open still decides this answer.
  EXPECT_TRUE(isParallelRead(with, "notier"));
  // Without a session id the meta file answers.
  ToolSources no_session{.registry = &registry};
  EXPECT_EQ(resultTier(no_session, "t"), "warm");
  EXPECT_TRUE(isParallelRead(no_session, "t"));
}

}  // namespace
}  // namespace toolsrv
