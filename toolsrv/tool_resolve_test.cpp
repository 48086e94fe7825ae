/*
 * Checks the order in which ResolveTool tries its candidates. Each test puts files into a
 * temporary tools directory and into a second directory that is the whole PATH, then compares the
 * path it gets back. Where order matters, the same name exists in both places, so a wrong order
 * gives a different path.
 */
#include "toolsrv/tool_resolve.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/tools_dir.h"

namespace toolsrv {
namespace {

// A tools directory plus a PATH of one directory the test controls.
class ResolveToolTest : public test_support::ToolsDirTest {
 protected:
  // Replaces PATH completely, so programs installed on the machine cannot be found by accident.
  ResolveToolTest() { env_.Set("PATH", bin_.path()); }

  std::string Executable(const test_support::TempDir& dir, const std::string& name) {
    return dir.Write(name, "#!/bin/sh\n", 0755);
  }

  test_support::TempDir bin_;
};

TEST_F(ResolveToolTest, FileInToolsDirectoryWins) {
  std::string tool = Executable(tools_, "t");
  Executable(bin_, "t");
  Executable(bin_, "other");
  // Points at a program that does exist on PATH, so the test would notice if the meta file were
  // asked first.
  tools_.Write("t.meta", R"({"cmd":"other"})");
  auto got = ResolveTool("t");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, tool);
}

TEST_F(ResolveToolTest, DirectoryWithTheNameIsSkipped) {
  tools_.Mkdir("t");
  std::string on_path = Executable(bin_, "t");
  auto got = ResolveTool("t");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, on_path);
}

TEST_F(ResolveToolTest, CmdInToolsDirectoryWinsOverPath) {
  std::string in_tools = Executable(tools_, "runner");
  Executable(bin_, "runner");
  tools_.Write("t.meta", R"({"cmd":"runner"})");
  auto got = ResolveTool("t");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, in_tools);
}

TEST_F(ResolveToolTest, CmdThroughPath) {
  std::string on_path = Executable(bin_, "runner");
  tools_.Write("t.meta", R"({"cmd":"runner"})");
  auto got = ResolveTool("t");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, on_path);
}

TEST_F(ResolveToolTest, AbsoluteCmdReturnedUnchecked) {
  tools_.Write("t.meta", R"({"cmd":"/no/such/program"})");
  auto got = ResolveTool("t");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, "/no/such/program");
}

TEST_F(ResolveToolTest, VariantCmdApplies) {
  std::string runner = Executable(bin_, "runner");
  // The outer cmd exists nowhere, so success shows that the variant's cmd replaced it. The match
  // expects the test to run on Linux.
  tools_.Write("t.meta", R"({"cmd":"missing","variants":[{"match":{"os":"linux"},"cmd":"runner"}]})");
  auto got = ResolveTool("t");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, runner);
}

TEST_F(ResolveToolTest, MetaFileThatCountsAsAbsentFallsBackToPath) {
  std::string on_path = Executable(bin_, "t");
  // The first file is valid, but its only variant asks for another system; if its cmd were used,
  // "/x" would come back unchecked. The second one does not parse.
  for (const char* meta : {R"({"cmd":"/x","variants":[{"match":{"os":"plan9"}}]})", "{broken"}) {
    tools_.Write("t.meta", meta);
    auto got = ResolveTool("t");
    ASSERT_TRUE(got.ok()) << meta;
    EXPECT_EQ(*got, on_path) << meta;
  }
}

TEST_F(ResolveToolTest, Errors) {
  // JSON turns \t into a real tab, and the message must show it escaped again.
  tools_.Write("t.meta", "{\"cmd\":\"no\\tsuch\"}");
  auto cmd_missing = ResolveTool("t");
  ASSERT_FALSE(cmd_missing.ok());
  EXPECT_EQ(cmd_missing.error().text(), "tool t: cmd \"no\\tsuch\" not found in PATH");

  // A file on PATH without an execute bit is not a program.
  bin_.Write("u", "", 0644);
  auto missing = ResolveTool("u");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "tool u: executable not found");
}

TEST_F(ResolveToolTest, OnlyFirstElementOfToolsPathCounts) {
  test_support::TempDir second;
  std::string in_second = Executable(second, "t");
  env_.Set("PELKO_TOOLS_PATH", tools_.path() + ":" + second.path());
  // The tool exists only in the second element and PATH holds nothing, so the lookup has to fail.
  EXPECT_FALSE(ResolveTool("t").ok());
  std::string in_first = Executable(tools_, "t");
  auto got = ResolveTool("t");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, in_first);
}

}  // namespace
}  // namespace toolsrv
