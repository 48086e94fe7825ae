// Small file-system steps and checks for tests; a step that fails is a test
// failure, not an error value.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Writes `bytes` to `path`, making missing parents, and gives the file
// exactly `mode` whatever the umask.
void WriteFile(const std::string& path, std::string_view bytes, mode_t mode = 0644);

// The whole content of `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The permission bits of `path`.
mode_t ModeOf(const std::string& path);

// The names in `dir` but "." and "..", sorted; empty when it cannot be read.
std::vector<std::string> ListDir(const std::string& dir);

}  // namespace test_support
