// Go-style %q quoting: a double-quoted text with Go's escapes, so that error
// texts such as `sandbox "x" not found` read exactly as the peers expect.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Quotes `s` as Go's strconv.Quote does: \a \b \f \n \r \t \v \\ \" escaped,
// other control characters and invalid UTF-8 bytes as \xNN, DEL as \x7f,
// non-printable runes as \uNNNN or \UNNNNNNNN, printable runes kept.
std::string Quote(std::string_view s);

}  // namespace base
