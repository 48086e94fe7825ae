/*
 * Keeps flag definitions in a map sorted by name and parses arguments against it, writing values
 * straight into the variables the caller registered. Flags must be defined before Parse runs, and
 * their targets must outlive it, because the map holds plain pointers. When Parse returns an
 * error, flags handled before the bad one have already changed their targets. Usage prints from
 * the same map.
 */
#include "base/flags.h"

#include <fmt/format.h>

#include "base/quote.h"

namespace base {
namespace {

// strconv.ParseBool's spellings.
std::optional<bool> ParseBool(std::string_view s) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) return false;
  }
  return std::nullopt;
}

}  // namespace

Error FlagHelp() { return Error("flag: help requested"); }

// The target gets its copy of the default before `def` is moved into the map. Defining a name
// again replaces the earlier entry.
void FlagSet::String(std::string name, std::string* target, std::string def, std::string usage) {
  *target = def;
  flags_[std::move(name)] = Flag{std::move(usage), std::move(def), false, target, nullptr};
}

void FlagSet::Bool(std::string name, bool* target, bool def, std::string usage) {
  *target = def;
  flags_[std::move(name)] = Flag{std::move(usage), def ? "true" : "false", true, nullptr, target};
}

Result<std::vector<std::string>> FlagSet::Parse(const std::vector<std::string>& args) {
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    // A lone "-" is an ordinary argument; `i` stays on it, so it heads the returned rest.
    if (arg.size() < 2 || arg[0] != '-') break;
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      if (arg.size() == 2) {  // "--" ends the flags
        ++i;
        break;
      }
      dashes = 2;
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    // With at most two dashes removed, "---cwd" leaves "-cwd" and is refused here.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Errorf("bad flag syntax: {}", arg);
    }
    ++i;
    std::optional<std::string> value;
    // Only the first "=" splits: "-cwd=a=b" gives the value "a=b".
    if (auto eq = name.find('='); eq != std::string_view::npos) {
      value = std::string(name.substr(eq + 1));
      name = name.substr(0, eq);
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) {
      if (name == "help" || name == "h") return FlagHelp();
      return Errorf("flag provided but not defined: -{}", name);
    }
    Flag& f = it->second;
    if (f.is_bool) {
      // A bare boolean does not look at the next argument: "-yolo false" sets true and leaves
      // "false" as the first remaining argument.
      if (!value) {
        *f.flag = true;
        continue;
      }
      auto b = ParseBool(*value);
      if (!b) return Errorf("invalid boolean value {} for -{}: parse error", Quote(*value), name);
      *f.flag = *b;
      continue;
    }
    if (!value) {
      // `i` already points past the flag, so reaching the end means no value follows. Otherwise
      // the next argument is taken whatever it looks like, even "-yolo".
      if (i == args.size()) return Errorf("flag needs an argument: -{}", name);
      value = args[i++];
    }
    *f.text = std::move(*value);
  }
  return std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
}

std::string FlagSet::Usage() const {
  std::string out = fmt::format("Usage of {}:\n", name_);
  for (const auto& [name, f] : flags_) {
    std::string line = fmt::format("  -{}", name);
    if (!f.is_bool) line += " string";
    // A one-letter boolean flag keeps its help on the same line.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    line += f.usage;
    // A default of false or an empty string is not worth printing and is left out.
    if (f.is_bool ? f.def != "false" : !f.def.empty()) {
      line += f.is_bool ? fmt::format(" (default {})", f.def)
                        : fmt::format(" (default {})", Quote(f.def));
    }
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace base
