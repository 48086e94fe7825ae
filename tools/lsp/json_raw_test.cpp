/*
 * Tests the raw JSON reader over socket pairs and the member and binding functions on plain
 * strings. The stream tests write to one end and read from the other in the same thread, so the
 * input has to be sent before the read that consumes it.
 */
#include "tools/lsp/json_raw.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/fd.h"

namespace lsp {
namespace {

using namespace std::chrono_literals;

struct Pair {
  base::UniqueFd a, b;
};
Pair SocketPair() {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  return {base::UniqueFd(fds[0]), base::UniqueFd(fds[1])};
}

TEST(ReadJsonValueTest, OneValueWithoutWaitingForMore) {
  struct Case {
    std::string sent;
    // False leaves the writing end open, which shows that the value is returned without waiting
    // for the stream to end. "12" needs the close, since a number has no closing mark.
    bool close_after;
    std::string want;  // "" + error prefix in want_error
    std::string want_error;
  } cases[] = {
      {R"({"a":"}"} trailing)", false, R"({"a":"}"})", ""},
      {"  [1,[2],{\"x\":\"\\\"]\"}]", false, "[1,[2],{\"x\":\"\\\"]\"}]", ""},
      {"\"str\"", false, "\"str\"", ""},
      {"12", true, "12", ""},
      {"", true, "", "EOF"},
      {"{\"a\":", true, "", "unexpected EOF"},
      {"{\"a\" 1}", false, "", "invalid JSON"},
  };
  for (const Case& c : cases) {
    Pair p = SocketPair();
    ASSERT_EQ(::write(p.b.get(), c.sent.data(), c.sent.size()), static_cast<ssize_t>(c.sent.size()));
    if (c.close_after) p.b.reset();
    // The deadline turns a reader that wrongly waits for more into a failed case rather than a
    // hung test.
    auto got = ReadJsonValue(base::Context::Background(), p.a.get(), base::Clock::now() + 2s);
    if (c.want_error.empty()) {
      ASSERT_TRUE(got.ok()) << c.sent << ": " << got.error().text();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got.ok()) << c.sent;
      // rfind with position 0 is a prefix test: the parser's own detail follows "invalid JSON" and
      // is not pinned down here.
      EXPECT_EQ(got.error().text().rfind(c.want_error, 0), 0u) << got.error().text();
    }
  }
}

TEST(ReadJsonValueTest, DeadlineAndLimit) {
  Pair p = SocketPair();
  // Nothing has been written yet, so only the deadline can end this read, and the same pair can be
  // used again below.
  auto got = ReadJsonValue(base::Context::Background(), p.a.get(), base::Clock::now() + 50ms);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text(), "i/o timeout");
  // 100 opening brackets never complete a value, so the reader goes on until it holds 64 bytes and
  // stops at the limit.
  std::string big(100, '[');
  ASSERT_EQ(::write(p.b.get(), big.data(), big.size()), 100);
  got = ReadJsonValue(base::Context::Background(), p.a.get(), std::nullopt, 64);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text(), "JSON value longer than 64 bytes");
}

TEST(ObjectMembersTest, RawMembersInOrder) {
  // White space around keys and values is dropped, but the space inside [1, 2] must survive.
  auto m = ObjectMembers(R"( { "b" : [1, 2] , "a\u0041":{"x":null},"c":"s" } )");
  ASSERT_TRUE(m.ok());
  ASSERT_EQ(m->size(), 3u);
  EXPECT_EQ((*m)[0].key, "b");
  EXPECT_EQ((*m)[0].raw, "[1, 2]");
  EXPECT_EQ((*m)[1].key, "aA");
  EXPECT_EQ((*m)[1].raw, R"({"x":null})");
  EXPECT_EQ((*m)[2].raw, "\"s\"");
  EXPECT_FALSE(ObjectMembers("[1]").ok());
  EXPECT_FALSE(ObjectMembers("{").ok());
  EXPECT_TRUE(ObjectMembers("{}")->empty());
}

TEST(BindTest, GoRules) {
  // A starting value that differs from the empty string shows that null leaves the field
  // untouched.
  std::string s = "keep";
  EXPECT_TRUE(BindString("null", "f", s).ok());
  EXPECT_EQ(s, "keep");
  EXPECT_TRUE(BindString("\"a\\nb\"", "f", s).ok());
  EXPECT_EQ(s, "a\nb");
  auto bad = BindString("12", "line", s);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "json: cannot unmarshal number into field \"line\" of type string");
  std::int64_t n = 0;
  EXPECT_TRUE(BindInt("-7", "line", n).ok());
  EXPECT_EQ(n, -7);
  // 1.5 and "3" fail on separate paths: a number that is no integer, and a value that is no
  // number.
  EXPECT_FALSE(BindInt("1.5", "line", n).ok());
  EXPECT_FALSE(BindInt("\"3\"", "line", n).ok());
  bool b = false;
  EXPECT_TRUE(BindBool("true", "w", b).ok());
  EXPECT_TRUE(b);
  EXPECT_FALSE(BindBool("1", "w", b).ok());
  EXPECT_TRUE(KeyEquals("NEW_name", "new_name"));
  EXPECT_FALSE(KeyEquals("name", "names"));
}

}  // namespace
}  // namespace lsp
