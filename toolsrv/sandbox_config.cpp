/*
 * Turns a profile name into a parsed sandbox configuration. The name is checked before it becomes
 * part of a path; then the file is read whole and its text handed to the parser. Failures up to
 * and including the open are wrapped as "not found", later ones pass through as they are.
 */
#include "toolsrv/sandbox_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/fd.h"
#include "base/path_join.h"
#include "base/quote.h"
#include "paths/paths.h"

namespace toolsrv {
namespace {

// Refuses ".." anywhere, so "a..b" fails although it is a single path component.
bool isPlainName(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

base::Result<std::string> readAll(int fd, const std::string& path) {
  std::string text;
  char buf[16384];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return text;
    } else if (errno != EINTR) {
      // A read interrupted by a signal is repeated and keeps the text gathered so far.
      return base::ErrnoError("read " + path, errno);
    }
  }
}

}  // namespace

base::Result<sandbox::Config> loadSandboxConfig(std::string_view name) {
  if (name.empty()) name = "default";
  // Built after the default is filled in, so an empty name is reported as "default".
  const std::string notFound = "sandbox " + base::Quote(name) + " not found";
  if (!isPlainName(name)) {
    return base::Wrap(notFound, base::Error(R"(a profile name must not hold "/", ".." or NUL)"));
  }
  const std::string path = base::JoinPath({paths::CfgDir(), "sandbox", std::string(name) + ".yaml"});
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return base::Wrap(notFound, base::ErrnoError("open " + path, errno));
  auto text = readAll(fd.get(), path);
  if (!text.ok()) return std::move(text).error();
  return sandbox::LoadSandbox(*text);
}

}  // namespace toolsrv
