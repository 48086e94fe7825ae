/*
 * Checks SimpleLower against a table of single code points, chosen mostly at the edges of its
 * ranges.
 */
#include "base/simple_lower.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(SimpleLower, MapsOneCodePointToOne) {
  struct Case {
    char32_t in;
    char32_t want;
    const char* why;
  };
  // U+0101 is one past U+0100, so with a stride of 2 it must not shift again to U+0102. U+0178 to
  // U+00FF needs a negative delta, -121. The last input is built from a number because a character
  // literal cannot name a value above U+10FFFF.
  const Case cases[] = {
      {U'A', U'a', "ASCII"},
      {U'z', U'z', "already lower case"},
      {U'@', U'@', "no case"},
      {U'\u00C0', U'\u00E0', "Latin-1 range"},
      {U'\u00D7', U'\u00D7', "multiplication sign sits inside the Latin-1 capitals"},
      {U'\u0130', U'i', "capital I with dot: the simple mapping, not i plus a combining dot"},
      {U'\u212A', U'k', "Kelvin sign"},
      {U'\u2126', U'\u03C9', "Ohm sign"},
      {U'\u0100', U'\u0101', "first of an alternating range"},
      {U'\u0101', U'\u0101', "lower half of an alternating range stays"},
      {U'\u012E', U'\u012F', "last of an alternating range"},
      {U'\u0178', U'\u00FF', "Y with diaeresis maps backwards"},
      {U'\u03A3', U'\u03C3', "capital sigma: never the final form"},
      {U'\u0410', U'\u0430', "Cyrillic"},
      {U'\U00010400', U'\U00010428', "Deseret, outside the basic plane"},
      {U'\U0001E900', U'\U0001E922', "Adlam, the last cased script"},
      {U'\U0010FFFF', U'\U0010FFFF', "last code point"},
      {char32_t{0x110000}, char32_t{0x110000}, "not a code point"},
  };
  for (const auto& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch.
    EXPECT_EQ(SimpleLower(c.in), c.want) << c.why;
  }
}

}  // namespace
}  // namespace base
