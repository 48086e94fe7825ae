// Elevated execution and promoted tool calls, through a Server embedded the
// way an agent would embed it: a loaded-tool registry and a session id, a
// fake elevation daemon on a private socket.
#include <sys/resource.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "tests/fixtures/elevation-daemon/fake_elevation_daemon.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "toolsrv/output_stream.h"
#include "toolsrv/server.h"

namespace toolsrv {

// Reaches the server's elevated executor, which only promoted calls use.
class ElevationTestPeer {
 public:
  // sudo and doDetach are neighbouring bools, so swapping them would still compile; keep the
  // order.
  static ExecResult Run(Server& s, const base::Context& ctx, const std::string& cmd,
                        const std::string& dir, int timeout, bool sudo, bool doDetach) {
    return s.executeElevatedOpts(ctx, cmd, dir, timeout, sudo, doDetach);
  }
};

namespace {

using fixtures::FakeElevationDaemon;
using fixtures::Step;
using json = nlohmann::json;
using namespace std::chrono_literals;

std::string ErrorText(const ExecResult& r) { return r.error ? r.error->text() : "<none>"; }

// A temporary socket directory with PELKO_ELEVATE_SOCKET pointing into it.
class ElevationTest : public ::testing::Test {
 protected:
  // Only the variable is set here. Nothing listens on the socket until a test calls StartDaemon.
  ElevationTest() {
    socket_ = dir_.path() + "/elevate.sock";
    env_.Set("PELKO_ELEVATE_SOCKET", socket_);
  }

  // An empty `path` means the socket the constructor chose. A failed ASSERT leaves only this
  // function, so the calling test goes on.
  void StartDaemon(std::vector<Step> script, const std::string& path = "") {
    auto d = FakeElevationDaemon::Start(path.empty() ? socket_ : path, std::move(script));
    ASSERT_TRUE(d.ok()) << d.error().text();
    daemon_ = std::move(*d);
  }

  // "/w" is the working directory that RequestLine expects to find in the request.
  ExecResult Run(const std::string& cmd, int timeout, bool sudo = false, bool detach = false,
                 const base::Context& ctx = base::Context::Background()) {
    return ElevationTestPeer::Run(*server_, ctx, cmd, "/w", timeout, sudo, detach);
  }

