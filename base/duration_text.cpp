/*
 * Turns a nanosecond count into text, choosing ns, µs or ms below one second and h, m and s parts
 * from there on. Fixed() supplies the decimal fraction.
 */
#include "base/duration_text.h"

#include <cstdint>

namespace base {
namespace {

// `v` in units of 10^`digits`, as "<int>[.<frac without trailing zeros>]".
std::string Fixed(std::uint64_t v, int digits) {
  // The fraction is padded to full width before zeros are trimmed: 1050 with 3 digits gives "50",
  // then "050", then "1.05".
  std::uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  std::string out = std::to_string(v / scale);
  std::uint64_t frac = v % scale;
  if (frac != 0) {
    std::string f = std::to_string(frac);
    f.insert(0, static_cast<std::size_t>(digits) - f.size(), '0');
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out;
}

}  // namespace

std::string DurationText(std::chrono::nanoseconds d) {
  std::int64_t ns = d.count();
  if (ns == 0) return "0s";
  std::string sign = ns < 0 ? "-" : "";
  // Negated as unsigned, because the most negative int64 has no positive counterpart.
  std::uint64_t u = ns < 0 ? 0 - static_cast<std::uint64_t>(ns) : static_cast<std::uint64_t>(ns);
  if (u < 1000) return sign + std::to_string(u) + "ns";
  if (u < 1000000) return sign + Fixed(u, 3) + "µs";
  if (u < 1000000000) return sign + Fixed(u, 6) + "ms";
  std::uint64_t total_s = u / 1000000000;
  std::uint64_t h = total_s / 3600, m = (total_s / 60) % 60;
  // Seconds within the minute, fraction included: 90.5 s gives "1m30.5s", one hour "1h0m0s".
  std::string secs = Fixed(u % 60000000000, 9) + "s";
  if (h > 0) return sign + std::to_string(h) + "h" + std::to_string(m) + "m" + secs;
  if (m > 0) return sign + std::to_string(m) + "m" + secs;
  return sign + secs;
}

}  // namespace base
