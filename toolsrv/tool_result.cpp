#include "toolsrv/tool_result.h"

#include "base/json_write.h"

namespace toolsrv {

void AppendToolResult(std::string& out, std::string_view text, bool is_error) {
  out += R"({"content":[{"text":)";
  base::json::AppendString(out, text);
  out += is_error ? R"(,"type":"text"}],"isError":true})" : R"(,"type":"text"}]})";
}

std::string ToolResultJSON(std::string_view text, bool is_error) {
  std::string out;
  AppendToolResult(out, text, is_error);
  return out;
}

}  // namespace toolsrv
