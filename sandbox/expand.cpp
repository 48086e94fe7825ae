/*
 * Builds one path string from a pattern by text substitution alone, never touching the file
 * system. expandPath puts in the working directory, makes one left-to-right scan for placeholders,
 * and passes the result to paths::ExpandHome. During the scan placeholderLength judges the syntax
 * and placeholderValue chooses the value, so text that fails either test is copied as written.
 */
#include "sandbox/expand.h"

#include <unistd.h>

#include <optional>

#include "base/path_join.h"
#include "paths/paths.h"

namespace sandbox {
namespace {

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// The length of the placeholder "{NAME}" at the start of `s`, or 0.
std::size_t placeholderLength(std::string_view s) {
  // The size test comes first so that s[0] and s[1] can be read; the shortest placeholder, "{A}",
  // has three characters.
  if (s.size() < 3 || s[0] != '{' || !isNameStart(s[1])) return 0;
  std::size_t i = 2;
  while (i < s.size() && isNameChar(s[i])) ++i;
  // For "{HOME}/x" the loop stops at index 5, giving 6; "{HOME" runs to the end and "{A-B}" stops
  // at the dash, both giving 0.
  return i < s.size() && s[i] == '}' ? i + 1 : 0;
}

// HOME joined with `rest` unless `name` itself is set.
std::string xdgDir(const std::string& name, std::string_view rest, const Getenv& getenv) {
  std::string value = getenv(name);
  // With HOME unset as well, the result is relative, such as ".config".
  return value.empty() ? base::JoinPath({getenv("HOME"), rest}) : value;
}

// The value of a placeholder, or nothing when it stays as written.
std::optional<std::string> placeholderValue(const std::string& name, const Getenv& getenv) {
  if (name == "TMPDIR") {
    std::string value = getenv(name);
    return value.empty() ? "/tmp" : value;
  }
  if (name == "XDG_DATA_HOME") return xdgDir(name, ".local/share", getenv);
  if (name == "XDG_CACHE_HOME") return xdgDir(name, ".cache", getenv);
  if (name == "XDG_STATE_HOME") return xdgDir(name, ".local/state", getenv);
  if (name == "XDG_CONFIG_HOME") return xdgDir(name, ".config", getenv);
  if (name == "XDG_RUNTIME_DIR") {
    std::string value = getenv(name);
    return value.empty() ? "/run/user/" + std::to_string(getuid()) : value;
  }
  if (name == "PELKO_CFG_PATH") return paths::CfgDir();
  if (name == "PELKO_DATA_PATH") return paths::DataDir();
  // HOME and every other name.
  std::string value = getenv(name);
  if (value.empty()) return std::nullopt;
  return value;
}

std::string replaceAll(std::string_view text, std::string_view what, std::string_view with) {
  std::string out;
  // Text put in is not searched again. `what` must not be empty, or the loop would match at 0
  // forever.
  for (std::size_t at; (at = text.find(what)) != std::string_view::npos;) {
    out.append(text.substr(0, at)).append(with);
    text.remove_prefix(at + what.size());
  }
  return out.append(text);
}

}  // namespace

std::string expandPath(std::string_view pattern, std::string_view cwd, const Getenv& getenv) {
  const std::string withCwd = replaceAll(pattern, "{CWD}", cwd);
  std::string_view rest = withCwd;
  std::string out;
  out.reserve(rest.size());
  while (!rest.empty()) {
    const std::size_t brace = rest.find('{');
    if (brace == std::string_view::npos) break;
    out.append(rest.substr(0, brace));
    rest.remove_prefix(brace);
    const std::size_t length = placeholderLength(rest);
    if (length == 0) {
      // Only the brace is passed over, so "{{HOME}}" still has its inner placeholder filled.
      out += '{';
      rest.remove_prefix(1);
      continue;
    }
    // The length counts both braces: for "{HOME}" it is 6, and the name is the 4 characters from
    // index 1.
    const std::string name(rest.substr(1, length - 2));
    const auto value = placeholderValue(name, getenv);
    out.append(value ? std::string_view(*value) : rest.substr(0, length));
    rest.remove_prefix(length);
  }
  out.append(rest);
  // This runs last, so a "~" that came from a value at the start is expanded too.
  return paths::ExpandHome(out);
}

}  // namespace sandbox
