// The simple Unicode lower-case mapping: one code point to one code point,
// without the language- or context-dependent rules of the full mapping.
#pragma once

#include <string>
#include <string_view>

namespace base {

// The simple lower-case mapping of `r`; code points without one (and values
// that are no code point) come back unchanged. U+0130 gives 'i', U+212A 'k'.
[[nodiscard]] char32_t SimpleLower(char32_t r);

}  // namespace base
