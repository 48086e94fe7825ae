/*
 * Builds a tool result as JSON by writing the escaped text between a fixed head and tail.
 */
#include "toolsrv/tool_result.h"

#include "base/json_write.h"

namespace toolsrv {

std::string_view ToolResultHead() { return R"({"content":[{"text":)"; }

std::string_view ToolResultTail(bool is_error) {
  // A success leaves isError out instead of writing false.
  return is_error ? R"(,"type":"text"}],"isError":true})" : R"(,"type":"text"}]})";
}

void AppendToolResult(std::string& out, std::string_view text, bool is_error) {
  out += ToolResultHead();
  // Adds the quotes too, as neither head nor tail has them.
  base::json::AppendString(out, text);
  out += ToolResultTail(is_error);
}

std::string ToolResultJSON(std::string_view text, bool is_error) {
  std::string out;
  AppendToolResult(out, text, is_error);
  return out;
}

}  // namespace toolsrv
