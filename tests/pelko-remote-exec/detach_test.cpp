// Detaching a running command from a second connection, and the
// detached-process methods.
#include <gtest/gtest.h>

#include <thread>

#include "tests/pelko-remote-exec/harness.h"

namespace pelko_test {
namespace {

// Needs an answer with a result that holds at least one content item. An error answer has no such
// path, so check for errors through answer["error"] instead.
std::string Text(const Json& answer) { return answer["result"]["content"][0]["text"].get<std::string>(); }

// Starts `command` on `a`, waits for its first notification, then detaches
// it from `b`. Gives the shell answer's text and the first output piece.
std::pair<std::string, std::string> RunAndDetach(Stream& a, Stream& b, const std::string& command) {
  // Sent with Send, not Call, because Call would block until the final answer, which comes only
  // after the detach.
  a.Send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "shell"}, {"params", {{"command", command}}}});
  // The first output proves that the command is running. Without this wait, the detach could
  // arrive before there is anything to detach.
  auto first = a.Read();
  EXPECT_TRUE(first);
  EXPECT_EQ(b.Call("detach", nullptr, 2).answer["result"], true);
  // The next message on `a` is taken as the final answer, so `command` must print one piece and
  // then stay quiet until the detach.
  auto answer = a.Read();
  EXPECT_TRUE(answer);
  return {Text(*answer), (*first)["result"]["data"].get<std::string>()};
}

// Polls up to 500 times with 20 ms pauses, so for at least ten seconds, and returns the record
// once it is marked as exited. On time-out the result is a null Json, which callers must test
// before they index it.
Json WaitExited(Stream& s, int pid) {
  for (int i = 0; i < 500; ++i) {
    auto list = s.Call("list_detached").answer["result"];
    for (const auto& rec : list) {
      if (rec["pid"] == pid && rec["exited"] == true) return rec;
    }
    std::this_thread::sleep_for(20ms);
  }
  return nullptr;
}

TEST(Detach, SecondConnectionDetachesTheRunningCommand) {
  Server server({.socket = true});
  auto a = Stream::Dial(server.socket_path());
  auto b = Stream::Dial(server.socket_path());
  auto [text, first] = RunAndDetach(a, b, "echo 1; sleep 1; echo 2; sleep 1; echo 3");
  EXPECT_EQ(first, "1\n");
  auto list = b.Call("list_detached").answer["result"];
  ASSERT_EQ(list.size(), 1u);
  const int pid = list[0]["pid"];
  // The answer holds the output up to the detach, "1\n", then an empty line and the pid note.
  EXPECT_EQ(text, "1\n\n[detached: pid " + std::to_string(pid) + "]");
  // The label is the argument list joined by spaces, without quotes around the script.
  EXPECT_EQ(list[0]["command"], "bash -c echo 1; sleep 1; echo 2; sleep 1; echo 3");
  EXPECT_EQ(list[0]["exited"], false);
  // The code is 0 even while the process runs, so it means something only once "exited" is true.
  EXPECT_EQ(list[0]["exit_code"], 0);
  EXPECT_EQ(b.Call("dismiss_detached", {{"pid", pid}}).answer["result"], false);  // still running
  EXPECT_EQ(a.Call("ping", nullptr, 3).answer["result"], "pong");  // the first stream is free again

  auto ended = WaitExited(b, pid);
  ASSERT_FALSE(ended.is_null());
  EXPECT_EQ(ended["exit_code"], 0);
  // Just the output after the detach: "1\n" had already gone to the first stream.
  EXPECT_EQ(b.Call("get_detached_output", {{"pid", pid}}).answer["result"], "2\n3\n");
  EXPECT_EQ(b.Call("dismiss_detached", {{"pid", pid}}).answer["result"], true);
  // The first dismissal removed the record, so a second one finds nothing and gives false, not an
  // error.
  EXPECT_EQ(b.Call("dismiss_detached", {{"pid", pid}}).answer["result"], false);
  EXPECT_EQ(b.Call("list_detached").answer["result"], Json::array());
}

