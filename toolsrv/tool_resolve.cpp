/*
 * Finds the program for a tool name by trying the tools directory, then the meta file's cmd, then
 * PATH.
 */
#include "toolsrv/tool_resolve.h"

#include <sys/stat.h>

#include "base/look_path.h"
#include "base/quote.h"
#include "toolsrv/meta_file.h"
#include "toolsrv/tools_path.h"

namespace toolsrv {
namespace {

bool IsNonDirectory(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a directory is refused as well.
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The resolved meta file's cmd, or "" when there is none to use.
std::string MetaCmd(const std::string& name) {
  auto meta = LoadMetaFile(name);
  if (!meta.ok() || !meta->has_value()) return "";
  // Empty when the meta file's variants leave nothing to use on this system, as with a single
  // variant for another one.
  std::optional<MetaFile> resolved = (*meta)->Resolve();
  return resolved ? resolved->cmd : "";
}

}  // namespace

base::Result<std::string> ResolveTool(const std::string& name) {
  const std::string dir = ToolsPath();
  if (std::string path = dir + "/" + name; IsNonDirectory(path)) return path;

  if (std::string cmd = MetaCmd(name); !cmd.empty()) {
    if (std::string path = dir + "/" + cmd; IsNonDirectory(path)) return path;
    if (cmd.front() == '/') return cmd;
    if (auto found = base::LookPath(cmd); found.ok()) return std::move(*found);
    // A cmd that is named but not found ends the search here; the tool's own name is not tried
    // through PATH.
    return base::Errorf("tool {}: cmd {} not found in PATH", name, base::Quote(cmd));
  }

  if (auto found = base::LookPath(name); found.ok()) return std::move(*found);
  return base::Errorf("tool {}: executable not found", name);
}

}  // namespace toolsrv
