/*
 * Checks how JSON text lands in C++ records and how it is refused. The two main records list their
 * members through JsonFields, Bind or BindInto fills them from a text, and the tests compare the
 * members or the error. Larger groups of inputs sit in a table that one loop runs, with the text
 * attached to the checks so that a failure names its case. Error texts are compared whole, so a
 * change of wording in the scanner or the binder shows up here. The last test calls Valid directly
 * and needs no record.
 */
#include "base/json_bind.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace base::json {
namespace {

// Having its own JsonFields makes this a Record, so Params can hold it both as an optional and as
// a list element.
struct Inner {
  std::string name;
  bool on = false;
  static constexpr auto JsonFields() {
    return std::tuple{Member("name", &Inner::name), Member("on", &Inner::on)};
  }
};

// The integers differ in range so that the limits can be told apart: 4000000000 fits pid but not
// small. The initialisers are what a test sees when a key is absent.
struct Params {
  std::string command;
  std::int64_t timeout = 0;
  int small = 0;
  std::uint32_t pid = 0;
  bool readOnly = false;
  Raw args;
  std::vector<std::string> names;
  std::optional<Inner> inner;
  std::vector<Inner> variants;
  std::map<std::string, Raw> match;
  static constexpr auto JsonFields() {
    return std::tuple{Member("command", &Params::command), Member("timeout", &Params::timeout),
                      Member("small", &Params::small),     Member("pid", &Params::pid),
                      Member("readOnly", &Params::readOnly), Member("args", &Params::args),
                      Member("names", &Params::names),     Member("inner", &Params::inner),
                      Member("variants", &Params::variants), Member("match", &Params::match)};
  }
};

TEST(Bind, MembersOfEveryKind) {
  auto p = Bind<Params>(R"({
    "command": "ls\u0020-l", "timeout": -30, "small": 7, "pid": 4000000000,
    "readOnly": true, "args": {"x" : [1, 2]}, "names": ["a", "b"],
    "inner": {"name": "i", "on": true},
    "variants": [{"name": "v0"}, {"on": true}],
    "match": {"os": "linux", "env": ["A", "B"]},
    "unknown": {"deep": [1, {"x": null}]}
  })");
  ASSERT_TRUE(p.ok()) << p.error().text();
  EXPECT_EQ(p->command, "ls -l");
  EXPECT_EQ(p->timeout, -30);
  EXPECT_EQ(p->small, 7);
  EXPECT_EQ(p->pid, 4000000000u);
  EXPECT_TRUE(p->readOnly);
  EXPECT_EQ(p->args.text, R"({"x" : [1, 2]})");  // exactly as written
  EXPECT_EQ(p->names, (std::vector<std::string>{"a", "b"}));
  // ASSERT, not EXPECT, because the next line dereferences the optional; the size check on
  // variants guards its indexing in the same way.
  ASSERT_TRUE(p->inner.has_value());
  EXPECT_EQ(p->inner->name, "i");
  ASSERT_EQ(p->variants.size(), 2u);
  EXPECT_EQ(p->variants[0].name, "v0");
  EXPECT_TRUE(p->variants[1].on);
  // Raw text keeps the quotes, so this string is seven bytes long, not five.
  EXPECT_EQ(p->match.at("os").text, R"("linux")");
  EXPECT_EQ(p->match.at("env").text, R"(["A", "B"])");
}

TEST(Bind, AbsentAndNullLeaveMembersEmpty) {
  auto p = Bind<Params>(R"({"command": null, "timeout": null, "names": null, "inner": null, "args": null})");
  ASSERT_TRUE(p.ok()) << p.error().text();
  EXPECT_EQ(p->command, "");
  EXPECT_EQ(p->timeout, 0);
  EXPECT_TRUE(p->names.empty());
  EXPECT_FALSE(p->inner.has_value());
  EXPECT_EQ(p->args.text, "null");  // a raw member keeps null as its text

  // With no key at all, args stays empty, whereas the null above gave it the four bytes of text;
  // this is how a reader tells absent from null.
  auto empty = Bind<Params>("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->args.empty());
  EXPECT_TRUE(Bind<Params>("null").ok());
}

// "Exact match first" is about which member a key selects, not which key wins: "command" followed
// by "Command" both select the same member, and the later value replaces the earlier one.
TEST(Bind, KeysMatchRegardlessOfCaseExactMatchFirst) {
  struct Case {
    std::string text, command;
    std::int64_t timeout;
  } cases[] = {
      {R"({"COMMAND": "a", "TimeOut": 5})", "a", 5},
      {R"({"cOmMaNd": "b"})", "b", 0},
      // Go's folding: the Kelvin sign and the long s stand for k and s.
      {"{\"\xc5\xbfmall\": 1, \"command\": \"\xe2\x84\xaa\"}", "\xe2\x84\xaa", 0},
      // Two spellings of one member: the later one wins.
      {R"({"command": "first", "Command": "second"})", "second", 0},
      // Near misses are unknown keys.
      {R"({"command ": "x", "comman": "y", "commandd": "z"})", "", 0},
  };
  for (const auto& c : cases) {
    auto p = Bind<Params>(c.text);
    ASSERT_TRUE(p.ok()) << c.text << ": " << p.error().text();
    EXPECT_EQ(p->command, c.command) << c.text;
    EXPECT_EQ(p->timeout, c.timeout) << c.text;
  }
  // The table does not look at small, so the folded key is checked here. The escape \xbf ends
  // before 'm' because 'm' is not a hexadecimal digit.
  auto folded = Bind<Params>("{\"\xc5\xbfmall\": 3}");
  ASSERT_TRUE(folded.ok());
  EXPECT_EQ(folded->small, 3);
}

struct Twins {
  std::string a;
  std::string A;
  static constexpr auto JsonFields() {
    return std::tuple{Member("a", &Twins::a), Member("A", &Twins::A)};
  }
};

// "A" comes first in the text on purpose. If folding were tried before the exact spelling, "upper"
// would go to a, "lower" would then replace it, and A would stay empty.
TEST(Bind, ExactSpellingBeatsAFoldedOne) {
  auto t = Bind<Twins>(R"({"A": "upper", "a": "lower"})");
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->a, "lower");
  EXPECT_EQ(t->A, "upper");
}

