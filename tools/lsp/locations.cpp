/*
 * Turns the raw JSON text of a definition answer into printable lines. FormatLocations settles
 * empty and null text itself, then ParseLocations binds the rest to Location values through the
 * JsonFields tables, and the loop prints them in the order received.
 */
#include "tools/lsp/locations.h"

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "base/json_bind.h"
#include "tools/lsp/adapter.h"

namespace lsp {
namespace {

using base::json::Member;

struct Position {
  std::int64_t Line = 0;
  std::int64_t Character = 0;
  static constexpr auto JsonFields() {
    return std::tuple{Member("line", &Position::Line), Member("character", &Position::Character)};
  }
};

// A range, read for its start.
struct Rang {
  Position Start;
  static constexpr auto JsonFields() { return std::tuple{Member("start", &Rang::Start)}; }
};

// A location or a location link; a null range counts as absent.
struct Location {
  std::string Uri;
  std::string TargetUri;
  std::optional<Rang> Range;
  std::optional<Rang> TargetRange;
  static constexpr auto JsonFields() {
    return std::tuple{Member("uri", &Location::Uri), Member("targetUri", &Location::TargetUri),
                      Member("range", &Location::Range),
                      Member("targetRange", &Location::TargetRange)};
  }
};

std::optional<std::vector<Location>> ParseLocations(std::string_view raw) {
  // One bad element spoils the list as a whole.
  if (auto list = base::json::Bind<std::vector<Location>>(raw)) return std::move(*list);
  // A lone object becomes a list of one, so the caller has a single shape to print. Text that
  // binds neither way, such as 3 or [1], gives nullopt.
  if (auto one = base::json::Bind<Location>(raw)) return std::vector<Location>{std::move(*one)};
  return std::nullopt;
}

}  // namespace

std::string FormatLocations(std::string_view raw) {
  constexpr std::string_view kNothing = "(no definition found)\n";
  if (raw.empty() || raw == "null") return std::string(kNothing);
  auto list = ParseLocations(raw);
  if (!list) return std::string(kNothing);
  std::string out;
  // The text "[]" parses to an empty list, so the loop is skipped and the output is empty, not
  // kNothing.
  for (const Location& loc : *list) {
    out += URIToPath(loc.Uri.empty() ? loc.TargetUri : loc.Uri);
    const std::optional<Rang>& range = loc.Range ? loc.Range : loc.TargetRange;
    if (range) {
      out += ":" + std::to_string(range->Start.Line + 1) + ":" +
             std::to_string(range->Start.Character + 1);
    }
    out += "\n";
  }
  return out;
}

}  // namespace lsp
