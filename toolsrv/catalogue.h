// The catalogue entries the server lists: the builtin tools that are always
// there and the skill tools that come with a skills registry.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "base/json_record.h"

namespace toolsrv {

// One catalogue entry; written with its field names as keys, in this order.
struct ToolInfo {
  std::string Server;  // empty in every entry this program makes
  std::string Name;
  std::string Description;
  base::json::Raw InputSchema;  // JSON Schema text, written compact; null when absent
  std::string Prompt;
  std::string Tier;
  bool ReadOnly = false;

  bool operator==(const ToolInfo&) const = default;

  static constexpr auto JsonFields() {
    using base::json::Member;
    return std::tuple{Member("Server", &ToolInfo::Server),
                      Member("Name", &ToolInfo::Name),
                      Member("Description", &ToolInfo::Description),
                      Member("InputSchema", &ToolInfo::InputSchema),
                      Member("Prompt", &ToolInfo::Prompt),
                      Member("Tier", &ToolInfo::Tier),
                      Member("ReadOnly", &ToolInfo::ReadOnly)};
  }
};

// Fresh copies of the five builtins: shell, tool_list, tool_load,
// tool_active, reasoning_think.
[[nodiscard]] std::vector<ToolInfo> BuiltinTools();

// Fresh copies of the three skill tools: skill_list, skill_load, skill_active.
[[nodiscard]] std::vector<ToolInfo> SkillTools();

}  // namespace toolsrv
