// "shell" end to end: outcomes, output cap, environment and shutdown.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include "tests/pelko-remote-exec/harness.h"

namespace pelko_test {
namespace {

std::string Text(const Json& answer) { return answer["result"]["content"][0]["text"].get<std::string>(); }
// An answer without the field counts as a success.
bool IsError(const Json& answer) { return answer["result"].value("isError", false); }

// A process that was killed but not yet collected by its parent still has an entry, in state Z,
// and counts as gone.
bool ProcessGone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The state letter follows the name in parentheses, as in "123 (sleep) S 1". The search runs
  // from the right because the name may itself contain a parenthesis.
  return line.substr(line.rfind(')') + 2, 1) == "Z";
}

// Has the shell produce the bytes, so megabytes of output need only a short command.
std::string Xs(std::size_t n) { return "head -c " + std::to_string(n) + " /dev/zero | tr '\\0' x"; }

TEST(Shell, OutcomesUnderTheSandbox) {
  const std::string note = "\n[output truncated at 10MB]";
  // 10 * 1024 * 1024 bytes.
  const std::size_t cap = 10485760;
  struct Case {
    Json params;
    bool is_error;
    std::string text;
    std::string streamed;
  };
  // `text` is the final answer and `streamed` the joined notifications; they differ where output
  // is cut. Of 9000 bytes from a failing command, the answer quotes 8192 and reports the other
  // 808, while the stream has them all. Output of exactly the cap gets no note; 11 MiB is cut in
  // both places, with the note in the answer alone. Without "stdin", cat meets an empty input and
  // ends at once.
  const Case cases[] = {
      {{{"command", "echo hi; exit 3"}}, true, "execution failed: exit status 3\nOutput: hi\n", "hi\n"},
      {{{"command", "echo hi"}, {"language", "python"}},
       true, "unsupported language: python (only bash is supported)", ""},
      {{{"command", "echo hi"}, {"language", "bash"}}, false, "hi\n", "hi\n"},
      {{{"command", "cat"}, {"stdin", "one\ntwo\u00e9 three"}}, false, "one\ntwo\u00e9 three",
       "one\ntwo\u00e9 three"},
      {{{"command", "cat; echo end"}}, false, "end\n", "end\n"},
      {{{"command", "echo out; echo err >&2"}}, false, "out\nerr\n", "out\nerr\n"},
      {{{"command", Xs(9000) + "; exit 1"}}, true,
       "execution failed: exit status 1\nOutput: " + std::string(8192, 'x') +
           "\n[...truncated 808 bytes in error]",
       std::string(9000, 'x')},
      {{{"command", Xs(cap)}}, false, std::string(cap, 'x'), std::string(cap, 'x')},
      {{{"command", Xs(11 * 1024 * 1024)}}, false, std::string(cap, 'x') + note, std::string(cap, 'x')},
      {{{"command", "cat /etc/shadow"}}, true, "dangerous pattern detected", ""},
  };
  Server server;
  // One server runs the whole table, so a refused or failed command must not disturb the rows
  // after it.
  int id = 1;
  for (const auto& c : cases) {
    auto reply = server.stdio().Call("shell", c.params, id++);
    auto label = c.params["command"].get<std::string>().substr(0, 60);
    ASSERT_TRUE(reply.answer.contains("result")) << reply.answer.dump();
    EXPECT_EQ(IsError(reply.answer), c.is_error) << label;
    auto text = Text(reply.answer);
    EXPECT_EQ(text.size(), c.text.size()) << label;
    // Compared inside EXPECT_TRUE so that a failure prints 200 bytes, not two strings of ten
    // megabytes. The size check above shows a wrong length.
    EXPECT_TRUE(text == c.text) << label << ": " << text.substr(0, 200);
    EXPECT_TRUE(Stream::Joined(reply) == c.streamed) << label;
  }
}

TEST(Shell, TimeOutKillsTheCommandAndItsBackgroundJob) {
  Server server;
  auto started = std::chrono::steady_clock::now();
  // The shell prints the pid of its background job, then outlasts the limit of one second with a
  // sleep of its own.
  auto reply = server.stdio().Call("shell", {{"command", "sleep 60 & echo $!; sleep 5"}, {"timeout", 1}});
  // Less than the 5 seconds of the foreground sleep, so the time-out must have ended the command.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
  EXPECT_TRUE(IsError(reply.answer));
  EXPECT_EQ(Text(reply.answer), "execution timeout after 1 seconds");
  // The pid comes from the notifications, because the answer holds nothing but the time-out
  // message.
  int job = std::stoi(Stream::Joined(reply));
  // The job may take a moment to disappear after the answer, so it gets about a second.
  for (int i = 0; i < 100 && !ProcessGone(job); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ProcessGone(job));
}

TEST(Shell, NegativeTimeOutMeansThirtySeconds) {
  Server server({.yolo = true});
  // Two seconds longer than the expected limit, so this test runs for about half a minute.
  auto reply = server.stdio().Call("shell", {{"command", "sleep 32"}, {"timeout", -5}});
  EXPECT_EQ(Text(reply.answer), "execution timeout after 30 seconds");
}

TEST(Shell, EnvironmentOfTheCommand) {
  // Values given to set_env last for later commands on this server, so the order of the checks
  // matters.
  Server server({.yolo = true, .env = {"FOO=inherited", "USER=dev"}, .unset = {"DISPLAY"}});
  auto& rpc = server.stdio();
  auto run = [&](const std::string& cmd) { return Text(rpc.Call("shell", {{"command", cmd}}).answer); };
  auto set = [&](const std::string& k, const std::string& v) {
    EXPECT_EQ(rpc.Call("set_env", {{"key", k}, {"value", v}}).answer["result"], true);
  };
  // This form prints the word only if the variable is absent; an empty one would print an empty
  // line.
  EXPECT_EQ(run("echo ${NAMESPACE-unset}"), "unset\n");  // no DISPLAY
  EXPECT_EQ(run("echo $FOO"), "inherited\n");
  EXPECT_EQ(run("case $PELKO_TOOLS_PATH in $TMPDIR/pelko-tools-*) echo tools;; esac"), "tools\n");
  set("FOO", "extra");
  // The count of 1 shows that the new value replaced the inherited one instead of being added
  // beside it.
  EXPECT_EQ(run("echo $FOO; env | grep -c '^FOO='"), "extra\n1\n");
  set("DISPLAY", "host/x:1.0");
  // Derived from USER and DISPLAY: the slash becomes an underscore and the ending ".0" is dropped,
  // so "host/x:1.0" gives "host_x:1".
  EXPECT_EQ(run("echo $NAMESPACE"), "/tmp/ns.dev.host_x:1\n");
  set("NAMESPACE", "/given");
  // A value set outright wins over the derived one, although DISPLAY is still set.
  EXPECT_EQ(run("echo $NAMESPACE"), "/given\n");
  set("PELKO_TOOLS_PATH", "/mine");
  EXPECT_EQ(run("echo $PELKO_TOOLS_PATH"), "/mine\n");
}

TEST(Shell, NamespaceFromTheServerEnvironment) {
  Server given({.yolo = true, .env = {"NAMESPACE=/srv/ns", "USER=dev", "DISPLAY=:0.0"}});
  EXPECT_EQ(Text(given.stdio().Call("shell", {{"command", "echo $NAMESPACE"}}).answer), "/srv/ns\n");
  Server derived({.yolo = true, .env = {"USER=dev", "DISPLAY=:0.0"}});
  // With no host name, ":0.0" is shortened to ":0" and follows the dot directly.
  EXPECT_EQ(Text(derived.stdio().Call("shell", {{"command", "echo $NAMESPACE"}}).answer), "/tmp/ns.dev.:0\n");
}

TEST(Shell, ShutdownInterruptsRunningCommandsAndRefusesNewOnes) {
  Server server;
  auto& rpc = server.stdio();
  // Send returns at once, which leaves the test free to signal the server while the command runs.
  rpc.Send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "shell"},
            {"params", {{"command", "sleep 60 & echo $!; echo so far; sleep 30"}}}});
  std::string streamed;
  // Output may come in one piece or several. Once "so far" is there, the pid printed before it is
  // there too, and the command stays silent until the signal.
  while (streamed.find("so far\n") == std::string::npos) {
    auto msg = rpc.Read();
    ASSERT_TRUE(msg);
    streamed += (*msg)["result"]["data"].get<std::string>();
  }
  server.Signal(SIGTERM);
  auto answer = rpc.Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["id"], 1);
  EXPECT_EQ(Text(*answer), "execution interrupted");
  // stoi stops at the first line end, so "1234\nso far\n" gives 1234.
  int job = std::stoi(streamed);
  for (int i = 0; i < 100 && !ProcessGone(job); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ProcessGone(job));

  // After the signal, a new command is answered with an error and prints nothing, while the ping
  // below still works.
  auto fresh = rpc.Call("shell", {{"command", "echo never"}}, 2);
  EXPECT_TRUE(fresh.notifications.empty());
  EXPECT_EQ(Text(fresh.answer), "execution failed: context canceled");
  EXPECT_EQ(rpc.Call("ping", nullptr, 3).answer["result"], "pong");  // the loop goes on
  rpc.Close();
  // Closing the stream ends the server's input, and it leaves with 0. Death by the signal itself
  // would give 128 + 15 = 143.
  EXPECT_EQ(server.WaitExit(), 0);
}

}  // namespace
}  // namespace pelko_test
