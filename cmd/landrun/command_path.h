// Finding the command's file the way a shell does, through the caller's PATH.
// landrun does this before it restricts anything, so that --add-exec and --ldd
// can name the file and a missing command fails with a clear message.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace landrun {

// A name holding a "/" is taken as given; any other is searched for in the
// absolute directories of `path_list` (a PATH value, may be null). Fails with
// `exec: "<name>": executable file not found in $PATH` when nothing matches.
[[nodiscard]] base::Result<std::string> LookPath(std::string_view name, const char* path_list);

}  // namespace landrun
