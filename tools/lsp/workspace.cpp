// The workspace root of a file: the nearest directory above it that holds a
// root marker.
#include <sys/stat.h>
#include <unistd.h>

#include "tools/lsp/adapter.h"
#include "tools/lsp/workspace.h"

namespace lsp {
namespace {

std::string DirOf(const std::string& cleaned) {
  auto slash = cleaned.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return CleanPath(cleaned.substr(0, slash));
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;  // follows links: a dangling link doesn't count
}

}  // namespace

std::string FindRoot(const std::string& file, const std::vector<std::string>& markers,
                     const std::string& fallback) {
  std::string dir = DirOf(CleanPath(file));
  for (;;) {
    for (const std::string& marker : markers) {
      if (Exists(dir == "/" ? "/" + marker : dir + "/" + marker)) return dir;
    }
    std::string parent = DirOf(dir);
    if (parent == dir) break;
    dir = parent;
  }
  if (!fallback.empty()) return fallback;
  char buf[4096];
  return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

std::string Adapter::WorkspaceRoot(const std::string& file, const std::string& fallback) const {
  return FindRoot(file, RootMarkers, fallback);
}

}  // namespace lsp
