// The acme window client against the fake acme: a window's life from
// creation to deletion, events from scripted user actions, the +Errors
// report, acme's error texts and automatic exit.
#include <gtest/gtest.h>

#include "acme/window.h"
#include "ninep/client.h"
#include "tests/fixtures/ninep-fakes/fake_acme.h"
#include "tests/support/temp_dir.h"

namespace {

using base::Context;
using fakes::Gesture;
using fakes::Part;

// Drives acme windows through the client while a fake acme, started afresh for each test on a
// socket in a temporary directory, plays the server and the user. Tests change a window through
// acme::Window and check the result in the fake's View, or script a user action on the fake and
// read it back as an event. User actions that must arrive as events wait until the client has
// opened the event file, so several tests run them on a second thread. Dial opens a plain 9P
// connection beside the window client. The fake is declared after its directory and so is
// destroyed before the directory is removed.
class AcmeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto acme = fakes::FakeAcme::Start(dir_.path() + "/acme", "tester");
    ASSERT_TRUE(acme.ok()) << acme.error().text();
    acme_ = std::move(*acme);
    where_ = {acme_->socket_path(), "tester"};
  }
  std::unique_ptr<acme::Window> NewWindow() {
    auto w = acme::Window::New(ctx_, where_);
    EXPECT_TRUE(w.ok()) << w.error().text();
    return w.ok() ? std::move(*w) : nullptr;
  }
  acme::Event NextEvent(acme::Window& w) {
    // The limit turns a missing event into a failed expectation and an empty Event instead of a
    // test that hangs.
    auto [ctx, cancel] = base::WithTimeout(ctx_, std::chrono::seconds(10));
    auto e = w.ReadEvent(ctx);
    EXPECT_TRUE(e.ok()) << e.error().text();
    return e.ok() ? *e : acme::Event{};
  }
  // The raw 9P view, for what the window client does not offer.
  std::unique_ptr<ninep::Client> Dial() {
    auto c = ninep::Client::Dial(ctx_, where_.socket, where_.user);
    EXPECT_TRUE(c.ok()) << c.error().text();
    return c.ok() ? std::move(*c) : nullptr;
  }

  Context ctx_ = Context::Background();
  test_support::TempDir dir_{"ninep-test."};
  std::unique_ptr<fakes::FakeAcme> acme_;
  acme::Address where_;
};

TEST_F(AcmeTest, AttachAsAnotherUserIsRefused) {
  auto w = acme::Window::New(ctx_, {where_.socket, "intruder"});
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error().text(), "permission denied");
}

TEST_F(AcmeTest, WindowLifecycle) {
  auto w = NewWindow();
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->Name(ctx_, "pelko/sessions").ok());
  ASSERT_TRUE(w->ClearTag(ctx_).ok());
  ASSERT_TRUE(w->WriteTag(ctx_, " New Kill Refresh").ok());
  ASSERT_TRUE(w->WriteBody(ctx_, "s1\tcwd=/a\n").ok());
  ASSERT_TRUE(w->WriteBody(ctx_, "s2 ünïcode\n").ok());
  ASSERT_TRUE(w->Clean(ctx_).ok());

  auto view = acme_->View(w->id());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->name, "pelko/sessions");
  // The fake keeps its own part of the tag, the name and the commands up to the bar. The text
  // written by the client follows the bar, even after ClearTag.
  EXPECT_EQ(view->tag, "pelko/sessions Del Snarf | New Kill Refresh");
  EXPECT_EQ(view->body, "s1\tcwd=/a\ns2 ünïcode\n");
  EXPECT_FALSE(view->dirty);
  auto body = w->ReadBody(ctx_);
  ASSERT_TRUE(body.ok());
  EXPECT_EQ(*body, view->body);
  auto tag = w->ReadTag(ctx_);
  ASSERT_TRUE(tag.ok());
  EXPECT_EQ(*tag, view->tag);

  // Replace the second line through addr and data.
  ASSERT_TRUE(w->Addr(ctx_, "#10,#21").ok());
  ASSERT_TRUE(w->WriteData(ctx_, "s3\n").ok());
  EXPECT_EQ(acme_->View(w->id())->body, "s1\tcwd=/a\ns3\n");
  // Empty data after "," empties the body; "$" then data appends.
  ASSERT_TRUE(w->Addr(ctx_, ",").ok());
  ASSERT_TRUE(w->WriteData(ctx_, "").ok());
  ASSERT_TRUE(w->Addr(ctx_, "$").ok());
  ASSERT_TRUE(w->WriteData(ctx_, "chat text").ok());
  EXPECT_EQ(acme_->View(w->id())->body, "chat text");
  // A data write longer than one Twrite, with two-byte characters placed so
  // that a cut at the byte limit would fall inside one, arrives intact.
  std::string longtext = "x";
  while (longtext.size() < 20000) longtext += "\xc3\xa9";
  ASSERT_TRUE(w->WriteData(ctx_, longtext).ok());
  EXPECT_EQ(acme_->View(w->id())->body, "chat text" + longtext);

  // Events: the user clicks New in the tag; the event is written back.
  auto waiter = std::thread([&] {
    acme_->WaitUntil([&] { return acme_->View(w->id())->event_open; });
    EXPECT_TRUE(acme_->Execute(w->id(), Part::kTag, "New", Gesture::kClick).ok());
  });
  auto e = NextEvent(*w);
  waiter.join();
  EXPECT_EQ(e.c1, 'M');
  EXPECT_EQ(e.c2, 'x');
  EXPECT_EQ(e.text, "New");
  EXPECT_EQ(e.flag, 3);
  // A click selects nothing, so the original range is empty, while q0 to q1 covers the three
  // characters of the word found around it.
  EXPECT_EQ(e.orig_q0, e.orig_q1);
  EXPECT_EQ(e.q1 - e.q0, 3);
  // Writing the event back hands the command to acme, which then performs it. This is why New
  // appears in Performed and a second window exists.
  ASSERT_TRUE(w->WriteEvent(ctx_, e).ok());
  EXPECT_EQ(acme_->View(w->id())->written_back,
            std::vector<std::string>{fmt::format("Mx{} {}", e.q0, e.q1)});
  EXPECT_EQ(acme_->Performed(), std::vector<std::string>{fmt::format("{} New", w->id())});
  EXPECT_EQ(acme_->Windows().size(), 2u);  // acme's New made a window

  // The user deletes the window: the event read fails and the window is gone.
  std::thread deleter([&] {
    // The pause gives ReadEvent below time to start waiting, so the deletion meets a read in
    // progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(acme_->DeleteWindow(w->id()).ok());
  });
  auto gone = w->ReadEvent(ctx_);
  deleter.join();
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().text(), "window shut down");
  EXPECT_TRUE(w->Gone());
  // Later calls on the window fail with a different text from the interrupted event read, and both
  // texts are fixed here.
  auto late = w->WriteBody(ctx_, "x");
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().text(), "deleted window");
}

