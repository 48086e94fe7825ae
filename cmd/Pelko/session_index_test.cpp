/*
 * Checks the index text functions on literals, with no window or agent. The tables also pin a
 * difference between two readers of the same text: parseIndex trims a line before it takes the id,
 * while chatWindowName compares the first field as it stands, so a leading blank spoils the match
 * only there.
 */
#include "cmd/Pelko/session_index.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

TEST(ShortSID, CutsAtTheFirstDashUnlessItLeads) {
  struct Case {
    std::string_view sid, want;
  } cases[] = {
      {"3f2a-77b1-9c", "3f2a"},
      {"plain", "plain"},
      {"-lead-dash", "-lead-dash"},
      {"a-", "a"},
      {"", ""},
  };
  // In "a-" the dash is at 1 and the cut leaves "a"; a dash at 0 would leave nothing, so that id
  // stays whole.
  for (const Case& c : cases) EXPECT_EQ(shortSID(c.sid), c.want) << c.sid;
}

TEST(ParseIndex, DisplayAndIdsInSortedOrder) {
  struct Case {
    const char* name;
    std::string_view idx;
    // "a-1\t\n" loses its tab along with the line end when the index is trimmed, so the line shown
    // is "a" with no tab after it.
    std::string display;
    std::vector<std::string> sids;
  } cases[] = {
      {"empty", "", "", {}},
      {"only white space", " \n\t\n ", "", {}},
      {"sorted by bytes", "b-2\tsecond\na-1\tfirst\n", "a\tfirst\nb\tsecond\n", {"a-1", "b-2"}},
      {"id without dash", "nodash\tx\n", "nodash\tx\n", {"nodash"}},
      {"id starting with dash", "-x-y\tz\n", "-x-y\tz\n", {"-x-y"}},
      {"line without tab", "abc-def\n", "abc\n", {"abc-def"}},
      {"several tabs kept", "a-1\tt1\t/dir\textra\n", "a\tt1\t/dir\textra\n", {"a-1"}},
      {"tab with empty rest", "a-1\t\n", "a\n", {"a-1"}},
      {"blank lines and surrounding space", "\n  b-2\ty  \n\n a-1\tx\n", "a\tx\nb\ty\n", {"a-1", "b-2"}},
  };
  for (const Case& c : cases) {
    SessionListing got = parseIndex(c.idx);
    EXPECT_EQ(got.display, c.display) << c.name;
    // The ids are checked apart from the display because the display holds only their short forms.
    EXPECT_EQ(got.sids, c.sids) << c.name;
  }
}

TEST(ResolveSID, ShortOrFullFirstInShownOrder) {
  std::vector<std::string> sids = {"abc-1", "abc-2", "solo", "-dash"};
  struct Case {
    std::string_view text, want;
  } cases[] = {
      {"abc", "abc-1"},     // two ids share the short form: the first wins
      {"abc-2", "abc-2"},   // the full id names the second
      {" solo\n", "solo"},  // trimmed
      {"-dash", "-dash"},
      {"", ""},
      {"  ", ""},
      {"ab", ""},
      {"Solo", ""},  // case matters
  };
  for (const Case& c : cases) EXPECT_EQ(resolveSID(sids, c.text), c.want) << c.text;
  // With no ids at all, the result is empty as well.
  EXPECT_EQ(resolveSID({}, "abc"), "");
}

// Two fields are not enough to name a directory, so such a line is passed over and the name falls
// back to the short id: "s-1" gives "pelko/sessions/s".
TEST(ChatWindowName, ThirdFieldOfTheSessionLine) {
  struct Case {
    const char* name;
    std::string_view idx, sid, want;
  } cases[] = {
      {"third field", "s-1\ttitle\t/home/u/proj\n", "s-1", "/home/u/proj/+Pelko"},
      {"fourth field ignored", "s-1\tt\t/p\tmore\n", "s-1", "/p/+Pelko"},
      {"first matching line wins", "s-1\tt\t/a\ns-1\tt\t/b\n", "s-1", "/a/+Pelko"},
      {"too few fields", "s-1\ttitle\n", "s-1", "pelko/sessions/s"},
      {"missing from index", "t-2\tt\t/p\n", "s-1", "pelko/sessions/s"},
      {"lines are not trimmed", " s-1\tt\t/p\n", "s-1", "pelko/sessions/s"},
      {"empty index", "", "s-1", "pelko/sessions/s"},
  };
  for (const Case& c : cases) EXPECT_EQ(chatWindowName(c.idx, c.sid), c.want) << c.name;
}

}  // namespace
}  // namespace pelko
