// The test side of a Pelko run: a private name-space directory holding a
// fake acme and a fake agent service, and the built program started in it
// as a child with a chosen environment.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tests/fixtures/ninep-fakes/fake_acme.h"
#include "tests/fixtures/ninep-fakes/fake_agent.h"

namespace pelko_test {

// A child process in its own process group, killed with its group and
// reaped when the object goes.
class Child {
 public:
  // Starts `path` with exactly `env`, standard input from /dev/null and
  // standard error into `stderr_file`.
  static std::unique_ptr<Child> Start(const std::string& path,
                                      const std::map<std::string, std::string>& env,
                                      const std::string& stderr_file);
  ~Child();

  pid_t pid() const { return pid_; }
  // The exit status once the child has ended within `timeout`, -1 for a
  // signal; nullopt while it runs.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  bool Running();
  // Open descriptors of the child that are sockets.
  int Sockets() const;

 private:
  explicit Child(pid_t pid) : pid_(pid) {}
  pid_t pid_;
  std::optional<int> status_;
};

// A fresh name-space directory (mode 0700) under /tmp, removed afterwards.
class TempNamespace {
 public:
  // `dir` empty: a new unique directory.
  explicit TempNamespace(std::string dir = {});
  ~TempNamespace();
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

std::string PelkoBinary();

// "YYYY/MM/DD HH:MM:SS " at the start of every line of `log`, and the text
// after the date of the last line.
bool EveryLineDated(std::string_view log);
std::string LastLogMessage(std::string_view log);

}  // namespace pelko_test
