/*
 * Feeds raw result texts to FormatLocations and compares the whole output, newlines included. One
 * table holds the cases, from single locations, lists and links to empty, null and wrongly typed
 * input, and one loop runs them, so a new case needs only a new row.
 */
#include "tools/lsp/locations.h"

#include <gtest/gtest.h>

namespace lsp {
namespace {

TEST(FormatLocationsTest, Table) {
  struct Case {
    const char* name;
    const char* raw;
    // Positions in raw count from 0 and here from 1. An empty list expects an empty string, while
    // "null" and empty input expect the not-found text.
    const char* out;
  } cases[] = {
      {"one location", R"({"uri":"file:///p/lib.go","range":{"start":{"line":40,"character":4}}})",
       "/p/lib.go:41:5\n"},
      {"two locations in order",
       R"([{"uri":"file:///b.c","range":{"start":{"line":0,"character":0}}},
           {"uri":"file:///a.c","range":{"start":{"line":2,"character":1}}}])",
       "/b.c:1:1\n/a.c:3:2\n"},
      {"links", R"([{"targetUri":"file:///t.go","targetRange":{"start":{"line":9,"character":3}},
                     "targetSelectionRange":{"start":{"line":1,"character":1}}}])",
       "/t.go:10:4\n"},
      {"range wins over targetRange",
       R"([{"uri":"file:///u","targetUri":"file:///t","range":{"start":{"line":1,"character":1}},"targetRange":{"start":{"line":5,"character":5}}}])",
       "/u:2:2\n"},
      {"no range: bare path", R"([{"uri":"file:///only"}])", "/only\n"},
      {"none of the members: empty line", R"({"other":1})", "\n"},
      {"other scheme unchanged", R"([{"uri":"jdt://x/y","range":{"start":{"line":0,"character":0}}}])",
       "jdt://x/y:1:1\n"},
      {"encoded space kept", R"({"uri":"file:///a%20b.go","range":{"start":{"line":0,"character":0}}})",
       "/a%20b.go:1:1\n"},
      {"empty list", "[]", ""},
      {"null", "null", "(no definition found)\n"},
      {"empty", "", "(no definition found)\n"},
      {"a number", "3", "(no definition found)\n"},
      {"list of numbers", "[1]", "(no definition found)\n"},
      {"wrong member type", R"({"uri":5})", "(no definition found)\n"},
      {"keys in other case", R"({"URI":"file:///k","Range":{"Start":{"Line":1,"Character":2}}})",
       "/k:2:3\n"},
  };
  // EXPECT_EQ lets the loop go on after a failed row, and the name tells which row it was.
  for (const Case& c : cases) EXPECT_EQ(FormatLocations(c.raw), c.out) << c.name;
}

}  // namespace
}  // namespace lsp
