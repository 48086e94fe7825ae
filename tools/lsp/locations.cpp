#include "tools/lsp/locations.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/lsp/adapter.h"
#include "tools/lsp/json_raw.h"

namespace lsp {
namespace {

struct Position {
  std::int64_t line = 0;
  std::int64_t character = 0;
};

struct Location {
  std::string uri, target_uri;
  std::optional<Position> range, target_range;  // the start of each range
};

base::Status BindPosition(std::string_view raw, Position& out) {
  if (raw == "null") return base::Ok();
  auto members = ObjectMembers(raw);
  if (!members) return members.error();
  for (const RawMember& m : *members) {
    base::Status st;
    if (KeyEquals(m.key, "line")) st = BindInt(m.raw, "line", out.line);
    else if (KeyEquals(m.key, "character")) st = BindInt(m.raw, "character", out.character);
    if (!st) return st;
  }
  return base::Ok();
}

// A range read for its start; null leaves it absent.
base::Status BindRange(std::string_view raw, std::optional<Position>& out) {
  if (raw == "null") return base::Ok();
  auto members = ObjectMembers(raw);
  if (!members) return members.error();
  Position start;
  for (const RawMember& m : *members) {
    if (KeyEquals(m.key, "start")) {
      if (auto st = BindPosition(m.raw, start); !st) return st;
    }
  }
  out = start;
  return base::Ok();
}

base::Result<Location> ParseLocation(std::string_view raw) {
  Location loc;
  if (raw == "null") return loc;
  auto members = ObjectMembers(raw);
  if (!members) return members.error();
  for (const RawMember& m : *members) {
    base::Status st;
    if (KeyEquals(m.key, "uri")) st = BindString(m.raw, "uri", loc.uri);
    else if (KeyEquals(m.key, "targetUri")) st = BindString(m.raw, "targetUri", loc.target_uri);
    else if (KeyEquals(m.key, "range")) st = BindRange(m.raw, loc.range);
    else if (KeyEquals(m.key, "targetRange")) st = BindRange(m.raw, loc.target_range);
    if (!st) return st.error();
  }
  return loc;
}

std::optional<std::vector<Location>> ParseLocations(std::string_view raw) {
  if (auto elements = ArrayElements(raw)) {
    std::vector<Location> list;
    for (std::string_view e : *elements) {
      auto loc = ParseLocation(e);
      if (!loc) return std::nullopt;  // one bad element spoils the list, as a whole
      list.push_back(std::move(*loc));
    }
    return list;
  }
  if (auto one = ParseLocation(raw)) return std::vector<Location>{std::move(*one)};
  return std::nullopt;
}

}  // namespace

std::string FormatLocations(std::string_view raw) {
  constexpr std::string_view kNothing = "(no definition found)\n";
  if (raw.empty() || raw == "null") return std::string(kNothing);
  auto list = ParseLocations(raw);
  if (!list) return std::string(kNothing);
  std::string out;
  for (const Location& loc : *list) {
    std::string path = URIToPath(loc.uri.empty() ? loc.target_uri : loc.uri);
    const std::optional<Position>& start = loc.range ? loc.range : loc.target_range;
    out += path;
    if (start) out += ":" + std::to_string(start->line + 1) + ":" + std::to_string(start->character + 1);
    out += "\n";
  }
  return out;
}

}  // namespace lsp
