/*
 * Builds the Server, keeps its changeable settings and routes tool calls. New applies the options
 * before anyone else sees the object. The working directory, environment and allow list each have
 * a lock of their own, and getters return copies. CallTool tries the session's loaded tools first,
 * then the builtins through Dispatch, and turns text or failure into tool result JSON.
 */
#include "toolsrv/server.h"

#include "base/json_bind.h"
#include "paths/paths.h"
#include "toolsrv/tool_result.h"

namespace toolsrv {

std::unique_ptr<Server> New(std::string cwd, std::vector<Option> options) {
  // The constructor is private and open to New as a friend, which std::make_unique is not.
  std::unique_ptr<Server> s(new Server(std::move(cwd)));
  for (const Option& option : options) option(*s);
  return s;
}

Option WithYolo() {
  return [](Server& s) { s.Yolo = true; };
}

Option WithStrict() {
  return [](Server& s) { s.Strict = true; };
}

Option WithBuiltin(std::string name, Handler handler) {
  return [name = std::move(name), handler = std::move(handler)](Server& s) {
    // Copies rather than moves, so one Option can set up several Servers; a later handler of the
    // same name replaces the earlier one.
    s.builtins[name] = handler;
  };
}

void Server::SetCWD(std::string_view dir) {
  std::string expanded = paths::ExpandHome(std::string(dir));
  std::unique_lock lock(wdMu);
  cwd = std::move(expanded);
}

std::string Server::CWD() const {
  std::shared_lock lock(wdMu);
  return cwd;
}

void Server::SetEnv(const std::string& key, const std::string& value) {
  {
    std::unique_lock lock(envMu);
    if (!envExtra) envExtra.emplace();
    (*envExtra)[key] = value;
  }
  if (OnEnvSet) OnEnvSet(key, value);
}

std::map<std::string, std::string> Server::EnvExtra() const {
  std::shared_lock lock(envMu);
  return envExtra.value_or(std::map<std::string, std::string>());
}

void Server::SetAllowTools(const std::vector<std::string>& names) {
  std::optional<std::set<std::string>> list;
  if (!names.empty()) list.emplace(names.begin(), names.end());
  std::lock_guard lock(allowMu);
  allowTools = std::move(list);
}

std::optional<std::set<std::string>> Server::AllowTools() const {
  std::lock_guard lock(allowMu);
  return allowTools;
}

base::Result<std::string> Server::Dispatch(const base::Context& ctx, std::string_view name,
                                           std::string_view args) {
  if (OnPreDispatch) OnPreDispatch();
  // No Server lock is held while the handler runs, so it may call SetCWD or SetEnv.
  if (auto it = builtins.find(name); it != builtins.end()) return it->second(ctx, *this, args);
  return base::Errorf("unknown tool: {}", name);
}

namespace {

// Handler text that is a JSON object with a "content" member is a tool
// result the handler built itself.
bool IsToolResult(std::string_view text) {
  // Values stay raw, so "content": null counts too; arrays and broken JSON fail to bind and are
  // treated as plain text.
  auto members = base::json::Bind<std::map<std::string, base::json::Raw>>(text);
  return members.ok() && members->contains("content");
}

}  // namespace

base::Result<std::string> Server::CallTool(const base::Context& ctx, std::string_view tool,
                                           std::string_view args) {
  // A loaded tool takes precedence over a builtin of the same name, but only with a session id
  // set.
  if (toolRegistry && !sessionID.empty() &&
      toolRegistry->Lookup(sessionID, std::string(tool)).second) {
    return callPromotedTool(ctx, tool, args);
  }
  auto text = Dispatch(ctx, tool, args);
  if (!text) return ToolResultJSON(text.error().text(), true);
  if (IsToolResult(*text)) return std::move(text).value();
  return ToolResultJSON(*text, false);
}

}  // namespace toolsrv
