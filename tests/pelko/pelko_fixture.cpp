/*
 * Runs Pelko as a child process between two fake 9P services that listen on sockets in one
 * temporary directory. Tests set up the agent's data, start Pelko with an environment naming that
 * directory, then act through the fake acme and wait for the effect. The services must be
 * listening before Pelko starts, and Pelko is ended before they are. Helpers that find no window
 * return -1 or an empty value and leave it to the caller to fail the test.
 */
#include "tests/pelko/pelko_fixture.h"

#include "base/context.h"
#include "ninep/client.h"
#include "ninep/namespace.h"
#include "tests/support/fs.h"

namespace pelko_test {

void PelkoTest::SetUp() {
  ns_ = std::make_unique<TempNamespace>();
  Restart();
}

// The old objects go before new ones are made because the new fakes listen on the same paths.
// Window ids, recorded writes and sessions from before are lost, so a test must add its sessions
// again.
void PelkoTest::Restart() {
  pelko_.reset();
  agent_.reset();
  acme_.reset();
  auto acme = fakes::FakeAcme::Start(ns_->dir() + "/acme", ninep::PasswdUser());
  ASSERT_TRUE(acme.ok()) << acme.error().text();
  acme_ = std::move(*acme);
  auto agent = fakes::FakeAgent::Start(ns_->dir() + "/pelko");
  ASSERT_TRUE(agent.ok()) << agent.error().text();
  agent_ = std::move(*agent);
}

void PelkoTest::TearDown() {
  pelko_.reset();  // kills and reaps a Pelko that still runs
  agent_.reset();
  acme_.reset();
  ns_.reset();
}

std::map<std::string, std::string> PelkoTest::Env() const {
  return {{"NAMESPACE", ns_->dir()},
          {"USER", "tester"},
          {"HOME", "/home/tester"},
          {"PATH", "/usr/bin:/bin"}};
}

void PelkoTest::StartPelko(const std::map<std::string, std::string>& env, bool wait_list) {
  // The error file is truncated at each start, so Stderr() covers the latest run alone.
  pelko_ = Child::Start(PelkoBinary(), env, ns_->dir() + "/stderr");
  ASSERT_NE(pelko_, nullptr) << "cannot start " << PelkoBinary();
  // Runs that are expected to fail at startup pass false, since no list window would come.
  if (!wait_list) return;
  ASSERT_GE(WaitWindow("pelko/sessions"), 0) << Stderr();
}

int PelkoTest::List() const {
  auto id = acme_->FindWindow("pelko/sessions");
  return id ? *id : -1;
}

int PelkoTest::WaitWindow(const std::string& name) {
  int found = -1;
  acme_->WaitUntil([&] {
    if (auto id = acme_->FindWindow(name)) {
      // Named, and its tag written: the window is set up.
      if (auto v = acme_->View(*id); v && v->event_open) found = *id;
    }
    return found >= 0;
  });
  // The wait's own result can be ignored: found is still -1 if the time ran out.
  return found;
}

bool PelkoTest::WaitBody(int id, const std::string& body) {
  return acme_->WaitUntil([&] { return Body(id) == body; });
}

// An unknown id reads as an empty body, the same as a window with no text.
std::string PelkoTest::Body(int id) const {
  auto v = acme_->View(id);
  return v ? v->body : std::string();
}

fakes::WindowView PelkoTest::View(int id) const {
  auto v = acme_->View(id);
  return v ? *v : fakes::WindowView{};
}

// Dials a connection of its own to the fake acme for each call, apart from Pelko's. Text written
// to the body file is added after what is there.
void PelkoTest::Type(int id, const std::string& text) {
  const base::Context ctx = base::Context::Background();
  auto client = ninep::Client::Dial(ctx, acme_->socket_path(), ninep::PasswdUser());
  ASSERT_TRUE(client.ok()) << client.error().text();
  auto st = ninep::WriteFile(ctx, **client, std::to_string(id) + "/body", text);
  ASSERT_TRUE(st.ok()) << st.error().text();
}

std::string PelkoTest::AddSession(const std::string& sid) {
  agent_->AddSession(sid);
  return Agent(sid) + "/chat";
}

std::optional<int> PelkoTest::WaitExit(std::chrono::milliseconds timeout) {
  return pelko_->Wait(timeout);
}

std::string PelkoTest::Stderr() const { return test_support::ReadFile(ns_->dir() + "/stderr"); }

}  // namespace pelko_test
