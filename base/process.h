// Child processes: spawning with a clean slate (own process group or session,
// default signal dispositions, empty signal mask, no inherited descriptors
// beyond the three standard streams), signalling the whole group, and reaping
// through a pidfd so a wait can be polled beside other descriptors.
//
// Spawn() is the low-level entry for long-lived children that the caller
// talks to through pipes (a language server) or lets go (a daemon). The
// command runner of base/command.h builds on it for run-to-completion jobs.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/fd.h"

namespace base {

// How a process ended.
struct ExitStatus {
  int code = -1;             // the exit status when the process exited on its own, else -1
  int signal = 0;            // the signal that ended it, else 0
  bool core_dumped = false;  // a core was written

  bool success() const { return signal == 0 && code == 0; }
  // "exit status 3", "signal: killed", "signal: aborted (core dumped)".
  std::string Text() const;
};

// The lower-case description of a signal ("killed", "terminated"), or
// "signal N" for one without a name.
std::string SignalDescription(int sig);

enum class StreamMode {
  kNull,     // the null device
  kInherit,  // this process's own stream
  kPipe,     // a pipe whose other end the caller gets from Child
};

enum class ProcessGroup {
  kNewGroup,    // leader of a new process group, so a group kill reaches its jobs
  kNewSession,  // leader of a new session, detached from any terminal (daemons)
};

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is looked up through PATH
  std::string dir;                // working directory; empty: this process's own
  // The complete environment, "NAME=value" each; nullopt: this process's own.
  std::optional<std::vector<std::string>> env;
  StreamMode stdin_mode = StreamMode::kNull;
  StreamMode stdout_mode = StreamMode::kNull;
  StreamMode stderr_mode = StreamMode::kNull;
  // Standard error goes wherever standard output goes (one pipe for both).
  bool stderr_to_stdout = false;
  ProcessGroup group = ProcessGroup::kNewGroup;
};

// A started child. Until it has been reaped, its pid (and so its group id)
// cannot be reused, which makes SignalGroup safe against recycled ids.
// Destroying a Child that was neither reaped nor released kills its group
// and reaps it. All methods are safe from any thread.
class Child {
 public:
  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  ~Child();

  pid_t pid() const;
  // Readable once the process has ended; owned by the Child.
  int pidfd() const;
  // The parent's ends of the pipes asked for in SpawnOptions (else invalid).
  UniqueFd& stdin_pipe();
  UniqueFd& stdout_pipe();
  UniqueFd& stderr_pipe();

  // Sends `sig` to the child's whole process group. Fails with ESRCH text
  // once the child has been reaped.
  [[nodiscard]] Status SignalGroup(int sig);
  // Reaps the child if it has ended; nullopt while it runs.
  [[nodiscard]] Result<std::optional<ExitStatus>> TryWait();
  // Waits for the end (or for `ctx`) and reaps.
  [[nodiscard]] Result<ExitStatus> Wait(const Context& ctx);
  // Gives the child up: a background thread reaps it whenever it ends. The
  // Child is empty afterwards.
  void Release();

  struct State;

 private:
  explicit Child(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
  friend Result<Child> Spawn(SpawnOptions opts);
};

[[nodiscard]] Result<Child> Spawn(SpawnOptions opts);

}  // namespace base
