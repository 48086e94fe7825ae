/*
 * Starts detached threads and ends the process, flushing stdio by hand because _exit skips the
 * flush that exit would do.
 */
#include "cmd/Pelko/process.h"

#include <unistd.h>

#include <cstdio>
#include <thread>

#include "base/log.h"

namespace pelko {

void fatal(std::string_view message) {
  base::LogLine(message);
  exitNow(1);
}

void exitNow(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

void startTask(std::function<void()> task) { std::thread(std::move(task)).detach(); }

}  // namespace pelko
