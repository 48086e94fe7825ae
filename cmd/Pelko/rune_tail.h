// acme's data file takes whole runes only: a UTF-8 sequence cut at the end of
// one write is not joined with the start of the next, so its bytes would turn
// into replacement characters. Chat pieces are cut wherever a read ends.
#pragma once

#include <cstddef>
#include <string_view>

namespace pelko {

// The length of `s` without an incomplete UTF-8 sequence at its end (one that
// more bytes could still complete). Invalid bytes count as complete.
std::size_t completeRunesPrefix(std::string_view s);

}  // namespace pelko
