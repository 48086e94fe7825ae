// The side of symlocate that reaches the bridge daemon, starting it when its
// pid file names no live process. Keeps no state between calls.
#pragma once

#include <string>

#include "base/error.h"
#include "tools/lsp/bridge_wire.h"

namespace lsp {

// The raw "result" of the daemon's answer (empty when it has none), or an
// error: "start bridge: ...", "restart bridge: ...", the daemon's own text.
[[nodiscard]] base::Result<std::string> ClientRequest(const BridgeRequest& req);

// The steps of ClientRequest, for tests.
// True when the pid file holds exactly a decimal id of a process we may signal.
[[nodiscard]] bool bridgeRunning();
// Starts this executable with "--bridge" in a session of its own and waits
// (50 checks, 100 ms apart) for its socket file to appear.
[[nodiscard]] base::Status startBridge();
// One connection: connect (5 s), check the daemon runs as our user, write the
// request, read the answer, all within 60 s.
[[nodiscard]] base::Result<BridgeResponse> sendRequest(const BridgeRequest& req);

}  // namespace lsp
