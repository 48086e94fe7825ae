// Placeholder expansion of the path patterns in a sandbox profile, done for
// each command against its working directory and environment.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace sandbox {

// A variable's value in the command's environment; empty means unset.
using Getenv = std::function<std::string(const std::string& name)>;

// Expands one path pattern, in this order:
//  1. every "{CWD}" becomes `cwd`;
//  2. every placeholder "{NAME}" (NAME matching [A-Z_][A-Z0-9_]*), left to
//     right, takes its value (below); values put in are not scanned again;
//  3. a leading "~" or "~/" becomes the server's home directory.
// Values: HOME from `getenv`, else the placeholder stays; TMPDIR, else "/tmp";
// XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME, XDG_CONFIG_HOME, else HOME
// joined with their usual place; XDG_RUNTIME_DIR, else /run/user/<real uid>;
// PELKO_CFG_PATH and PELKO_DATA_PATH from the server's own environment
// (paths::CfgDir, paths::DataDir); any other name from `getenv`, else the
// placeholder stays. A placeholder that cannot be filled names no existing
// path, so it narrows the sandbox and never widens it. Never fails.
[[nodiscard]] std::string expandPath(std::string_view pattern, std::string_view cwd,
                                     const Getenv& getenv);

}  // namespace sandbox
