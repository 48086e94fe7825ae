// The catalogue entries the server lists: the builtin tools that are always
// there and the skill tools that come with a skills registry.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace toolsrv {

// One catalogue entry; written with its field names as keys, in this order.
struct ToolInfo {
  std::string Server;  // empty in every entry this program makes
  std::string Name;
  std::string Description;
  std::optional<std::string> InputSchema;  // raw JSON Schema text; null when absent
  std::string Prompt;
  std::string Tier;
  bool ReadOnly = false;

  bool operator==(const ToolInfo&) const = default;
};

// Fresh copies of the five builtins: shell, tool_list, tool_load,
// tool_active, reasoning_think.
[[nodiscard]] std::vector<ToolInfo> BuiltinTools();

// Fresh copies of the three skill tools: skill_list, skill_load, skill_active.
[[nodiscard]] std::vector<ToolInfo> SkillTools();

}  // namespace toolsrv
