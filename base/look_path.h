// Finding a command's file the way a shell does, through a PATH list.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

// A name holding a "/" is taken as given, provided it is an executable
// regular file (else `exec: "<name>": <errno text>`). Any other name is
// searched for in the absolute directories of `path_list`, a colon-separated
// PATH value; empty and relative entries are skipped, so the answer never
// depends on the working directory. Nothing found:
// `exec: "<name>": executable file not found in $PATH`.
[[nodiscard]] Result<std::string> LookPath(std::string_view name, std::string_view path_list);

// LookPath through the PATH of this process.
[[nodiscard]] Result<std::string> LookPath(std::string_view name);

}  // namespace base
