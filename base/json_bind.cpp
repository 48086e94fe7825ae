/*
 * Steps through JSON text for the binder, one token or value at a time, and words the first type
 * mismatch. Reader keeps a cursor, pos_, which consuming methods leave just past what they took.
 * The text must have passed the scanner first, because most steps index it without a bounds check.
 * After opening an object or array, the caller alternates NextKey or NextElement with consuming
 * exactly one value; otherwise the cursor loses its place.
 */
#include "base/json_bind.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace base::json::detail {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Takes a hex digit for granted: whatever is not 0-9 or a-f is computed as A-F.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

char32_t Hex4(std::string_view s) {
  char32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 4) | static_cast<char32_t>(HexValue(s[i]));
  return v;
}

// The upper-case ASCII letter a key rune folds to, or 0 when it folds to
// nothing an ASCII name holds.
char FoldRune(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') ? static_cast<char>(r - 'a' + 'A') : static_cast<char>(r);
  switch (r) {
    case 0x0130: case 0x0131: return 'I';  // dotted capital I, dotless small i
    case 0x017F: return 'S';               // long s
    case 0x212A: return 'K';               // Kelvin sign
    default: return 0;
  }
}

std::string_view KindName(Kind k) {
  switch (k) {
    case Kind::kNull: return "null";
    case Kind::kBool: return "bool";
    case Kind::kNumber: return "number";
    case Kind::kString: return "string";
    case Kind::kArray: return "array";
    case Kind::kObject: return "object";
  }
  return "value";
}

}  // namespace

// Walks `name` by bytes and `key` by runes, so `name` must be ASCII. A Kelvin sign in the key uses
// up three bytes against a single "k".
bool FoldEqual(std::string_view key, std::string_view name) {
  std::size_t i = 0;
  for (char n : name) {
    if (i >= key.size()) return false;
    auto [r, width] = utf8::Decode(key.substr(i));
    char folded = FoldRune(r);
    char want = (n >= 'a' && n <= 'z') ? static_cast<char>(n - 'a' + 'A') : n;
    if (folded == 0 || folded != want) return false;
    i += width;
  }
  // Left-over key text means the key is longer than the name.
  return i == key.size();
}

void Reader::SkipSpace() {
  while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
}

Kind Reader::Peek() {
  SkipSpace();
  switch (text_[pos_]) {
    case 'n': return Kind::kNull;
    case 't': case 'f': return Kind::kBool;
    case '"': return Kind::kString;
    case '[': return Kind::kArray;
    case '{': return Kind::kObject;
    // In valid text only a digit or a minus sign is left.
    default: return Kind::kNumber;
  }
}

// Counts brackets to find the end: {"a":[1]} takes depth through 1, 2, 1, 0. Strings are passed
// over whole, so brackets inside them do not count.
std::string_view Reader::Skip() {
  SkipSpace();
  const std::size_t begin = pos_;
  std::size_t depth = 0;
  do {
    char c = text_[pos_];
    if (c == '"') {
      for (++pos_; text_[pos_] != '"'; ++pos_) {
        // Steps over the escaped character too, so \" does not end the string.
        if (text_[pos_] == '\\') ++pos_;
      }
      ++pos_;
    } else if (c == '{' || c == '[') {
      ++depth, ++pos_;
    } else if (c == '}' || c == ']') {
      --depth, ++pos_;
    } else if (depth == 0) {
      // A number or literal: it runs to the next delimiter.
      while (pos_ < text_.size() && !IsSpace(text_[pos_]) && text_[pos_] != ',' &&
             text_[pos_] != '}' && text_[pos_] != ']') {
        ++pos_;
      }
    } else {
      ++pos_;
    }
  } while (depth > 0);
  return text_.substr(begin, pos_ - begin);
}

bool Reader::Bool() {
  SkipSpace();
  bool v = text_[pos_] == 't';
  // The lengths of "true" and "false".
  pos_ += v ? 4 : 5;
  return v;
}

