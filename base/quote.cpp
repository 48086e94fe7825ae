/*
 * Turns a byte string into a double-quoted, Go-style literal by decoding one rune at a time and
 * copying, backslash-escaping or hex-escaping it.
 */
#include "base/quote.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace base {
namespace {

// Runes Go's unicode.IsPrint rejects beyond the ASCII controls: C1 controls,
// spaces other than U+0020, format characters, line/paragraph separators,
// private use and noncharacters. Close enough to Go's tables for error texts.
bool IsPrint(char32_t r) {
  // Whatever no test below names counts as printable, so unassigned code points are kept as they
  // are.
  if (r < 0x20 || r == 0x7F) return false;
  if (r < 0x7F) return true;
  if (r >= 0x80 && r <= 0xA0) return false;
  if (r == 0xAD || r == 0x1680 || r == 0x180E || r == 0x202F || r == 0x205F || r == 0x3000) {
    return false;
  }
  if (r >= 0x2000 && r <= 0x200F) return false;
  if (r >= 0x2028 && r <= 0x202E) return false;
  if (r >= 0x2060 && r <= 0x206F) return false;
  if (r == 0xFEFF || (r >= 0xFFF9 && r <= 0xFFFB)) return false;
  if (r >= 0xE000 && r <= 0xF8FF) return false;
  // The mask drops the plane bits and the lowest bit, so it catches the last two code points of
  // each plane: 0x1FFFF & 0xFFFE is 0xFFFE.
  if ((r & 0xFFFE) == 0xFFFE) return false;
  if (r >= 0xF0000) return false;
  return true;
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out = "\"";
  while (!s.empty()) {
    auto [r, width] = utf8::Decode(s);
    // Width 1 tells a bad byte from a genuine U+FFFD, which takes three bytes and is kept as
    // printable.
    if (width == 1 && r == utf8::kRuneError) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[0]));
      s.remove_prefix(1);
      continue;
    }
    std::string_view raw = s.substr(0, width);
    s.remove_prefix(width);
    // Tested before IsPrint, which would let both through unescaped.
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (IsPrint(r)) {
      out += raw;
    } else {
      switch (r) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (r < 0x20 || r == 0x7F) {
            out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
          } else if (r < 0x10000) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
          } else {
            out += fmt::format("\\U{:08x}", static_cast<unsigned>(r));
          }
      }
    }
  }
  out += '"';
  return out;
}

}  // namespace base
