// Where the tool executables and their meta files live.
#pragma once

#include <string>

namespace toolsrv {

// The first element of PELKO_TOOLS_PATH (a colon-separated list), or the
// configuration directory followed by "/tools" when the variable is empty.
// Read afresh on every call.
[[nodiscard]] std::string ToolsPath();

}  // namespace toolsrv
