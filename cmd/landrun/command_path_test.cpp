/*
 * Runs LookPath on a real directory holding an executable, a plain file and a subdirectory. A
 * search by bare name passes over unusable candidates and reports only that nothing was found,
 * while a name with a slash reports the reason, so the plain file and the subdirectory are tried
 * both ways.
 */
#include "cmd/landrun/command_path.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"


namespace landrun {
namespace {

using ::testing::HasSubstr;

TEST(LookPathTest, SearchesAbsolutePathDirectoriesForExecutables) {
  test_support::TempDir dir;
  // LookPath examines the file but never runs it, so the mode matters and the content does not.
  std::string tool = dir.Write("bin/tool", "#!", 0755);
  dir.Write("bin/data", "x", 0644);
  std::filesystem::create_directories(dir.path() + "/bin/sub");
  const std::string bin = dir.path() + "/bin";
  // One search covers three rules: the relative entry is skipped, the missing directory is passed
  // over, and the final slash is not doubled in the result.
  const std::string path_list = "relative:/nonexistent:" + bin + "/";

  struct Case {
    std::string name;
    const char* path_list;
    std::string want;   // the found path, or
    std::string error;  // a part of the error text
  } cases[] = {
      {"tool", path_list.c_str(), bin + "/tool", ""},
      {"tool", bin.c_str(), bin + "/tool", ""},
      {"data", bin.c_str(), "", "exec: \"data\": executable file not found in $PATH"},
      {"sub", bin.c_str(), "", "executable file not found"},
      {"tool", nullptr, "", "executable file not found"},
      {"tool", "", "", "executable file not found"},
      {"", bin.c_str(), "", "executable file not found"},
      // Names with a slash are used as given, but must be executable.
      {tool, nullptr, tool, ""},
      {bin + "/data", nullptr, "", "Permission denied"},
      {bin + "/sub", nullptr, "", "Is a directory"},
      {"/nonexistent/x", nullptr, "", "exec: \"/nonexistent/x\": No such file or directory"},
  };
  for (const Case& c : cases) {
    base::Result<std::string> got = LookPath(c.name, c.path_list);
    if (c.error.empty()) {
      // The message calls error() only when the assertion fails, which is when an error exists.
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got.ok()) << c.name << " found as " << *got;
      EXPECT_THAT(got.error().text(), HasSubstr(c.error));
    }
  }
}

}  // namespace
}  // namespace landrun
