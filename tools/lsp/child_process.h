// Starting a child process with posix_spawn: PATH lookup, working directory,
// standard streams from given descriptors (or the null device), its own
// process group or session, and a pidfd to wait on.
#pragma once

#include <sys/types.h>

#include <utility>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/fd.h"

namespace lsp {

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH
  std::string cwd;                // empty: the caller's
  // The whole environment as "NAME=value"; absent: the caller's.
  std::optional<std::vector<std::string>> env;
  // Descriptors for the child's standard streams; -1 means the null device.
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  // A new session makes the child lead its own group, with no terminal, so it
  // outlives the caller's group and its signals; else a new process group.
  bool new_session = false;
};

class Child {
 public:
  Child() = default;
  Child(pid_t pid, base::UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
  Child(Child&& o) noexcept
      : pid_(std::exchange(o.pid_, -1)), pidfd_(std::move(o.pidfd_)), reaped_(o.reaped_.load()) {}

  [[nodiscard]] pid_t pid() const { return pid_; }
  // True once the process has ended (not yet reaped, or reaped by Wait).
  [[nodiscard]] bool Exited() const;
  // Waits for the end and reaps; the wait status, or the context's error.
  [[nodiscard]] base::Result<int> Wait(const base::Context& ctx);
  // Signals the child's whole process group.
  void KillGroup(int sig) const;

 private:
  pid_t pid_ = -1;
  base::UniqueFd pidfd_;
  std::atomic<bool> reaped_{false};
};

[[nodiscard]] base::Result<Child> Spawn(const SpawnOptions& opts);

// A pipe whose ends are close-on-exec.
struct Pipe {
  base::UniqueFd read;
  base::UniqueFd write;
};
[[nodiscard]] base::Result<Pipe> MakePipe();

}  // namespace lsp
