// A Pelko run against a fake acme and a fake agent service in a private
// name-space directory, and the gestures and waits the tests share.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "tests/fixtures/ninep-fakes/fake_acme.h"
#include "tests/fixtures/ninep-fakes/fake_agent.h"
#include "tests/pelko/pelko_run.h"

namespace pelko_test {

class PelkoTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;
  // Ends Pelko and starts both fakes afresh, for the next case of a table.
  void Restart();

  // NAMESPACE, USER, HOME and PATH as a session inside acme would have them.
  std::map<std::string, std::string> Env() const;
  // Starts Pelko with `env`; with `wait_list` waits for the session list window.
  void StartPelko(const std::map<std::string, std::string>& env, bool wait_list = true);
  void StartPelko() { StartPelko(Env()); }

  // The session list window's id (it must exist).
  int List() const;
  // The live window named `name`, waiting for it to appear; -1 when it does not.
  int WaitWindow(const std::string& name);
  bool WaitBody(int id, const std::string& body);
  std::string Body(int id) const;
  fakes::WindowView View(int id) const;
  // Text typed into a window's body, as a user would add it.
  void Type(int id, const std::string& text);
  // The session `sid` with the agent directory "0"; its chat path.
  std::string AddSession(const std::string& sid);
  std::string Agent(const std::string& sid) const { return "session/" + sid + "/agent/0"; }

  // Waits for Pelko to end; its status (-1: killed), or nullopt after the time-out.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::string Stderr() const;

  std::unique_ptr<TempNamespace> ns_;
  std::unique_ptr<fakes::FakeAcme> acme_;
  std::unique_ptr<fakes::FakeAgent> agent_;
  std::unique_ptr<Child> pelko_;
};

}  // namespace pelko_test
