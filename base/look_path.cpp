/*
 * Resolves a command name to an executable file. Names with a slash are checked directly and
 * report the exact errno text, while bare names are tried against each absolute PATH directory in
 * order and the first match wins.
 */
#include "base/look_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/quote.h"

namespace base {
namespace {

// 0 when `path` is a regular file we may execute, else the errno why not.
int CheckExecutable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
  // AT_EACCESS tests the effective user and group, the ones exec itself goes by; the default would
  // test the real ones.
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

}  // namespace

Result<std::string> LookPath(std::string_view name, std::string_view path_list) {
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    if (int err = CheckExecutable(path); err != 0) {
      return Errorf("exec: {}: {}", Quote(name), ErrnoText(err));
    }
    return path;
  }
  std::string candidate;
  // An empty name skips the search, since the candidate would be just the directory, and ends in
  // the not-found error.
  while (!name.empty() && !path_list.empty()) {
    const std::size_t colon = path_list.find(':');
    const std::string_view dir = path_list.substr(0, colon);
    path_list = colon == std::string_view::npos ? std::string_view() : path_list.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;
    candidate.assign(dir);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    // The reason a candidate fails is dropped, so an unusable file in one directory does not hide
    // a good one in a later directory.
    if (CheckExecutable(candidate) == 0) return candidate;
  }
  return Errorf("exec: {}: executable file not found in $PATH", Quote(name));
}

Result<std::string> LookPath(std::string_view name) {
  const char* path_list = std::getenv("PATH");
  return LookPath(name, path_list != nullptr ? path_list : "");
}

}  // namespace base
