/*
 * Checks that wrapped errors keep both their joined text and the chain beneath it, that Result and
 * Status tell success from failure, and that Quote escapes as its table expects.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include "base/quote.h"

namespace base {
namespace {

TEST(Error, WrapKeepsTheCauseReachable) {
  Error root("connection refused");
  Error wrapped = Wrap("start bridge", Wrap("dial /tmp/s", root));
  EXPECT_EQ(wrapped.text(), "start bridge: dial /tmp/s: connection refused");
  EXPECT_TRUE(wrapped.Is(root));
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->text(), "dial /tmp/s: connection refused");
  // The text contains "dial", but Is compares whole errors along the chain, so a fragment does not
  // match.
  EXPECT_FALSE(wrapped.Is("dial"));
}

TEST(Result, CarriesValueOrError) {
  Result<int> good = 3;
  Result<int> bad = Error("nope");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 3);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "nope");
  Status s = Ok();
  EXPECT_TRUE(s.ok());
}

TEST(Quote, MatchesGoQuoting) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"default", R"("default")"},
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"tab\there\nnl", R"("tab\there\nnl")"},
      {"\x01\x7f", R"("\x01\x7f")"},
      {"bad\xff", R"("bad\xff")"},
      {"caf\xc3\xa9 \xe2\x80\x94", "\"caf\xc3\xa9 \xe2\x80\x94\""},
      {"nb\xc2\xa0sp", R"("nb\u00a0sp")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace base
