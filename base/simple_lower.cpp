#include "base/simple_lower.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace base {
namespace {

// Code points first, first+stride, ..., last map to themselves plus delta;
// with stride 2 the ones in between (already lower case) are left alone.
struct LowerRange {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint32_t stride;
};

constexpr LowerRange kLowerRanges[] = {
#include "base/simple_lower_table.inc"
};

}  // namespace

char32_t SimpleLower(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + ('a' - 'A') : r;
  // The first range whose last code point is not below r is the only one that can hold it.
  const auto* it = std::lower_bound(std::begin(kLowerRanges), std::end(kLowerRanges), r,
                                    [](const LowerRange& range, char32_t c) { return range.last < c; });
  if (it == std::end(kLowerRanges) || r < it->first || (r - it->first) % it->stride != 0) return r;
  return static_cast<char32_t>(static_cast<std::int32_t>(r) + it->delta);
}

}  // namespace base
