// The new-session, prompt and file windows.
#include "tests/pelko/pelko_fixture.h"

namespace pelko_test {
namespace {

using fakes::Part;

// HOME reaches Pelko through its environment, so each case needs its own run. An unset HOME still
// gives the line "cwd=" with nothing after it, and the window opens all the same.
TEST_F(PelkoTest, NewSessionWindowSendsItsBodyAndGoes) {
  struct Case {
    const char* name;
    std::optional<std::string> home;
    std::string body;
  } cases[] = {
      {"HOME set", "/home/tester", "cwd=/home/tester\n"},
      {"HOME unset", std::nullopt, "cwd=\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto env = Env();
    if (c.home) env["HOME"] = *c.home; else env.erase("HOME");
    agent_->SetIndex("");
    StartPelko(env);
    ASSERT_TRUE(acme_->Execute(List(), Part::kTag, "New").ok());
    int win = WaitWindow("pelko/new");
    ASSERT_GE(win, 0);
    ASSERT_TRUE(WaitBody(win, c.body));
    Type(win, "model=fast\n");
    ASSERT_TRUE(acme_->Execute(win, Part::kTag, "Put").ok());
    ASSERT_TRUE(acme_->WaitUntil([&] { return View(win).deleted; }));
    // Nothing waits for the write here: the test requires it to be on record by the time the
    // window is deleted.
    auto writes = agent_->Writes("session/new");
    ASSERT_EQ(writes.size(), 1u);
    // Put sends the whole body, the preset line included: with HOME set that is
    // "cwd=/home/tester\nmodel=fast\n", in a single open.
    EXPECT_EQ(writes[0].Joined(), c.body + "model=fast\n");
    // A fresh agent starts with no recorded writes, so the count of one holds for the second case
    // too.
    Restart();
  }
}

// Starts each test with a chat window already open on session s-1, whose ctl file holds "mode=a".
// A fatal failure in SetUp keeps the test body from running, so tests may use chat_ without
// checking it again.
class EditingWindows : public PelkoTest {
 protected:
  void SetUp() override {
    PelkoTest::SetUp();
    AddSession("s-1");
    agent_->SetFile(Agent("s-1") + "/ctl", "mode=a\n");
    agent_->SetIndex("s-1\tone\n");
    StartPelko();
    // The list shows the id s-1 as "s", and executing that short form opens the chat. The index
    // line has no directory field, so the window is named after the session.
    ASSERT_TRUE(acme_->Execute(List(), Part::kBody, "s").ok());
    chat_ = WaitWindow("pelko/sessions/s");
    ASSERT_GE(chat_, 0);
  }
  int chat_ = -1;
};

TEST_F(EditingWindows, TwoPutsSendTwoPrompts) {
  ASSERT_TRUE(acme_->Execute(chat_, Part::kTag, "Prompt").ok());
  int win = WaitWindow("0/prompt");
  ASSERT_GE(win, 0);
  const std::string prompt = Agent("s-1") + "/prompt";
  // The second text has a line break inside, which shows that a prompt is sent whole and not line
  // by line.
  for (std::string text : {"first prompt\n", "second\nwith two lines\n"}) {
    SCOPED_TRACE(text);
    // Writes pile up over both rounds, so the wait is for one more than before: 0 to 1, then 1 to
    // 2.
    std::size_t before = agent_->Writes(prompt).size();
    Type(win, text);
    ASSERT_TRUE(acme_->Execute(win, Part::kTag, "Put").ok());
    ASSERT_TRUE(agent_->WaitUntil([&] { return agent_->Writes(prompt).size() == before + 1; }));
    EXPECT_EQ(agent_->Writes(prompt).back().Joined(), text);
    // The window stays open and is emptied after a Put. The next round relies on that: text left
    // over from the first prompt would be sent again in front of the second.
    EXPECT_TRUE(acme_->WaitUntil([&] { return Body(win).empty() && !View(win).dirty; }));
  }
}

TEST_F(EditingWindows, GetDiscardsEditsAndPutWritesBack) {
  ASSERT_TRUE(acme_->Execute(chat_, Part::kTag, "Ctl").ok());
  int win = WaitWindow("ctl");
  ASSERT_GE(win, 0);
  ASSERT_TRUE(WaitBody(win, "mode=a\n"));
  EXPECT_NE(View(win).tag.find("| Put Get"), std::string::npos) << View(win).tag;

  // The window now holds "mode=a\nunsent edit\n" while the file changes to "mode=b\n" behind it.
  // Get must drop the edit and fetch the new content, so the body has to match exactly.
  Type(win, "unsent edit\n");
  agent_->SetFile(Agent("s-1") + "/ctl", "mode=b\n");
  ASSERT_TRUE(acme_->Execute(win, Part::kTag, "Get").ok());
  EXPECT_TRUE(acme_->WaitUntil([&] { return Body(win) == "mode=b\n" && !View(win).dirty; }))
      << Body(win);

  Type(win, "verbose=1\n");
  ASSERT_TRUE(acme_->Execute(win, Part::kTag, "Put").ok());
  const std::string ctl = Agent("s-1") + "/ctl";
  // Exactly one write also shows that the Get before it wrote nothing to the file.
  ASSERT_TRUE(agent_->WaitUntil([&] { return agent_->Writes(ctl).size() == 1; }));
  EXPECT_EQ(agent_->Writes(ctl)[0].Joined(), "mode=b\nverbose=1\n");
  EXPECT_TRUE(acme_->WaitUntil([&] { return !View(win).dirty; }));
}

// Runs commands and a look that acme could act on itself in each kind of editing window, and
// checks that Pelko neither hands them back to acme nor lets them close the window.
TEST_F(EditingWindows, AcmeCommandsAreConsumed) {
  struct Case {
    const char* opener;  // executed in the chat window; empty: New in the list
    const char* name;
    std::string target;  // where Put writes
  } cases[] = {
      {"Prompt", "0/prompt", Agent("s-1") + "/prompt"},
      {"Cfg", "cfg", Agent("s-1") + "/cfg"},
      {"", "pelko/new", "session/new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.opener) {
      ASSERT_TRUE(acme_->Execute(chat_, Part::kTag, c.opener).ok());
    } else {
      ASSERT_TRUE(acme_->Execute(List(), Part::kTag, "New").ok());
    }
    int win = WaitWindow(c.name);
    ASSERT_GE(win, 0);
    Type(win, "text\n");
    ASSERT_TRUE(acme_->Execute(win, Part::kTag, "Del").ok());
    ASSERT_TRUE(acme_->Execute(win, Part::kTag, "Snarf").ok());
    ASSERT_TRUE(acme_->Look(win, Part::kBody, "text").ok());
    ASSERT_TRUE(acme_->Execute(win, Part::kBody, "text").ok());
    // Put comes after them; once it has arrived they were all handled.
    ASSERT_TRUE(acme_->Execute(win, Part::kTag, "Put").ok());
    // Events are handled in order, so the arrival of Put's write is the signal that the checks
    // below may look for traces of the earlier ones.
    ASSERT_TRUE(agent_->WaitUntil([&] { return !agent_->Writes(c.target).empty(); }));
    EXPECT_TRUE(View(win).written_back.empty());
    EXPECT_TRUE(acme_->Performed().empty());
    // The new-session window goes away after its Put, so just the other two can show that Del left
    // them open.
    if (std::string(c.name) != "pelko/new") {
      EXPECT_FALSE(View(win).deleted);
    }
  }
}

}  // namespace
}  // namespace pelko_test

namespace pelko_test {
namespace {

TEST_F(EditingWindows, LongFileReadWholeAndWrittenInOneOpen) {
  std::string cfg;
  // The lines grow from 11 to 14 bytes as the key number gains digits; the loop ends after key1507
  // with 20002 bytes, enough that the content takes more than one write.
  for (int i = 0; cfg.size() < 20000; ++i) cfg += "key" + std::to_string(i) + "=value\n";
  agent_->SetFile(Agent("s-1") + "/cfg", cfg);
  ASSERT_TRUE(acme_->Execute(chat_, fakes::Part::kTag, "Cfg").ok());
  int win = WaitWindow("cfg");
  ASSERT_GE(win, 0);
  ASSERT_TRUE(WaitBody(win, cfg)) << Body(win).size();

  Type(win, "last=1\n");
  const std::string sent = cfg + "last=1\n";
  ASSERT_TRUE(acme_->Execute(win, fakes::Part::kTag, "Put").ok());
  const std::string path = Agent("s-1") + "/cfg";
  // The content changes when the writing open is closed.
  ASSERT_TRUE(agent_->WaitUntil([&] { return agent_->Content(path) == sent; }));
  // One open with several writes inside it: the file is replaced as a whole when that open closes,
  // so a second open would show up here as a second record.
  ASSERT_EQ(agent_->Writes(path).size(), 1u);
  const std::vector<fakes::WriteRecord> writes = agent_->Writes(path)[0].writes;
  EXPECT_GT(writes.size(), 1u);
  // Each write must start where the one before it ended, beginning at 0, so a gap, an overlap or a
  // change of order fails.
  std::uint64_t offset = 0;
  for (const auto& w : writes) {
    EXPECT_EQ(w.offset, offset);
    offset += w.data.size();
  }
  EXPECT_EQ(agent_->Writes(path)[0].Joined(), sent);
}

// The session's agent directory is not the usual "0" here, so Pelko has to pick it from the
// listing. Stop writes to the ctl file of the directory picked, which makes the choice visible.
TEST_F(PelkoTest, AgentDirectoryPrefersADirectory) {
  // A plain file x listed before the directory y.
  agent_->SetFile("session/d-1/agent/x", "");
  agent_->SetFile("session/d-1/agent/y/ctl", "");
  agent_->SetIndex("d-1\tx\n");
  StartPelko();
  ASSERT_TRUE(acme_->Execute(List(), fakes::Part::kBody, "d").ok());
  int chat = WaitWindow("pelko/sessions/d");
  ASSERT_GE(chat, 0);
  ASSERT_TRUE(acme_->Execute(chat, fakes::Part::kTag, "Stop").ok());
  EXPECT_TRUE(agent_->WaitUntil(
      [&] { return agent_->Writes("session/d-1/agent/y/ctl").size() == 1; }));
}

}  // namespace
}  // namespace pelko_test
