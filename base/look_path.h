// Finding a program the way a shell does: through the directories of PATH.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

// The path of the executable `name`: `name` itself when it holds a "/" (and is
// an executable file there), else the first "<dir>/<name>" along `path_list`
// (colon-separated) that is a file with an execute bit. Directories relative
// to the working directory (empty elements, ".") are skipped, so a program is
// never picked up from wherever the server happens to run.
[[nodiscard]] std::optional<std::string> LookPathIn(std::string_view name, std::string_view path_list);

// LookPathIn with the process's PATH, read afresh.
[[nodiscard]] std::optional<std::string> LookPath(std::string_view name);

}  // namespace base