TEST_F(AcmeTest, ChordedArgumentAndLongText) {
  int list = acme_->CreateWindow("/src/list", "alpha-1234 beta");
  auto w = NewWindow();
  ASSERT_TRUE(w->Name(ctx_, "/tmp/x").ok());
  ASSERT_TRUE(w->WriteTag(ctx_, " Kill").ok());
  // 300 letters plus "é" make 301 characters but 302 bytes, so the nr check below tells a
  // character count from a byte count. Acme leaves text of this length out of its event messages,
  // so the full text has to be fetched from the window.
  std::string long_text(300, 'y');
  long_text += "é";
  ASSERT_TRUE(w->WriteBody(ctx_, "head " + long_text).ok());
  // Opening the event file first, so that the body write above is not queued.
  std::thread user([&] {
    acme_->WaitUntil([&] { return acme_->View(w->id())->event_open; });
    EXPECT_TRUE(acme_->Execute(w->id(), Part::kTag, "Kill", Gesture::kSweep, "alpha-1234", list).ok());
    EXPECT_TRUE(acme_->Execute(w->id(), Part::kBody, long_text).ok());
    EXPECT_TRUE(acme_->Look(w->id(), Part::kBody, "head", Gesture::kClick).ok());
  });
  auto kill = NextEvent(*w);
  EXPECT_EQ(kill.text, "Kill");
  EXPECT_EQ(kill.flag, 1 | 8);
  EXPECT_EQ(kill.arg, "alpha-1234");
  // The location of a chorded argument is the window's name and the character range: "alpha-1234"
  // is the first 10 characters of the list window's body.
  EXPECT_EQ(kill.loc, "/src/list:#0,#10");
  auto lng = NextEvent(*w);
  // A command run in the body is reported with a capital X, while the tag click in WindowLifecycle
  // gives a small x.
  EXPECT_EQ(lng.c2, 'X');
  EXPECT_EQ(lng.text, long_text);
  EXPECT_EQ(lng.nr, 301);
  auto look = NextEvent(*w);
  user.join();
  EXPECT_EQ(look.c2, 'L');
  EXPECT_EQ(look.text, "head");
  EXPECT_EQ(look.flag, 2);
  ASSERT_TRUE(w->WriteEvent(ctx_, look).ok());
  EXPECT_EQ(acme_->Performed().back(), fmt::format("{} look head", w->id()));
}

TEST_F(AcmeTest, CancelledEventReadLosesNoEvent) {
  auto w = NewWindow();
  auto [ctx, cancel] = base::WithTimeout(ctx_, std::chrono::milliseconds(50));
  auto e = w->ReadEvent(ctx);
  ASSERT_FALSE(e.ok());
  // Running out of time must not be taken for the loss of the window, so the error is the
  // deadline's and Gone() stays false.
  EXPECT_TRUE(e.error().Is(base::DeadlineExceeded()));
  EXPECT_FALSE(w->Gone());
  // No waiting thread is needed, as the timed-out read has already opened the event file. The next
  // read must still deliver this event and not lose it to the cancelled one.
  ASSERT_TRUE(acme_->Execute(w->id(), Part::kTag, "Del").ok());
  auto del = NextEvent(*w);
  EXPECT_EQ(del.text, "Del");
  EXPECT_EQ(del.flag, 1);
  ASSERT_TRUE(w->WriteEvent(ctx_, del).ok());
  // Del takes effect only because the event was written back.
  EXPECT_TRUE(acme_->View(w->id())->deleted);
}

