// The compact JSON writer with the escaping of the wire: inside strings "<",
// ">" and "&" become \u003c, \u003e and \u0026, U+2028 and U+2029 become
// \u2028 and \u2029, and every byte that is not part of valid UTF-8 becomes
// \ufffd. Record members are written in declared order, map keys in
// ascending byte order. Everything appends to a caller's buffer, so a hot
// path can keep one buffer and write each message with one system call.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "base/error.h"
#include "base/json_record.h"

namespace base::json {

// Appends `s` as a quoted JSON string.
void AppendString(std::string& out, std::string_view s);

// The most bytes WriteString can write for an input of `n` bytes: every
// byte escaped as \uXXXX, and the quotes.
constexpr std::size_t MaxStringSize(std::size_t n) { return 6 * n + 2; }

// Writes `s` as a quoted JSON string at `out`, which has room for
// MaxStringSize(s.size()) bytes, and gives the end of what it wrote. For hot
// paths that keep one buffer for many messages.
char* WriteString(char* out, std::string_view s);

// Appends the escaped inside of a JSON string (no quotes) for the longest
// prefix of `s` of at most `max` bytes (max >= 4) that ends between UTF-8
// sequences, and gives that prefix's length. Escaping a long text piece
// after piece this way, between two quotes, gives exactly AppendString's
// output while only one piece is held escaped at a time.
std::size_t AppendStringPiece(std::string& out, std::string_view s, std::size_t max);

// Appends the JSON value `raw` compacted: white space between tokens
// dropped, strings given the wire's escaping, escapes already present kept
// as written. Fails, appending nothing, when `raw` is not one JSON value.
[[nodiscard]] Status AppendCompact(std::string& out, std::string_view raw);

namespace detail {

template <typename T>
bool IsEmpty(const T& v) {
  if constexpr (std::is_same_v<T, bool>) return !v;
  else if constexpr (std::is_integral_v<T>) return v == 0;
  else if constexpr (kIsOptional<T>) return !v.has_value();
  else if constexpr (Record<T>) return false;
  else return v.empty();
}

template <typename T>
Status EncodeValue(std::string& out, const T& v);

template <Record T>
Status EncodeRecord(std::string& out, const T& v) {
  constexpr auto fields = T::JsonFields();
  out += '{';
  bool first = true;
  Status st;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& field) {
          if (!st) return;
          const auto& member = v.*(field.member);
          if ((field.flags & kOmitEmpty) && IsEmpty(member)) return;
          if (!first) out += ',';
          first = false;
          AppendString(out, field.name);
          out += ':';
          st = EncodeValue(out, member);
        };
        (one(f), ...);
      },
      fields);
  out += '}';
  return st;
}

template <typename T>
Status EncodeValue(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, Raw>) {
    if (v.empty()) {
      out += "null";
      return Ok();
    }
    return AppendCompact(out, v.text);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    AppendString(out, v);
  } else if constexpr (kIsOptional<T>) {
    if (!v) {
      out += "null";
      return Ok();
    }
    return EncodeValue(out, *v);
  } else if constexpr (kIsVector<T>) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out += ',';
      if (Status st = EncodeValue(out, v[i]); !st) return st;
    }
    out += ']';
  } else if constexpr (kIsStringMap<T>) {
    // std::map keeps its keys in ascending byte order already.
    out += '{';
    bool first = true;
    for (const auto& [key, value] : v) {
      if (!first) out += ',';
      first = false;
      AppendString(out, key);
      out += ':';
      if (Status st = EncodeValue(out, value); !st) return st;
    }
    out += '}';
  } else if constexpr (Record<T>) {
    return EncodeRecord(out, v);
  } else {
    static_assert(sizeof(T) == 0, "this type cannot be written as JSON");
  }
  return Ok();
}

}  // namespace detail

// Appends `v` as compact JSON. Only a Raw member holding text that is not
// JSON can make it fail; `out` then holds a partial value.
template <typename T>
[[nodiscard]] Status EncodeTo(std::string& out, const T& v) {
  return detail::EncodeValue(out, v);
}

template <typename T>
[[nodiscard]] Result<std::string> Encode(const T& v) {
  std::string out;
  if (Status st = EncodeTo(out, v); !st) return std::move(st).error();
  return out;
}

}  // namespace base::json
