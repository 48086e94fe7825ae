// Printing a "textDocument/definition" result: one location, a list of
// locations, or a list of location links.
#pragma once

#include <string>
#include <string_view>

namespace lsp {

// One "path:line:column" line per location (counted from 1), the bare path
// for one without a range, or "(no definition found)" when there is nothing
// to read.
[[nodiscard]] std::string FormatLocations(std::string_view raw_result);

}  // namespace lsp
