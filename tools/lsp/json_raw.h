// Reading JSON as raw text: one value from a byte stream (without waiting for
// anything after it), the members of an object kept as unparsed text, and
// typed fields bound from such members with Go's rules (keys matched without
// regard to case, null leaves a field alone, a wrong type is an error).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace lsp {

// Reads exactly one JSON value from `fd` and returns its text. Bytes after the
// value that came in the same read are dropped (one value per connection or
// stream). Fails on end of stream, invalid JSON, more than `limit` bytes, the
// context ending or the deadline passing ("i/o timeout").
[[nodiscard]] base::Result<std::string> ReadJsonValue(
    const base::Context& ctx, int fd, std::optional<base::Clock::time_point> deadline,
    std::size_t limit = 16 << 20);

struct RawMember {
  std::string key;     // decoded
  std::string_view raw;  // the value's text inside the object
};

// The members of a JSON object in document order, or an error when `json` is
// not a valid object. The views point into `json`.
[[nodiscard]] base::Result<std::vector<RawMember>> ObjectMembers(std::string_view json);

// The elements of a JSON array in order, or an error when `json` is not a
// valid array. The views point into `json`.
[[nodiscard]] base::Result<std::vector<std::string_view>> ArrayElements(std::string_view json);

// Binders for one member's raw text into a field named `field` (used in the
// error text). null leaves the field unchanged.
[[nodiscard]] base::Status BindString(std::string_view raw, std::string_view field, std::string& out);
[[nodiscard]] base::Status BindInt(std::string_view raw, std::string_view field, std::int64_t& out);
[[nodiscard]] base::Status BindBool(std::string_view raw, std::string_view field, bool& out);

// True when `a` and `b` are equal ignoring ASCII case (how keys are matched).
[[nodiscard]] bool KeyEquals(std::string_view a, std::string_view b);

// `text` as a JSON string literal.
[[nodiscard]] std::string JsonQuote(std::string_view text);

}  // namespace lsp
