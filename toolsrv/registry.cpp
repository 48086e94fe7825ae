/*
 * Keeps the tools and skills loaded in each session. Readers take the lock shared and return
 * copies, so a caller can go on using a result while another thread loads; loading takes the lock
 * exclusively. Each tool load also raises the session's revision, so a caller can compare two
 * readings to notice a load.
 */
#include "toolsrv/registry.h"

#include <mutex>

namespace toolsrv {

std::vector<ToolInfo> Registry::Loaded(const std::string& sessionID) const {
  std::shared_lock lock(mu_);
  std::vector<ToolInfo> tools;
  // Uses find because operator[] would add an entry for an unknown session, a write that the
  // shared lock doesn't allow.
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return tools;
  // The inner map is ordered by name already, in byte order.
  for (const auto& [name, tool] : it->second) tools.push_back(tool);
  return tools;
}

std::pair<ToolInfo, bool> Registry::Lookup(const std::string& sessionID,
                                           const std::string& name) const {
  std::shared_lock lock(mu_);
  auto session = sessions_.find(sessionID);
  if (session == sessions_.end()) return {ToolInfo{}, false};
  auto tool = session->second.find(name);
  if (tool == session->second.end()) return {ToolInfo{}, false};
  return {tool->second, true};
}

void Registry::Load(const std::string& sessionID, ToolInfo tool) {
  std::unique_lock lock(mu_);
  std::string name = tool.Name;
  sessions_[sessionID][name] = std::move(tool);
  // A session's first load gives 1. Loading the same name again replaces the entry but still
  // counts, giving 2.
  ++revisions_[sessionID];
}

std::uint64_t Registry::Revision(const std::string& sessionID) const {
  std::shared_lock lock(mu_);
  auto it = revisions_.find(sessionID);
  return it == revisions_.end() ? 0 : it->second;
}

void SkillsRegistry::Load(const std::string& sessionID, const std::string& skill) {
  std::unique_lock lock(mu_);
  sessions_[sessionID].insert(skill);
}

std::set<std::string> SkillsRegistry::Loaded(const std::string& sessionID) const {
  std::shared_lock lock(mu_);
  auto it = sessions_.find(sessionID);
  return it == sessions_.end() ? std::set<std::string>() : it->second;
}

}  // namespace toolsrv
