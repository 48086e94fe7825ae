// Finding a program the way a shell does: through the directories of PATH.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

// The path of the executable `name`: `name` itself when it holds a "/" (and
// is an executable file there), else the first "<dir>/<name>" along the
// process's PATH, read afresh, that is a file with an execute bit.
// Directories relative to the working directory (empty elements, ".") are
// skipped, so a program is never picked up from wherever the server runs.
[[nodiscard]] std::optional<std::string> FindProgram(std::string_view name);

}  // namespace base
