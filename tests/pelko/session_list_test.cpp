// The session list window: what it shows, and what its commands do.
#include "tests/pelko/pelko_fixture.h"

namespace pelko_test {
namespace {

using fakes::Part;

// One Pelko serves the whole table: each case replaces the index and lets Refresh redraw the list.
TEST_F(PelkoTest, ListShowsShortIdsAndTheRestUnchanged) {
  StartPelko();
  // The id is cut at its dash (a-1 becomes a), unless it starts with one. Lines are sorted, and
  // all that follows the first tab is kept, further tabs included.
  struct Case {
    const char* name;
    std::string idx, body;
  } cases[] = {
      {"sorted, short ids", "b-2\tsecond\na-1\tfirst\n", "a\tfirst\nb\tsecond\n"},
      {"id without dash", "nodash\tx\n", "nodash\tx\n"},
      {"id starting with dash", "-lead-x\ty\n", "-lead-x\ty\n"},
      {"line without tab", "abc-def\n", "abc\n"},
      {"several tabs", "a-1\tt\t/p\tq\n", "a\tt\t/p\tq\n"},
      {"empty index", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    agent_->SetIndex(c.idx);
    ASSERT_TRUE(acme_->Execute(List(), Part::kTag, "Refresh").ok());
    EXPECT_TRUE(WaitBody(List(), c.body)) << Body(List());
    // A redraw must leave the window clean, or acme would treat the list as having unsaved
    // changes.
    EXPECT_TRUE(acme_->WaitUntil([&] { return !View(List()).dirty; }));
  }
}

// The agent still has session a-1, but the index no longer names it. The list must then treat even
// the full id as plain text: the event goes back to acme and no second window appears.
TEST_F(PelkoTest, EmptyIndexResolvesNoId) {
  AddSession("a-1");
  agent_->SetIndex("a-1\tx\n");
  StartPelko();
  ASSERT_TRUE(WaitBody(List(), "a\tx\n"));
  agent_->SetIndex("");
  ASSERT_TRUE(acme_->Execute(List(), Part::kTag, "Refresh").ok());
  ASSERT_TRUE(WaitBody(List(), ""));
  Type(List(), "a-1\n");
  ASSERT_TRUE(acme_->Execute(List(), Part::kBody, "a-1").ok());
  EXPECT_TRUE(acme_->WaitUntil([&] { return View(List()).written_back.size() == 1; }));
  EXPECT_EQ(acme_->Windows().size(), 1u);
}

// Both the short and the full id lead to a session, and a session that already has a window gets
// it shown again instead of a second one.
TEST_F(PelkoTest, ShortAndFullIdOpenOneChatWindow) {
  AddSession("abc-1");
  AddSession("abc-2");
  agent_->SetIndex("abc-1\tone\t/p1\nabc-2\ttwo\t/p2\n");
  StartPelko();
  ASSERT_TRUE(WaitBody(List(), "abc\tone\t/p1\nabc\ttwo\t/p2\n"));

  // Two ids share the short form: the first in the shown order wins.
  ASSERT_TRUE(acme_->Execute(List(), Part::kBody, "abc").ok());
  // The third index field is the session's directory, and the chat window is named after it: /p1
  // gives "/p1/+Pelko".
  int chat = WaitWindow("/p1/+Pelko");
  ASSERT_GE(chat, 0) << Stderr();
  Type(List(), "abc-1\n");
  ASSERT_TRUE(acme_->Execute(List(), Part::kBody, "abc-1").ok());
  EXPECT_TRUE(acme_->WaitUntil([&] { return View(chat).shows == 1; }));
  Type(List(), "abc-2\n");
  ASSERT_TRUE(acme_->Execute(List(), Part::kBody, "abc-2").ok());
  EXPECT_GE(WaitWindow("/p2/+Pelko"), 0);
  // The list and one chat for each of the two sessions. Opening abc-2 must not show the first chat
  // again, so its count stays at 1.
  EXPECT_EQ(acme_->Windows().size(), 3u);
  EXPECT_EQ(View(chat).shows, 1);
  EXPECT_TRUE(View(List()).written_back.empty());
}

// Kill acts on the session given as its argument. With none, a blank one or an unknown one it does
// nothing, and it is still not handed back to acme.
TEST_F(PelkoTest, KillNeedsAChordedSession) {
  AddSession("abc-1");
  agent_->SetIndex("abc-1\tone\n");
  StartPelko();
  ASSERT_TRUE(WaitBody(List(), "abc\tone\n"));
  const std::string ctl = Agent("abc-1") + "/ctl";

  struct Case {
    const char* name;
    std::optional<std::string> arg;
  } nothing[] = {{"no argument", std::nullopt}, {"unknown session", "zzz"}, {"blank", " "}};
  for (const Case& c : nothing) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(acme_->Execute(List(), Part::kTag, "Kill", fakes::Gesture::kSweep, c.arg).ok());
  }
  // A Refresh after them: once it has redrawn, the Kills were all handled.
  int idx_reads = agent_->Opens("session/idx");
  ASSERT_TRUE(acme_->Execute(List(), Part::kTag, "Refresh").ok());
  ASSERT_TRUE(agent_->WaitUntil([&] { return agent_->Opens("session/idx") == idx_reads + 1; }));
  EXPECT_TRUE(agent_->Writes(ctl).empty());
  EXPECT_TRUE(View(List()).written_back.empty());
  EXPECT_TRUE(acme_->Performed().empty());

  // The argument has a space before it and a newline after it, as a loose sweep would give, and
  // uses the short id. It must still reach the ctl file of abc-1.
  ASSERT_TRUE(acme_->Execute(List(), Part::kTag, "Kill", fakes::Gesture::kSweep, " abc\n").ok());
  ASSERT_TRUE(agent_->WaitUntil([&] { return agent_->Writes(ctl).size() == 1; }));
  EXPECT_EQ(agent_->Writes(ctl)[0].Joined(), "kill");
  // Refreshed after the kill.
  EXPECT_TRUE(agent_->WaitUntil([&] { return agent_->Opens("session/idx") == idx_reads + 2; }));
}

TEST_F(PelkoTest, LookAndOtherTextGoBackToAcme) {
  agent_->SetIndex("");
  StartPelko();
  Type(List(), "echo hi\n");
  ASSERT_TRUE(acme_->Execute(List(), Part::kBody, "echo hi").ok());
  ASSERT_TRUE(acme_->Look(List(), Part::kBody, "hi").ok());
  // Two events are expected: the executed text, which is neither a command nor an id, and the
  // look.
  EXPECT_TRUE(acme_->WaitUntil([&] { return View(List()).written_back.size() == 2; }));
}

TEST_F(PelkoTest, DelInTheListEndsWithStatusZero) {
  AddSession("a-1");
  agent_->SetIndex("a-1\tx\n");
  StartPelko();
  ASSERT_TRUE(acme_->Execute(List(), Part::kBody, "a").ok());
  ASSERT_GE(WaitWindow("pelko/sessions/a"), 0);
  // The chat window stays, yet deleting the list ends the program.
  ASSERT_TRUE(acme_->Execute(List(), Part::kTag, "Del").ok());
  EXPECT_EQ(WaitExit(), 0) << Stderr();
}

}  // namespace
}  // namespace pelko_test

