// Socket mode: many clients, stale files, bind failures, shutdown and who
// may connect.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "tests/pelko-remote-exec/harness.h"
#include "tests/support/fs.h"
#include "tests/support/temp_dir.h"

namespace pelko_test {
namespace {

namespace fs = std::filesystem;
using test_support::ModeOf;
using test_support::TempDir;
using test_support::WriteFile;

// Runs the server as a separate process per test and talks JSON-RPC to it over a Unix socket.
// Server either uses its own path (`socket`) or binds the one given in `listen`. Where a given
// path is expected to work, the test waits for PELKO_LISTEN_READY on stderr before it dials or
// checks modes. What counts afterwards is seen from outside: answers, exit status, stderr and what
// is left on disk.
TEST(Socket, TwoClientsAreServedAtOnce) {
  Server server({.socket = true});
  auto a = Stream::Dial(server.socket_path());
  auto b = Stream::Dial(server.socket_path());
  a.Send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "shell"}, {"params", {{"command", "sleep 1; echo a"}}}});
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(b.Call("ping", nullptr, 7).answer["result"], "pong");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 800ms);  // not behind the shell
  // The shell call sends one message ahead of its answer, so the first Read takes that one and the
  // second gets the answer with id 1.
  auto out = a.Read();
  auto answer = a.Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["id"], 1);
  EXPECT_EQ((*answer)["result"]["content"][0]["text"], "a\n");
}

TEST(Socket, ClientThatLeavesDoesNotStopItsCommand) {
  Server server({.socket = true});
  const std::string mark = server.work() + "/done";
  {
    auto a = Stream::Dial(server.socket_path());
    a.Send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "shell"},
            {"params", {{"command", "sleep 1; echo x > " + mark}}}});
    // Time for the server to start the command. The block then drops the client about 200 ms into
    // a 1 s sleep, well before the mark is written.
    std::this_thread::sleep_for(200ms);
  }
  // Polls for at most 100 * 50 ms = 5 s, and stops as soon as the mark appears.
  for (int i = 0; i < 100 && !fs::exists(mark); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(fs::exists(mark));
  auto b = Stream::Dial(server.socket_path());
  EXPECT_EQ(b.Call("ping").answer["result"], "pong");
}

TEST(Socket, StaleFileIsReplacedAndMissingFoldersAreMadePrivate) {
  TempDir tmp("pelko-sock-");
  const std::string dir = tmp.path();
  WriteFile(dir + "/stale", "left over");
  {
    Server stale({.listen = dir + "/stale"});
    EXPECT_TRUE(stale.WaitStderr("PELKO_LISTEN_READY\n", 5s));
    auto s = Stream::Dial(dir + "/stale");
    EXPECT_EQ(s.Call("ping").answer["result"], "pong");
  }
  {
    Server nested({.listen = dir + "/a/b/sock"});
    EXPECT_TRUE(nested.WaitStderr("PELKO_LISTEN_READY\n", 5s));
    EXPECT_EQ(ModeOf(dir + "/a/b") & 0777, 0700u);
    EXPECT_EQ(ModeOf(dir + "/a/b/sock") & 0777, 0600u);
  }
}

TEST(Socket, UnbindablePathEndsWithStatusOne) {
  TempDir tmp("pelko-sock-");
  const std::string dir = tmp.path();
  WriteFile(dir + "/file", "not a folder");
  const std::string path = dir + "/file/sock";
  Server server({.listen = path});
  EXPECT_EQ(server.WaitExit(), 1);
  auto err = server.Stderr(1s);
  // rfind with position 0 matches only at the very start; the system's reason after the colon is
  // left open.
  EXPECT_EQ(err.rfind("listen " + path + ": ", 0), 0u) << err;
  EXPECT_EQ(err.find("PELKO_LISTEN_READY"), std::string::npos);
}

TEST(Socket, TermSignalClosesEverythingAndRemovesTheFile) {
  Server server({.socket = true});
  auto idle = Stream::Dial(server.socket_path());
  auto busy = Stream::Dial(server.socket_path());
  // Sleeps far longer than the 5 s allowed for the exit below, so a server that waited for the
  // command would fail the test.
  busy.Send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "shell"}, {"params", {{"command", "sleep 30"}}}});
  EXPECT_EQ(idle.Call("ping").answer["result"], "pong");
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(5s), 0);
  EXPECT_FALSE(fs::exists(server.socket_path()));
  EXPECT_FALSE(idle.Read(2s));  // closed by the server
}

TEST(Socket, IntSignalWithoutClients) {
  Server server({.socket = true});
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitExit(5s), 0);
  EXPECT_FALSE(fs::exists(server.socket_path()));
}

// Needs the right to change user, since setpriv switches the client to another uid. The folder is
// opened to 0755 so that this uid can reach the socket at all; otherwise connect would fail on the
// path and the check on the peer would never run.
TEST(Socket, AnotherUserIsTurnedAway) {
  TempDir tmp("pelko-sock-");
  const std::string dir = tmp.path();
  ::chmod(dir.c_str(), 0755);
  const std::string path = dir + "/sock";
  Server server({.listen = path});
  ASSERT_TRUE(server.WaitStderr("PELKO_LISTEN_READY\n", 5s));
  // Loosen the file on purpose: the credential check must hold on its own.
  ::chmod(path.c_str(), 0666);
  // The server may close before the request is sent or read: all the same.
  const std::string client =
      "import socket,sys\n"
      "s=socket.socket(socket.AF_UNIX)\n"
      "s.connect(sys.argv[1])\n"
      "s.settimeout(5)\n"
      "try:\n"
      "  s.sendall(b'{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\\n')\n"
      "  data=s.recv(4096)\n"
      "except (ConnectionResetError, BrokenPipeError):\n"
      "  data=b''\n"
      "print('closed' if data==b'' else data.decode())\n";
  base::SpawnOptions opts;
  // The script prints "closed" for an empty read, a reset or a broken pipe alike. A failed connect
  // or the 5 s timeout is not caught, leaves stdout empty and so fails the comparison.
  opts.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c",
               client, path};
  opts.stdout_mode = base::StreamMode::kPipe;
  auto child = base::Spawn(opts);
  ASSERT_TRUE(child);
  std::string out;
  char buf[4096];
  // Reads up to end of file before Wait, so the whole output is in hand when the child is reaped.
  for (ssize_t n; (n = ::read(child->stdout_pipe().get(), buf, sizeof buf)) > 0;) out.append(buf, n);
  ASSERT_TRUE(child->Wait(base::Context::Background()));
  EXPECT_EQ(out, "closed\n");  // no answer: closed before reading
  EXPECT_TRUE(server.WaitStderr("refused connection from uid 65534", 2s));
  // The owner is still served.
  auto own = Stream::Dial(path);
  EXPECT_EQ(own.Call("ping").answer["result"], "pong");
}

}  // namespace
}  // namespace pelko_test
