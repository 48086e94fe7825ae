// The one-shot detach request of a running command. It can be raised once;
// raising it again reports false, so a second "detach" while the first is
// pending, or any "detach" for a command started to detach at once, answers
// false. Its descriptor becomes readable once raised, for the command's poll.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "base/fd.h"

namespace toolsrv {

class detachSignal {
 public:
  detachSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  // Puts the request without waiting; true when this call put it.
  bool TryRaise() {
    if (raised_.exchange(true)) return false;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd_.get(), &one, sizeof one);
    return true;
  }
  int fd() const { return fd_.get(); }

 private:
  std::atomic<bool> raised_{false};
  base::UniqueFd fd_;
};

}  // namespace toolsrv
