#include "toolsrv/conditions.h"

#include <string>
#include <vector>

namespace toolsrv {
namespace {

// The texts a condition value stands for: a text itself, the text elements
// of a list, nothing for any other kind.
std::vector<std::string> ConditionTexts(const nlohmann::ordered_json& value) {
  std::vector<std::string> texts;
  if (value.is_string()) {
    texts.push_back(value.get<std::string>());
  } else if (value.is_array()) {
    for (const auto& element : value) {
      if (element.is_string()) texts.push_back(element.get<std::string>());
    }
  }
  return texts;
}

}  // namespace

bool checkCondition(std::string_view key, const std::string& val, const HostFacts& host) {
  if (key == "os") return val == host.os;
  if (key == "arch") return val == host.arch;
  if (key == "env") return !host.getenv(val).empty();
  if (key == "nenv") return host.getenv(val).empty();
  if (key == "file") return host.exists(val);
  if (key == "binary") {
    if (!val.empty() && val.front() == '/') return host.exists(val);
    return host.lookPath(val).has_value();
  }
  return false;
}

bool matchesMet(const Match& match, const HostFacts& host) {
  for (const auto& [key, value] : match) {
    bool holds = false;
    for (const std::string& text : ConditionTexts(value)) {
      if (checkCondition(key, text, host)) {
        holds = true;
        break;
      }
    }
    if (!holds) return false;
  }
  return true;
}

}  // namespace toolsrv