  // Waits (bounded) until the detached record `pid` has ended.
  detach::InfoData AwaitEnd(int pid) {
    // At most 500 rounds of 10 ms, about five seconds, before the test is marked as failed.
    for (int i = 0; i < 500; ++i) {
      for (const auto& info : server_->ListDetachedRaw()) {
        if (info.PID == pid && info.Exited) return info;
      }
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "record " << pid << " did not end";
    return {};
  }

  // Members are destroyed in reverse order, so the server goes first, while the daemon, the socket
  // directory and the environment settings are still there.
  test_support::ScopedEnv env_;
  test_support::TempDir dir_;
  std::string socket_;
  std::unique_ptr<FakeElevationDaemon> daemon_;
  // Created before the constructor body sets the socket variable. The tests therefore depend on
  // the server reading that variable at the time of a call.
  std::unique_ptr<Server> server_ = New("");
};

std::string Repeat(std::size_t n) { return std::string(n, 'a'); }

TEST_F(ElevationTest, Outcomes) {
  struct Case {
    const char* name;
    std::vector<Step> script;
    std::string output;
    std::string error;  // "" for none
  };
  // Longer than the 8192 bytes of output that an error text may quote: 9000 - 8192 leaves the 808
  // bytes named in the expected message. The output itself is still expected in full.
  const std::string nine_k = Repeat(9000);
  // The expected errors carry an "Output:" part only when there was output. Exit code -1 stands
  // for a connection that closed without an exit frame.
  const Case cases[] = {
      {"output and exit 0", {Step::Data("hi\n"), Step::Exit("0")}, "hi\n", ""},
      {"exit 3", {Step::Data("hi\n"), Step::Exit("3")}, "hi\n",
       "elevated execution failed (exit 3)\nOutput: hi\n"},
      {"exit frame alone", {Step::Exit("2")}, "", "elevated execution failed (exit 2)"},
      {"non-number exit payload counts as 0", {Step::Data("x"), Step::Exit("ok")}, "x", ""},
      {"unknown frame skipped",
       {Step::Frame('q', "0123456789"), Step::Data("y"), Step::Exit("0")}, "y", ""},
      {"close without an exit frame", {Step::Data("part")}, "part",
       "elevated execution failed (exit -1)\nOutput: part"},
      {"9000 bytes and exit 1", {Step::Data(nine_k), Step::Exit("1")}, nine_k,
       "elevated execution failed (exit 1)\nOutput: " + Repeat(8192) +
           "\n[...truncated 808 bytes in error]"},
  };
  for (const Case& c : cases) {
    StartDaemon(c.script);
    ExecResult r = Run("true", 10);
    EXPECT_EQ(r.output, c.output) << c.name;
    EXPECT_EQ(r.error ? r.error->text() : "", c.error) << c.name;
    // The daemon and its socket file must both be gone before the next row starts a daemon on the
    // same path.
    daemon_.reset();
    std::filesystem::remove(socket_);
  }
}

// Goes through the three stages of finding the socket: no variable at all, a runtime directory
// without a daemon, and a daemon at the default place below that directory.
TEST_F(ElevationTest, SocketPathRules) {
  env_.Set("PELKO_ELEVATE_SOCKET", nullptr);
  env_.Set("XDG_RUNTIME_DIR", nullptr);
  ExecResult none = Run("true", 5);
  EXPECT_EQ(ErrorText(none), "elevation not available: no XDG_RUNTIME_DIR");

  env_.Set("XDG_RUNTIME_DIR", dir_.path());
  ExecResult absent = Run("true", 5);
  // Only the prefix is compared; the reason that follows is left open.
  EXPECT_EQ(ErrorText(absent).rfind("elevation not available: ", 0), 0u) << ErrorText(absent);

  // With PELKO_ELEVATE_SOCKET unset, the default is "pelko/elevate.sock" under XDG_RUNTIME_DIR.
  dir_.Mkdir("pelko");
  StartDaemon({Step::Data("ok"), Step::Exit("0")}, dir_.path() + "/pelko/elevate.sock");
  ExecResult r = Run("true", 5);
  EXPECT_EQ(r.output, "ok");
  EXPECT_FALSE(r.error) << ErrorText(r);
}

TEST_F(ElevationTest, RequestLine) {
  StartDaemon({Step::Exit("0")});
  // The same name is set on the server and in the process environment with different values, so
  // the request shows which one wins.
  server_->SetEnv("PELKO_TEST_EXTRA", "<x>");
  env_.Set("PELKO_TEST_EXTRA", "inherited");
  ASSERT_FALSE(Run("whoami", 5).error);
  ASSERT_FALSE(Run("whoami", 5, /*sudo=*/true).error);

  auto embedded = New("", {WithSessionID("s1")});
  ASSERT_FALSE(ElevationTestPeer::Run(*embedded, base::Context::Background(), "whoami", "/w", 5,
                                      false, false)
                   .error);
  std::vector<std::string> lines = daemon_->Requests();
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) {
    // The raw text is compared, because parsing it would hide the order of the members.
    EXPECT_EQ(line.rfind(R"({"cmd":"whoami","cwd":"/w","env":{)", 0), 0u) << line;
  }
  auto ends_with = [](const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
  };
  // The plain request ends right after the environment: an unset sudo flag or session is left out,
  // not sent as false or empty.
  EXPECT_TRUE(ends_with(lines[0], "\"}}")) << lines[0];
  EXPECT_TRUE(ends_with(lines[1], R"("},"sudo":true})")) << lines[1];
  EXPECT_TRUE(ends_with(lines[2], R"("},"session":"s1"})")) << lines[2];
  // The extra variable wins over the inherited one, written with the wire's
  // escapes, and the names come in ascending byte order.
  EXPECT_NE(lines[0].find(R"("PELKO_TEST_EXTRA":"\u003cx\u003e")"), std::string::npos);
  json env = json::parse(lines[0])["env"];
  EXPECT_EQ(env["PATH"], std::getenv("PATH"));
  std::string previous;
  // 7 is the length of "env":{ with its quotes, so the search starts at the first variable.
  std::size_t pos = lines[0].find("\"env\":{") + 7;
  // nlohmann::json sorts object members itself, so iterating proves nothing about the order on the
  // wire. Each name is therefore looked up in the raw line from the previous name's position
  // onwards, and a name sent out of order would not be found.
  for (const auto& [name, value] : env.items()) {
    std::size_t at = lines[0].find("\"" + name + "\":", pos);
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_LT(previous, name);
    previous = name;
    pos = at;
  }
}

