/*
 * Tables of inputs and expected results for the lexical path functions; no file needs to exist.
 */
#include "base/path_join.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(CleanPath, ReadsAsGoPathClean) {
  struct Case {
    const char* in;
    const char* want;
  };
  // In "ab/cd/../../.." two elements cancel and the third ".." remains, whereas in "/a/b/../../.."
  // the extra one is dropped at the root.
  const Case cases[] = {
      {"", "."},
      {"/", "/"},
      {"abc", "abc"},
      {"abc/", "abc"},
      {"a//b", "a/b"},
      {"./a/./b/.", "a/b"},
      {"a/b/..", "a"},
      {"a/..", "."},
      {"a/../..", ".."},
      {"../../a", "../../a"},
      {"../a/../b", "../b"},
      {"/..", "/"},
      {"/../a/..", "/"},
      {"/a/b/../../..", "/"},
      {"//home//u/", "/home/u"},
      {"/home/u/../v", "/home/v"},
      {"ab/cd/../../..", ".."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanPath(c.in), c.want) << '"' << c.in << '"';
  }
}

TEST(JoinPath, SkipsEmptyElementsAndCleans) {
  EXPECT_EQ(JoinPath({"/home/u/", ".local/share"}), "/home/u/.local/share");
  EXPECT_EQ(JoinPath({"", ".local/share"}), ".local/share");
  // Cleaning happens after joining, so a ".." in one element can remove the element before it.
  EXPECT_EQ(JoinPath({"/cfg", "sandbox", "../x.yaml"}), "/cfg/x.yaml");
  EXPECT_EQ(JoinPath({"", ""}), "");
}

}  // namespace
}  // namespace base
