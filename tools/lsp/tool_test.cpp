/*
 * Runs ToolRequest over literal JSON inputs and checks the fields of the request it builds.
 * Members that are missing or hold no number still give a request; a member of the wrong JSON type
 * gives an error.
 */
#include "tools/lsp/tool.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/working_dir.h"

namespace lsp {
namespace {

TEST(ToolRequestTest, Table) {
  // Relative names resolve against the working directory, so it is pinned to keep the expected
  // paths fixed.
  test_support::ScopedWorkingDir in_tmp("/tmp");
  struct Case {
    const char* input;
    const char* file;
    // The line is the input less one, so "12" gives 11 and a missing or non-numeric one gives -1;
    // the column is not shifted.
    std::int64_t line, col;
  } cases[] = {
      {R"({"file":"util.go","line":"12","character":"7"})", "/tmp/util.go", 11, 7},
      {R"({"file":"/p/./a/../b.c","line":"1","character":"0","extra":{}})", "/p/b.c", 0, 0},
      {R"({"file":"x.go","line":"abc","character":"-"})", "/tmp/x.go", -1, 0},
      {R"({"FILE":"y.go","Line":"+3","character":"2"})", "/tmp/y.go", 2, 2},
      {R"({})", "/tmp", -1, 0},
      {"null", "/tmp", -1, 0},
  };
  for (const Case& c : cases) {
    auto req = ToolRequest(c.input);
    ASSERT_TRUE(req.ok()) << c.input << ": " << req.error().text();
    EXPECT_EQ(req->Method, "definition");
    EXPECT_EQ(req->File, c.file) << c.input;
    EXPECT_EQ(req->Line, c.line) << c.input;
    EXPECT_EQ(req->Col, c.col) << c.input;
    EXPECT_TRUE(req->Cwd.empty());
  }
}

TEST(ToolRequestTest, NumbersMustBeStrings) {
  auto req = ToolRequest(R"({"file":"a.go","line":12,"character":"1"})");
  ASSERT_FALSE(req.ok());
  EXPECT_EQ(req.error().text(), "json: cannot unmarshal number into field \"line\" of type string");
  EXPECT_FALSE(ToolRequest("[1]").ok());
}

}  // namespace
}  // namespace lsp
