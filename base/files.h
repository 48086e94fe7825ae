// Small file-system helpers with errors as values, named after the call
// and the path that failed ("open /x/y: permission denied").
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

// The whole content of the file at `path`.
[[nodiscard]] Result<std::string> ReadFile(const std::string& path);

// Writes `data` to `path`, creating it with `mode` (less the umask) or
// truncating what is there. An existing file keeps its mode.
[[nodiscard]] Status WriteFile(const std::string& path, std::string_view data, mode_t mode);

// Creates `path` and every missing parent with `mode` (less the umask); an
// existing directory is fine.
[[nodiscard]] Status MkdirAll(const std::string& path, mode_t mode);

// Removes `path` and everything below it; a path that does not exist is fine.
// Symbolic links are removed, never followed.
[[nodiscard]] Status RemoveAll(const std::string& path);

}  // namespace base
