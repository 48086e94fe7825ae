#include "toolsrv/rate_limit.h"

#include <fmt/format.h>

#include <utility>

namespace toolsrv {
namespace {

// Rounds to the nearest whole second, halves away from zero.
std::chrono::seconds roundToSecond(std::chrono::nanoseconds d) {
  using std::chrono::seconds;
  const auto half = std::chrono::milliseconds(500);
  return d < d.zero() ? -std::chrono::duration_cast<seconds>(-d + half)
                      : std::chrono::duration_cast<seconds>(d + half);
}

// A whole number of seconds the way durations are usually printed: 1h2m3s,
// 4m59s, 5m0s, 42s, 0s.
std::string formatSeconds(std::chrono::seconds d) {
  long long s = d.count();
  std::string out;
  if (s < 0) {
    out = "-";
    s = -s;
  }
  if (s >= 3600) return out + fmt::format("{}h{}m{}s", s / 3600, s / 60 % 60, s % 60);
  if (s >= 60) return out + fmt::format("{}m{}s", s / 60, s % 60);
  return out + fmt::format("{}s", s);
}

}  // namespace

std::string RateLimitedError::Error() const {
  return "rate limited: too many validation failures, blocked for " + formatSeconds(Remaining);
}

RateLimiter::RateLimiter(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

std::optional<RateLimitedError> RateLimiter::checkRateLimit() {
  std::lock_guard lock(rateLimitMu);
  const auto now = now_();
  if (now < blockedUntil) return RateLimitedError{roundToSecond(blockedUntil - now)};
  return std::nullopt;
}

void RateLimiter::recordValidationFailure() {
  std::lock_guard lock(rateLimitMu);
  const auto now = now_();
  // Compared as "lastFailure before now minus the window": now minus the
  // earliest time would overflow.
  if (lastFailure < now - kChainWindow) validationFailures = 0;
  ++validationFailures;
  lastFailure = now;
  if (validationFailures >= kFailuresToBlock) {
    blockedUntil = now + kBlockLength;
    validationFailures = 0;
  }
}

}  // namespace toolsrv
