// The landrun command line for a command under a sandbox profile. landrun is
// the outside launcher that starts the words after "--" under the Landlock
// rules its flags describe.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sandbox/config.h"
#include "sandbox/expand.h"

namespace sandbox {

inline const base::Error ErrNotAvailable{
    "SANDBOX FAILURE: landrun is not installed or not in PATH — shell CANNOT run without it"};

// "landrun", the profile's flags, "--", then `originalCmd` unchanged; path
// patterns are expanded with `cwd` and `getenv` (see expandPath). With
// landrun not on PATH: ErrNotAvailable and no words; there is no fallback to
// running the command unsandboxed.
[[nodiscard]] base::Result<std::vector<std::string>> WrapCommand(
    const Config& cfg, const std::vector<std::string>& originalCmd, std::string_view cwd,
    const Getenv& getenv);

// Whether an executable "landrun" is on the server's PATH. Searched on the
// first call only; the answer holds for the life of the process.
[[nodiscard]] bool isAvailable();

// The words of WrapCommand without asking whether landrun is installed.
// `exists` decides which expanded paths are kept (pathExists in WrapCommand).
using PathProbe = std::function<bool(const std::string& path)>;
[[nodiscard]] std::vector<std::string> landrunWords(const Config& cfg,
                                                    const std::vector<std::string>& originalCmd,
                                                    std::string_view cwd, const Getenv& getenv,
                                                    const PathProbe& exists);

// True when a status query that follows symbolic links succeeds.
[[nodiscard]] bool pathExists(const std::string& path);

}  // namespace sandbox
