// Lexical path joining and cleaning with the rules of Go's path package, so
// that joined paths read the same as the peers' (no file system access).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace base {

// The shortest path equal to `path` by purely lexical processing: repeated
// slashes become one, "." elements go, ".." removes the element before it
// (and is dropped right after the root), no trailing slash. "" gives ".".
[[nodiscard]] std::string CleanPath(std::string_view path);

// The non-empty elements joined with "/" and cleaned; "" when all are empty.
[[nodiscard]] std::string JoinPath(std::initializer_list<std::string_view> elements);

}  // namespace base
