/*
 * Checks path handling and the adapter table against literal expected values, so a changed
 * extension, command line or file name shows up as a failing row. The lookups by path are pure
 * table tests, while the URI and rendezvous tests depend on process state, the working directory
 * and XDG_RUNTIME_DIR, which scoped helpers set for them. No language server is started.
 */
#include "tools/lsp/adapter.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/working_dir.h"

namespace lsp {
namespace {

// The match is case-sensitive and looks only at the final path element: "/src/App.GO" finds
// nothing, the dot in "/src/lib.d/README" belongs to a directory, and "/src/.go" counts as a file
// whose whole name is the extension.
TEST(DetectTest, ByExactExtension) {
  struct Case {
    const char* path;
    const char* adapter;  // nullptr: none
  } cases[] = {
      {"/src/app.go", "gopls"},        {"/src/x.hpp", "clangd"},    {"/src/a.h", "clangd"},
      {"/src/a.c", "clangd"},          {"/src/a.cxx", "clangd"},    {"/src/index.php", "intelephense"},
      {"rel/dir.x/main.cc", "clangd"}, {"/src/App.GO", nullptr},    {"/src/a.C", nullptr},
      {"/src/Makefile", nullptr},      {"/src/tool.py", nullptr},   {"/src/lib.d/README", nullptr},
      {"", nullptr},                   {"/src/.go", "gopls"},
  };
  for (const Case& c : cases) {
    const Adapter* a = Detect(c.path);
    if (c.adapter == nullptr) {
      EXPECT_EQ(a, nullptr) << c.path;
    } else {
      ASSERT_NE(a, nullptr) << c.path;
      EXPECT_EQ(a->Name, c.adapter) << c.path;
    }
  }
}

TEST(DetectTest, TableAsBuilt) {
  const auto& table = Adapters();
  // A lower bound, because testing::AddAdapter may have put more adapters into the table. It must
  // hold before the indexing below.
  ASSERT_GE(table.size(), 3u);
  EXPECT_EQ(table[0].Cmd, (std::vector<std::string>{"gopls", "serve"}));
  EXPECT_EQ(table[0].RootMarkers, (std::vector<std::string>{"go.work", "go.mod"}));
  // nlohmann::json keeps object keys sorted, so the dumped text does not depend on the order in
  // which the options were written.
  EXPECT_EQ(table[0].InitOptions->dump(),
            R"({"gofumpt":true,"staticcheck":true,"usePlaceholders":true})");
  EXPECT_EQ(table[1].Cmd, (std::vector<std::string>{"clangd", "--background-index"}));
  EXPECT_FALSE(table[1].InitOptions.has_value());
  EXPECT_EQ(table[2].Cmd, (std::vector<std::string>{"intelephense", "--stdio"}));
}

// Knows more languages than the adapter table: "/src/a.py" is "python" here although Detect finds
// no adapter for a .py file.
TEST(LanguageIDTest, Table) {
  struct Case {
    const char* path;
    const char* id;
  } cases[] = {
      {"/src/a.h", "c"},           {"/src/a.c", "c"},        {"/src/a.hxx", "cpp"},
      {"/src/a.cc", "cpp"},        {"/src/a.go", "go"},      {"/src/a.php", "php"},
      {"/src/app.ts", "typescript"}, {"/src/a.py", "python"}, {"/src/a.rs", "rust"},
      {"/src/a.js", "javascript"}, {"/src/A.java", "java"},  {"/src/a.rb", "ruby"},
      {"/src/README", "plaintext"}, {"/src/a.GO", "plaintext"}, {"/x.d/README", "plaintext"},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageID(c.path), c.id) << c.path;
}

TEST(URITest, FileURIAndBack) {
  // Relative rows resolve against /tmp: "../x.c" becomes /tmp/../x.c and cleans to /x.c, and the
  // empty path becomes /tmp itself.
  test_support::ScopedWorkingDir in_tmp("/tmp");
  struct Case {
    const char* path;
    const char* uri;
  } cases[] = {
      {"src/a.go", "file:///tmp/src/a.go"},
      {"/tmp/a b.go", "file:///tmp/a b.go"},
      {"/a/./b//c/../d.go", "file:///a/b/d.go"},
      {"../x.c", "file:///x.c"},
      {"/", "file:///"},
      {"", "file:///tmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileURI(c.path), c.uri) << c.path;

  EXPECT_EQ(URIToPath("file:///tmp/x.go"), "/tmp/x.go");
  // "%20" stays as it is, matching FileURI, which leaves the space in "/tmp/a b.go" unencoded.
  EXPECT_EQ(URIToPath("file:///tmp/a%20b.go"), "/tmp/a%20b.go");
  EXPECT_EQ(URIToPath("file://"), "file://");
  EXPECT_EQ(URIToPath("untitled:foo"), "untitled:foo");
  EXPECT_EQ(URIToPath("jdt://contents/x"), "jdt://contents/x");
}

// A ".." cancels the element before it, stops at the root, and is kept when a relative path has
// nothing left to cancel: in "a/../.." the first removes "a" and the second remains.
TEST(CleanPathTest, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "."},     {"/", "/"},         {"//a//b/", "/a/b"}, {"a/./b", "a/b"},
      {"/..", "/"},  {"../../a", "../../a"}, {"a/../..", ".."}, {"/a/b/../../..", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanPath(c.in), c.out) << c.in;
}

TEST(RendezvousTest, FollowsRuntimeDir) {
  test_support::ScopedEnv env("XDG_RUNTIME_DIR", "/run/user/1000");
  EXPECT_EQ(SockPath(), "/run/user/1000/pelko-lsp.sock");
  EXPECT_EQ(PidPath(), "/run/user/1000/pelko-lsp.sock.pid");
  // An empty variable counts like an unset one; both fall back to /tmp.
  env.Set("XDG_RUNTIME_DIR", "");
  EXPECT_EQ(SockPath(), "/tmp/pelko-lsp.sock");
  env.Set("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ(PidPath(), "/tmp/pelko-lsp.sock.pid");
}

}  // namespace
}  // namespace lsp
