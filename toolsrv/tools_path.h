// Where the tool executables and their meta files are.
#pragma once

#include <string>

namespace toolsrv {

// The first element of PELKO_TOOLS_PATH (a colon-separated list), or
// CfgDir() + "/tools" when the variable is empty. Reads the environment
// afresh on every call.
std::string ToolsPath();

}  // namespace toolsrv
