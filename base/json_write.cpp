#include "base/json_write.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/json_scan.h"
#include "base/utf8.h"

namespace base::json {
namespace {

// Bytes that end a run of bytes copied unchanged: controls, the quote, the
// backslash, the three HTML characters, and every non-ASCII byte (checked as
// UTF-8 one sequence at a time).
constexpr std::array<bool, 256> kStops = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[c] = c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&';
  }
  return t;
}();

// The index of the first stop byte at or after `i`, or `n`.
std::size_t FindStop(const char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i space = _mm_set1_epi8(0x20);
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // A signed compare catches both the controls and every byte >= 0x80.
    __m128i m = _mm_cmplt_epi8(v, space);
    m = _mm_or_si128(m, _mm_cmpeq_epi8(v, quote));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(v, backslash));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(v, lt));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(v, gt));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(v, amp));
    if (int mask = _mm_movemask_epi8(m)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  while (i < n && !kStops[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

void AppendUnicodeEscape(std::string& out, unsigned v) {
  static constexpr char kHex[] = "0123456789abcdef";
  char buf[6] = {'\\', 'u', kHex[(v >> 12) & 0xF], kHex[(v >> 8) & 0xF], kHex[(v >> 4) & 0xF],
                 kHex[v & 0xF]};
  out.append(buf, sizeof buf);
}

// Appends the escaped body of a string. With `kRaw` the input is the inside
// of a string from valid JSON text: its escapes are copied as written and the
// first unescaped quote ends it. Returns the index where the body ended.
template <bool kRaw>
std::size_t AppendBody(std::string& out, const char* p, std::size_t n) {
  std::size_t run = 0;  // start of the bytes not yet appended
  std::size_t i = 0;
  for (;;) {
    i = FindStop(p, i, n);
    if (i == n) break;
    const auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x80) {
      auto [r, width] = utf8::Decode(std::string_view(p + i, n - i));
      if (r != utf8::kRuneError || width != 1) {
        if (r != 0x2028 && r != 0x2029) {
          i += width;  // valid UTF-8 stays in the run
          continue;
        }
      }
      out.append(p + run, i - run);
      AppendUnicodeEscape(out, r == 0x2028 || r == 0x2029 ? static_cast<unsigned>(r) : 0xFFFD);
      i += width;
      run = i;
      continue;
    }
    if constexpr (kRaw) {
      if (c == '"') break;
      if (c == '\\') {
        i += p[i + 1] == 'u' ? 6 : 2;
        continue;
      }
    }
    out.append(p + run, i - run);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default: AppendUnicodeEscape(out, c); break;  // other controls and <, >, &
    }
    run = ++i;
  }
  out.append(p + run, i - run);
  return i;
}

}  // namespace

void AppendString(std::string& out, std::string_view s) {
  out += '"';
  AppendBody<false>(out, s.data(), s.size());
  out += '"';
}

Status AppendCompact(std::string& out, std::string_view raw) {
  std::string why;
  if (!Valid(raw, &why)) return Error(std::move(why));
  const char* p = raw.data();
  const std::size_t n = raw.size();
  for (std::size_t i = 0; i < n;) {
    const char c = p[i];
    if (c == '"') {
      out += '"';
      i += 1 + AppendBody<true>(out, p + i + 1, n - i - 1);
      out += '"';
      ++i;
      continue;
    }
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      // Copy a run of number, literal and punctuation bytes at once.
      std::size_t j = i + 1;
      while (j < n && p[j] != '"' && p[j] != ' ' && p[j] != '\t' && p[j] != '\n' && p[j] != '\r') {
        ++j;
      }
      out.append(p + i, j - i);
      i = j;
      continue;
    }
    ++i;
  }
  return Ok();
}

}  // namespace base::json
