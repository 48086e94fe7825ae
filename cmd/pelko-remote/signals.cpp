#include "cmd/pelko-remote/signals.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace pelkoremote {

void CancelOnShutdownSignals(base::CancelFunc cancel) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // The kernel keeps at most one pending instance of each signal while it is
  // blocked: the one-signal queue. Signals after the first stay blocked and
  // pending, which is to say they do nothing.
  std::thread([set, cancel = std::move(cancel)] {
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    cancel();
  }).detach();
}

}  // namespace pelkoremote