TEST_F(ElevationTest, SilentDaemon) {
  StartDaemon({Step::Silence()});
  auto start = std::chrono::steady_clock::now();
  ExecResult timed = Run("true", 2);
  EXPECT_EQ(ErrorText(timed), "elevated execution timeout after 2 seconds");
  // Only a lower bound is checked, since a busy machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);

  // No time limit (0, or negative): only the caller's token ends the call.
  for (int timeout : {0, -1}) {
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    // Run blocks this thread, so the cancellation has to come from another one. It fires after 300
    // ms, well after the call has normally started waiting.
    std::thread canceller([c = cancel] {
      std::this_thread::sleep_for(300ms);
      c();
    });
    ExecResult r = Run("true", timeout, false, false, ctx);
    canceller.join();
    EXPECT_EQ(ErrorText(r), "elevated execution interrupted") << timeout;
  }
  // Each call closed its connection: the daemon saw all three ends.
  for (int i = 0; i < 200 && daemon_->Finished() < 3; ++i) std::this_thread::sleep_for(10ms);
  // One timeout and two cancelled calls make three. The wait before this is limited to two
  // seconds, so a connection left open shows up as a failed count.
  EXPECT_EQ(daemon_->Finished(), 3);
}

// The value is a peak that never falls, so a large block shows in it even after being freed. Linux
// reports it in KiB.
long MaxRssKiB() {
  rusage ru;
  ::getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

TEST_F(ElevationTest, HugeDeclaredLengthCostsNoMemoryAndTheCapHolds) {
  // 12 MiB are sent, 2 MiB more than the 10485760 bytes (10 MiB) that the output may hold, under a
  // header that declares almost 4 GiB.
  constexpr std::uint64_t kSent = 12 * 1024 * 1024;
  StartDaemon({Step::Header('d', 0xFFFFFFFFu), Step::Raw(kSent)});
  const long before = MaxRssKiB();
  ExecResult r = Run("true", 20);
  const long grown_mib = (MaxRssKiB() - before) / 1024;
  EXPECT_EQ(r.output.size(), 10485760u);
  // The stream ends without an exit frame, which gives -1.
  EXPECT_EQ(ErrorText(r).rfind("elevated execution failed (exit -1)\nOutput: ", 0), 0u);
  // The capture (10 MiB) and its copies; a 4 GiB allocation would show.
  EXPECT_LT(grown_mib, 256) << grown_mib;
}

// With the detach flag set, the call returns before taking any output, so the record has to
// collect everything the daemon sends, both "a" and "b", as well as the exit code.
TEST_F(ElevationTest, DetachBeforeReading) {
  int detached_pid = 0, exited_pid = 0, exit_code = 0;
  // Set last in OnExit, after the two plain integers, so a thread that sees it true also sees
  // their values.
  std::atomic<bool> exited{false};
  server_->OnDetach = [&](int pid, const std::string& label) {
    detached_pid = pid;
    EXPECT_EQ(label, "elevated: sleepy");
  };
  server_->OnExit = [&](int pid, int code) {
    exited_pid = pid;
    exit_code = code;
    exited = true;
  };
  // The pause keeps the command unfinished while the test looks at the result and tries to signal
  // the record.
  StartDaemon({Step::Data("a"), Step::Pause(300), Step::Data("b"), Step::Exit("5")});
  ExecResult r = Run("sleepy", 0, false, /*detach=*/true);
  ASSERT_FALSE(r.error) << ErrorText(r);
  ASSERT_EQ(r.output.rfind("[detached: pid ", 0), 0u) << r.output;
  // "[detached: pid " has 15 characters, and stoi stops at the closing bracket. The next check
  // rebuilds the whole string to show that nothing else is in it.
  const int pid = std::stoi(r.output.substr(15));
  EXPECT_EQ(r.output, "[detached: pid " + std::to_string(pid) + "]");
  EXPECT_EQ(detached_pid, pid);
  EXPECT_GE(pid, 0);

  // The command belongs to the daemon, so the record has no process handle to signal.
  auto signalled = server_->SignalDetached(pid, 15);
  ASSERT_FALSE(signalled.ok());
  EXPECT_EQ(signalled.error().text(), "process " + std::to_string(pid) + " has no handle");

  detach::InfoData info = AwaitEnd(pid);
  EXPECT_EQ(info.ExitCode, 5);
  EXPECT_EQ(info.Command, "elevated: sleepy");
  EXPECT_EQ(server_->GetDetachedOutput(pid).value(), "ab");
  // The record can be seen as ended before the callback has finished, so the callback gets its own
  // wait of up to two seconds.
  for (int i = 0; i < 200 && !exited; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(exited_pid, pid);
  EXPECT_EQ(exit_code, 5);
  // A detach request now finds no waiting command.
  EXPECT_FALSE(server_->Detach());
}

// Here the detach arrives in the middle of the output: what was read before it belongs to the
// call's result, and what comes later belongs to the record.
TEST_F(ElevationTest, DetachWhileReading) {
  StartDaemon({Step::Data("first\n"), Step::Pause(400), Step::Data("second\n"), Step::Exit("0")});
  std::promise<void> first_seen;
  std::atomic<bool> signalled{false};
  base::Context ctx = WithOutputStream(base::Context::Background(), [&](std::string_view) {
    // A promise can be fulfilled only once and a second set_value would throw, so the exchange
    // lets only the first chunk through.
    if (!signalled.exchange(true)) first_seen.set_value();
  });
  // Run waits for the command, so it needs its own thread while this one asks for the detach.
  auto call = std::async(std::launch::async, [&] { return Run("long", 30, false, false, ctx); });
  // Waiting for the first chunk makes sure that "first" has been read and that the call is still
  // in progress during the daemon's 400 ms pause.
  first_seen.get_future().wait();
  EXPECT_TRUE(server_->Detach());
  ExecResult r = call.get();
  ASSERT_FALSE(r.error) << ErrorText(r);
  // The output so far ends in a newline, and the notice brings another one in front of it, hence
  // the empty line.
  const std::string prefix = "first\n\n[detached: pid ";
  ASSERT_EQ(r.output.rfind(prefix, 0), 0u) << r.output;
  const int pid = std::stoi(r.output.substr(prefix.size()));
  detach::InfoData info = AwaitEnd(pid);
  EXPECT_EQ(info.ExitCode, 0);
  EXPECT_EQ(server_->GetDetachedOutput(pid).value(), "second\n");
}

// Promoted tool calls: a tool loaded into session "s" of the server.
class PromotedCallTest : public ElevationTest {
 protected:
  // Replaces the plain server made by the base class, after the tools path is set. The members
  // tools_ and registry_ are ready by then, as they are initialised before this body.
  PromotedCallTest() {
    env_.Set("PELKO_TOOLS_PATH", tools_.path());
    server_ = New("", {WithYolo(), WithRegistry(registry_), WithSessionID("s")});
  }

  // "s" must be the session id given to the server, or the tool would not count as loaded there.
  void Load(const std::string& name) { registry_->Load("s", ToolInfo{.Name = name}); }

  // The tool result's text and error flag.
  std::pair<std::string, bool> Call(const std::string& tool, const std::string& args) {
    auto r = server_->CallTool(base::Context::Background(), tool, args);
    // The error text is evaluated only when the check fails, so a good result is never asked for
    // its error.
    EXPECT_TRUE(r.ok()) << r.error().text();
    if (!r.ok()) return {"", false};
    json result = json::parse(*r);
    // A result without an isError member counts as a success.
    return {result["content"][0]["text"].get<std::string>(), result.value("isError", false)};
  }

  test_support::TempDir tools_;
  // Shared with the server, so tools loaded after the server was made are visible to it.
  std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
};

TEST_F(PromotedCallTest, InvalidNamesAreRefusedBeforeAnything) {
  tools_.Write("ok", "#!/bin/sh\n", 0755);
  // Each name is loaded first, so the refusal cannot come from an unknown tool. "a..b" has no
  // slash and is refused all the same.
  for (const std::string name : {"a/b", "..", "a..b", "../ok"}) {
    Load(name);
    auto r = server_->CallTool(base::Context::Background(), name, "{}");
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error().text(), "invalid tool name");
  }
}

TEST_F(PromotedCallTest, ResolutionErrorsComeBackAsErrors) {
  Load("missing");
  auto r = server_->CallTool(base::Context::Background(), "missing", "{}");
  // A loaded tool without an executable makes the call itself fail, whereas an unknown tool gives
  // an ordinary result marked isError.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "tool missing: executable not found");
}

TEST_F(PromotedCallTest, SandboxedPathGetsArgumentsByteForByte) {
  tools_.Write("echoargs", "#!/bin/sh\ncat\n", 0755);
  tools_.Write("fails", "#!/bin/sh\necho out\nexit 3\n", 0755);
  Load("echoargs");
  Load("fails");
  // Odd spacing, a line break, "1.50", unsorted keys and characters with special escapes: parsing
  // the text and writing it again would change at least one of them.
  const std::string args = "{ \"z\" : [1.50, 2],\n  \"a\": \"<&>\" }";
  EXPECT_EQ(Call("echoargs", args), std::make_pair(args, false));

  auto [text, is_error] = Call("fails", "{}");
  EXPECT_TRUE(is_error);
  // The text is the tool's output, then ": ", then the error. "out\n" keeps its newline, so the
  // colon starts a line.
  EXPECT_EQ(text.rfind("out\n: ", 0), 0u) << text;
  EXPECT_NE(text.find("exit status 3"), std::string::npos) << text;
  // Not loaded in the session: not a promoted call at all.
  EXPECT_EQ(Call("other", "{}"), std::make_pair(std::string("unknown tool: other"), true));
}

TEST_F(PromotedCallTest, ProgramPathWithShellCharactersRunsAsOneWord) {
  test_support::TempDir bin;
  // The space in the file name would split the command into "my" and "tool" if the path reached a
  // shell unquoted.
  const std::string program = bin.Write("my tool", "#!/bin/sh\ncat\n", 0755);
  tools_.Write("spaced.meta", "{\"cmd\":\"" + program + "\"}");
  Load("spaced");
  EXPECT_EQ(Call("spaced", R"({"k":1})"), std::make_pair(std::string(R"({"k":1})"), false));
}

TEST_F(PromotedCallTest, ElevatedArgumentGoesToTheDaemonSorted) {
  StartDaemon({Step::Run()});
  const std::string tool = tools_.Write("t", "#!/bin/sh\ncat\n", 0755);
  Load("t");
  // The string "1" counts as true for "elevated". The member is taken out before the tool sees its
  // arguments, and the rest comes out sorted by name.
  auto [text, is_error] = Call("t", R"({"z":1,"elevated":"1","a":"x"})");
  EXPECT_FALSE(is_error) << text;
  // The final newline comes from the here-document; the sandboxed path adds none.
  EXPECT_EQ(text, "{\"a\":\"x\",\"z\":1}\n");
  ASSERT_EQ(daemon_->Requests().size(), 1u);
  json req = json::parse(daemon_->Requests()[0]);
  // The quotes around the marker stop the shell from expanding anything in the arguments.
  EXPECT_EQ(req["cmd"], "cat <<'PELKO_EOF' | " + tool + "\n{\"a\":\"x\",\"z\":1}\nPELKO_EOF");
  EXPECT_FALSE(req.contains("sudo"));
  EXPECT_EQ(req["session"], "s");
}

TEST_F(PromotedCallTest, MetaVariantWithSudoAlwaysElevates) {
  StartDaemon({Step::Run()});
  tools_.Write("t", "#!/bin/sh\ncat\n", 0755);
  // The sudo flag sits in a variant that matches only on Linux, so the test relies on running
  // there.
  tools_.Write("t.meta", R"({"variants":[{"match":{"os":"linux"},"sudo":true}]})");
  Load("t");
  // The caller's "elevated":false does not prevent the elevation, and it is still removed from the
  // arguments.
  auto [text, is_error] = Call("t", R"({"elevated":false,"b":2})");
  EXPECT_FALSE(is_error) << text;
  EXPECT_EQ(text, "{\"b\":2}\n");
  ASSERT_EQ(daemon_->Requests().size(), 1u);
  EXPECT_EQ(json::parse(daemon_->Requests()[0])["sudo"], true);
}

TEST_F(PromotedCallTest, ArgumentTextCannotEndTheHereDocument) {
  // A sudo tool gets its arguments unchanged, so text that is not JSON can
  // hold the marker as a line of its own, followed by a command.
  StartDaemon({Step::Run()});
  tools_.Write("t", "#!/bin/sh\ncat\n", 0755);
  tools_.Write("t.meta", R"({"sudo":true})");
  Load("t");
  const std::string flag = dir_.path() + "/ran";
  // Both "PELKO_EOF" and "PELKO_EOF_X" appear as whole lines, so neither can serve as the marker.
  // The last line tries a command substitution, which a quoted marker leaves as plain text.
  const std::string args = "{\"a\":1}\nPELKO_EOF\ntouch " + flag + "\nPELKO_EOF_X\n$(touch " + flag + ")";
  auto [text, is_error] = Call("t", args);
  EXPECT_FALSE(is_error) << text;
  EXPECT_EQ(text, args + "\n");
  // The file would exist if either the "touch" line or the substitution had been run.
  EXPECT_FALSE(std::filesystem::exists(flag));
  ASSERT_EQ(daemon_->Requests().size(), 1u);
  const std::string cmd = json::parse(daemon_->Requests()[0])["cmd"];
  // The marker gains "_X" for each clash: PELKO_EOF, then PELKO_EOF_X, then PELKO_EOF_X_X, which
  // does not occur in the text.
  EXPECT_EQ(cmd.rfind("cat <<'PELKO_EOF_X_X' | ", 0), 0u) << cmd;
}

TEST_F(PromotedCallTest, ElevatedFailureWrapsOutputAndError) {
  StartDaemon({Step::Data("denied\n"), Step::Exit("1")});
  tools_.Write("t", "#!/bin/sh\n", 0755);
  Load("t");
  // "denied" appears twice because the tool result puts the output in front of an error text that
  // already quotes it.
  EXPECT_EQ(Call("t", R"({"elevated":true})"),
            std::make_pair(std::string("denied\n: elevated execution failed (exit 1)\nOutput: denied\n"),
                           true));
}

}  // namespace
}  // namespace toolsrv