TEST(Detach, SignalReachesTheRunningRecord) {
  Server server({.socket = true});
  auto a = Stream::Dial(server.socket_path());
  auto b = Stream::Dial(server.socket_path());
  // The shell stays in `wait` with a child of its own, so the signal meets a command that would
  // otherwise last 30 seconds.
  auto [text, first] = RunAndDetach(a, b, "echo ready; sleep 30 & wait");
  const int pid = b.Call("list_detached").answer["result"][0]["pid"];
  EXPECT_EQ(b.Call("signal_detached", {{"pid", pid}, {"signal", 15}}).answer["result"], true);
  auto ended = WaitExited(b, pid);
  ASSERT_FALSE(ended.is_null());
  // Death by a signal is recorded as -1, unlike Server::WaitExit, which would give 128 + 15 = 143.
  EXPECT_EQ(ended["exit_code"], -1);
  auto again = b.Call("signal_detached", {{"pid", pid}, {"signal", 15}}).answer;
  EXPECT_EQ(again["error"]["code"], -32000);
  EXPECT_EQ(again["error"]["message"], "process " + std::to_string(pid) + " already exited");
}

TEST(Detach, MethodsWithNothingDetached) {
  Server server;
  auto& rpc = server.stdio();
  // Raw text in and out checks the exact bytes: an empty list must appear as [], not as null or a
  // missing result.
  rpc.SendRaw("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"list_detached\"}\n");
  EXPECT_EQ(rpc.ReadLine(), "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":[]}");
  EXPECT_EQ(rpc.Call("detach").answer["result"], false);
  struct Case {
    std::string method;
    Json params;
    Json want;  // the result, or the error message
  };
  const Case cases[] = {
      {"get_detached_output", {{"pid", 42}}, "no detached process with pid 42"},
      {"signal_detached", {{"pid", 42}, {"signal", 15}}, "no detached process with pid 42"},
      {"dismiss_detached", {{"pid", 42}}, false},
  };
  for (const auto& c : cases) {
    auto answer = rpc.Call(c.method, c.params).answer;
    // The type of `want` picks the check: a string is an error message, anything else a result. A
    // method whose result is itself a string can't be tested in this table.
    if (c.want.is_string()) {
      EXPECT_EQ(answer["error"]["code"], -32000) << c.method;
      EXPECT_EQ(answer["error"]["message"], c.want) << c.method;
    } else {
      EXPECT_EQ(answer["result"], c.want) << c.method;
    }
  }
}

TEST(Detach, ListingKeysAscendAndLabelsAreCut) {
  Server server({.socket = true});
  auto a = Stream::Dial(server.socket_path());
  auto b = Stream::Dial(server.socket_path());
  // The # turns the padding into a shell comment, so it lengthens the label without changing what
  // runs: 21 + 179 = 200 characters.
  const std::string command = "echo go; sleep 0.2 # " + std::string(179, 'x');
  ASSERT_EQ(command.size(), 200u);
  RunAndDetach(a, b, command);
  b.SendRaw("{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"list_detached\"}\n");
  auto line = b.ReadLine();
  ASSERT_TRUE(line);
  // With "bash -c " the full label has 208 characters. The cut keeps 77 and adds three dots, 80 in
  // all.
  auto label = ("bash -c " + command).substr(0, 77) + "...";
  // The line is compared as text because Json sorts its keys when parsing, which would hide the
  // order the server wrote them in.
  EXPECT_NE(line->find("[{\"command\":\"" + label + "\",\"exit_code\":0,\"exited\":false,\"pid\":"),
            std::string::npos)
      << *line;
  EXPECT_NE(line->find(",\"started\":"), std::string::npos);
}

}  // namespace
}  // namespace pelko_test
