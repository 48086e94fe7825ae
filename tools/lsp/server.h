// One language server process and the conversation held with it over its
// standard streams. Every operation may be called from any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "tools/lsp/adapter.h"

namespace lsp {

class Server {
 public:
  virtual ~Server() = default;

  // Sends one request and waits `timeout` for its answer after writing it.
  // The raw "result" text; empty when the server answered with an error
  // object. Fails with "<method>: timeout after <timeout>", or with
  // "<method>: language server <name> exited" once the process is gone.
  [[nodiscard]] virtual base::Result<std::string> Request(const std::string& method,
                                                          const nlohmann::json& params,
                                                          std::chrono::nanoseconds timeout) = 0;
  // Sends one notification ("params" left out when absent); failures dropped.
  virtual void Notify(const std::string& method, const std::optional<nlohmann::json>& params) = 0;
  // Announces `file` the first time ("textDocument/didOpen"); afterwards,
  // when its content on disk differs from what the server was given, sends
  // the full new text with the next version ("textDocument/didChange").
  virtual void EnsureOpen(const std::string& file) = 0;
  // The raw "diagnostics" list last published for `uri`, if any.
  [[nodiscard]] virtual std::optional<std::string> Diagnostics(const std::string& uri) = 0;
  // True once the process has ended or its output has closed.
  [[nodiscard]] virtual bool Exited() const = 0;
  [[nodiscard]] virtual pid_t Pid() const = 0;
  // "shutdown" (5 s), "exit", then 5 s before the kill; returns when the
  // process and the reader have ended. Safe to call more than once.
  virtual void Stop() = 0;
};

// Starts the adapter's program in `root` and initialises it.
[[nodiscard]] base::Result<std::shared_ptr<Server>> StartServer(const Adapter& adapter,
                                                                const std::string& root);

// The "initialize" parameters for a server of `adapter` in `root`, sent by
// a process with id `pid`.
[[nodiscard]] nlohmann::json InitializeParams(const Adapter& adapter, const std::string& root,
                                              pid_t pid);

}  // namespace lsp
