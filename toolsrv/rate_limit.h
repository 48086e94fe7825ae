// The screening rate limiter: a client whose commands keep hitting the
// dangerous-command patterns is refused every screened command for a while.
// The Server holds one for its whole life, shared by all its connections.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace toolsrv {

// The refusal while a block is active.
struct RateLimitedError {
  // Time left until the block ends, in whole seconds.
  std::chrono::seconds Remaining;

  // "rate limited: too many validation failures, blocked for 4m59s".
  [[nodiscard]] std::string Error() const;
};

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  // A refusal more than this long after the previous one starts a new chain.
  static constexpr Clock::duration kChainWindow = std::chrono::seconds(60);
  // Refusals in one chain that start a block.
  static constexpr int kFailuresToBlock = 5;
  static constexpr Clock::duration kBlockLength = std::chrono::seconds(300);

  // `now` reads the monotonic clock; tests pass one they move by hand.
  explicit RateLimiter(std::function<Clock::time_point()> now = Clock::now);

  // The refusal while blocked, else nothing. Nothing is reset when a block ends.
  [[nodiscard]] std::optional<RateLimitedError> checkRateLimit();

  // Counts one refusal; the fifth of a chain starts a block.
  void recordValidationFailure();

 private:
  std::function<Clock::time_point()> now_;

  // Guards validationFailures, lastFailure and blockedUntil.
  std::mutex rateLimitMu;
  int validationFailures = 0;
  // The earliest time, so that the first refusal always starts a chain.
  Clock::time_point lastFailure = Clock::time_point::min();
  Clock::time_point blockedUntil = Clock::time_point::min();
};

}  // namespace toolsrv