namespace pelko_test {
namespace {

// A failed Refresh must change neither the text nor the ids behind it; the failure is reported in
// the +Errors window instead.
TEST_F(PelkoTest, FailedIndexReadKeepsTheOldList) {
  AddSession("a-1");
  agent_->SetIndex("a-1\tfirst\n");
  StartPelko();
  ASSERT_TRUE(WaitBody(List(), "a\tfirst\n"));
  agent_->Remove("session/idx");
  ASSERT_TRUE(acme_->Execute(List(), fakes::Part::kTag, "Refresh").ok());
  ASSERT_TRUE(acme_->WaitUntil([&] { return acme_->FindWindow("+Errors").has_value(); }));
  int errors = *acme_->FindWindow("+Errors");
  EXPECT_TRUE(acme_->WaitUntil([&] { return Body(errors).rfind("read idx: ", 0) == 0; }))
      << Body(errors);
  // Checked after the error has appeared, so the failed read is over and any redraw it caused
  // would show.
  EXPECT_EQ(Body(List()), "a\tfirst\n");
  // The old ids still resolve.
  ASSERT_TRUE(acme_->Execute(List(), fakes::Part::kBody, "a").ok());
  EXPECT_GE(WaitWindow("pelko/sessions/a"), 0);
}

}  // namespace
}  // namespace pelko_test
