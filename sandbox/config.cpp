/*
 * Turns YAML text into a Config by walking a parsed node tree. LoadSandbox parses the text and
 * hands the root to decode, which looks up each known key and passes its node to a reader for the
 * expected kind. Readers leave the default in place for an absent or null node and throw WrongKind
 * for any other mismatch. LoadSandbox turns that and the parser's exceptions into an error result,
 * so a half-filled Config is never returned.
 */
#include "sandbox/config.h"

#include <yaml-cpp/exceptions.h>

#include <fmt/format.h>

#include "sandbox/yaml_doc.h"

namespace sandbox {
namespace {

using yaml::Node;

// Thrown by the readers below and caught in LoadSandbox; never leaves this file.
struct WrongKind {
  base::Error error;
};

const char* kindName(const Node& node) {
  switch (node.kind) {
    case Node::Kind::Sequence:
      return "a list";
    case Node::Kind::Map:
      return "a map";
    default:
      return "a scalar";
  }
}

[[noreturn]] void throwWrongKind(const Node& node, std::string_view key, std::string_view want) {
  throw WrongKind{base::Errorf("yaml: line {}, column {}: {} must be {}, not {}",
                               node.mark.line + 1, node.mark.column + 1, key, want,
                               kindName(node))};
}

// A key that is absent or null keeps its default.
bool present(const Node* node) { return node != nullptr && node->kind != Node::Kind::Null; }

// YAML's boolean words, as yaml-cpp reads them.
bool parseBool(const std::string& s, bool& out) {
  // Words are compared exactly, so "True" is accepted but "tRUE" is not.
  static constexpr std::string_view kTrue[] = {"y",    "Y",    "yes", "Yes", "YES", "true",
                                               "True", "TRUE", "on",  "On",  "ON"};
  static constexpr std::string_view kFalse[] = {"n",     "N",     "no",  "No",  "NO", "false",
                                                "False", "FALSE", "off", "Off", "OFF"};
  for (std::string_view word : kTrue) {
    if (s == word) {
      out = true;
      return true;
    }
  }
  for (std::string_view word : kFalse) {
    if (s == word) {
      out = false;
      return true;
    }
  }
  return false;
}

void readBool(const Node* node, std::string_view key, bool& out) {
  if (!present(node)) return;
  // parseBool runs only on scalars and leaves out alone when no word matches.
  if (node->kind != Node::Kind::Scalar || !parseBool(node->scalar, out)) {
    throwWrongKind(*node, key, "a boolean");
  }
}

void readText(const Node* node, std::string_view key, std::string& out) {
  if (!present(node)) return;
  if (node->kind != Node::Kind::Scalar) throwWrongKind(*node, key, "a text");
  // The text is taken as written, without looking for numbers or booleans, so a plain 80 reads as
  // "80".
  out = node->scalar;
}

void readTextList(const Node* node, std::string_view key, std::vector<std::string>& out) {
  if (!present(node)) return;
  if (node->kind != Node::Kind::Sequence) throwWrongKind(*node, key, "a list");
  // Looks one level deep only. A list that contains itself through an alias therefore ends in an
  // error at that entry instead of an endless walk.
  for (const Node* item : node->items) {
    if (item->kind == Node::Kind::Null) {
      // A null entry becomes empty text, so the list keeps its length and order.
      out.emplace_back();
    } else if (item->kind == Node::Kind::Scalar) {
      out.push_back(item->scalar);
    } else {
      throwWrongKind(*item, fmt::format("an entry of {}", key), "a text");
    }
  }
}

// The section's node when it holds keys; absent or null sections read as empty.
const Node* section(const Node& root, std::string_view key) {
  const Node* node = root.find(key);
  if (!present(node)) return nullptr;
  if (node->kind != Node::Kind::Map) throwWrongKind(*node, key, "a map");
  return node;
}

// Sections are read in a fixed order, not in the order of the text, and the first wrong kind stops
// the reading. With several mistakes in a profile, only the first in this order is reported.
Config decode(const Node* root) {
  Config cfg;
  if (!present(root)) return cfg;
  if (root->kind != Node::Kind::Map) throwWrongKind(*root, "a profile", "a map");
  if (const Node* s = section(*root, "general")) {
    readBool(s->find("best_effort"), "general.best_effort", cfg.General.BestEffort);
    readText(s->find("log_level"), "general.log_level", cfg.General.LogLevel);
  }
  if (const Node* s = section(*root, "filesystem")) {
    readTextList(s->find("ro"), "filesystem.ro", cfg.Filesystem.RO);
    readTextList(s->find("rox"), "filesystem.rox", cfg.Filesystem.ROX);
    readTextList(s->find("rw"), "filesystem.rw", cfg.Filesystem.RW);
    readTextList(s->find("rwx"), "filesystem.rwx", cfg.Filesystem.RWX);
  }
  if (const Node* s = section(*root, "network")) {
    readBool(s->find("enabled"), "network.enabled", cfg.Network.Enabled);
    readBool(s->find("unrestricted"), "network.unrestricted", cfg.Network.Unrestricted);
    readTextList(s->find("bind_tcp"), "network.bind_tcp", cfg.Network.BindTCP);
    readTextList(s->find("connect_tcp"), "network.connect_tcp", cfg.Network.ConnectTCP);
  }
  // Unlike the sections, env is a list directly under the root.
  readTextList(root->find("env"), "env", cfg.Env);
  if (const Node* s = section(*root, "advanced")) {
    readBool(s->find("ldd"), "advanced.ldd", cfg.Advanced.LDD);
    readBool(s->find("add_exec"), "advanced.add_exec", cfg.Advanced.AddExec);
  }
  return cfg;
}

}  // namespace

base::Result<Config> LoadSandbox(std::string_view text) {
  try {
    // Parsing belongs inside the try because it throws on bad YAML. The document must outlive
    // decode, which follows pointers to its nodes; the Config holds its own strings and can
    // outlive the document.
    const yaml::Document doc(text);
    return decode(doc.root());
  } catch (const WrongKind& e) {
    return e.error;
  } catch (const YAML::Exception& e) {
    return base::Error(e.what());
  }
}

}  // namespace sandbox
