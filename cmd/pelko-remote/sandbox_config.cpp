/*
 * Picks the sandbox profile for a run and stores it under the configuration folder. The project's
 * file is read afresh at each call, with the built-in text as fallback, and the chosen bytes go
 * out unchanged.
 */
#include "cmd/pelko-remote/sandbox_config.h"

#include "base/path_join.h"
#include "base/files.h"
#include "paths/paths.h"

namespace pelkoremote {

// Names in braces such as {HOME} are written out literally; nothing here expands them.
const std::string_view defaultSandboxConfig = R"yaml(# Default sandbox config for pelko-remote
# Simpler than local: only needs access to run the project

filesystem:
  ro:
    - "/etc"
    - "/proc"
    - "/sys"
    - "/dev"
    - "{HOME}/.ssh/known_hosts"
    - "{HOME}/.gitconfig"
    - "{HOME}/.netrc"
  rw:
    - "/dev/null"
    - "/dev/zero"
    - "/dev/urandom"
    - "/dev/random"
  rox:
    - "/usr"
    - "/lib"
    - "/lib64"
    - "/bin"
    - "/sbin"
    - "{HOME}/go/bin"
    - "{HOME}/.cargo/bin"
    - "{HOME}/.local/bin"
    - "{HOME}/.nvm"
    - "{HOME}/.pyenv"
    - "{PELKO_TOOLS_PATH}"
  rwx:
    - "{CWD}"
    - "{TMPDIR}"
    - "/tmp"
    - "{HOME}/.cache"
    - "{HOME}/go"
    - "{HOME}/.cargo"
    - "{HOME}/.npm"

env:
  - PATH
  - HOME
  - TMPDIR
  - GOPATH
  - GOBIN
  - PELKO_TOOLS_PATH
  - SSH_AUTH_SOCK

network:
  unrestricted: true

general:
  best_effort: true
)yaml";

void setupSandboxConfig(const std::string& cwd) {
  auto project = base::ReadFile(base::JoinPath({cwd, ".pelko-sandbox.yaml"}));
  // An existing but empty project file counts as read and gives an empty profile. The view may
  // point into `project`, which must therefore outlive the write.
  std::string_view profile = project ? std::string_view(*project) : defaultSandboxConfig;
  std::string dir = paths::CfgDir() + "/sandbox";
  // Failures are left for the shell path, which reports a missing profile.
  if (!base::MkdirAll(dir, 0700)) return;
  (void)base::WriteFile(dir + "/default.yaml", profile, 0644);
}

}  // namespace pelkoremote
