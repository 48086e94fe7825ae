/*
 * Maps method names to handlers and supplies the fallback for names that are not in the table. The
 * request loop asks FindMethod first; on null it calls ToolCall, which takes the method name as
 * the name of a tool. The set_ handlers change the server that all loops share, so their effect
 * outlasts the request and the connection.
 */
#include "cmd/pelko-remote/rpc_methods.h"

#include <sys/stat.h>

#include <array>
#include <tuple>
#include <vector>

#include "base/build_target.h"
#include "base/path_join.h"
#include "cmd/pelko-remote/rpc_exec_methods.h"

namespace pelkoremote {
namespace {

using base::json::Member;

struct DirParams {
  std::string dir;
  static constexpr auto JsonFields() { return std::tuple{Member("dir", &DirParams::dir)}; }
};

struct VarParams {
  std::string key;
  std::string value;
  static constexpr auto JsonFields() {
    return std::tuple{Member("key", &VarParams::key), Member("value", &VarParams::value)};
  }
};

struct NamesParams {
  std::vector<std::string> names;
  static constexpr auto JsonFields() { return std::tuple{Member("names", &NamesParams::names)}; }
};

// Keys are listed in ascending byte order, as in the detached listing.
struct HostInfo {
  std::string arch;
  bool is_git_repo = false;
  std::string platform;
  static constexpr auto JsonFields() {
    return std::tuple{Member("arch", &HostInfo::arch), Member("is_git_repo", &HostInfo::is_git_repo),
                      Member("platform", &HostInfo::platform)};
  }
};

Reply Ping(const Call&) { return Reply::Text("pong"); }

// The directory goes to the server as sent, and true is answered once the call returns.
Reply SetCwd(const Call& call, DirParams& p) {
  call.service.server->SetCWD(p.dir);
  return Reply::Bool(true);
}

Reply SetEnv(const Call& call, VarParams& p) {
  call.service.server->SetEnv(p.key, p.value);
  return Reply::Bool(true);
}

Reply SetAllowTools(const Call& call, NamesParams& p) {
  call.service.server->SetAllowTools(p.names);
  return Reply::Bool(true);
}

// Looks for ".git" in the directory of the --cwd flag as written at start-up;
// later set_cwd calls don't move it.
Reply HostInfoMethod(const Call& call) {
  struct stat st;
  // With the default --cwd of "." this is a relative path, looked up from the process's own
  // working directory.
  std::string git = base::JoinPath({call.service.cwd_flag, ".git"});
  // stat accepts a plain file as well as a folder, so a Git worktree or submodule, where .git is a
  // file, also counts as a repository.
  return Reply::Encoded(HostInfo{std::string(base::kTargetArch), ::stat(git.c_str(), &st) == 0,
                                 std::string(base::kTargetOS)});
}

// The names are string literals, so the views stay valid for the life of the process.
struct Method {
  std::string_view name;
  MethodFunc handle;
};

// This table is searched before any tool, so a tool with one of these names cannot be reached by
// name. WithParams<Record, Handler> is itself a plain function, which lets handlers with bound
// parameters sit beside those that take only the Call.
constexpr std::array kMethods = {
    Method{"ping", Ping},
    Method{"set_cwd", WithParams<DirParams, SetCwd>},
    Method{"set_env", WithParams<VarParams, SetEnv>},
    Method{"host_info", HostInfoMethod},
    Method{"set_allow_tools", WithParams<NamesParams, SetAllowTools>},
    Method{"shell", ShellMethod},
    Method{"detach", DetachMethod},
    Method{"list_detached", ListDetachedMethod},
    Method{"signal_detached", SignalDetachedMethod},
    Method{"dismiss_detached", DismissDetachedMethod},
    Method{"get_detached_output", GetDetachedOutputMethod},
};

}  // namespace

MethodFunc FindMethod(std::string_view method) {
  for (const Method& m : kMethods) {
    // The comparison is exact: "Ping" does not match "ping", gives null and so ends up as a tool
    // call.
    if (m.name == method) return m.handle;
  }
  return nullptr;
}

// Params are handed over as raw JSON text, because only the tool knows their shape.
Reply ToolCall(const Call& call) {
  // Output chunks go out as notifications while the tool runs, ahead of the answer.
  base::Context ctx = toolsrv::WithOutputStream(call.service.root, call.output);
  auto result = call.service.server->CallTool(ctx, call.request.Method, call.request.Params.text);
  if (!result) return Reply::Failure(Fault::kOperation, result.error().text());
  // A handler's own tool result is inserted as it came, compacted and
  // escaped like everything else on the wire.
  std::string json;
  // When compacting fails, whatever was already appended to json is dropped and a fault is
  // answered, so no partial result is sent.
  if (base::Status st = base::json::AppendCompact(json, *result); !st) {
    return Reply::Failure(Fault::kOperation, st.error().text());
  }
  return Reply::Json(std::move(json));
}

}  // namespace pelkoremote
