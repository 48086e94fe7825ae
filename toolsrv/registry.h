// The per-session table of loaded (promoted) tools, and the skills registry
// whose presence adds the skill tools to the catalogue.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "toolsrv/catalogue.h"

namespace toolsrv {

// Safe for any number of threads; readers get copies, never references.
class Registry {
 public:
  // The session's loaded tools sorted by Name in ascending byte order; empty
  // when the session is unknown.
  [[nodiscard]] std::vector<ToolInfo> Loaded(const std::string& sessionID) const;

  // The tool's entry, or an empty entry and false.
  [[nodiscard]] std::pair<ToolInfo, bool> Lookup(const std::string& sessionID,
                                                 const std::string& name) const;

  // Loads `tool` into the session (replacing an entry of the same name) and
  // advances the session's revision. Filled by the embedding that owns the
  // sessions; this program never calls it.
  void Load(const std::string& sessionID, ToolInfo tool);

  // How often the session's table has changed.
  [[nodiscard]] std::uint64_t Revision(const std::string& sessionID) const;

 private:
  mutable std::shared_mutex mu_;  // guards sessions_ and revisions_
  std::map<std::string, std::map<std::string, ToolInfo>> sessions_;
  std::map<std::string, std::uint64_t> revisions_;
};

// Skill modules loaded per session. The catalogue only asks whether one is
// attached; what loading a skill does belongs to the embedding.
class SkillsRegistry {
 public:
  void Load(const std::string& sessionID, const std::string& skill);
  [[nodiscard]] std::set<std::string> Loaded(const std::string& sessionID) const;

 private:
  mutable std::shared_mutex mu_;  // guards sessions_
  std::map<std::string, std::set<std::string>> sessions_;
};

}  // namespace toolsrv
