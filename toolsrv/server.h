// The Server: the one state object of pelko-remote. It holds the working
// directory and extra environment of the commands it runs, its mode
// switches and its tool tables, and dispatches tool calls. Every connection
// of the request loop shares the one Server; its methods may be called from
// any thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "toolsrv/detached_table.h"
#include "toolsrv/rate_limit.h"
#include "toolsrv/shell_run.h"

namespace toolsrv {

class Server;

// Sets something on a new Server; New applies options in the order given.
using Option = std::function<void(Server&)>;

// A builtin tool: (token, server, raw JSON arguments) -> text.
using Handler = std::function<base::Result<std::string>(const base::Context& ctx, Server& server,
                                                        std::string_view args)>;

// A Server working in `cwd` (taken as given), with `options` applied in order.
std::unique_ptr<Server> New(std::string cwd, std::vector<Option> options = {});

Option WithYolo();    // commands run without a sandbox profile and without landrun
Option WithStrict();  // sets Strict
// Registers a builtin tool under `name`. pelko-remote registers none.
Option WithBuiltin(std::string name, Handler handler);

class Server {
 public:
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The working directory of later commands, "~" expanded; not checked.
  // Empty means the server process's own working directory.
  void SetCWD(std::string_view dir);
  std::string CWD() const;

  // Adds or replaces a variable for later commands, then calls OnEnvSet
  // (outside the lock). An empty value is kept as an empty value.
  void SetEnv(const std::string& key, const std::string& value);
  // A copy of the variables set so far.
  std::map<std::string, std::string> EnvExtra() const;

  // Replaces the allow list; an empty list leaves none.
  void SetAllowTools(const std::vector<std::string>& names);
  std::optional<std::set<std::string>> AllowTools() const;

  // Runs the builtin `name`; "unknown tool: <name>" when there is none.
  [[nodiscard]] base::Result<std::string> Dispatch(const base::Context& ctx, std::string_view name,
                                                   std::string_view args);

  // Calls a tool and gives the JSON text of its tool result. A failure of
  // the tool is a tool result with "isError"; handler text that is already a
  // JSON object with "content" passes through unchanged.
  [[nodiscard]] base::Result<std::string> CallTool(const base::Context& ctx, std::string_view tool,
                                                   std::string_view args);

  // Fields, in the order of the Server record. The public ones are set by an
  // embedding right after New, before serving, and only read afterwards.
 private:
  mutable std::shared_mutex wdMu;  // guards cwd
  std::string cwd;
  mutable std::shared_mutex envMu;  // guards envExtra
  std::optional<std::map<std::string, std::string>> envExtra;  // absent until the first SetEnv

 public:
  std::function<void()> OnPreDispatch;  // called at the start of every Dispatch
  std::function<void()> OnClose;
  std::function<void(const std::string& key, const std::string& value)> OnEnvSet;
  bool Strict = false;
  bool Yolo = false;

 private:
  // Connections of socket mode may replace the list at the same moment.
  mutable std::mutex allowMu;  // guards allowTools
  std::optional<std::set<std::string>> allowTools;
  std::map<std::string, Handler, std::less<>> builtins;

 public:
  std::function<void(const std::string& text)> OnInjection;
  std::function<void(const std::string& text)> OnToolsChanged;

  // Shell execution (execute.cpp): screens, sandboxes and runs `cmd` with
  // bash; the output and the error travel together.
  [[nodiscard]] ExecResult ExecuteInSandbox(const base::Context& ctx, const std::string& cmd,
                                            const std::string& language, int timeout,
                                            const std::string& sandbox, bool trusted,
                                            const std::string& stdinData, bool doDetach = false);
  // The detached table (detached_table.h).
  bool Detach() { return detached.Detach(); }
  std::vector<detach::InfoData> ListDetachedRaw() const { return detached.ListDetachedRaw(); }
  [[nodiscard]] base::Status SignalDetached(int pid, int sig) const {
    return detached.SignalDetached(pid, sig);
  }
  [[nodiscard]] base::Result<std::string> GetDetachedOutput(int pid) const {
    return detached.GetDetachedOutput(pid);
  }
  bool DismissDetached(int pid) { return detached.DismissDetached(pid); }
  std::function<void(int pid, const std::string& command)> OnDetach;
  std::function<void(int pid, int exit_code)> OnExit;

 private:
  ExecResult executeWithStdin(const base::Context& ctx, const std::string& code,
                              const std::string& language, int timeout,
                              const std::string& sandboxName, bool trusted,
                              const std::string& stdinData, bool doDetach);
  RateLimiter rateLimiter;  // the screening counters
  DetachedTable detached;   // the detach slot and the detached processes, with their lock

 private:
  explicit Server(std::string dir) : cwd(std::move(dir)) {}
  friend std::unique_ptr<Server> New(std::string cwd, std::vector<Option> options);
  friend Option WithBuiltin(std::string name, Handler handler);
};

}  // namespace toolsrv
