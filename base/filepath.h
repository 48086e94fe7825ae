// Path texts handled the way Go's path/filepath does, for the places where
// the peers expect exactly those results.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace base {

// The shortest equivalent path by purely lexical rules: repeated slashes
// folded, "." elements dropped, ".." resolved against the element before it,
// no trailing slash; an empty result becomes ".".
std::string CleanPath(std::string_view path);

// Joins the non-empty elements with "/" and cleans the result; all empty
// gives "".
std::string JoinPath(std::initializer_list<std::string_view> elems);

}  // namespace base
