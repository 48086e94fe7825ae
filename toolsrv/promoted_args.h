// The arguments of a promoted tool call: the server takes the "elevated"
// member for itself and hands the tool the rest.
#pragma once

#include <string>
#include <string_view>

namespace toolsrv {

struct PromotedArgs {
  bool elevated = false;
  std::string text;  // what the tool gets on standard input
};

// When `args` is a JSON object with an "elevated" member, the call is
// elevated for true, "true" or "1", and the tool gets the object without
// that member, written compactly with its keys in ascending byte order and
// numbers as double-precision values. Otherwise `args` goes through
// unchanged, byte for byte, and the call is not elevated.
[[nodiscard]] PromotedArgs SplitPromotedArgs(std::string_view args);

}  // namespace toolsrv
