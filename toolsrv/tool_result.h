// The tool result: the JSON object that "shell" and every tool call answer
// with, {"content":[{"text":...,"type":"text"}]} plus "isError":true when
// the call failed ("isError" is never written as false).
#pragma once

#include <string>
#include <string_view>

namespace toolsrv {

// Appends the tool result holding `text` to `out`, escaped as the wire
// requires; written straight into the caller's buffer, since a command's
// output can be megabytes long.
void AppendToolResult(std::string& out, std::string_view text, bool is_error);

std::string ToolResultJSON(std::string_view text, bool is_error);

// What comes before the quoted text and after it, for a writer that
// escapes a long text in pieces.
std::string_view ToolResultHead();
std::string_view ToolResultTail(bool is_error);

}  // namespace toolsrv
