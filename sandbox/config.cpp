#include "sandbox/config.h"

#include <yaml-cpp/yaml.h>

#include <fmt/format.h>

namespace sandbox {
namespace {

// Thrown by the readers below and caught in LoadSandbox; never leaves this file.
struct WrongKind {
  base::Error error;
};

const char* kindName(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Sequence:
      return "a list";
    case YAML::NodeType::Map:
      return "a map";
    default:
      return "a scalar";
  }
}

[[noreturn]] void throwWrongKind(const YAML::Node& node, std::string_view key,
                                 std::string_view want) {
  const YAML::Mark mark = node.Mark();
  throw WrongKind{base::Errorf("yaml: line {}, column {}: {} must be {}, not {}", mark.line + 1,
                               mark.column + 1, key, want, kindName(node))};
}

// A key that is absent or null keeps its default.
bool present(const YAML::Node& node) { return node && !node.IsNull(); }

void readBool(const YAML::Node& node, std::string_view key, bool& out) {
  if (!present(node)) return;
  if (!node.IsScalar() || !YAML::convert<bool>::decode(node, out)) {
    throwWrongKind(node, key, "a boolean");
  }
}

void readText(const YAML::Node& node, std::string_view key, std::string& out) {
  if (!present(node)) return;
  if (!node.IsScalar()) throwWrongKind(node, key, "a text");
  out = node.Scalar();
}

void readTextList(const YAML::Node& node, std::string_view key, std::vector<std::string>& out) {
  if (!present(node)) return;
  if (!node.IsSequence()) throwWrongKind(node, key, "a list");
  for (const YAML::Node& item : node) {
    if (item.IsNull()) {
      out.emplace_back();
    } else if (item.IsScalar()) {
      out.push_back(item.Scalar());
    } else {
      throwWrongKind(item, fmt::format("an entry of {}", key), "a text");
    }
  }
}

// The section's node when it holds keys; absent or null sections read as empty.
bool isSection(const YAML::Node& node, std::string_view key) {
  if (!present(node)) return false;
  if (!node.IsMap()) throwWrongKind(node, key, "a map");
  return true;
}

Config decode(const YAML::Node& root) {
  Config cfg;
  if (!present(root)) return cfg;
  if (!root.IsMap()) throwWrongKind(root, "a profile", "a map");
  if (const YAML::Node s = root["general"]; isSection(s, "general")) {
    readBool(s["best_effort"], "general.best_effort", cfg.General.BestEffort);
    readText(s["log_level"], "general.log_level", cfg.General.LogLevel);
  }
  if (const YAML::Node s = root["filesystem"]; isSection(s, "filesystem")) {
    readTextList(s["ro"], "filesystem.ro", cfg.Filesystem.RO);
    readTextList(s["rox"], "filesystem.rox", cfg.Filesystem.ROX);
    readTextList(s["rw"], "filesystem.rw", cfg.Filesystem.RW);
    readTextList(s["rwx"], "filesystem.rwx", cfg.Filesystem.RWX);
  }
  if (const YAML::Node s = root["network"]; isSection(s, "network")) {
    readBool(s["enabled"], "network.enabled", cfg.Network.Enabled);
    readBool(s["unrestricted"], "network.unrestricted", cfg.Network.Unrestricted);
    readTextList(s["bind_tcp"], "network.bind_tcp", cfg.Network.BindTCP);
    readTextList(s["connect_tcp"], "network.connect_tcp", cfg.Network.ConnectTCP);
  }
  readTextList(root["env"], "env", cfg.Env);
  if (const YAML::Node s = root["advanced"]; isSection(s, "advanced")) {
    readBool(s["ldd"], "advanced.ldd", cfg.Advanced.LDD);
    readBool(s["add_exec"], "advanced.add_exec", cfg.Advanced.AddExec);
  }
  return cfg;
}

}  // namespace

base::Result<Config> LoadSandbox(std::string_view text) {
  try {
    // Only the first document of a stream counts.
    return decode(YAML::Load(std::string(text)));
  } catch (const WrongKind& e) {
    return e.error;
  } catch (const YAML::Exception& e) {
    return base::Error(e.what());
  }
}

}  // namespace sandbox
