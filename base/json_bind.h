// Binding records from raw JSON text, with the reading rules of the wire:
// keys match regardless of letter case (an exact match wins), unknown keys
// are ignored, absent keys leave members as they were, null leaves scalars
// alone, and types are strict: an integer member takes only a JSON integer
// in range, a string member only a JSON string.
//
// A mismatch does not stop the binding: the remaining members are still
// bound, and the first mismatch is reported with where it happened:
//   json: cannot unmarshal string into field "timeout" of type integer
#pragma once

#include <charconv>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "base/json_record.h"
#include "base/json_scan.h"

namespace base::json {
namespace detail {

enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

// Walks a text that the scanner has accepted. Never fails on syntax; records
// the first type mismatch for the binder.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Kind Peek();
  // Consumes one value and gives its exact text.
  std::string_view Skip();
  bool Bool();
  // The text of the number at hand, without consuming it.
  std::string_view PeekNumber();
  // Decodes a string: escapes resolved, each byte of invalid UTF-8 and each
  // lone surrogate as U+FFFD.
  void String(std::string& out);

  // Objects: BeginObject, then NextKey and one value per key until false.
  void BeginObject() { ++pos_; }
  bool NextKey(std::string_view& key);
  // Arrays: BeginArray, then NextElement and one value each until false.
  void BeginArray() { ++pos_; }
  bool NextElement();

  void PushKey(std::string_view key) { path_.push_back({key, 0}); }
  void PushIndex(std::size_t index) { path_.push_back({{}, index}); }
  void Pop() { path_.pop_back(); }
  // Records "cannot unmarshal <got> into <where> of type <want>" (the first
  // one only) and consumes the value.
  void Mismatch(std::string_view want, std::string_view detail = {});
  const std::optional<Error>& error() const { return error_; }

 private:
  struct PathElem {
    std::string_view key;  // empty for a list index
    std::size_t index;
  };
  void SkipSpace();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string key_;
  std::vector<PathElem> path_;
  std::optional<Error> error_;
};

// Go's case folding of keys: ASCII letters, and the four other runes that
// fold onto ASCII letters (U+0130, U+0131, U+017F, U+212A).
bool FoldEqual(std::string_view key, std::string_view name);

template <typename T>
constexpr std::string_view TypeName() {
  if constexpr (std::is_same_v<T, std::string>) return "string";
  else if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_integral_v<T>) return "integer";
  else if constexpr (kIsVector<T>) return "list";
  else if constexpr (kIsOptional<T>) return TypeName<typename T::value_type>();
  else return "object";
}

template <typename T>
void DecodeInteger(Reader& r, T& out) {
  std::string_view text = r.PeekNumber();
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars accepts neither a fraction nor an exponent nor "-" for an
  // unsigned type, so anything but the whole text is a mismatch.
  if (ec != std::errc() || end != text.data() + text.size()) {
    r.Mismatch("integer", text);
    return;
  }
  r.Skip();
  out = v;
}

template <typename T>
void DecodeValue(Reader& r, T& out);

template <Record T, typename F>
bool BindField(Reader& r, T& out, const F& field, std::string_view key, bool exact) {
  if (exact ? key != field.name : !FoldEqual(key, field.name)) return false;
  r.PushKey(field.name);
  DecodeValue(r, out.*(field.member));
  r.Pop();
  return true;
}

template <Record T>
void DecodeRecord(Reader& r, T& out) {
  constexpr auto fields = T::JsonFields();
  r.BeginObject();
  std::string_view key;
  while (r.NextKey(key)) {
    bool bound = std::apply(
        [&](const auto&... f) { return (BindField(r, out, f, key, true) || ...); }, fields);
    if (!bound) {
      bound = std::apply(
          [&](const auto&... f) { return (BindField(r, out, f, key, false) || ...); }, fields);
    }
    if (!bound) r.Skip();
  }
}

template <typename T>
void DecodeValue(Reader& r, T& out) {
  const Kind kind = r.Peek();
  if constexpr (std::is_same_v<T, Raw>) {
    out.text.assign(r.Skip());
  } else if constexpr (kIsOptional<T>) {
    if (kind == Kind::kNull) {
      r.Skip();
      out.reset();
    } else {
      if (!out) out.emplace();
      DecodeValue(r, *out);
    }
  } else if (kind == Kind::kNull) {
    // null leaves a scalar or record alone and empties a list or map.
    r.Skip();
    if constexpr (kIsVector<T> || kIsStringMap<T>) out.clear();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (kind == Kind::kString) r.String(out); else r.Mismatch(TypeName<T>());
  } else if constexpr (std::is_same_v<T, bool>) {
    if (kind == Kind::kBool) out = r.Bool(); else r.Mismatch(TypeName<T>());
  } else if constexpr (std::is_integral_v<T>) {
    if (kind == Kind::kNumber) DecodeInteger(r, out); else r.Mismatch(TypeName<T>());
  } else if constexpr (kIsVector<T>) {
    if (kind != Kind::kArray) return r.Mismatch(TypeName<T>());
    out.clear();
    r.BeginArray();
    while (r.NextElement()) {
      r.PushIndex(out.size());
      DecodeValue(r, out.emplace_back());
      r.Pop();
    }
  } else if constexpr (kIsStringMap<T>) {
    if (kind != Kind::kObject) return r.Mismatch(TypeName<T>());
    r.BeginObject();
    std::string_view key;
    while (r.NextKey(key)) {
      std::string name(key);
      r.PushKey(name);
      DecodeValue(r, out[name]);
      r.Pop();
    }
  } else if constexpr (Record<T>) {
    if (kind == Kind::kObject) DecodeRecord(r, out); else r.Mismatch(TypeName<T>());
  } else {
    static_assert(sizeof(T) == 0, "this type cannot be bound from JSON");
  }
}

}  // namespace detail

// Binds `text` (one JSON value) into `out`, which keeps what it held where
// the text says nothing. On a mismatch everything else is still bound.
template <typename T>
[[nodiscard]] Status BindInto(std::string_view text, T& out) {
  std::string why;
  if (!Valid(text, &why)) return Error(std::move(why));
  detail::Reader reader(text);
  detail::DecodeValue(reader, out);
  if (reader.error()) return *reader.error();
  return Ok();
}

// Binds `text` into a fresh record: absent keys leave members empty.
template <typename T>
[[nodiscard]] Result<T> Bind(std::string_view text) {
  T out{};
  if (Status st = BindInto(text, out); !st) return std::move(st).error();
  return out;
}

}  // namespace base::json
