#include "cmd/landrun/logger.h"

#include <unistd.h>

#include <string>

#include "base/log.h"

namespace landrun {

void Logger::Write(LogLevel level, std::string_view message) const {
  if (!enabled(level)) return;
  std::string line = level == LogLevel::kError  ? "[landrun:error] "
                     : level == LogLevel::kInfo ? "[landrun] "
                                                : "[landrun:debug] ";
  line += base::LogTimestamp();
  line += ' ';
  line += message;
  line += '\n';
  // One write, so lines from several processes sharing stderr stay whole.
  [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace landrun
