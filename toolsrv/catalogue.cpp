/*
 * Holds the fixed texts of the tool entries as two compile-time tables and turns either into a
 * list of ToolInfo on request. Both public functions go through Instantiate, which copies the
 * views into strings the caller owns, so changing a returned list can't reach the tables. The list
 * keeps the table's order, and a row added to a table shows up in its list with no other change
 * here.
 */
#include "toolsrv/catalogue.h"

#include <array>
#include <string_view>

namespace toolsrv {
namespace {

// Views rather than strings, so that the tables can be constexpr; they point at string literals,
// which live as long as the program.
struct Template {
  std::string_view name;
  std::string_view description;
  std::string_view schema;
};

// An object schema that declares no properties and requires none.
constexpr std::string_view kNoArguments = R"({"type":"object","properties":{}})";

// Each longer schema is joined from adjacent raw literals, so the pieces must fit together as one
// JSON text. In the shell entry the first piece opens the object and "properties", and the three
// braces that end the last piece close "elevated", "properties" and the object.
constexpr std::array kBuiltins = {
    Template{
        "shell",
        "Execute a single bash command in a sandboxed environment.\n\n"
        "Usage: {\"cmd\": \"your command here\"}\n\n"
        "Sandbox prevents dangerous operations. Use for computation, builds, scripting.\n"
        "timeout applies to each call (default: 30s). A non-zero exit is an error.",
        R"({"type":"object","required":["cmd"],"properties":{)"
        R"("cmd":{"type":"string","description":"Bash command to execute."},)"
        R"("timeout":{"type":"integer","description":"Timeout in seconds (default: 30). Use 0 for no timeout."},)"
        R"("sandbox":{"type":"string","description":"Sandbox profile name (default: default)."},)"
        R"("elevated":{"type":"boolean","description":"Run outside the sandbox via elevation broker."}}})",
    },
    Template{
        "tool_list",
        "List all available tools that can be loaded.\n\n"
        "Usage: {\"name\": \"toolname\"} \u2014 if name is provided, loads that tool.\n"
        "Otherwise lists all tools with descriptions.",
        kNoArguments,
    },
    Template{
        "tool_load",
        "Load a tool by name into the current session.\n\n"
        "Usage: {\"name\": \"toolname\"}\n\n"
        "After loading, the tool becomes a native callable function.",
        R"({"type":"object","required":["name"],"properties":{)"
        R"("name":{"type":"string","description":"Tool name to load."}}})",
    },
    Template{
        "tool_active",
        "List tools currently loaded (promoted) in this session.\n\n"
        "Usage: (no arguments)\n\n"
        "Returns tools with descriptions, one per line.",
        kNoArguments,
    },
    Template{
        "reasoning_think",
        "Scratchpad for externalizing reasoning. Recorded in history but not shown to the user.",
        R"({"type":"object","required":["thought"],"properties":{)"
        R"("thought":{"type":"string","description":"Your reasoning."}}})",
    },
};

constexpr std::array kSkillTools = {
    Template{
        "skill_list",
        "List available skill modules with name and description.\n\n"
        "Usage: {\"name\": \"skillname\"} \u2014 if name is provided, loads that skill.\n"
        "Otherwise lists all skills with descriptions.",
        kNoArguments,
    },
    Template{
        "skill_load",
        "Load a skill module into the current session's context.\n\n"
        "Usage: {\"name\": \"skillname\"}\n\n"
        "The skill content (SKILL.md body) is injected into the agent's context\n"
        "and persists across turns.",
        R"({"type":"object","required":["name"],"properties":{)"
        R"("name":{"type":"string","description":"Skill name to load."}}})",
    },
    Template{
        "skill_active",
        "List skills currently loaded in this session.\n\n"
        "Usage: (no arguments)\n\n"
        "Returns loaded skill names, one per line.",
        kNoArguments,
    },
};

// The array length is part of its type, so a template lets one body serve tables of different
// sizes.
template <std::size_t N>
std::vector<ToolInfo> Instantiate(const std::array<Template, N>& templates) {
  std::vector<ToolInfo> tools;
  tools.reserve(N);
  for (const Template& t : templates) {
    // Fields not named here keep their defaults: no server, prompt or tier, and ReadOnly false.
    tools.push_back(ToolInfo{.Name = std::string(t.name),
                             .Description = std::string(t.description),
                             .InputSchema = {std::string(t.schema)}});
  }
  return tools;
}

}  // namespace

std::vector<ToolInfo> BuiltinTools() { return Instantiate(kBuiltins); }

std::vector<ToolInfo> SkillTools() { return Instantiate(kSkillTools); }

}  // namespace toolsrv
