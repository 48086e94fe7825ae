// landrun's log lines on standard error: "[landrun:error] 2006/01/02 15:04:05 msg",
// "[landrun] ..." for info and "[landrun:debug] ..." for debug, the forms
// that scripts around landrun grep for.
#pragma once

#include <string_view>

#include "cmd/landrun/options.h"

namespace landrun {

class Logger {
 public:
  explicit Logger(LogLevel level) : level_(level) {}

  bool enabled(LogLevel level) const { return level <= level_; }

  void Error(std::string_view message) const { Write(LogLevel::kError, message); }
  void Info(std::string_view message) const { Write(LogLevel::kInfo, message); }
  void Debug(std::string_view message) const { Write(LogLevel::kDebug, message); }

 private:
  void Write(LogLevel level, std::string_view message) const;

  LogLevel level_;
};

}  // namespace landrun
