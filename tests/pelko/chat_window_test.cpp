// The chat window: its name, history and stream, and its tag commands.
#include <thread>

#include "tests/pelko/pelko_fixture.h"

namespace pelko_test {
namespace {

using fakes::Part;
using namespace std::chrono_literals;

// Opens the chat of `short_id` from the list and waits for the window `name`.
int OpenChat(PelkoTest& t, const std::string& short_id, const std::string& name) {
  EXPECT_TRUE(t.acme_->Execute(t.List(), Part::kBody, short_id).ok());
  return t.WaitWindow(name);
}

TEST_F(PelkoTest, ChatWindowNameHistoryAndTag) {
  AddSession("s-1");
  AddSession("t-2");
  AddSession("u-3");
  agent_->SetFile(Agent("s-1") + "/log", "history\n");
  agent_->SetIndex("s-1\tone\t/proj\nt-2\ttwo\nu-3\tthree\t/gone\n");
  StartPelko();
  ASSERT_TRUE(WaitBody(List(), "s\tone\t/proj\nt\ttwo\nu\tthree\t/gone\n"));
  // u-3 leaves the index after the list was drawn.
  agent_->SetIndex("s-1\tone\t/proj\nt-2\ttwo\n");

  struct Case {
    const char* short_id;
    const char* name;
    const char* body;
  } cases[] = {
      {"s", "/proj/+Pelko", "history\n"},
      {"t", "pelko/sessions/t", ""},  // fewer than three fields, empty log
      {"u", "pelko/sessions/u", ""},  // missing from the index
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int chat = OpenChat(*this, c.short_id, c.name);
    ASSERT_GE(chat, 0) << Stderr();
    EXPECT_TRUE(acme_->WaitUntil([&] { return !View(chat).dirty && Body(chat) == c.body; }))
        << Body(chat);
    EXPECT_NE(View(chat).tag.find("| Prompt Stop Ctl Cfg Nudge Usage"), std::string::npos)
        << View(chat).tag;
  }
}

TEST_F(PelkoTest, ChatTextArrivesByteForByte) {
  const std::string chat_path = AddSession("s-1");
  agent_->SetFile(Agent("s-1") + "/log", "so far\n");
  agent_->SetIndex("s-1\tone\n");
  StartPelko();
  int chat = OpenChat(*this, "s", "pelko/sessions/s");
  ASSERT_GE(chat, 0);
  ASSERT_TRUE(agent_->WaitUntil([&] { return agent_->ChatOpens(chat_path) == 1; }));

  std::string want = "so far\n";
  for (std::string piece : {"hel", "lo, ", "world\n"}) {
    agent_->FeedChat(chat_path, piece);
    want += piece;
  }
  ASSERT_TRUE(WaitBody(chat, want)) << Body(chat);

  // A rune split over two reads: the first read ends inside "€".
  agent_->FeedChat(chat_path, "x\xE2\x82");
  ASSERT_TRUE(WaitBody(chat, want + "x"));
  agent_->FeedChat(chat_path, "\xAC!\n");
  want += "x\xE2\x82\xAC!\n";
  ASSERT_TRUE(WaitBody(chat, want)) << Body(chat);

  // A long piece with two-byte runes, longer than one read, no line end to help.
  std::string lng;
  for (int i = 0; lng.size() < 50000; ++i) {
    lng += "w\xC3\xA9rd" + std::to_string(i) + (i % 7 ? " " : "\t");
  }
  agent_->FeedChat(chat_path, lng);
  want += lng;
  EXPECT_TRUE(WaitBody(chat, want)) << Body(chat).size();
  EXPECT_TRUE(acme_->WaitUntil([&] { return !View(chat).dirty; }));
}

TEST_F(PelkoTest, ChatStreamThatCannotBeOpened) {
  // An agent directory with a log and no chat file.
  agent_->SetFile("session/n-1/agent/0/log", "old text\n");
  agent_->SetIndex("n-1\tx\n");
  StartPelko();
  int chat = OpenChat(*this, "n", "pelko/sessions/n");
  ASSERT_GE(chat, 0);
  ASSERT_TRUE(WaitBody(chat, "old text\n"));
  ASSERT_TRUE(acme_->WaitUntil([&] { return Stderr().find("open chat stream: ") != std::string::npos; },
                               10s))
      << Stderr();
  EXPECT_TRUE(EveryLineDated(Stderr())) << Stderr();
  EXPECT_TRUE(pelko_->Running());
}

TEST_F(PelkoTest, ChatCommandsSendExactlyTheirBytes) {
  AddSession("s-1");
  agent_->SetFile(Agent("s-1") + "/usage", "tokens: 12");
  agent_->SetIndex("s-1\tone\n");
  StartPelko();
  int chat = OpenChat(*this, "s", "pelko/sessions/s");
  ASSERT_GE(chat, 0);

  struct Case {
    const char* command;
    std::string file;
    std::string bytes;
  } cases[] = {
      {"Stop", Agent("s-1") + "/ctl", "stop"},
      {"Nudge", Agent("s-1") + "/prompt", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(acme_->Execute(chat, Part::kTag, c.command).ok());
    ASSERT_TRUE(agent_->WaitUntil([&] { return agent_->Writes(c.file).size() == 1; }));
    std::vector<fakes::WriteRecord> want = {{0, c.bytes}};
    EXPECT_EQ(agent_->Writes(c.file)[0].writes, want);
  }

  ASSERT_TRUE(acme_->Execute(chat, Part::kTag, "Usage").ok());
  int errors = WaitWindow("+Errors");
  if (errors < 0) {
    ASSERT_TRUE(acme_->WaitUntil([&] { return acme_->FindWindow("+Errors").has_value(); }));
    errors = *acme_->FindWindow("+Errors");
  }
  EXPECT_TRUE(WaitBody(errors, "tokens: 12\n")) << Body(errors);

  // Lower case is not a command of this window: acme gets it back.
  Type(chat, "stop\n");
  ASSERT_TRUE(acme_->Execute(chat, Part::kBody, "stop").ok());
  EXPECT_TRUE(acme_->WaitUntil([&] { return View(chat).written_back.size() == 1; }));
  EXPECT_EQ(agent_->Writes(Agent("s-1") + "/ctl").size(), 1u);
}

TEST_F(PelkoTest, DeletedChatWindowEndsItsStream) {
  const std::string chat_path = AddSession("s-1");
  agent_->SetIndex("s-1\tone\n");
  StartPelko();
  // The list alone: its window files and events.
  std::this_thread::sleep_for(200ms);
  const int baseline = pelko_->Sockets();

  int chat = OpenChat(*this, "s", "pelko/sessions/s");
  ASSERT_GE(chat, 0);
  ASSERT_TRUE(agent_->WaitUntil([&] { return agent_->ChatOpens(chat_path) == 1; }));
  agent_->FeedChat(chat_path, "one\n");
  ASSERT_TRUE(WaitBody(chat, "one\n"));
  EXPECT_GT(pelko_->Sockets(), baseline);

  ASSERT_TRUE(acme_->DeleteWindow(chat).ok());
  // The stream's connection and the window's own close: nothing is left
  // beyond what the list holds, though the chat never ended.
  bool closed = false;
  for (int i = 0; i < 500 && !closed; ++i) {
    closed = pelko_->Sockets() == baseline;
    if (!closed) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(closed) << pelko_->Sockets() << " sockets, " << baseline << " before the chat";

  // The registry forgot the window: the session opens afresh.
  ASSERT_TRUE(acme_->Execute(List(), Part::kBody, "s").ok());
  EXPECT_TRUE(agent_->WaitUntil([&] { return agent_->ChatOpens(chat_path) == 2; }));
  EXPECT_TRUE(pelko_->Running());
}

}  // namespace
}  // namespace pelko_test
