/*
 * Wraps file-system calls so that failures come back as values carrying the operation and the
 * path. ReadFile and WriteFile loop until all bytes are through, and MkdirAll recurses from the
 * missing directory up to the first existing parent.
 */
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/fd.h"

namespace base {
namespace {

Error PathError(std::string_view op, const std::string& path, int err) {
  return ErrnoError(std::string(op) + " " + path, err);
}

}  // namespace

Result<std::string> ReadFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return PathError("open", path, errno);
  std::string out;
  char buf[64 << 10];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    // A signal may interrupt the call before any byte moved; that is a retry, not a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return PathError("read", path, errno);
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

Status WriteFile(const std::string& path, std::string_view data, mode_t mode) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!fd) return PathError("open", path, errno);
  while (!data.empty()) {
    ssize_t n = ::write(fd.get(), data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return PathError("write", path, errno);
    // A write may take only part of the data; the rest goes in the next round.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  // Closed by hand because close can report a late write error; release() keeps the destructor
  // from closing the descriptor again.
  if (::close(fd.release()) != 0) return PathError("close", path, errno);
  return Ok();
}

Status MkdirAll(const std::string& path, mode_t mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    // stat succeeded, so errno says nothing here and the code is given explicitly.
    return PathError("mkdir", path, ENOTDIR);
  }
  // Parents first, then this one.
  std::size_t end = path.find_last_not_of('/');
  // Trailing slashes are passed over first: for "/a/b/" the slash found is the one before b, so
  // the parent is "/a".
  std::size_t slash = end == std::string::npos ? std::string::npos : path.rfind('/', end);
  if (slash != std::string::npos && slash > 0) {
    if (Status parent = MkdirAll(path.substr(0, slash), mode); !parent) return parent;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    // Saved because the stat below may overwrite errno.
    int err = errno;
    // Someone else may have made it meanwhile.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Ok();
    return PathError("mkdir", path, err);
  }
  return Ok();
}

Status RemoveAll(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return Errorf("remove {}: {}", path, ec.message());
  return Ok();
}

}  // namespace base
