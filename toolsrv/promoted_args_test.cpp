/*
 * Runs SplitPromotedArgs over a table of argument texts and compares the elevated flag and the
 * remaining text. The expected texts are of two kinds: input handed back untouched, and objects
 * written anew, where spacing, key order, escapes and the spelling of numbers can change.
 */
#include "toolsrv/promoted_args.h"

#include <gtest/gtest.h>

namespace toolsrv {
namespace {

TEST(SplitPromotedArgs, Table) {
  struct Case {
    const char* name;
    std::string args;
    bool elevated;
    std::string text;
  };
  // In the number case, 0.000001 lies just inside the range of plain notation and 1e-7 just
  // outside it. The 20-digit integer keeps 17 digits, enough to read back as the same double, and
  // is padded with three zeros.
  const Case cases[] = {
      {"no elevated key: byte for byte", R"({ "z": 1,  "a" : [1.50, 2] })", false,
       R"({ "z": 1,  "a" : [1.50, 2] })"},
      {"not an object", R"([1, 2])", false, R"([1, 2])"},
      {"not JSON", "{oops", false, "{oops"},
      {"text 1 elevates, keys sorted", R"({"z":"x","elevated":"1","a":{"y":1,"b":2}})", true,
       R"({"a":{"b":2,"y":1},"z":"x"})"},
      {"true elevates", R"({"elevated":true})", true, "{}"},
      {"text true elevates", R"({"elevated":"true","n":1})", true, R"({"n":1})"},
      {"false does not, key still removed", R"({"elevated":false, "b":1, "a":2})", false,
       R"({"a":2,"b":1})"},
      {"number does not", R"({"elevated":1})", false, "{}"},
      {"other text does not", R"({"elevated":"yes"})", false, "{}"},
      {"wire escaping", R"({"elevated":"1","s":"<a&b>\u2028"})", true,
       R"({"s":"\u003ca\u0026b\u003e\u2028"})"},
      {"numbers through a double", R"({"elevated":"1","a":1.50,"b":1e2,"c":12345678901234567890,)"
                                   R"("d":1e-7,"e":1e21,"f":-0.0,"g":0.000001})",
       true, R"({"a":1.5,"b":100,"c":12345678901234567000,"d":1e-7,"e":1e+21,"f":-0,"g":0.000001})"},
      {"duplicate keys: the last wins", R"({"elevated":"1","a":1,"a":2})", true, R"({"a":2})"},
  };
  for (const Case& c : cases) {
    PromotedArgs got = SplitPromotedArgs(c.args);
    EXPECT_EQ(got.elevated, c.elevated) << c.name;
    EXPECT_EQ(got.text, c.text) << c.name;
  }
}

}  // namespace
}  // namespace toolsrv
