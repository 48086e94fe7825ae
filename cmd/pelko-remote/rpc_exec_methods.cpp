/*
 * Turns JSON-RPC requests into calls on the shared server and turns what comes back into a Reply.
 * The small handlers taking a bound parameter record are reached through WithParams, while
 * ShellMethod binds its own. Failures take separate forms: unreadable parameters are a kParams
 * fault, a refused server operation is a kOperation fault, and a failed command is an ordinary
 * answer marked as an error.
 */
#include "cmd/pelko-remote/rpc_exec_methods.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace pelkoremote {
namespace {

using base::json::Member;

struct ShellParams {
  std::string command;
  std::string language;
  int timeout = 0;
  std::string stdin;
  static constexpr auto JsonFields() {
    return std::tuple{Member("command", &ShellParams::command),
                      Member("language", &ShellParams::language),
                      Member("timeout", &ShellParams::timeout), Member("stdin", &ShellParams::stdin)};
  }
};

// Shared by the methods that need nothing but a process id.
struct PidParams {
  int pid = 0;
  static constexpr auto JsonFields() { return std::tuple{Member("pid", &PidParams::pid)}; }
};

struct PidSignalParams {
  int pid = 0;
  int signal = 0;
  static constexpr auto JsonFields() {
    return std::tuple{Member("pid", &PidSignalParams::pid), Member("signal", &PidSignalParams::signal)};
  }
};

// One listing record, members in ascending byte order of their keys.
struct DetachedListing {
  std::string command;
  int exit_code = 0;
  bool exited = false;
  int pid = 0;
  std::int64_t started = 0;
  static constexpr auto JsonFields() {
    return std::tuple{Member("command", &DetachedListing::command),
                      Member("exit_code", &DetachedListing::exit_code),
                      Member("exited", &DetachedListing::exited), Member("pid", &DetachedListing::pid),
                      Member("started", &DetachedListing::started)};
  }
};

// The answer is true or a fault carrying the server's error text, never false.
Reply SignalDetached(const Call& call, PidSignalParams& p) {
  if (auto st = call.service.server->SignalDetached(p.pid, p.signal); !st) {
    return Reply::Failure(Fault::kOperation, st.error().text());
  }
  return Reply::Bool(true);
}

Reply GetDetachedOutput(const Call& call, PidParams& p) {
  auto out = call.service.server->GetDetachedOutput(p.pid);
  if (!out) return Reply::Failure(Fault::kOperation, out.error().text());
  return Reply::Text(*out);
}

// The server's own bool is the answer, so false arrives as a successful reply and not as a fault.
Reply DismissDetached(const Call& call, PidParams& p) {
  return Reply::Bool(call.service.server->DismissDetached(p.pid));
}

}  // namespace

// Runs the command to its end before returning, so the loop that called it reads no further
// request meanwhile.
Reply ShellMethod(const Call& call) {
  auto p = base::json::Bind<ShellParams>(call.request.Params.text);
  // Returns before the server is called, so a request with bad parameters runs nothing.
  if (!p) return Reply::Failure(Fault::kParams, "invalid params: " + p.error().text());
  // Derives from the root token and carries this loop's output function, so chunks reach the
  // client that sent the request.
  base::Context ctx = toolsrv::WithOutputStream(call.service.root, call.output);
  auto r = call.service.server->ExecuteInSandbox(ctx, p->command, p->language, p->timeout, "default",
                                                 false, p->stdin, false);
  // A failed command's result holds the error text alone; r.output is not put into it.
  if (r.error) return Reply::ToolResult(r.error->text(), true);
  return Reply::ToolResult(std::move(r.output), false);
}

Reply DetachMethod(const Call& call) { return Reply::Bool(call.service.server->Detach()); }

Reply ListDetachedMethod(const Call& call) {
  std::vector<DetachedListing> list;
  for (const auto& info : call.service.server->ListDetachedRaw()) {
    // The values are matched by position, so they must follow the member order of DetachedListing.
    // exit_code and pid are both int, and swapping them would still compile.
    list.push_back({info.Command, info.ExitCode, info.Exited, info.PID, info.Started});
  }
  // Written out by hand so that the answer does not depend on how the encoder treats an empty
  // vector.
  if (list.empty()) return Reply::Json("[]");
  return Reply::Encoded(list);
}

// WithParams binds the record and then calls the handler named as its template argument.
Reply SignalDetachedMethod(const Call& call) {
  return WithParams<PidSignalParams, SignalDetached>(call);
}
Reply GetDetachedOutputMethod(const Call& call) {
  return WithParams<PidParams, GetDetachedOutput>(call);
}
Reply DismissDetachedMethod(const Call& call) { return WithParams<PidParams, DismissDetached>(call); }

}  // namespace pelkoremote
