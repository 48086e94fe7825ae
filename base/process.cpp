/*
 * Turns the way a process ended into text: an exit code as a number, a signal by its description.
 */
#include "base/process.h"

#include <array>

namespace base {

std::string SignalDescription(int sig) {
  // The descriptions peers expect, lower case, indexed by signal number.
  static constexpr std::array<std::string_view, 32> kNames = {
      "",
      "hangup",
      "interrupt",
      "quit",
      "illegal instruction",
      "trace/breakpoint trap",
      "aborted",
      "bus error",
      "floating point exception",
      "killed",
      "user defined signal 1",
      "segmentation fault",
      "user defined signal 2",
      "broken pipe",
      "alarm clock",
      "terminated",
      "stack fault",
      "child exited",
      "continued",
      "stopped (signal)",
      "stopped",
      "stopped (tty input)",
      "stopped (tty output)",
      "urgent I/O condition",
      "CPU time limit exceeded",
      "file size limit exceeded",
      "virtual timer expired",
      "profiling timer expired",
      "window changed",
      "I/O possible",
      "power failure",
      "bad system call",
  };
  // Zero, negative numbers and anything from 32 up fall through to the numeric form, so 34 gives
  // "signal 34".
  if (sig > 0 && sig < static_cast<int>(kNames.size())) return std::string(kNames[sig]);
  return "signal " + std::to_string(sig);
}

std::string ExitStatus::Text() const {
  // A zero `signal` means the process was not ended by one, and only then is `code` used. Signal
  // 11 with a core dump reads "signal: segmentation fault (core dumped)".
  if (signal == 0) return "exit status " + std::to_string(code);
  std::string text = "signal: " + SignalDescription(signal);
  if (core_dumped) text += " (core dumped)";
  return text;
}

}  // namespace base
