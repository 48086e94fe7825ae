// The watcher of detached commands: one thread that runs the wait loops of
// every command handed to it in one poll and reads their output through one
// shared buffer, so a detached command costs neither a thread nor a read
// buffer of its own, only its ring.
#pragma once

#include <functional>
#include <memory>

#include "base/command.h"
#include "base/error.h"

namespace detach {

// Takes over `cmd`'s wait loop (the caller stops running it) and runs it to
// the end, then calls `finished` with Wait()'s result on the watcher thread,
// so `finished` must not block. The thread starts with the first command.
void Watch(std::shared_ptr<base::Command> cmd, std::function<void(const base::Status&)> finished);

}  // namespace detach
