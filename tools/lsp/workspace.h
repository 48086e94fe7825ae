// Finding a file's workspace root by marker files.
#pragma once

#include <string>
#include <vector>

namespace lsp {

// The nearest directory above `file` that holds one of `markers`; else
// `fallback`, or the working directory when `fallback` is empty. Never fails.
[[nodiscard]] std::string FindRoot(const std::string& file,
                                   const std::vector<std::string>& markers,
                                   const std::string& fallback);

}  // namespace lsp
