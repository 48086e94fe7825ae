// pelko-remote: the remote tool server. "pelko-remote serve --cwd <path>"
// prepares the tools directory, the environment and the sandbox profile of
// its commands, then serves JSON-RPC on standard input and output.
// Standard output carries protocol messages only; diagnostics go to
// standard error.
#include <signal.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "base/files.h"
#include "base/flags.h"
#include "cmd/pelko-remote/embedded_tools.h"
#include "cmd/pelko-remote/environment.h"
#include "cmd/pelko-remote/rpc.h"
#include "cmd/pelko-remote/sandbox_config.h"
#include "cmd/pelko-remote/signals.h"
#include "cmd/pelko-remote/socket_mode.h"
#include "paths/paths.h"
#include "toolsrv/server.h"

namespace pelkoremote {
namespace {

struct ServeFlags {
  std::string cwd, tools, listen;
  bool yolo = false;
};

// Removes the extracted tools directory when serving is over, however the
// program leaves.
class TempTools {
 public:
  ~TempTools() {
    if (!dir.empty()) (void)base::RemoveAll(dir);
  }
  std::string dir;
};

int Serve(const std::vector<std::string>& args) {
  ServeFlags f;
  base::FlagSet flags("serve");
  flags.String("cwd", &f.cwd, ".", "working directory for execution");
  flags.String("tools", &f.tools, "", "path to tool scripts (default: ~/.cache/pelko/tools)");
  flags.String("listen", &f.listen, "", "Unix socket path to listen on (default: stdio mode)");
  flags.Bool("yolo", &f.yolo, false, "skip sandbox enforcement");
  if (auto parsed = flags.Parse(args); !parsed) {
    if (parsed.error().Is(base::FlagHelp())) {
      fputs(flags.Usage().c_str(), stderr);
      return 0;
    }
    fprintf(stderr, "%s\n%s", parsed.error().text().c_str(), flags.Usage().c_str());
    return 2;
  }

  TempTools extracted;
  if (f.tools.empty()) {
    auto dir = extractEmbeddedTools();
    if (!dir) {
      fprintf(stderr, "extract tools: %s\n", dir.error().text().c_str());
      return 1;
    }
    f.tools = extracted.dir = *dir;
  }
  prepareCommandEnvironment(f.tools);

  setupSandboxConfig(f.cwd);

  std::vector<toolsrv::Option> options;
  if (f.yolo) options.push_back(toolsrv::WithYolo());
  options.push_back(toolsrv::WithStrict());
  auto server = toolsrv::New(paths::ExpandHome(f.cwd), std::move(options));

  auto [root, cancel] = base::WithCancel(base::Context::Background());
  // A vanished reader must cost one lost message, not the process.
  ::signal(SIGPIPE, SIG_IGN);
  CancelOnShutdownSignals(cancel);

  const Service service{root, server.get(), f.cwd};
  if (!f.listen.empty()) {
    // A bind failure has been reported; status 1 after the clean-up.
    if (!serveSocket(service, f.listen)) return 1;
  } else {
    serveRPC(service, 0, 1, base::Context::Background());
  }
  cancel();
  return 0;
}

}  // namespace
}  // namespace pelkoremote

int main(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != "serve") {
    fputs("usage: pelko-remote serve --cwd <path> [--listen <socket>]\n", stderr);
    return 1;
  }
  return pelkoremote::Serve(std::vector<std::string>(argv + 2, argv + argc));
}
