// The bridge daemon: listens on SockPath(), answers one request per
// connection, keeps one language server per adapter and workspace root, and
// stops after an idle spell or on SIGINT/SIGTERM.
#pragma once

#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/fd.h"
#include "tools/lsp/adapter.h"
#include "tools/lsp/bridge_wire.h"
#include "tools/lsp/server.h"

namespace lsp {

// Runs the daemon until it stops; fails only when it can't listen.
[[nodiscard]] base::Status RunBridge();

class Bridge {
 public:
  virtual ~Bridge() = default;
  // The answer to one request; every failure is put into the answer.
  [[nodiscard]] virtual BridgeResponse Handle(const BridgeRequest& req) = 0;
  // The running server for `adapter` in `root`, started when there is none
  // (or when the one in the table has died). Exactly one start per key runs
  // at a time; other requests for the key wait for it.
  [[nodiscard]] virtual base::Result<std::shared_ptr<Server>> getServer(const Adapter& adapter,
                                                                        const std::string& root) = 0;
  // When the most recent request began.
  [[nodiscard]] virtual base::Clock::time_point LastActivity() const = 0;
  // Stops every server and empties the table; later starts are refused.
  virtual void Shutdown() = 0;
};

[[nodiscard]] std::unique_ptr<Bridge> NewBridge();

// Serves one accepted connection: reads the request within `read_deadline`,
// answers without a deadline, closes.
void handleConn(Bridge& bridge, const base::Context& ctx, base::UniqueFd conn,
                base::Clock::time_point read_deadline);

}  // namespace lsp
