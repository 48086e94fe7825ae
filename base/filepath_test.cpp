/*
 * Tables of inputs and expected texts for CleanPath and JoinPath, covering climbs, extra slashes
 * and empty elements.
 */
#include "base/filepath.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(CleanPath, Table) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"", "."},          {"/", "/"},         {"a//b/", "a/b"},     {"./a/./b", "a/b"},
      {"a/../b", "b"},    {"../a", "../a"},   {"/../a", "/a"},      {"a/b/../../..", ".."},
      {"/home/u/", "/home/u"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.in), c.want) << c.in;
}

TEST(JoinPath, Table) {
  EXPECT_EQ(JoinPath({"/home/u", ".cache", "pelko", "bin"}), "/home/u/.cache/pelko/bin");
  EXPECT_EQ(JoinPath({"/home/u/", ".cache"}), "/home/u/.cache");
  // The empty first element is dropped and adds no slash, so the result stays relative.
  EXPECT_EQ(JoinPath({"", ".cache", "pelko", "bin"}), ".cache/pelko/bin");
  // "~" is an ordinary element here; nothing expands it.
  EXPECT_EQ(JoinPath({"~/proj", ".pelko-sandbox.yaml"}), "~/proj/.pelko-sandbox.yaml");
  EXPECT_EQ(JoinPath({"", ""}), "");
}

}  // namespace
}  // namespace base
