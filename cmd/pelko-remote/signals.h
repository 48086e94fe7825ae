// The shutdown signals: the first SIGINT or SIGTERM cancels the root token,
// and from then on neither signal does anything.
#pragma once

#include "base/context.h"

namespace pelkoremote {

// Blocks SIGINT and SIGTERM and starts the task that waits for the first of
// them and then calls `cancel`. Call it before any other thread starts, so
// that every thread inherits the blocked mask and no signal reaches a thread
// whose default action would end the process.
//
// A blocked mask survives exec: whoever starts a child must give it an empty
// signal mask and the default dispositions of SIGINT, SIGTERM and SIGPIPE
// (which main ignores), or the child could never be interrupted.
void CancelOnShutdownSignals(base::CancelFunc cancel);

}  // namespace pelkoremote
