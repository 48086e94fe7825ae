// Minimal UTF-8 decoding shared by the JSON writer and Go-style quoting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base::utf8 {

inline constexpr char32_t kRuneError = 0xFFFD;

// Decodes the rune at the start of `s`. Returns the rune and its width in
// bytes; an invalid or truncated sequence gives {kRuneError, 1}, the way Go's
// utf8.DecodeRuneInString does, so every bad byte is reported on its own.
struct Decoded {
  char32_t rune;
  std::size_t width;
};
Decoded Decode(std::string_view s);

// Appends the UTF-8 encoding of `r` (invalid runes as U+FFFD).
void Append(std::string& out, char32_t r);

}  // namespace base::utf8
