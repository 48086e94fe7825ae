// The command runner: runs one program to its end with its standard output
// and standard error in one pipe that is copied into a Writer as data
// arrives, standard input fed from a text (or the null device), a cancel
// hook tied to a Context, and a grace period that bounds how long the end of
// the output is awaited once the process has ended.
#pragma once

#include <poll.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/process.h"
#include "base/writer.h"

namespace base {

struct CommandOptions {
  std::vector<std::string> argv;  // argv[0] is looked up through PATH
  std::string dir;                // empty: this process's own directory
  std::vector<std::string> env;   // the complete environment, "NAME=value" each
  // Fed to standard input and then closed; empty means the null device. A
  // command that stops reading early is no error.
  std::string stdin_text;
  // Receives standard output and standard error in the order written; null
  // sends both to the null device. Called only from the thread in Wait().
  Writer* output = nullptr;
  ProcessGroup group = ProcessGroup::kNewGroup;
  // Runs (on the cancelling thread) when the Context is done before the
  // process has been reaped; empty means SIGKILL to the whole group.
  std::function<void()> cancel;
  // How long Wait() awaits the end of the output after the process has
  // ended; zero waits without bound.
  Clock::duration grace{0};
};

// One turn of a command's wait loop: the descriptors to poll and the
// longest wait (-1: none). A thread that polls other descriptors beside a
// command, or many commands at once, runs the loop itself a turn at a time.
struct CommandTurn {
  pollfd fds[4] = {};
  int count = 0;
  int timeout_ms = -1;
};

class Command {
 public:
  // Starts the program; refused with the Context's reason when it is done.
  [[nodiscard]] static Result<std::shared_ptr<Command>> Start(const Context& ctx,
                                                              CommandOptions opts);
  virtual ~Command() = default;

  virtual pid_t pid() const = 0;
  // Copies output and feeds input until the process has ended and its output
  // has reached its end (or the grace period ran out), then reaps. Call once,
  // from one thread. Ok only for exit status 0 with all output read; else
  // "exit status N", "signal: killed", or the runner's own failure.
  [[nodiscard]] virtual Status Wait() = 0;
  // Wait() a turn at a time: poll NextTurn()'s descriptors (for at most its
  // timeout), then hand the polled turn to HandleTurn, which reads output
  // through `buf` and gives Wait()'s result once the command is finished.
  // One thread at a time; the loop may move to another thread between turns.
  [[nodiscard]] virtual CommandTurn NextTurn() = 0;
  [[nodiscard]] virtual std::optional<Status> HandleTurn(const CommandTurn& turn,
                                                         std::span<char> buf) = 0;
  // After Wait(): how the process ended.
  virtual ExitStatus exit_status() const = 0;

  // Both may be called from any thread while Wait() runs.
  virtual void RemoveCancelHook() = 0;
  virtual void SetGracePeriod(Clock::duration grace) = 0;
  // Sends `sig` to the whole process group; fails once the process is reaped.
  [[nodiscard]] virtual Status SignalGroup(int sig) = 0;
};

}  // namespace base
