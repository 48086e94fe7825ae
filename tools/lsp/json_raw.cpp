/*
 * Finds where JSON values begin and end in raw text and leaves judging and decoding to
 * nlohmann::json. ReadJsonValue gathers bytes until ScanValue reports a complete value, then
 * validates just that slice. ObjectMembers and ArrayElements validate the whole text first and
 * then walk it with the same scanner, which is why they can ignore its return value. The Bind
 * functions turn one such slice into a typed field.
 */
#include "tools/lsp/json_raw.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "base/wait.h"

namespace lsp {
namespace {

enum class Scan { kDone, kIncomplete };

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns t.size() when only white space is left, so callers check the bound before they index.
std::size_t SkipSpace(std::string_view t, std::size_t i) {
  while (i < t.size() && IsSpace(t[i])) ++i;
  return i;
}

// Finds the end of the value starting at or after `i`. The text is judged
// valid or not afterwards, by the parser; this only finds where it ends.
Scan ScanValue(std::string_view t, std::size_t i, bool at_eof, std::size_t& end) {
  i = SkipSpace(t, i);
  if (i >= t.size()) return Scan::kIncomplete;
  char c = t[i];
  if (c == '{' || c == '[' || c == '"') {
    // Both kinds of bracket share one counter: {"a":[1]} goes 1, 2, 1, 0 and ends at the last
    // brace. A mismatched pair such as {] also ends here and is left for the parser to reject.
    int depth = 0;
    bool in_string = false;
    for (std::size_t j = i; j < t.size(); ++j) {
      char ch = t[j];
      if (in_string) {
        if (ch == '\\') {
          // Steps over the escaped character, so \" does not close the string. If the backslash is
          // the last byte so far, the loop ends and the value counts as incomplete.
          ++j;
        } else if (ch == '"') {
          in_string = false;
          if (depth == 0) {
            end = j + 1;
            return Scan::kDone;
          }
        }
      } else if (ch == '"') {
        in_string = true;
      } else if (ch == '{' || ch == '[') {
        ++depth;
      } else if (ch == '}' || ch == ']') {
        if (--depth <= 0) {
          end = j + 1;
          return Scan::kDone;
        }
      }
    }
    return Scan::kIncomplete;
  }
  std::size_t j = i;
  while (j < t.size() && (std::isalnum(static_cast<unsigned char>(t[j])) || t[j] == '+' ||
                          t[j] == '-' || t[j] == '.')) {
    ++j;
  }
  // Numbers and literals have no closing mark: "12" at the end of the buffer may be the start of
  // "123", so only a following byte or the end of the stream settles it.
  if (j == t.size() && !at_eof) return Scan::kIncomplete;
  end = j == i ? i + 1 : j;  // a stray character: one byte, which the parser rejects
  return Scan::kDone;
}

// accept() gives only yes or no, so the text is parsed a second time to obtain the parser's
// message from its exception.
base::Error ParseError(std::string_view text) {
  try {
    nlohmann::json parsed = nlohmann::json::parse(text);
    (void)parsed;
  } catch (const nlohmann::json::exception& e) {
    return base::Error(std::string("invalid JSON: ") + e.what());
  }
  return base::Error("invalid JSON");
}

std::string_view TypeName(std::string_view raw) {
  switch (raw.empty() ? '\0' : raw[0]) {
    case '"': return "string";
    case '{': return "object";
    case '[': return "array";
    case 't': case 'f': return "bool";
    default: return "number";
  }
}

base::Error TypeError(std::string_view raw, std::string_view field, std::string_view want) {
  return base::Errorf("json: cannot unmarshal {} into field \"{}\" of type {}", TypeName(raw),
                      field, want);
}

}  // namespace

base::Result<std::string> ReadJsonValue(const base::Context& ctx, int fd,
                                        std::optional<base::Clock::time_point> deadline,
                                        std::size_t limit) {
  std::string buf;
  bool at_eof = false;
  for (;;) {
    std::size_t end = 0;
    if (ScanValue(buf, 0, at_eof, end) == Scan::kDone) {
      std::size_t start = SkipSpace(buf, 0);
      std::string_view value(buf.data() + start, end - start);
      if (!nlohmann::json::accept(value)) return ParseError(value);
      return std::string(value);
    }
    if (at_eof) {
      // Nothing but white space means the peer sent no value at all; anything else is a value cut
      // off midway.
      return base::Error(SkipSpace(buf, 0) == buf.size() ? "EOF" : "unexpected EOF");
    }
    // Comes after the scan, so a closed object of exactly `limit` bytes still passes. It also
    // keeps the read size below above zero.
    if (buf.size() >= limit) return base::Errorf("JSON value longer than {} bytes", limit);
    char chunk[65536];
    auto n = base::ReadSome(ctx, fd, chunk, std::min(sizeof chunk, limit - buf.size()), deadline);
    if (!n) return n.error();
    // Does not return yet: the next round scans once more with at_eof set, which lets a final "12"
    // count as complete.
    if (*n == 0) at_eof = true;
    buf.append(chunk, *n);
  }
}

// Repeated keys are all kept, each as its own entry; choosing between them is up to the caller.
base::Result<std::vector<RawMember>> ObjectMembers(std::string_view json) {
  if (!nlohmann::json::accept(json)) return ParseError(json);
  std::size_t i = SkipSpace(json, 0);
  if (i >= json.size() || json[i] != '{') {
    return base::Errorf("json: cannot unmarshal {} into an object", TypeName(json.substr(i)));
  }
  std::vector<RawMember> members;
  i = SkipSpace(json, i + 1);
  while (i < json.size() && json[i] != '}') {
    std::size_t key_end = 0;
    ScanValue(json, i, true, key_end);  // valid JSON: the key is a complete string
    std::string key = nlohmann::json::parse(json.substr(i, key_end - i)).get<std::string>();
    i = SkipSpace(json, key_end) + 1;  // past ':'
    i = SkipSpace(json, i);
    std::size_t value_end = 0;
    ScanValue(json, i, true, value_end);
    members.push_back({std::move(key), json.substr(i, value_end - i)});
    i = SkipSpace(json, value_end);
    if (i < json.size() && json[i] == ',') i = SkipSpace(json, i + 1);
  }
  return members;
}

// Nested values come back whole: [1,[2,3]] gives "1" and "[2,3]".
base::Result<std::vector<std::string_view>> ArrayElements(std::string_view json) {
  if (!nlohmann::json::accept(json)) return ParseError(json);
  std::size_t i = SkipSpace(json, 0);
  if (i >= json.size() || json[i] != '[') {
    return base::Errorf("json: cannot unmarshal {} into an array", TypeName(json.substr(i)));
  }
  std::vector<std::string_view> elements;
  i = SkipSpace(json, i + 1);
  while (i < json.size() && json[i] != ']') {
    std::size_t end = 0;
    ScanValue(json, i, true, end);
    elements.push_back(json.substr(i, end - i));
    i = SkipSpace(json, end);
    if (i < json.size() && json[i] == ',') i = SkipSpace(json, i + 1);
  }
  return elements;
}

base::Status BindString(std::string_view raw, std::string_view field, std::string& out) {
  if (raw == "null") return base::Ok();
  if (raw.empty() || raw[0] != '"') return TypeError(raw, field, "string");
  out = nlohmann::json::parse(raw).get<std::string>();
  return base::Ok();
}

// `raw` must be valid JSON, as the slices from ObjectMembers are, because parse() throws on
// anything else.
base::Status BindInt(std::string_view raw, std::string_view field, std::int64_t& out) {
  if (raw == "null") return base::Ok();
  nlohmann::json v = nlohmann::json::parse(raw);
  // The parser holds 3.0 as a floating-point number, so it is refused just like 1.5; integers too
  // large for 64 bits become floating-point too.
  if (!v.is_number_integer()) {
    if (v.is_number()) return base::Errorf("json: cannot unmarshal number {} into field \"{}\" of type integer", raw, field);
    return TypeError(raw, field, "integer");
  }
  // Non-negative integers are held unsigned, so 9223372036854775808 gets this far and would turn
  // negative in the conversion below.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX) {
    return base::Errorf("json: cannot unmarshal number {} into field \"{}\" of type integer", raw, field);
  }
  out = v.get<std::int64_t>();
  return base::Ok();
}

base::Status BindBool(std::string_view raw, std::string_view field, bool& out) {
  if (raw == "null") return base::Ok();
  if (raw != "true" && raw != "false") return TypeError(raw, field, "bool");
  out = raw == "true";
  return base::Ok();
}

bool KeyEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts are needed because tolower() is undefined for negative char values, which bytes
    // above 127 can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Bytes that are not valid UTF-8 are replaced by U+FFFD, where dump() would throw by default.
// Other non-ASCII text is written as it is, not escaped.
std::string JsonQuote(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false,
                                                nlohmann::json::error_handler_t::replace);
}

}  // namespace lsp
