#include "cmd/landrun/command_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/quote.h"

namespace landrun {
namespace {

// 0 when `path` is a regular file we may execute, else the errno why not.
int CheckExecutable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

}  // namespace

base::Result<std::string> LookPath(std::string_view name, const char* path_list) {
  if (name.empty()) return base::Error("exec: \"\": executable file not found in $PATH");
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    if (int err = CheckExecutable(path); err != 0) {
      return base::Errorf("exec: {}: {}", base::Quote(name), base::ErrnoText(err));
    }
    return path;
  }
  std::string_view dirs = path_list != nullptr ? path_list : "";
  std::string candidate;
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    // Relative entries (and the empty one, meaning ".") would make the result
    // depend on the working directory; a shell-less launcher skips them.
    if (dir.empty() || dir.front() != '/') continue;
    candidate.assign(dir);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (CheckExecutable(candidate) == 0) return candidate;
  }
  return base::Errorf("exec: {}: executable file not found in $PATH", base::Quote(name));
}

}  // namespace landrun
