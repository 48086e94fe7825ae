/*
 * Builds the whole line in memory, local time first, and hands it to the descriptor directly,
 * without stdio buffering.
 */
#include "base/log.h"

#include <unistd.h>

#include <ctime>

namespace base {

std::string LogTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buf[32];
  std::size_t n = std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
  return std::string(buf, n);
}

void LogLine(std::string_view message) {
  std::string line = LogTimestamp();
  line += ' ';
  line += message;
  // The timestamp's space keeps back() valid for an empty message; a message already ending in a
  // newline gets no second one.
  if (line.back() != '\n') line += '\n';
  [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace base
