#include "base/json_write.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/json_scan.h"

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

// The width of the valid UTF-8 sequence at `p` (of `n` bytes, p[0] >= 0x80),
// or 0 when the first byte does not begin one.
inline std::size_t Utf8Width(const unsigned char* p, std::size_t n) {
  const unsigned b0 = p[0];
  auto cont = [&](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return i < n && p[i] >= lo && p[i] <= hi;
  };
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    // No overlong forms after E0, no surrogates after ED.
    bool ok = b0 == 0xE0 ? cont(1, 0xA0) : b0 == 0xED ? cont(1, 0x80, 0x9F) : cont(1);
    return ok && cont(2) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    bool ok = b0 == 0xF0 ? cont(1, 0x90) : b0 == 0xF4 ? cont(1, 0x80, 0x8F) : cont(1);
    return ok && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

// Output through a pointer into room the caller made: no capacity checks.
struct PtrSink {
  char* p;
  void Put(const char* s, std::size_t n) {
    std::memcpy(p, s, n);
    p += n;
  }
  void Put(char c) { *p++ = c; }
};

struct StringSink {
  std::string& s;
  void Put(const char* data, std::size_t n) { s.append(data, n); }
  void Put(char c) { s += c; }
};

template <typename Sink>
void PutUnicodeEscape(Sink& out, unsigned v) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char buf[6] = {'\\', 'u', kHex[(v >> 12) & 0xF], kHex[(v >> 8) & 0xF], kHex[(v >> 4) & 0xF],
                       kHex[v & 0xF]};
  out.Put(buf, sizeof buf);
}

// Appends the escaped body of a string. With `kRaw` the input is the inside
// of a string from valid JSON text: its escapes are copied as written and the
// first unescaped quote ends it. Returns the index where the body ended.
template <bool kRaw, typename Sink>
std::size_t PutBody(Sink& out, const char* p, std::size_t n) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  std::size_t run = 0;  // start of the bytes not yet appended
  std::size_t i = 0;
  for (;;) {
    i = FindStop(p, i, n);
    if (i == n) break;
    const unsigned c = u[i];
    if (c >= 0x80) {
      // Valid UTF-8 stays in the run; text in other scripts comes in long
      // stretches, so keep going while the bytes stay non-ASCII.
      do {
        std::size_t width = Utf8Width(u + i, n - i);
        bool separator = width == 3 && c == 0xE2 && u[i + 1] == 0x80 && (u[i + 2] & 0xFE) == 0xA8;
        if (width != 0 && !separator) {
          i += width;
          continue;
        }
        out.Put(p + run, i - run);
        PutUnicodeEscape(out, separator ? (u[i + 2] == 0xA8 ? 0x2028u : 0x2029u) : 0xFFFDu);
        i += width != 0 ? width : 1;
        run = i;
      } while (i < n && u[i] >= 0x80);
      continue;
    }
    if constexpr (kRaw) {
      if (c == '"') break;
      if (c == '\\') {
        i += p[i + 1] == 'u' ? 6 : 2;
        continue;
      }
    }
    out.Put(p + run, i - run);
    switch (c) {
      case '"': out.Put("\\\"", 2); break;
      case '\\': out.Put("\\\\", 2); break;
      case '\n': out.Put("\\n", 2); break;
      case '\r': out.Put("\\r", 2); break;
      case '\t': out.Put("\\t", 2); break;
      case '\b': out.Put("\\b", 2); break;
      case '\f': out.Put("\\f", 2); break;
      default: PutUnicodeEscape(out, c); break;  // other controls and <, >, &
    }
    run = ++i;
  }
  out.Put(p + run, i - run);
  return i;
}

}  // namespace

void AppendString(std::string& out, std::string_view s) {
  StringSink sink{out};
  sink.Put('"');
  PutBody<false>(sink, s.data(), s.size());
  sink.Put('"');
}

char* WriteString(char* out, std::string_view s) {
  PtrSink sink{out};
  sink.Put('"');
  PutBody<false>(sink, s.data(), s.size());
  sink.Put('"');
  return sink.p;
}

std::size_t AppendStringPiece(std::string& out, std::string_view s, std::size_t max) {
  std::size_t cut = s.size();
  if (cut > max) {
    // A lead byte among the last three would start a sequence that may run
    // past the cut: the piece ends before it. Without one, no sequence
    // crosses the cut (a sequence is at most four bytes).
    const auto* u = reinterpret_cast<const unsigned char*>(s.data());
    cut = max;
    for (std::size_t back = 1; back <= 3 && back < max; ++back) {
      if (u[max - back] >= 0xC0) {
        cut = max - back;
        break;
      }
    }
  }
  StringSink sink{out};
  PutBody<false>(sink, s.data(), cut);
  return cut;
}

Status AppendCompact(std::string& out, std::string_view raw) {
  std::string why;
  if (!Valid(raw, &why)) return Error(std::move(why));
  const char* p = raw.data();
  const std::size_t n = raw.size();
  for (std::size_t i = 0; i < n;) {
    const char c = p[i];
    if (c == '"') {
      StringSink sink{out};
      sink.Put('"');
      i += 1 + PutBody<true>(sink, p + i + 1, n - i - 1);
      sink.Put('"');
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
