// The landrun command line: `landrun [flags] [--] command [args...]`.
// Parsing checks every word before anything else happens, so a bad command
// line runs nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cmd/landrun/rights.h"

namespace landrun {

enum class LogLevel { kError, kInfo, kDebug };

struct PathArg {
  std::string path;
  PathMode mode;
};

struct Options {
  enum class Action { kRun, kHelp, kVersion };
  Action action = Action::kRun;

  std::vector<PathArg> paths;           // in command-line order
  std::vector<std::uint16_t> bind_tcp;  // --bind-tcp ports
  std::vector<std::uint16_t> connect_tcp;
  std::vector<std::string> env;  // --env values as written
  bool best_effort = false;
  bool unrestricted_network = false;
  bool unrestricted_filesystem = false;
  bool add_exec = false;
  bool ldd = false;
  LogLevel log_level = LogLevel::kError;

  // The command and its arguments: the rest of the parsed words, so an argv
  // terminated by a null pointer is terminated here too.
  std::span<char* const> command;
};

// Returns the value of an environment variable, or nullptr when unset.
using Getenv = std::function<const char*(const char*)>;

// Parses the words after the program name. `getenv` supplies LANDRUN_LOG_LEVEL
// when --log-level is absent.
[[nodiscard]] base::Result<Options> ParseCommandLine(std::span<char* const> args,
                                                     const Getenv& getenv);

// The help text printed for -h and after a command-line error.
std::string_view UsageText();

}  // namespace landrun
