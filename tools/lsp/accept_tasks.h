// The daemon's connection tasks: threads that each accept a connection and
// serve it themselves. At least one task waits in accept at any time: the
// task that takes a connection starts another first when none would be left
// waiting, then serves its connection, and afterwards waits in accept again
// unless enough tasks do. So every connection has a task of its own that it
// reaches without a hand-over between threads, and one lookup after another
// starts no thread at all.
#pragma once

#include <functional>
#include <memory>

#include "base/context.h"
#include "base/fd.h"

namespace lsp {

class AcceptTasks {
 public:
  // Gets each accepted connection with the time it was accepted; runs on
  // the task that accepted it, any number at once.
  using Serve = std::function<void(base::UniqueFd conn, base::Clock::time_point accepted)>;

  // Starts the first task on `listen_fd` (non-blocking, the caller's; it
  // must stay open until StopAccepting returns). Once `ctx` is done the
  // tasks take what is queued and stop accepting; when accepting fails
  // for another reason, `failed` runs once.
  [[nodiscard]] static std::unique_ptr<AcceptTasks> Start(base::Context ctx, int listen_fd,
                                                          Serve serve,
                                                          std::function<void()> failed);
  // Waits for every task to end, so destroy it only once `ctx` is done.
  virtual ~AcceptTasks() = default;

  // Returns when no task is in accept any more, nor will be: from then on
  // the listener may be closed. Call once `ctx` is done.
  virtual void StopAccepting() = 0;
  // StopAccepting, then returns when every task has ended.
  virtual void Wait() = 0;
};

}  // namespace lsp
