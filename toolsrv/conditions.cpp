#include "toolsrv/conditions.h"

#include <string>
#include <vector>

#include "base/json_bind.h"

namespace toolsrv {
namespace {

// The texts a condition value stands for: a text itself, the text elements
// of a list, nothing for any other kind.
std::vector<std::string> ConditionTexts(const base::json::Raw& value) {
  using base::json::Bind;
  std::vector<std::string> texts;
  // The binder lets null through as an empty value; only a real text or list
  // may stand for texts here.
  auto kind = [](const base::json::Raw& raw) {
    std::size_t i = raw.text.find_first_not_of(" \t\r\n");
    return i == std::string::npos ? '\0' : raw.text[i];
  };
  if (kind(value) == '"') {
    if (auto text = Bind<std::string>(value.text); text.ok()) texts.push_back(std::move(*text));
  } else if (kind(value) == '[') {
    auto list = Bind<std::vector<base::json::Raw>>(value.text);
    if (!list.ok()) return texts;
    for (const base::json::Raw& element : *list) {
      if (kind(element) != '"') continue;
      if (auto t = Bind<std::string>(element.text); t.ok()) texts.push_back(std::move(*t));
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
