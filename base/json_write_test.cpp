/*
 * Checks the JSON writer in rising order of scope: escaping one string, escaping it in pieces,
 * compacting JSON text that already exists, and encoding whole records. The string cases run
 * through both AppendString and WriteString, which must give the same bytes. Entry and Reply at
 * the end are sample records whose members take EncodeValue through its different branches.
 */
#include "base/json_write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace base::json {
namespace {

TEST(AppendString, Escaping) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"", R"("")"},
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"back\\slash/", R"("back\\slash/")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"line\u2028para\u2029end", R"("line\u2028para\u2029end")"},
      {"caf\u00e9 \u65e5\u672c \U0001F600", "\"caf\u00e9 \u65e5\u672c \U0001F600\""},
      // Each byte of invalid UTF-8 on its own: a stray continuation, a
      // truncated sequence, an overlong form, a surrogate, a byte never valid.
      {"a\x80z", R"("a\ufffdz")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xff<", R"("\ufffd\u003c")"},
      // Long enough to pass the 16-byte fast path before and after the stop.
      {"0123456789abcdefghij<0123456789abcdefghij", R"("0123456789abcdefghij\u003c0123456789abcdefghij")"},
      {"0123456789abcdef\xe2\x80\xa8", R"("0123456789abcdef\u2028")"},
  };
  for (const auto& c : cases) {
    // The leading bracket shows that AppendString adds to what the buffer holds and does not
    // replace it.
    std::string out = "[";
    AppendString(out, c.in);
    EXPECT_EQ(out, "[" + c.want) << "input: " << c.in;
    // WriteString does no capacity checks, so the room must be made at the full bound first. It
    // writes no terminating NUL either; the returned pointer is what tells the length.
    std::string room(MaxStringSize(c.in.size()), '\0');
    char* end = WriteString(room.data(), c.in);
    EXPECT_EQ(std::string(room.data(), end), c.want) << "input: " << c.in;
  }
}

TEST(WriteString, WorstCaseFitsTheBound) {
  const std::string all_escaped(100, '\x01');
  std::string room(MaxStringSize(all_escaped.size()), '\0');
  EXPECT_EQ(WriteString(room.data(), all_escaped), room.data() + room.size());
}

TEST(AppendStringPiece, PiecesJoinToTheWholeEscaping) {
  // Two-, three- and four-byte sequences, separators and invalid bytes,
  // so that every piece size cuts through some sequence.
  const std::string text =
      "a\u00e9b\u65e5\U0001F600c\u2028\xe2\x82" "d\xf0\x9f\x98\x80\x80\x80\x80\x80" "e\xc0\xaf<\"\n"
      "0123456789abcdef\u65e5\u672c\xed\xa0\x80\xff\U0001F600";
  std::string whole;
  AppendString(whole, text);
  // Sizes start at 4 because a piece must be able to hold the longest UTF-8 sequence whole.
  for (std::size_t max = 4; max <= 9; ++max) {
    // The pieces carry no quotes, so the test adds the opening one here and the closing one after
    // the loop.
    std::string joined = "\"";
    for (std::string_view rest = text; !rest.empty();) {
      std::size_t used = AppendStringPiece(joined, rest, max);
      // A piece of length zero would leave `rest` unchanged and the loop would never end.
      ASSERT_GT(used, 0u);
      ASSERT_LE(used, max);
      rest.remove_prefix(used);
    }
    joined += '"';
    EXPECT_EQ(joined, whole) << "pieces of at most " << max << " bytes";
  }
}

TEST(AppendCompact, DropsWhiteSpaceKeepsEscapesAndEscapesTheRest) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"7", "7"},
      {R"("7")", R"("7")"},
      {R"( {"a" : [1, 2]} )", R"({"a":[1,2]})"},
      {"{\n\t\"a\": \"x y\"\r\n}", R"({"a":"x y"})"},
      {R"(["\u00e9\n\"", "\/"])", R"(["\u00e9\n\"","\/"])"},
      {R"({"h":"<b>&amp;</b>"})", R"({"h":"\u003cb\u003e\u0026amp;\u003c/b\u003e"})"},
      {"\"\xe2\x80\xa9\xff\"", R"("\u2029\ufffd")"},
      {R"([true, false, null, -1.5e+3])", R"([true,false,null,-1.5e+3])"},
  };
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(AppendCompact(out, c.in).ok()) << c.in;
    EXPECT_EQ(out, c.want) << "input: " << c.in;
  }
}

TEST(AppendCompact, RefusesWhatIsNotOneValue) {
  // "1 2" and "[1]]" begin with a complete value, so it is the text after it that must be refused.
  // The last case has a raw newline inside a string, which JSON forbids.
  for (std::string_view bad : {"", "  ", "{", R"({"a":1,})", "1 2", "[1]]", "tru", "\"a\nb\""}) {
    // Text already in the buffer must survive a refusal, which holds because AppendCompact
    // validates all of `raw` before its first append.
    std::string out = "kept";
    EXPECT_FALSE(AppendCompact(out, bad).ok()) << bad;
    EXPECT_EQ(out, "kept");
  }
}

struct Entry {
  std::string text;
  std::string type = "text";
  static constexpr auto JsonFields() {
    return std::tuple{Member("text", &Entry::text), Member("type", &Entry::type)};
  }
};

// Members without kOmitEmpty are written even when unset, the optional and the Raw as null; those
// with it disappear when false, zero or empty.
struct Reply {
  std::vector<Entry> content;
  bool isError = false;
  std::int64_t count = 0;
  std::optional<std::string> note;
  Raw extra;
  std::map<std::string, int> tally;
  static constexpr auto JsonFields() {
    return std::tuple{Member("content", &Reply::content), Member("isError", &Reply::isError, kOmitEmpty),
                      Member("count", &Reply::count, kOmitEmpty), Member("note", &Reply::note),
                      Member("extra", &Reply::extra), Member("tally", &Reply::tally, kOmitEmpty)};
  }
};

TEST(Encode, RecordsInDeclaredOrderMapsInByteOrder) {
  Reply r;
  r.content.push_back({"a<b", "text"});
  // The false isError, the zero count and the empty tally are left out, together with their
  // commas.
  EXPECT_EQ(*Encode(r), R"({"content":[{"text":"a\u003cb","type":"text"}],"note":null,"extra":null})");

  r.isError = true;
  r.count = -3;
  r.note = "n";
  r.extra.text = R"({ "k" : [1 , 2] })";
  // Given out of order on purpose. Keys compare as unsigned bytes, so "B" (0x42) comes before "a"
  // (0x61), and the key starting with 0xC3 comes last.
  r.tally = {{"b", 2}, {"B", 1}, {"a", 3}, {"\xc3\xa9", 4}};
  EXPECT_EQ(*Encode(r),
            R"({"content":[{"text":"a\u003cb","type":"text"}],"isError":true,"count":-3,)"
            R"("note":"n","extra":{"k":[1,2]},"tally":{"B":1,"a":3,"b":2,"é":4}})");
}

TEST(Encode, RawThatIsNotJsonFails) {
  Reply r;
  // The error starts in AppendCompact, makes EncodeRecord skip the members after `extra`, and
  // comes out of Encode in place of the partial text.
  r.extra.text = "{oops";
  EXPECT_FALSE(Encode(r).ok());
}

}  // namespace
}  // namespace base::json
