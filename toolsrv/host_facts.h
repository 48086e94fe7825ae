// What the variant conditions of a meta file ask about the host. The process
// answers by default; tests put in their own answers.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace toolsrv {

struct HostFacts {
  std::string os;    // operating system the server is built for, "linux"
  std::string arch;  // processor architecture, "amd64"
  // Value of an environment variable, "" when unset.
  std::function<std::string(const std::string&)> getenv;
  // Whether a file-status query on the path succeeds (links followed).
  std::function<bool(const std::string&)> exists;
  // An executable of that name through PATH.
  std::function<std::optional<std::string>(const std::string&)> lookPath;

  // The server process itself: its build target, environment, files and PATH.
  static const HostFacts& Process();
};

}  // namespace toolsrv
