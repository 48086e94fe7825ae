// The 9P client against the fake agent service: whole-file reads and
// writes, directory listings, blocking streams and cancellation.
#include <gtest/gtest.h>

#include <thread>

#include "ninep/client.h"
#include "tests/fixtures/ninep-fakes/fake_agent.h"
#include "tests/support/temp_dir.h"

namespace {

using base::Context;

// Each test gets a fresh fake agent on a socket in its own temporary directory, holding one
// session, "s1". Members are destroyed in reverse order, so agent_ goes before dir_ and the agent
// is gone before its directory is removed.
class AgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto agent = fakes::FakeAgent::Start(dir_.path() + "/pelko");
    // A fatal assertion, since the next line dereferences the result.
    ASSERT_TRUE(agent.ok()) << agent.error().text();
    agent_ = std::move(*agent);
    agent_->AddSession("s1");
  }
  // Gives null after recording a failure. EXPECT is used because a fatal ASSERT needs a function
  // that returns void.
  std::unique_ptr<ninep::Client> Dial(const std::string& user = "tester") {
    auto c = ninep::Client::Dial(Context::Background(), agent_->socket_path(), user);
    EXPECT_TRUE(c.ok()) << c.error().text();
    return c.ok() ? std::move(*c) : nullptr;
  }
  test_support::TempDir dir_{"ninep-test."};
  std::unique_ptr<fakes::FakeAgent> agent_;
};

TEST_F(AgentTest, AttachNamesTheUser) {
  auto c = Dial("glenda");
  ASSERT_TRUE(c);
  EXPECT_EQ(agent_->Attaches(), std::vector<std::string>{"glenda"});
  // The size limits in the tests below follow from this value: 8192 - 24 = 8168 bytes of data in
  // one message.
  EXPECT_EQ(c->msize(), 8192u);
}

TEST_F(AgentTest, ReadsAFileLongerThanOneMessage) {
  std::string text;
  // Numbered lines make the parts of the text differ, so a chunk that is lost, repeated or out of
  // order changes the result. At 30000 bytes or more, the file needs at least four reads of 8168.
  for (int i = 0; text.size() < 30000; ++i) text += "line " + std::to_string(i) + "\n";
  agent_->SetFile("session/s1/agent/0/usage", text);
  auto c = Dial();
  auto got = ninep::ReadFile(Context::Background(), *c, "session/s1/agent/0/usage");
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(*got, text);
}

TEST_F(AgentTest, LongWriteArrivesAsConsecutiveWritesOnOneOpen) {
  std::string text(20000, 'x');
  // A line end every 97 bytes falls at different places in each chunk, because 8168 is not a
  // multiple of 97: the first chunk has one at byte 0, the second at its byte 77 (85 * 97 - 8168).
  // Swapped chunks therefore show up in the comparison.
  for (std::size_t i = 0; i < text.size(); i += 97) text[i] = '\n';
  auto c = Dial();
  ASSERT_TRUE(ninep::WriteFile(Context::Background(), *c, "session/s1/agent/0/prompt", text).ok());
  auto opens = agent_->Writes("session/s1/agent/0/prompt");
  ASSERT_EQ(opens.size(), 1u);
  const auto& writes = opens[0].writes;
  ASSERT_EQ(writes.size(), 3u);  // 8168 + 8168 + 3664
  std::uint64_t offset = 0;
  for (const auto& w : writes) {
    // Offsets have to run on without a gap or overlap: 0, 8168, 16336.
    EXPECT_EQ(w.offset, offset);
    EXPECT_LE(w.data.size(), 8192u - 24);
    offset += w.data.size();
  }
  EXPECT_EQ(opens[0].Joined(), text);
  EXPECT_EQ(agent_->Content("session/s1/agent/0/prompt"), text);
}

TEST_F(AgentTest, EmptyWriteIsStillSent) {
  auto c = Dial();
  ASSERT_TRUE(ninep::WriteFile(Context::Background(), *c, "session/new", "").ok());
  auto opens = agent_->Writes("session/new");
  ASSERT_EQ(opens.size(), 1u);
  // One record of zero bytes at offset 0. A write loop that ran only while bytes remained would
  // open the file and send nothing.
  EXPECT_EQ(opens[0].writes, (std::vector<fakes::WriteRecord>{{0, ""}}));
}

