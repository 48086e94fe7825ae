// Durations written the way Go prints them ("30s", "1.5s", "100ms", "2m0s"),
// the form this project's error texts use.
#pragma once

#include <chrono>
#include <string>

namespace base {

[[nodiscard]] std::string DurationText(std::chrono::nanoseconds d);

}  // namespace base