// Integers are judged by how they are written: 1.0 and 1e3 are refused although their values are
// whole. The range cases sit one past the limit, such as 2147483648 for a 32-bit int. A list index
// in the field path counts from 0, so the second element of names is "names[1]".
TEST(Bind, TypesAreStrict) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"({"timeout": "30"})", R"(json: cannot unmarshal string into field "timeout" of type integer)"},
      {R"({"timeout": 1.5})", R"(json: cannot unmarshal number 1.5 into field "timeout" of type integer)"},
      {R"({"timeout": 1e3})", R"(json: cannot unmarshal number 1e3 into field "timeout" of type integer)"},
      {R"({"timeout": 1.0})", R"(json: cannot unmarshal number 1.0 into field "timeout" of type integer)"},
      {R"({"timeout": 9223372036854775808})",
       R"(json: cannot unmarshal number 9223372036854775808 into field "timeout" of type integer)"},
      {R"({"small": 2147483648})", R"(json: cannot unmarshal number 2147483648 into field "small" of type integer)"},
      {R"({"pid": -1})", R"(json: cannot unmarshal number -1 into field "pid" of type integer)"},
      {R"({"command": 3})", R"(json: cannot unmarshal number into field "command" of type string)"},
      {R"({"readOnly": "true"})", R"(json: cannot unmarshal string into field "readOnly" of type bool)"},
      {R"({"names": "a"})", R"(json: cannot unmarshal string into field "names" of type list)"},
      {R"({"names": ["a", 2]})", R"(json: cannot unmarshal number into field "names[1]" of type string)"},
      {R"({"variants": [{}, {"on": 1}]})", R"(json: cannot unmarshal number into field "variants[1].on" of type bool)"},
      {R"([{"command": "x"}])", "json: cannot unmarshal array into value of type object"},
      {R"("text")", "json: cannot unmarshal string into value of type object"},
      {"", "unexpected end of JSON input"},
      {R"({"command": )", "unexpected end of JSON input"},
      {R"({"command": x})", "invalid character 'x' looking for beginning of value"},
      {R"({} {})", "invalid character '{' after top-level value"},
  };
  for (const auto& c : cases) {
    auto p = Bind<Params>(c.text);
    ASSERT_FALSE(p.ok()) << c.text;
    EXPECT_EQ(p.error().text(), c.error) << c.text;
  }
  EXPECT_EQ(Bind<Params>(R"({"timeout": -0})")->timeout, 0);
  // The lowest 64-bit value needs its own check: its magnitude, 9223372036854775808, does not fit
  // a positive int64, as the table above shows.
  EXPECT_EQ(Bind<Params>(R"({"timeout": -9223372036854775808})")->timeout, INT64_MIN);
}

TEST(Bind, AMismatchStillBindsTheOtherMembers) {
  Params p;
  // BindInto fills a record the caller owns, so its members can still be inspected after a
  // failure. The bad member comes first in the text, which shows that the ones after it are still
  // read.
  Status st = BindInto(R"({"command": 1, "timeout": 9, "args": [true]})", p);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(p.timeout, 9);
  EXPECT_EQ(p.args.text, "[true]");
}

TEST(Bind, StringsAreDecoded) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {R"({"command": "a\"b\\c\/d\b\f\n\r\t"})", "a\"b\\c/d\b\f\n\r\t"},
      {R"({"command": "\u00e9\u65e5"})", "\u00e9\u65e5"},
      {R"({"command": "\ud83d\ude00"})", "\U0001F600"},
      {R"({"command": "\ud83d x"})", "\xef\xbf\xbd x"},     // lone high surrogate
      {R"({"command": "\ude00\ud83d\ude00"})", "\xef\xbf\xbd\U0001F600"},
      {"{\"command\": \"a\xffz\"}", "a\xef\xbf\xbdz"},        // invalid UTF-8
      {"{\"command\": \"\xe6\x97\xa5\"}", "\xe6\x97\xa5"},
  };
  for (const auto& c : cases) {
    auto p = Bind<Params>(c.text);
    ASSERT_TRUE(p.ok()) << c.text << ": " << p.error().text();
    EXPECT_EQ(p->command, c.want) << c.text;
  }
}

TEST(Valid, NestingIsBounded) {
  // The brackets balance, so depth is the only reason to refuse this text; one level less is
  // accepted below.
  std::string deep(kMaxDepth + 1, '[');
  std::string why;
  EXPECT_FALSE(Valid(deep + std::string(kMaxDepth + 1, ']'), &why));
  EXPECT_EQ(why, "exceeded max depth");
  EXPECT_TRUE(Valid(std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']')));
}

}  // namespace
}  // namespace base::json
