/*
 * Builds small directory trees in a temporary directory and checks which directory FindRoot names
 * as the root. The fixture supplies the tree; Markers supplies the adapters' own marker lists, so
 * the table also depends on what those lists hold. Other cases pass a made-up marker to force the
 * climb to its end, or enter the tree to try relative paths.
 */
#include "tools/lsp/workspace.h"

#include <sys/stat.h>
#include <unistd.h>


#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tools/lsp/adapter.h"

namespace lsp {
namespace {

class FindRootTest : public ::testing::Test {
 protected:
  void Touch(const std::string& rel) { tmp_.Write(rel, ""); }
  void Mkdir(const std::string& rel) { tmp_.Mkdir(rel); }
  test_support::TempDir tmp_{"findroot."};
  // Declared after tmp_, because members are initialised in this order and the path is read from
  // it.
  const std::string dir_ = tmp_.path();
};

const std::vector<std::string>& Markers(const char* name) {
  for (const Adapter& a : Adapters()) {
    if (a.Name == name) return a.RootMarkers;
  }
  // Static, so the reference returned for an unknown name stays valid after the call.
  static const std::vector<std::string> none;
  return none;
}

TEST_F(FindRootTest, NearestMarkerWins) {
  Touch("w/go.work");
  Touch("w/mod/go.mod");
  Touch("c/compile_commands.json");
  Touch("c/sub/Makefile");
  Mkdir("php/.git");
  Mkdir("cc/.clangd");
  Touch("empty/deep/x.go");
  struct Case {
    const char* file;
    const char* adapter;
    std::string root;
  } cases[] = {
      {"w/mod/pkg/a.go", "gopls", dir_ + "/w/mod"},        // go.mod below go.work
      {"w/other/b.go", "gopls", dir_ + "/w"},              // only the workspace above
      {"c/sub/main.c", "clangd", dir_ + "/c/sub"},         // Makefile beside the file
      {"c/lib/x.c", "clangd", dir_ + "/c"},                // compile_commands.json above
      {"php/src/a/index.php", "intelephense", dir_ + "/php"},  // a marker directory
      {"cc/x.cpp", "clangd", dir_ + "/cc"},
      {"w/mod/./pkg/../a.go", "gopls", dir_ + "/w/mod"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindRoot(dir_ + "/" + c.file, Markers(c.adapter), "/fallback"), c.root) << c.file;
  }
  EXPECT_EQ(FindRoot(dir_ + "/empty/deep/x.go", {"no-such-marker"}, "/fallback"), "/fallback");
}

TEST_F(FindRootTest, FallsBackToWorkingDirectory) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(FindRoot(dir_ + "/a/b.go", {"no-such-marker"}, ""), cwd);
  // A file directly in / climbs no further.
  EXPECT_EQ(FindRoot("/x.go", {"no-such-marker"}, "/fb"), "/fb");
}

TEST_F(FindRootTest, RelativePathStopsAtItsFirstElement) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  Touch("p/go.mod");
  Touch("go.work");  // above the relative path's first element: never reached
  ASSERT_EQ(chdir((dir_ + "/p").c_str()), 0);
  Touch("p/a/b/Makefile");
  // The climb goes a/b/c, a/b, a and then ".", where p/go.mod is found. The parent of "." is "."
  // again, which ends the climb in the go.work case below.
  EXPECT_EQ(FindRoot("a/b/c/x.go", {"go.mod"}, "/fb"), ".");       // "." is the working dir
  EXPECT_EQ(FindRoot("a/b/c/x.c", {"Makefile"}, "/fb"), "a/b");
  EXPECT_EQ(FindRoot("a/b/c/x.go", {"go.work"}, "/fb"), "/fb");
  ASSERT_EQ(chdir(old), 0);
}

TEST_F(FindRootTest, DanglingLinkIsNoMarker) {
  Mkdir("l/sub");
  ASSERT_EQ(symlink("/no/such/target", (dir_ + "/l/sub/go.mod").c_str()), 0);
  // The dangling link in l/sub is nearer but fails stat, so the climb goes on to this one.
  Touch("l/go.mod");
  EXPECT_EQ(FindRoot(dir_ + "/l/sub/a.go", {"go.mod"}, ""), dir_ + "/l");
}

}  // namespace
}  // namespace lsp
