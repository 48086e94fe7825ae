// Which executable runs a catalogue tool.
#pragma once

#include <string>

#include "base/error.h"

namespace toolsrv {

// The path (or command) that runs tool `name`, first success wins:
//  1. "<tools directory>/<name>" when it exists and is not a directory;
//  2. the `cmd` of the resolved meta file: "<tools directory>/<cmd>" when it
//     is a file there, an absolute cmd unchecked, else cmd through PATH, else
//     the error "tool <name>: cmd \"<cmd>\" not found in PATH";
//  3. `name` through PATH;
//  4. the error "tool <name>: executable not found".
// A meta file that fails to load counts as absent. The name is not checked:
// callers refuse names with "/" or ".." first.
[[nodiscard]] base::Result<std::string> ResolveTool(const std::string& name);

}  // namespace toolsrv
