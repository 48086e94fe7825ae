/*
 * Tests the catalogue answers of a Server with and without registries, and the JSON form of
 * ToolInfo. The Server tests write meta files into a tools directory and give the registry
 * conflicting values, so each answer reveals its source.
 */
#include <gtest/gtest.h>

#include "base/json_write.h"
#include "toolsrv/server.h"
#include "tests/support/tools_dir.h"

namespace toolsrv {
namespace {

using ServerCatalogueTest = test_support::ToolsDirTest;

TEST_F(ServerCatalogueTest, ResultTierArgs) {
  tools_.Write("shell.meta", R"({"tier":"cold"})");
  tools_.Write("t.meta", R"({"tier":"cold"})");
  auto s = New("");
  // "shell" is warm whatever its meta file or arguments say.
  EXPECT_EQ(s->ResultTierArgs("shell", R"({"cmd":"ls"})"), "warm");
  EXPECT_EQ(s->ResultTier("shell"), "cold");
  EXPECT_EQ(s->ResultTierArgs("t", "null"), "cold");
  // Names are case-sensitive: "Shell" misses both the fixed answer and shell.meta, and ends up
  // with "hot".
  EXPECT_EQ(s->ResultTierArgs("Shell", ""), "hot");
}

TEST_F(ServerCatalogueTest, EmbeddingWithRegistries) {
  // The opposite of the entry loaded below on both points: cold against warm, not read-only
  // against read-only.
  tools_.Write("a.meta", R"({"tier":"cold","readOnly":false})");
  auto registry = std::make_shared<Registry>();
  // Loaded before "a" on purpose: the listing must sort by name, not keep the order of loading.
  registry->Load("s1", ToolInfo{.Name = "b"});
  registry->Load("s1", ToolInfo{.Name = "a", .Tier = "warm", .ReadOnly = true});
  auto s = New("", {WithRegistry(registry), WithSkillsRegistry(std::make_shared<SkillsRegistry>()),
                    WithSessionID("s1")});
  auto tools = s->ListTools();
  ASSERT_TRUE(tools.ok());
  std::vector<std::string> names;
  for (const ToolInfo& t : *tools) names.push_back(t.Name);
  // Five fixed tools, the two loaded ones, then three skill tools, which appear although the
  // skills registry is empty.
  EXPECT_EQ(names, (std::vector<std::string>{"shell", "tool_list", "tool_load", "tool_active",
                                             "reasoning_think", "a", "b", "skill_list",
                                             "skill_load", "skill_active"}));
  EXPECT_EQ(s->ResultTier("a"), "warm");
  EXPECT_TRUE(s->IsParallelRead("a"));

  // The same registry with no session id: only the meta files answer.
  auto plain = New("", {WithRegistry(registry)});
  // Just the five fixed tools: without a session id "a" and "b" drop out, and no skills registry
  // is attached.
  EXPECT_EQ(plain->ListTools()->size(), 5u);
  EXPECT_EQ(plain->ResultTier("a"), "cold");
  EXPECT_FALSE(plain->IsParallelRead("a"));
}

TEST(ToolInfoJSON, KeysInOrderSchemaCompactOrNull) {
  std::vector<ToolInfo> tools = {
      ToolInfo{.Name = "t", .Description = "<&>", .InputSchema = {"{ \"type\" : \"object\" }"},
               .Prompt = "p", .Tier = "warm", .ReadOnly = true},
      ToolInfo{.Name = "u"},
  };
  auto text = base::json::Encode(tools);
  ASSERT_TRUE(text.ok());
  // The schema is embedded as JSON with its blanks removed, and an empty one becomes null. Other
  // empty fields are still written, and <, > and & are escaped.
  EXPECT_EQ(*text,
            R"([{"Server":"","Name":"t","Description":"\u003c\u0026\u003e",)"
            R"("InputSchema":{"type":"object"},"Prompt":"p","Tier":"warm","ReadOnly":true},)"
            R"({"Server":"","Name":"u","Description":"","InputSchema":null,"Prompt":"","Tier":"",)"
            R"("ReadOnly":false}])");
}

}  // namespace
}  // namespace toolsrv