TEST_F(AcmeTest, ErrorTexts) {
  auto w = NewWindow();
  // The window client builds its own messages, so malformed ones are written through a plain 9P
  // connection.
  auto c = Dial();
  auto id = std::to_string(w->id());
  struct Case {
    std::string file;
    std::string data;
    // Near misses are covered too: a name that is empty or contains a space, an address with a
    // trailing newline, and an event that reaches past the text or lacks its final newline.
    std::string want;
  } cases[] = {
      {"ctl", "bogus\n", "ill-formed control message"},
      {"ctl", "name \n", "ill-formed control message"},
      {"ctl", "name a b\n", "bad character in file name"},
      {"addr", "#5", "address out of range"},
      {"addr", ",\n", "bad address syntax"},
      {"event", "Mz0 0\n", "bad event syntax"},
      {"event", "Mx0 99\n", "bad event syntax"},
      {"event", "Mx0 0", "bad event syntax"},
  };
  for (const auto& tc : cases) {
    auto st = ninep::WriteFile(ctx_, *c, id + "/" + tc.file, tc.data);
    ASSERT_FALSE(st.ok()) << tc.file << " " << tc.data;
    EXPECT_EQ(st.error().text(), tc.want) << tc.file << " " << tc.data;
  }
  // The errors file refuses to be opened for reading, while a window number that does not exist
  // fails as a missing file.
  auto rdsel = c->Open(ctx_, id + "/errors", ninep::kORead);
  ASSERT_FALSE(rdsel.ok());
  EXPECT_EQ(rdsel.error().text(), "permission denied");
  auto missing = c->Open(ctx_, "999/body", ninep::kORead);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "file does not exist");
}

TEST_F(AcmeTest, ErrorReportCreatesOrReusesErrorsWindow) {
  ASSERT_TRUE(acme::ReportError(ctx_, where_, "read idx: broken").ok());
  auto id = acme_->FindWindow("+Errors");
  ASSERT_TRUE(id);
  // The first report had no newline and gained one, while this one already ends in a newline and
  // must not get a second. The body check below covers both.
  ASSERT_TRUE(acme::ReportError(ctx_, where_, "second\n").ok());
  EXPECT_EQ(acme_->Windows().size(), 1u);
  auto v = acme_->View(*id);
  EXPECT_EQ(v->body, "read idx: broken\nsecond\n");
  EXPECT_EQ(v->shows, 2);
  EXPECT_FALSE(v->dirty);  // +Errors windows are scratch
}

TEST_F(AcmeTest, RootListingAndIndex) {
  auto w = NewWindow();
  ASSERT_TRUE(w->Name(ctx_, "/a/b").ok());
  auto c = Dial();
  auto dirs = c->ReadDir(ctx_, "");
  ASSERT_TRUE(dirs.ok()) << dirs.error().text();
  std::vector<std::string> names;
  for (auto& d : *dirs) names.push_back(d.name);
  EXPECT_EQ(names, (std::vector<std::string>{"acme", "cons", "consctl", "draw", "editout", "index",
                                             "label", "log", "new", std::to_string(w->id())}));
  auto index = ninep::ReadFile(ctx_, *c, "index");
  ASSERT_TRUE(index.ok());
  // Only the tag text is compared; the 60 characters before it are left unchecked.
  EXPECT_EQ(index->substr(60), "/a/b Del Snarf |\n");
}

// Two windows, one deleted by the client, one by the user; the event read of
// the second fails and auto exit ends the process.
[[noreturn]] void RunUntilLastWindowGone() {
  test_support::TempDir dir{"ninep-test."};
  auto fake = fakes::FakeAcme::Start(dir.path() + "/acme", "tester");
  acme::Address where;
  where.socket = dir.path() + "/acme";
  where.user = "tester";
  // The setting acts on the whole process, so this function may run only in the child process of
  // the death test.
  acme::SetAutoExit(true);
  auto a = acme::Window::New(Context::Background(), where);
  auto b = acme::Window::New(Context::Background(), where);
  (void)(*a)->Delete(Context::Background());
  (void)(*fake)->DeleteWindow((*b)->id());
  (void)(*b)->ReadEvent(Context::Background());
  // A code other than 0 makes the test fail if the process outlives the failed read.
  std::_Exit(3);  // not reached: the failed read above ended the process
}

TEST(AcmeDeathTest, ExitsWhenTheLastWindowIsGone) {
  // In this style the child runs the test binary again from its start instead of continuing from a
  // bare fork, which is unreliable once a process has several threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunUntilLastWindowGone(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
