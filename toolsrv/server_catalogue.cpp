// The Server's catalogue answers and the options that attach the optional
// registries, kept beside the listing code they forward to.
#include "toolsrv/listing.h"
#include "toolsrv/server.h"

namespace toolsrv {

// The Option and each Server it is applied to share ownership of the registry, which is const
// here: the Server only reads it.
Option WithRegistry(std::shared_ptr<const Registry> registry) {
  return [registry = std::move(registry)](Server& s) { s.toolRegistry = registry; };
}

Option WithSkillsRegistry(std::shared_ptr<const SkillsRegistry> skills) {
  return [skills = std::move(skills)](Server& s) { s.skillsRegistry = skills; };
}

Option WithSessionID(std::string sessionID) {
  return [sessionID = std::move(sessionID)](Server& s) { s.sessionID = sessionID; };
}

// Lends out plain pointers, null for a registry that was not attached; they must not outlive the
// Server's own references.
ToolSources Server::toolSources() const {
  return ToolSources{toolRegistry.get(), skillsRegistry.get(), sessionID};
}

base::Result<std::vector<ToolInfo>> Server::ListTools() const { return listTools(toolSources()); }

std::string Server::ResultTier(const std::string& name) const {
  return resultTier(toolSources(), name);
}

// The arguments are ignored. The name is compared exactly, so "Shell" takes the ordinary lookup.
std::string Server::ResultTierArgs(const std::string& name, std::string_view) const {
  if (name == "shell") return "warm";
  return ResultTier(name);
}

bool Server::IsParallelRead(const std::string& name) const {
  return isParallelRead(toolSources(), name);
}

}  // namespace toolsrv
