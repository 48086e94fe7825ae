/*
 * Resolves one tools directory from the process environment.
 */
#include "toolsrv/tools_path.h"

#include <cstdlib>
#include <string_view>

#include "paths/paths.h"

namespace toolsrv {

std::string ToolsPath() {
  const char* v = std::getenv("PELKO_TOOLS_PATH");
  std::string_view list = v ? v : "";
  if (list.empty()) return paths::CfgDir() + "/tools";
  // With no colon, find returns npos and substr keeps everything.
  return std::string(list.substr(0, list.find(':')));
}

}  // namespace toolsrv
