// executeWithStdin: screening, the sandbox profile, the command line and the
// environment of one shell command; running it is runPrepared's job.
#include <unistd.h>

#include <climits>

#include "sandbox/landrun.h"
#include "toolsrv/command_env.h"
#include "toolsrv/output_stream.h"
#include "toolsrv/sandbox_config.h"
#include "toolsrv/screening.h"
#include "toolsrv/server.h"
#include "toolsrv/tools_path.h"

namespace toolsrv {
namespace {

// A refusal carries no output, only the error.
ExecResult Failed(base::Error err) { return {"", std::move(err)}; }

// Gives an empty string when the directory can't be read.
std::string OwnWorkingDirectory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

}  // namespace

ExecResult Server::ExecuteInSandbox(const base::Context& ctx, const std::string& cmd,
                                    const std::string& language, int timeout,
                                    const std::string& sandbox, bool trusted,
                                    const std::string& stdinData, bool doDetach) {
  return executeWithStdin(ctx, cmd, language, timeout, sandbox, trusted, stdinData, doDetach);
}

// Every refusal returns before runPrepared is reached. The order decides which error a caller sees
// when several apply: screening, then the profile, then the language, then wrapping.
ExecResult Server::executeWithStdin(const base::Context& ctx, const std::string& code,
                                    const std::string& language, int timeout,
                                    const std::string& sandboxName, bool trusted,
                                    const std::string& stdinData, bool doDetach) {
  // A trusted call skips ValidateCode altogether, and with it the rate limiter passed there.
  if (!trusted) {
    if (auto st = ValidateCode(rateLimiter, code, language); !st) return Failed(st.error());
  }
  // Stays empty under Yolo, where sandboxName is not looked up; below, that selects the plain
  // interpreter.
  std::optional<sandbox::Config> profile;
  if (!Yolo) {
    auto loaded = loadSandboxConfig(sandboxName);
    if (!loaded) return Failed(std::move(loaded).error());
    profile = std::move(*loaded);
  }
  std::string workDir = CWD();
  if (workDir.empty()) workDir = OwnWorkingDirectory();
  if (!language.empty() && language != "bash") {
    return Failed(base::Errorf("unsupported language: {} (only bash is supported)", language));
  }
  // The code is one argument, so it needs no quoting here; bash parses it.
  std::vector<std::string> interpreter = {"bash", "-c", code};

  // Both lists are read once, so the wrapping step and the command's environment work from the
  // same values.
  const auto extra = EnvExtra();
  const auto inherited = ProcessEnviron();
  const EnvMap envMap = BuildEnvMap(extra, inherited);

  PreparedCommand prepared;
  if (profile) {
    // Answers from the merged variables rather than from the server process alone; an absent name
    // reads as empty.
    auto getenv = [&envMap](const std::string& name) {
      auto it = envMap.find(name);
      return it == envMap.end() ? std::string() : it->second;
    };
    auto words = sandbox::WrapCommand(*profile, interpreter, workDir, getenv);
    if (!words) return Failed(std::move(words).error());
    prepared.argv = std::move(*words);
  } else {
    prepared.argv = interpreter;
  }
  auto ns = envMap.find("NAMESPACE");
  prepared.env = BuildEnvList(inherited, extra, ToolsPath(),
                              ns == envMap.end() ? std::string() : ns->second);
  // Moved only now, since WrapCommand above still needs the directory.
  prepared.dir = std::move(workDir);
  prepared.stdin_text = stdinData;
  prepared.code = code;
  prepared.timeout = effectiveTimeout(timeout);
  prepared.detach = doDetach;

  // Without a live-output callback a null Stream is passed, which limitedWriter checks for before
  // calling.
  auto stream = StreamFunc(ctx);
  return runPrepared(ctx, std::move(prepared), stream ? limitedWriter::Stream(std::move(stream)) : nullptr,
                     detached, DetachHooks{OnDetach, OnExit});
}

}  // namespace toolsrv
