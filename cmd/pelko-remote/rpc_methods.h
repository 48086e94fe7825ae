// The method table of the request loop. A method is a row in the table of
// rpc_methods.cpp and a handler that turns one Call into one Reply; a name
// that is not in the table is a tool call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json_bind.h"
#include "base/json_write.h"
#include "cmd/pelko-remote/rpc.h"
#include "toolsrv/output_stream.h"

namespace pelkoremote {

// Why a request failed. Each maps to one JSON-RPC error code, written in one
// place (rpc_writer.cpp).
enum class Fault {
  kParse,      // -32700: the value could not be read as a request
  kParams,     // -32602: "params" does not fit the method's record
  kOperation,  // -32000: the operation failed
};

// A tool result still to be escaped: a command's output can be 10 MiB, so
// the writer escapes it straight onto the stream, a piece at a time,
// instead of holding its JSON (up to six times as long) in memory.
struct ToolText {
  std::string text;
  bool is_error = false;
};

// The one answer to a request: a result, or a fault and its message.
struct Reply {
  std::string result;  // compact JSON, escaped for the wire
  std::optional<Fault> fault;
  std::string message;
  std::optional<ToolText> tool;  // when set, the result is this tool result

  // `json` must already be compact JSON from base::json's writer.
  static Reply Json(std::string json) { return Reply{std::move(json), std::nullopt, {}, {}}; }
  static Reply ToolResult(std::string text, bool is_error) {
    return Reply{{}, std::nullopt, {}, ToolText{std::move(text), is_error}};
  }
  static Reply Text(std::string_view text) {
    std::string json;
    base::json::AppendString(json, text);
    return Json(std::move(json));
  }
  static Reply Bool(bool b) { return Json(b ? "true" : "false"); }
  template <typename T>
  static Reply Encoded(const T& value) {
    auto json = base::json::Encode(value);
    if (!json) return Failure(Fault::kOperation, json.error().text());
    return Json(std::move(json).value());
  }
  static Reply Failure(Fault fault, std::string message) {
    return Reply{{}, fault, std::move(message), {}};
  }
};

// One request being handled.
struct Call {
  const Service& service;
  const RpcRequest& request;
  // Writes one output notification on this request's stream; handlers that
  // run commands attach it to their token with toolsrv::WithOutputStream.
  const toolsrv::OutputFunc& output;
};

using MethodFunc = Reply (*)(const Call& call);

// The handler of the method named exactly `method`, or nullptr.
MethodFunc FindMethod(std::string_view method);

// The answer for a name outside the table: Server::CallTool's tool result.
Reply ToolCall(const Call& call);

// Adapts a handler that takes its parameters bound into a fresh `Params`:
// "params" that do not fit (absent ones included) give -32602 with the
// binder's text, and the handler is not called.
template <typename Params, Reply (*Handle)(const Call&, Params&)>
Reply WithParams(const Call& call) {
  auto params = base::json::Bind<Params>(call.request.Params.text);
  if (!params) return Reply::Failure(Fault::kParams, params.error().text());
  return Handle(call, *params);
}

}  // namespace pelkoremote
