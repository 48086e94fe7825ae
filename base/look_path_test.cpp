#include "base/look_path.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_dir.h"

namespace base {
namespace {

using ::testing::HasSubstr;
using test_support::ScopedEnv;
using test_support::ScopedWorkingDir;
using test_support::TempDir;

TEST(LookPathTest, SearchesAbsolutePathDirectoriesForExecutables) {
  TempDir dir;
  const std::string tool = dir.Write("bin/tool", "#!", 0755);
  dir.Write("bin/data", "x", 0644);
  dir.Mkdir("bin/sub");
  const std::string bin = dir.path() + "/bin";
  // The first directory of a list holds a landrun that may not be run, the
  // second a directory of that name, the third the executable one.
  dir.Write("a/landrun", "", 0644);
  dir.Mkdir("b/landrun");
  const std::string landrun = dir.Write("c/landrun", "", 0755);
  const std::string first = dir.Path("a"), second = dir.Path("b"), third = dir.Path("c");
  // Executables in the working directory, found only if "." or a relative
  // entry were searched.
  dir.Write("tool", "#!", 0755);
  dir.Write("landrun", "", 0755);
  ScopedWorkingDir in_dir(dir.path());

  struct Case {
    std::string name;
    std::string path_list;
    std::string want;   // the found path, or
    std::string error;  // a part of the error text
  } cases[] = {
      {"tool", "relative:/nonexistent:" + bin + "/", bin + "/tool", ""},
      {"tool", bin, bin + "/tool", ""},
      {"data", bin, "", "exec: \"data\": executable file not found in $PATH"},
      {"sub", bin, "", "executable file not found"},
      {"tool", "", "", "executable file not found"},
      {"", bin, "", "exec: \"\": executable file not found in $PATH"},
      {"landrun", first + ":" + second + "::" + third, landrun, ""},
      {"landrun", first + ":" + second, "", "executable file not found"},
      // Empty and relative entries are skipped.
      {"landrun", ".::bin", "", "executable file not found"},
      {"tool", ":.:bin", "", "executable file not found"},
      // Names with a slash are used as given, but must be executable.
      {tool, "", tool, ""},
      {"./tool", "", "./tool", ""},
      {bin + "/data", "", "", "Permission denied"},
      {bin + "/sub", "", "", "Is a directory"},
      {"/nonexistent/x", bin, "", "exec: \"/nonexistent/x\": No such file or directory"},
  };
  for (const Case& c : cases) {
    Result<std::string> got = LookPath(c.name, c.path_list);
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << c.name << " in " << c.path_list << ": " << got.error().text();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got.ok()) << c.name << " in " << c.path_list << " found as " << *got;
      EXPECT_THAT(got.error().text(), HasSubstr(c.error));
    }
  }
}

TEST(LookPathTest, ReadsThePathOfThisProcess) {
  TempDir dir;
  const std::string tool = dir.Write("tool", "#!", 0755);
  ScopedEnv env("PATH", dir.path().c_str());
  Result<std::string> got = LookPath("tool");
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(*got, tool);

  env.Set("PATH", nullptr);
  got = LookPath("tool");
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(got.error().text(), HasSubstr("executable file not found in $PATH"));
}

}  // namespace
}  // namespace base