std::string_view Reader::PeekNumber() {
  const std::size_t begin = pos_;
  std::string_view text = Skip();
  pos_ = begin;
  return text;
}

void Reader::String(std::string& out) {
  SkipSpace();
  const std::size_t begin = ++pos_;
  // Plain ASCII without escapes is by far the common case: take it whole.
  std::size_t end = begin;
  while (text_[end] != '"' && text_[end] != '\\' && static_cast<unsigned char>(text_[end]) < 0x80) {
    ++end;
  }
  if (text_[end] == '"') {
    out.assign(text_.substr(begin, end - begin));
    pos_ = end + 1;
    return;
  }
  // The plain prefix is kept, and the loop goes on from the first byte that needs care.
  out.assign(text_.substr(begin, end - begin));
  pos_ = end;
  for (;;) {
    const char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      return;
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
      auto [r, width] = utf8::Decode(text_.substr(pos_));
      // Width 1 marks a bad byte; a U+FFFD really present in the text is three bytes long and is
      // copied as it is.
      if (r == utf8::kRuneError && width == 1) {
        utf8::Append(out, utf8::kRuneError);
      } else {
        out.append(text_.substr(pos_, width));
      }
      pos_ += width;
      continue;
    }
    if (c != '\\') {
      out += c;
      ++pos_;
      continue;
    }
    const char e = text_[pos_ + 1];
    pos_ += 2;
    switch (e) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        char32_t r = Hex4(text_.substr(pos_));
        pos_ += 4;
        if (r >= 0xD800 && r <= 0xDFFF) {
          // A high surrogate followed by an escaped low one is one rune;
          // anything else stands alone and becomes U+FFFD.
          char32_t combined = utf8::kRuneError;
          if (r < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
            char32_t low = Hex4(text_.substr(pos_ + 2));
            if (low >= 0xDC00 && low <= 0xDFFF) {
              combined = 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00);
              pos_ += 6;
            }
          }
          r = combined;
        }
        utf8::Append(out, r);
        break;
      }
      default: out += e; break;  // '"', '\\', '/'
    }
  }
}

bool Reader::NextKey(std::string_view& key) {
  SkipSpace();
  // Taking the comma here lets one call serve the first key and the later ones.
  if (text_[pos_] == ',') {
    ++pos_;
    SkipSpace();
  }
  if (text_[pos_] == '}') {
    ++pos_;
    return false;
  }
  String(key_);
  // The view points into key_, which the next NextKey overwrites, also one for a nested object. A
  // caller that needs the key after decoding the value must copy it.
  key = key_;
  SkipSpace();
  ++pos_;  // ':'
  return true;
}

bool Reader::NextElement() {
  SkipSpace();
  if (text_[pos_] == ',') {
    ++pos_;
    SkipSpace();
  }
  if (text_[pos_] == ']') {
    ++pos_;
    return false;
  }
  return true;
}

void Reader::Mismatch(std::string_view want, std::string_view detail) {
  // Looked at before the value is skipped. The skip below happens even when an error is already
  // recorded, so that binding can go on with the next value.
  const Kind got = Peek();
  if (!error_) {
    std::string where = "value";
    if (!path_.empty()) {
      std::string p;
      // The key "items", index 2 and key "name" give items[2].name. The elements are views, so a
      // pushed key must stay alive until its Pop.
      for (const PathElem& e : path_) {
        if (e.key.empty()) {
          p += fmt::format("[{}]", e.index);
        } else {
          if (!p.empty()) p += '.';
          p += e.key;
        }
      }
      where = fmt::format("field \"{}\"", p);
    }
    std::string what(KindName(got));
    // For an integer the detail is the number's text, as in "number 1.5".
    if (!detail.empty()) what += fmt::format(" {}", detail);
    error_ = Errorf("json: cannot unmarshal {} into {} of type {}", what, where, want);
  }
  Skip();
}

}  // namespace base::json::detail
