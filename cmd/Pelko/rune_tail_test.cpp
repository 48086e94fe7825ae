/*
 * Runs completeRunesPrefix over whole, cut and invalid UTF-8 endings and compares the length it
 * keeps.
 */
#include "cmd/Pelko/rune_tail.h"

#include <gtest/gtest.h>

#include <string>

namespace pelko {
namespace {

TEST(CompleteRunesPrefix, HoldsBackOnlyACutSequence) {
  const std::string euro = "\xE2\x82\xAC";      // 3 bytes
  const std::string smile = "\xF0\x9F\x98\x80";  // 4 bytes
  struct Case {
    const char* name;
    std::string s;
    // For "a" and two bytes of euro, the last byte is a continuation and the one before it
    // announces three bytes where two are left, so the kept length is 1.
    std::size_t want;
  } cases[] = {
      {"empty", "", 0},
      {"ascii", "hello\n", 6},
      {"whole three-byte rune", "a" + euro, 4},
      {"three-byte rune cut after 1", "a" + euro.substr(0, 1), 1},
      {"three-byte rune cut after 2", "a" + euro.substr(0, 2), 1},
      {"whole four-byte rune", smile, 4},
      {"four-byte rune cut after 3", "ab" + smile.substr(0, 3), 2},
      {"two-byte rune cut", "x\xC3", 1},
      {"stray continuation bytes pass", "x\x80\x80", 3},
      {"invalid lead byte passes", "x\xFF", 2},
      {"only a cut lead byte", "\xE2", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(completeRunesPrefix(c.s), c.want) << c.name;
}

}  // namespace
}  // namespace pelko
