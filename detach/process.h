// The record of one detached command: identity, start time, end state and
// the ring of its recent output. Shared by the server's detached table, the
// watcher that finishes it and the output sink that writes its ring.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/command.h"
#include "base/context.h"
#include "detach/ring_buffer.h"

namespace detach {

// A snapshot of a record.
struct InfoData {
  int PID = 0;
  std::string Command;
  std::int64_t Started = 0;  // whole seconds since the Unix epoch
  bool Exited = false;
  int ExitCode = 0;
};

class Process {
 public:
  // `cmd` is the local process handle, or null for a command that runs
  // elsewhere (an elevated one).
  Process(int pid, std::string command, std::chrono::system_clock::time_point started,
          std::shared_ptr<RingBuffer> ring, std::shared_ptr<base::Command> cmd);

  const int PID;
  const std::string Command;
  const std::chrono::system_clock::time_point Started;
  const std::shared_ptr<RingBuffer> Ring;
  const std::shared_ptr<base::Command> Cmd;

  InfoData Info() const;
  std::string Output() const;
  // Sends `sig` to the command's whole process group.
  [[nodiscard]] base::Status Signal(int sig) const;

  bool Exited() const;
  // Marks the record ended with `exit_code`, then fires Done. Called once,
  // by the watcher.
  void Finish(int exit_code);
  // Done once the record is final; every present and later waiter sees it.
  const base::Context& Done() const { return done_; }

 private:
  mutable std::mutex mu_;  // guards exited_ and exit_code_, and orders Signal after Finish
  bool exited_ = false;
  int exit_code_ = 0;
  base::Context done_;
  base::CancelFunc fire_done_;
};

}  // namespace detach
