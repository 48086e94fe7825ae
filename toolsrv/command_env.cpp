/*
 * Merges inherited "NAME=value" entries with extra variables, into a map for lookups or a list for
 * a child process. Both builders split entries with SplitEnvEntry. The map derives a missing
 * NAMESPACE itself, while the list takes it as an argument. Nothing here changes the process's own
 * environment.
 */
#include "toolsrv/command_env.h"

#include <unordered_map>

extern char** environ;

namespace toolsrv {

std::string plan9Namespace(const EnvMap& env) {
  auto get = [&](const char* name) -> std::string {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
  if (auto ns = get("NAMESPACE"); !ns.empty()) return ns;
  std::string user = get("USER");
  if (user.empty()) return "";
  std::string display = get("DISPLAY");
  if (display.empty()) return "";
  if (display.size() >= 2 && display.ends_with(".0")) display.resize(display.size() - 2);
  for (char& c : display) {
    if (c == '/') c = '_';
  }
  return "/tmp/ns." + user + "." + display;
}

std::pair<std::string, std::string> SplitEnvEntry(const std::string& entry) {
  auto eq = entry.find('=');
  if (eq == std::string::npos) return {entry, ""};
  return {entry.substr(0, eq), entry.substr(eq + 1)};
}

EnvMap BuildEnvMap(const EnvMap& extra, const std::vector<std::string>& inherited) {
  EnvMap env = extra;
  // insert never overwrites, so extra wins, and of repeated inherited names the first one stays.
  for (const auto& entry : inherited) env.insert(SplitEnvEntry(entry));
  // Tests presence, not content: an empty NAMESPACE entry is kept as it is.
  if (!env.contains("NAMESPACE")) {
    if (auto ns = plan9Namespace(env); !ns.empty()) env["NAMESPACE"] = ns;
  }
  return env;
}

std::vector<std::string> BuildEnvList(const std::vector<std::string>& inherited, const EnvMap& extra,
                                      const std::string& tools_path, const std::string& name_space) {
  std::vector<std::string> list;
  std::unordered_map<std::string, std::size_t> index;  // name -> position in `list`
  auto add = [&](const std::string& name, const std::string& entry) {
    auto [it, fresh] = index.try_emplace(name, list.size());
    if (fresh) {
      list.push_back(entry);
    } else {
      list[it->second] = entry;
    }
  };
  for (const auto& entry : inherited) {
    auto name = SplitEnvEntry(entry).first;
    // Skipped here rather than overwritten in place, so an overridden name loses its inherited
    // position and comes after these entries.
    if (!extra.contains(name)) add(name, entry);
  }
  // Added before extra, which may replace it; NAMESPACE is added last, so that name_space beats
  // both sources.
  add("PELKO_TOOLS_PATH", "PELKO_TOOLS_PATH=" + tools_path);
  for (const auto& [name, value] : extra) add(name, name + "=" + value);
  if (!name_space.empty()) add("NAMESPACE", "NAMESPACE=" + name_space);
  return list;
}

std::vector<std::string> ProcessEnviron() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

}  // namespace toolsrv
