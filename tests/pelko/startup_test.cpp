// How Pelko starts, finds the agent's service, and ends when it cannot.
#include <sys/stat.h>
#include <unistd.h>


#include "ninep/namespace.h"
#include "tests/fixtures/ninep-fakes/server.h"
#include "tests/pelko/pelko_fixture.h"

namespace pelko_test {
namespace {

using namespace std::chrono_literals;

// `message` is `prefix` followed by a non-empty reason.
bool HasReason(const std::string& message, const std::string& prefix) {
  // The size test rejects a message that stops right after the prefix, such as "attach: " with no
  // reason.
  return message.rfind(prefix, 0) == 0 && message.size() > prefix.size();
}

TEST_F(PelkoTest, DefaultNamespaceFromUserWithoutDisplay) {
  // USER u and no DISPLAY: the service is at /tmp/ns.u.:0/pelko.
  const std::string user = "pelkotest" + std::to_string(::getpid());
  // The path is fixed by USER, so the user name carries the test's pid to keep runs at the same
  // time apart. Being declared first, the directory is removed after the local agent has gone.
  TempNamespace ns("/tmp/ns." + user + ".:0");
  auto acme = fakes::FakeAcme::Start(ns.dir() + "/acme", ninep::PasswdUser());
  ASSERT_TRUE(acme.ok()) << acme.error().text();
  auto agent = fakes::FakeAgent::Start(ns.dir() + "/pelko");
  ASSERT_TRUE(agent.ok()) << agent.error().text();
  (*agent)->SetIndex("a-1\tfirst\n");
  // List, WaitWindow and WaitBody all ask acme_, so the fake in the new directory has to take the
  // place of the one from SetUp.
  acme_ = std::move(*acme);
  auto env = Env();
  env.erase("NAMESPACE");
  env["USER"] = user;
  StartPelko(env);
  EXPECT_TRUE(WaitBody(List(), "a\tfirst\n")) << Stderr();
  EXPECT_EQ((*agent)->Attaches().front(), user);
  // The agent is local to this test and ends with it, before TearDown, so Pelko is ended here
  // while its service still exists.
  pelko_.reset();
}

// An empty USER makes Pelko attach as "none". The restart after each case clears the attaches, so
// the loop sees those of one run.
TEST_F(PelkoTest, AttachesAsUserOrNone) {
  struct Case {
    const char* user;
    const char* want;
  } cases[] = {{"alice", "alice"}, {"", "none"}};
  for (const Case& c : cases) {
    auto env = Env();
    env["USER"] = c.user;
    StartPelko(env);
    ASSERT_TRUE(agent_->WaitUntil([&] { return !agent_->Attaches().empty(); }));
    for (const std::string& u : agent_->Attaches()) EXPECT_EQ(u, c.want) << c.user;
    Restart();
  }
}

// A 9P service that refuses every attach, as a service of another user would.
class RefusingService : public fakes::Node {
 public:
  // A 9P directory is marked as one both in its mode and in its qid type, so the two are set
  // together.
  ninep::Dir Stat() override {
    ninep::Dir d;
    d.name = "/";
    d.mode = ninep::kDmDir | 0700;
    d.qid.type = ninep::kQtDir;
    return d;
  }
};

TEST_F(PelkoTest, FatalWhenTheServiceCannotBeReached) {
  struct Case {
    // The wanted text contains the run's own directory, so the table is built inside the test,
    // once SetUp has made it.
    const char* name;
    // Prepares the name-space directory; returns what must keep living.
    std::function<std::shared_ptr<void>(PelkoTest&)> prepare;
    std::string want;  // how the fatal message starts; a reason follows
  } cases[] = {
      {"no service posted",
       [](PelkoTest& t) {
         t.agent_.reset();
         return std::shared_ptr<void>();
       },
       "dial " + ns_->dir() + "/pelko: "},
      {"attach refused",
       [](PelkoTest& t) {
         // The fake agent must let go of the socket path before another server can listen on it.
         t.agent_.reset();
         fakes::ServerOptions opts;
         opts.user = "someone-else";
         auto srv = fakes::Server::Start(t.ns_->dir() + "/pelko",
                                         std::make_shared<RefusingService>(), opts);
         EXPECT_TRUE(srv.ok());
         return std::shared_ptr<void>(std::move(*srv));
       },
       "attach: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Holds the refusing server until Pelko has exited; dropped earlier, the run would fail at the
    // dial and not at the attach.
    auto keep = c.prepare(*this);
    StartPelko(Env(), /*wait_list=*/false);
    EXPECT_EQ(WaitExit(), 1);
    std::string log = Stderr();
    EXPECT_TRUE(EveryLineDated(log)) << log;
    EXPECT_TRUE(HasReason(LastLogMessage(log), c.want)) << log;
  }
}

// The agent is there but no acme listens in the directory. Just the exit status and the dated log
// are checked, not the wording.
TEST_F(PelkoTest, FatalOutsideAcme) {
  acme_.reset();
  StartPelko(Env(), /*wait_list=*/false);
  EXPECT_EQ(WaitExit(), 1);
  EXPECT_TRUE(EveryLineDated(Stderr())) << Stderr();
}

TEST_F(PelkoTest, FatalWithoutNamespaceDirectory) {
  auto env = Env();
  env.erase("NAMESPACE");
  // With NAMESPACE unset and no DISPLAY, the directory is derived from USER; the pid in the name
  // makes one that should not exist in /tmp.
  env["USER"] = "pelko-nobody-" + std::to_string(::getpid());
  StartPelko(env, /*wait_list=*/false);
  EXPECT_EQ(WaitExit(), 1);
  EXPECT_TRUE(EveryLineDated(Stderr())) << Stderr();
  EXPECT_EQ(LastLogMessage(Stderr()), "cannot determine namespace; set $NAMESPACE");
}

// Losing the agent after a good start is fatal too, unlike a failed read of the index, which is
// merely reported. Refresh makes Pelko turn to the service again, and the message shows that it
// tried to dial.
TEST_F(PelkoTest, FatalWhenTheAgentGoesAway) {
  AddSession("a-1");
  agent_->SetIndex("a-1\tfirst\n");
  StartPelko();
  ASSERT_TRUE(WaitBody(List(), "a\tfirst\n"));
  agent_.reset();
  ASSERT_TRUE(acme_->Execute(List(), fakes::Part::kTag, "Refresh").ok());
  EXPECT_EQ(WaitExit(), 1);
  std::string log = Stderr();
  EXPECT_TRUE(EveryLineDated(log)) << log;
  EXPECT_TRUE(HasReason(LastLogMessage(log), "dial " + ns_->dir() + "/pelko: ")) << log;
}

}  // namespace
}  // namespace pelko_test
