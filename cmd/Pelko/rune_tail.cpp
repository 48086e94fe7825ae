#include "cmd/Pelko/rune_tail.h"

namespace pelko {
namespace {

// The length of the sequence a lead byte announces; 0 for a continuation
// byte, 1 for ASCII and for bytes that start no sequence.
std::size_t sequenceLength(unsigned char b) {
  if ((b & 0xC0) == 0x80) return 0;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

std::size_t completeRunesPrefix(std::string_view s) {
  // A lead byte more than three bytes from the end starts a complete (or
  // invalid) sequence, so only the last three bytes need a look.
  for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    std::size_t at = s.size() - back;
    std::size_t len = sequenceLength(static_cast<unsigned char>(s[at]));
    if (len == 0) continue;
    return len > back ? at : s.size();
  }
  return s.size();
}

}  // namespace pelko
