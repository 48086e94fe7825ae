// Screening of command texts against a fixed list of dangerous-command
// patterns, in front of the sandbox: a coarse filter, not a replacement.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "toolsrv/rate_limit.h"

namespace toolsrv {

// No error when `code` may run; the RateLimitedError text while `limiter`
// blocks (the text is then not examined and nothing is counted); or
// "dangerous pattern detected" when a pattern matched, which `limiter` counts.
// Patterns for bash apply when `language` is "bash" or "".
[[nodiscard]] base::Status ValidateCode(RateLimiter& limiter, std::string_view code,
                                        std::string_view language);

// True when a pattern for `language` matches `code` (no rate limit involved).
[[nodiscard]] bool matchesDangerousPattern(std::string_view code, std::string_view language);

// The text the patterns see: each character lower-cased with the simple
// Unicode mapping, then each run of tab, line feed, form feed, carriage
// return and space made one space.
[[nodiscard]] std::string normaliseCommand(std::string_view code);

}  // namespace toolsrv