// The failing opens share one connection, so a failure that left it out of step would spoil the
// next row. A missing name at the root gives a general text, while one below "session" is quoted
// with its full path.
TEST_F(AgentTest, Errors) {
  auto c = Dial();
  auto ctx = Context::Background();
  struct Case {
    std::string path;
    std::uint8_t mode;
    std::string want;
  } cases[] = {
      {"nothing", ninep::kORead, "file does not exist"},
      {"session/nothing", ninep::kORead, "file 'session/nothing' not found"},
      {"session/idx/below", ninep::kORead, "file 'session/idx/below' not found"},
      {"session/idx", ninep::kOWrite, "permission denied"},
      {"session/new", ninep::kORead, "permission denied"},
  };
  for (const auto& tc : cases) {
    auto f = c->Open(ctx, tc.path, tc.mode);
    ASSERT_FALSE(f.ok()) << tc.path;
    EXPECT_EQ(f.error().text(), tc.want) << tc.path;
  }
  // The connection still works after every failure.
  agent_->SetIndex("s1\tcwd=/x\n");
  auto idx = ninep::ReadFile(ctx, *c, "session/idx");
  ASSERT_TRUE(idx.ok()) << idx.error().text();
  EXPECT_EQ(*idx, "s1\tcwd=/x\n");
}

TEST_F(AgentTest, DirectoryReadsContinueAcrossMessages) {
  // 300 entries need several reads of at most 8168 bytes.
  for (int i = 0; i < 300; ++i) agent_->SetFile("many/file-with-a-long-name-" + std::to_string(i), "");
  agent_->AddDir("session/s1/agent/y");
  auto c = Dial();
  auto ctx = Context::Background();
  auto dirs = c->ReadDir(ctx, "many");
  ASSERT_TRUE(dirs.ok()) << dirs.error().text();
  ASSERT_EQ(dirs->size(), 300u);
  // Entries come in the order they were added. Sorted by name, the last would end in "-99", not
  // "-299".
  EXPECT_EQ(dirs->back().name, "file-with-a-long-name-299");
  auto agents = c->ReadDir(ctx, "session/s1/agent");
  ASSERT_TRUE(agents.ok());
  // "0" belongs to the session from SetUp, and "y" is the directory added above.
  ASSERT_EQ(agents->size(), 2u);
  EXPECT_EQ((*agents)[0].name, "0");
  EXPECT_TRUE((*agents)[1].IsDir());
  auto st = c->Stat(ctx, "session/s1/agent/0/log");
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(st->name, "log");
  EXPECT_FALSE(st->IsDir());
}

TEST_F(AgentTest, ChatStreamBlocksUntilFedAndEnds) {
  const std::string chat = "session/s1/agent/0/chat";
  auto c = Dial();
  auto ctx = Context::Background();
  auto f = c->Open(ctx, chat, ninep::kORead);
  ASSERT_TRUE(f.ok());
  // The feeding needs its own thread because ReadAll below blocks until EndChat is called.
  std::thread feeder([&] {
    agent_->FeedChat(chat, "hello ");
    // The pause gives the reader time to take the first piece and block again, so the second piece
    // has to wake a waiting read. The expected text is the same whichever side runs first.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    agent_->FeedChat(chat, "world\n");
    agent_->EndChat(chat);
  });
  auto all = (*f)->ReadAll(ctx);
  // Join before the assertion: a fatal failure returns at once, and destroying a thread that is
  // still joinable ends the whole program.
  feeder.join();
  ASSERT_TRUE(all.ok()) << all.error().text();
  EXPECT_EQ(*all, "hello world\n");
}

TEST_F(AgentTest, CancelledReadIsFlushedAndTheConnectionStaysUsable) {
  const std::string chat = "session/s1/agent/0/chat";
  auto c = Dial();
  auto f = c->Open(Context::Background(), chat, ninep::kORead);
  ASSERT_TRUE(f.ok());
  // Nothing has been fed yet, so the read can end only through this 50 ms deadline.
  auto [ctx, cancel] = base::WithTimeout(Context::Background(), std::chrono::milliseconds(50));
  char buf[100];
  auto n = (*f)->Read(ctx, buf, sizeof buf);
  ASSERT_FALSE(n.ok());
  EXPECT_TRUE(n.error().Is(base::DeadlineExceeded())) << n.error().text();
  // The flushed read consumed nothing: fed text reaches the next read.
  agent_->FeedChat(chat, "after");
  // This read has no deadline of its own. It must get the whole "after"; had the cancelled request
  // stayed pending in the agent, that one could have taken the text instead.
  n = (*f)->Read(Context::Background(), buf, sizeof buf);
  ASSERT_TRUE(n.ok()) << n.error().text();
  EXPECT_EQ(std::string(buf, *n), "after");
}

TEST_F(AgentTest, ClosedConnectionFailsCalls) {
  auto c = Dial();
  c->Close();
  // The call has to come back with an error of its own rather than wait for an answer that can't
  // arrive.
  auto f = c->Open(Context::Background(), "session/idx", ninep::kORead);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().text(), "9p: connection closed");
}

}  // namespace
