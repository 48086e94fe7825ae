// Looks up a sandbox profile by name in the configuration directory.
#pragma once

#include <string_view>

#include "base/error.h"
#include "sandbox/config.h"

namespace toolsrv {

// Reads <CfgDir>/sandbox/<name>.yaml afresh ("default" for an empty name), so
// an edited profile takes effect with the next command. There is no search
// path and no fallback: a file that cannot be opened gives
// `sandbox "<name>" not found: <cause>`. A name holding "/", ".." or a NUL
// byte is refused the same way, since it could name a file outside that
// folder. Read and parse errors come back unchanged.
[[nodiscard]] base::Result<sandbox::Config> loadSandboxConfig(std::string_view name);

}  // namespace toolsrv
