// The JSON-RPC 2.0 request loop: reads requests from one descriptor,
// dispatches each by method name, and answers on another, one message per
// line. Standard-stream mode runs one loop over standard input and output;
// socket mode runs one per connection against the same Service.
#pragma once

#include <string>
#include <tuple>

#include "base/context.h"
#include "base/json_record.h"
#include "toolsrv/server.h"

namespace pelkoremote {

// One request. "id" and "params" stay raw: the id is echoed as sent and each
// method binds its own parameters.
struct RpcRequest {
  base::json::Raw JSONRPC;  // ignored, so any value (or none) is accepted
  base::json::Raw ID;       // absent means null
  std::string Method;   // compared byte for byte
  base::json::Raw Params;
  static constexpr auto JsonFields() {
    using base::json::Member;
    return std::tuple{Member("jsonrpc", &RpcRequest::JSONRPC), Member("id", &RpcRequest::ID),
                      Member("method", &RpcRequest::Method), Member("params", &RpcRequest::Params)};
  }
};

// What every loop of the process shares.
struct Service {
  base::Context root;         // the root cancellation token
  toolsrv::Server* server;    // the one Server
  std::string cwd_flag;       // --cwd exactly as written, for host_info
};

// Serves until the input ends, or until a read fails after the root token
// was cancelled; writes nothing after that. Every request gets exactly one
// answer, in order; a failed write loses that answer and serving goes on.
// Neither descriptor is closed. `io` cancels waits for reading and writing:
// standard-stream mode passes a token that is never cancelled, so it serves
// until its input ends; socket mode passes the root token.
void serveRPC(const Service& service, int in_fd, int out_fd, const base::Context& io);

}  // namespace pelkoremote
