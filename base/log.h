// Dated log lines on standard error, in the "2006/01/02 15:04:05 " form that
// the programs' users grep for.
#pragma once

#include <string>
#include <string_view>

namespace base {

// The local date and time as "YYYY/MM/DD HH:MM:SS".
std::string LogTimestamp();

// Writes "<timestamp> <message>\n" to standard error in one write.
void LogLine(std::string_view message);

}  // namespace base
