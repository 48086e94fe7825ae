/*
 * Answers from the session's loaded tools first and falls back to the tool's meta file, then to a
 * default.
 */
#include "toolsrv/listing.h"

#include "toolsrv/meta_file.h"

namespace toolsrv {

std::pair<ToolInfo, bool> ToolSources::LookupLoaded(const std::string& name) const {
  if (registry == nullptr || sessionID.empty()) return {ToolInfo{}, false};
  return registry->Lookup(sessionID, name);
}

std::vector<ToolInfo> listTools(const ToolSources& sources) {
  std::vector<ToolInfo> tools = BuiltinTools();
  if (sources.registry != nullptr && !sources.sessionID.empty()) {
    for (ToolInfo& tool : sources.registry->Loaded(sources.sessionID)) {
      tools.push_back(std::move(tool));
    }
  }
  if (sources.skills != nullptr) {
    for (ToolInfo& tool : SkillTools()) tools.push_back(std::move(tool));
  }
  return tools;
}

std::string resultTier(const ToolSources& sources, const std::string& name) {
  // An entry without a tier does not settle the answer; the meta file is asked next.
  if (auto [tool, found] = sources.LookupLoaded(name); found && !tool.Tier.empty()) {
    return tool.Tier;
  }
  auto meta = LoadMetaFile(name);
  // A file that fails to load and one that is absent both end in "hot".
  if (meta.ok() && meta->has_value() && !(*meta)->tier.empty()) return (*meta)->tier;
  return "hot";
}

bool isParallelRead(const ToolSources& sources, const std::string& name) {
  // Unlike the tier, a found entry is final even when false, since a bool can't show that it was
  // left unset.
  if (auto [tool, found] = sources.LookupLoaded(name); found) return tool.ReadOnly;
  auto meta = LoadMetaFile(name);
  return meta.ok() && meta->has_value() && (*meta)->readOnly;
}

}  // namespace toolsrv
