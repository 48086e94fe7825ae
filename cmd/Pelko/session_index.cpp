/*
 * Turns the index text into the list's lines and ids, and maps a piece of text back to a session
 * id. parseIndex adds ids and display lines in the same order and resolveSID scans in that order,
 * so of two ids with one short form the first shown wins. Chat window names are read from the raw
 * index, neither trimmed nor sorted.
 */
#include "cmd/Pelko/session_index.h"

#include <algorithm>

namespace pelko {
namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

// Empty parts are kept so that field positions hold: "a\t\tb" gives three parts and "" gives one.
// The parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  std::size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

std::string_view shortSID(std::string_view sid) {
  std::size_t dash = sid.find('-');
  if (dash == 0 || dash == std::string_view::npos) return sid;
  return sid.substr(0, dash);
}

SessionListing parseIndex(std::string_view idx) {
  SessionListing out;
  idx = trimSpace(idx);
  if (idx.empty()) return out;
  std::vector<std::string_view> lines = split(idx, '\n');
  // Sorting comes before the trim of each line, so an indented line is placed by its leading
  // blank.
  std::sort(lines.begin(), lines.end());
  for (std::string_view raw : lines) {
    std::string_view line = trimSpace(raw);
    if (line.empty()) continue;
    std::size_t tab = line.find('\t');
    std::string_view sid = line.substr(0, tab);
    // Without a tab, tab + 1 would wrap to 0 and the whole line would be taken as the rest.
    std::string_view rest = tab == std::string_view::npos ? std::string_view{} : line.substr(tab + 1);
    out.sids.emplace_back(sid);
    out.display += shortSID(sid);
    if (!rest.empty()) {
      out.display += '\t';
      out.display += rest;
    }
    out.display += '\n';
  }
  return out;
}

std::string resolveSID(const std::vector<std::string>& sids, std::string_view text) {
  text = trimSpace(text);
  if (text.empty()) return {};
  for (const std::string& sid : sids) {
    if (sid == text || shortSID(sid) == text) return sid;
  }
  return {};
}

std::string defaultChatWindowName(std::string_view sid) {
  return "pelko/sessions/" + std::string(shortSID(sid));
}

std::string chatWindowName(std::string_view idx, std::string_view sid) {
  for (std::string_view line : split(idx, '\n')) {
    std::vector<std::string_view> fields = split(line, '\t');
    if (fields.size() >= 3 && fields[0] == sid) return std::string(fields[2]) + "/+Pelko";
  }
  return defaultChatWindowName(sid);
}

}  // namespace pelko
