// What the server answers about its tools: the catalogue listing, result
// tiers and whether a tool's calls only read. The Server forwards to these
// with the registries it carries.
#pragma once

#include <string>
#include <vector>

#include "toolsrv/catalogue.h"
#include "toolsrv/registry.h"

namespace toolsrv {

// The optional parts of a server that the answers depend on.
struct ToolSources {
  const Registry* registry = nullptr;
  const SkillsRegistry* skills = nullptr;
  std::string sessionID;

  // The tool's registry entry when a registry and a session are attached.
  [[nodiscard]] std::pair<ToolInfo, bool> LookupLoaded(const std::string& name) const;
};

// The builtins, then the session's loaded tools by name, then the skill
// tools when a skills registry is attached.
[[nodiscard]] std::vector<ToolInfo> listTools(const ToolSources& sources);

// The loaded tool's tier, else the meta file's top-level tier (variants not
// applied), else "hot".
[[nodiscard]] std::string resultTier(const ToolSources& sources, const std::string& name);

// The loaded tool's ReadOnly, else the meta file's top-level readOnly.
[[nodiscard]] bool isParallelRead(const ToolSources& sources, const std::string& name);

}  // namespace toolsrv
