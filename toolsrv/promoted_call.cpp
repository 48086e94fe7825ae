// Calls of tools loaded into the server's session: the tool's executable
// runs with the call's arguments as its standard input, sandboxed, or
// through the elevation daemon when the call or the tool's meta file asks.
#include "toolsrv/meta_file.h"
#include "toolsrv/promoted_args.h"
#include "toolsrv/server.h"
#include "toolsrv/shell_quote.h"
#include "toolsrv/tool_resolve.h"
#include "toolsrv/tool_result.h"

namespace toolsrv {
namespace {

constexpr int kToolTimeout = 30;

// Whether the tool's resolved meta file says its calls need elevation rights.
bool NeedsSudo(const std::string& tool) {
  auto meta = LoadMetaFile(tool);
  if (!meta.ok() || !meta->has_value()) return false;
  std::optional<MetaFile> resolved = (*meta)->Resolve();
  return resolved && resolved->sudo;
}

}  // namespace

base::Result<std::string> Server::callPromotedTool(const base::Context& ctx, std::string_view tool,
                                                   std::string_view args) {
  const std::string name(tool);
  if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
    return base::Error("invalid tool name");
  }
  auto path = ResolveTool(name);
  if (!path.ok()) return std::move(path).error();
  PromotedArgs input = SplitPromotedArgs(args);

  ExecResult run;
  if (NeedsSudo(name)) {
    run = executeElevatedSudo(ctx, PipeHereDoc(*path, input.text), CWD(), kToolTimeout);
  } else if (input.elevated) {
    run = executeElevated(ctx, PipeHereDoc(*path, input.text), CWD(), kToolTimeout, false);
  } else {
    // The command text is the program alone; quoted only when the shell
    // would read something in it.
    run = ExecuteInSandbox(ctx, ShellQuote(*path), "bash", kToolTimeout, "default", false,
                           input.text, false);
  }
  if (run.error) return ToolResultJSON(run.output + ": " + run.error->text(), true);
  return ToolResultJSON(run.output, false);
}

}  // namespace toolsrv
