#include "base/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "base/quote.h"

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
  if (sig > 0 && sig < static_cast<int>(kNames.size())) return std::string(kNames[sig]);
  return "signal " + std::to_string(sig);
}

std::string ExitStatus::Text() const {
  if (signal == 0) return "exit status " + std::to_string(code);
  std::string text = "signal: " + SignalDescription(signal);
  if (core_dumped) text += " (core dumped)";
  return text;
}

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

Result<std::string> LookPath(std::string_view name) {
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    if (IsExecutableFile(path)) return path;
    return Errorf("exec: {}: {}", Quote(name), ErrnoText(errno ? errno : ENOENT));
  }
  const char* env = std::getenv("PATH");
  std::string_view dirs = env ? env : "";
  while (true) {
    auto colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + std::string(name);
    if (!name.empty() && IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return Errorf("exec: {}: executable file not found in $PATH", Quote(name));
}

}  // namespace base
