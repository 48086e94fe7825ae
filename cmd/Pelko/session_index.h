// The agent's session index ("session/idx") as Pelko reads it: the short
// form of a session id, the list window's text, and a chat window's name.
// Pure text work, so every rule is testable without acme or 9P.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelko {

// White space trimmed from both ends (blank, tab, line ends, vertical tab, form feed).
std::string_view trimSpace(std::string_view s);

// The id up to its first "-", unless that "-" is the first character (or
// there is none): then the whole id.
std::string_view shortSID(std::string_view sid);

// What the session list shows for one read of the index.
struct SessionListing {
  std::vector<std::string> sids;  // full ids, in the order shown
  std::string display;            // body text: short id, then "\t" and the rest when there is one
};

// Sorts the index lines in byte order and turns each into one display line;
// blank lines are skipped, everything after the first tab is kept unchanged.
SessionListing parseIndex(std::string_view idx);

// The first id of `sids` whose short form or whole text equals `text`
// (trimmed); empty when none does or `text` is empty.
std::string resolveSID(const std::vector<std::string>& sids, std::string_view text);

// The chat window's name: the session's directory (third tab-separated
// field of its index line) followed by "/+Pelko", or "pelko/sessions/" and
// the short id when the index has no such line.
std::string chatWindowName(std::string_view idx, std::string_view sid);
std::string defaultChatWindowName(std::string_view sid);

}  // namespace pelko
