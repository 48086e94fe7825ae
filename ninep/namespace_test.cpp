/*
 * Tests the path rules with a table of plain values, then the directory checks on a real temporary
 * directory whose mode and owner are changed step by step. The last test goes through the
 * environment, to show that NamespaceDir applies the same checks to a directory named by
 * NAMESPACE.
 */
#include "ninep/namespace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace ninep {
namespace {

TEST(Namespace, PathFromEnvironment) {
  struct Case {
    std::string ns;
    std::string user;
    std::optional<std::string> display;
    std::string want;
  } cases[] = {
      {"", "u", std::nullopt, "/tmp/ns.u.:0"},
      {"", "u", ":0.0", "/tmp/ns.u.:0"},
      {"", "u", ":0", "/tmp/ns.u.:0"},
      {"", "u", ":0.1", "/tmp/ns.u.:0.1"},
      {"", "u", "localhost:10.0", "/tmp/ns.u.localhost:10"},
      {"", "u", "/tmp/launch-x/:0", "/tmp/ns.u._tmp_launch-x_:0"},
      {"", "u", "/tmp/launch-x/:0.0", "/tmp/ns.u._tmp_launch-x_:0"},
      {"", "u", "host:1.0.0", "/tmp/ns.u.host:1.0.0"},
      {"/my/ns", "u", ":5.0", "/my/ns"},
  };
  for (const auto& tc : cases) {
    std::optional<std::string_view> display;
    // The view points into the row's own string, which outlives the call.
    if (tc.display) display = *tc.display;
    EXPECT_EQ(NamespacePath(tc.ns, tc.user, display), tc.want) << tc.display.value_or("(unset)");
  }
}

class NamespaceDirTest : public ::testing::Test {
 protected:
  // Must be declared before dir_, which binds to a path held by this member; members are
  // initialised in declaration order.
  test_support::TempDir temp_{"ns."};
  const std::string& dir_ = temp_.path();
};

TEST_F(NamespaceDirTest, PrivateDirectoryOfTheUserOnly) {
  EXPECT_TRUE(CheckNamespaceDir(dir_).ok());
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  auto open = CheckNamespaceDir(dir_);
  ASSERT_FALSE(open.ok());
  EXPECT_EQ(open.error().text(), "bad name space dir " + dir_ + ": mode 755 is open to group or others");
  // Makes the mode private again, so that only the owner can be the reason for the next refusal.
  ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
  // Giving a directory to another user needs root, so the owner check is exercised only in a run
  // as root.
  if (::getuid() == 0) {
    ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
    auto foreign = CheckNamespaceDir(dir_);
    ASSERT_FALSE(foreign.ok());
    EXPECT_NE(foreign.error().text().find("owned by uid 65534"), std::string::npos);
  }
  EXPECT_FALSE(CheckNamespaceDir(dir_ + "/missing").ok());
}

TEST_F(NamespaceDirTest, NamespaceVariableOverridesAndIsChecked) {
  test_support::ScopedEnv env("NAMESPACE", dir_.c_str());
  auto got = NamespaceDir();
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(*got, dir_);
  // Group access alone is enough to fail, and the second call must look at the directory again to
  // see it.
  ASSERT_EQ(::chmod(dir_.c_str(), 0770), 0);
  EXPECT_FALSE(NamespaceDir().ok());
}

}  // namespace
}  // namespace ninep
