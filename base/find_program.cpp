/*
 * Looks up an executable by name: a name with a slash is checked directly, and any other is tried
 * in each absolute directory of PATH until one fits.
 */
#include "base/find_program.h"

#include <sys/stat.h>

#include <cstdlib>

namespace base {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  // Directories carry execute bits too, so they are ruled out explicitly. Any one of the three
  // bits is enough, whoever the caller is.
  return !S_ISDIR(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

std::optional<std::string> FindProgram(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    if (IsExecutableFile(path)) return path;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  // An unset PATH acts as an empty list, which finds nothing.
  std::string_view path_list = path ? path : "";
  while (true) {
    std::size_t colon = path_list.find(':');
    std::string_view dir = path_list.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate(dir);
      candidate += '/';
      candidate += name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    path_list.remove_prefix(colon + 1);
  }
}

}  // namespace base
