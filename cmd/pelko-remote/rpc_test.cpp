// The request loop driven in-process over pipes, with builtin tools that
// stream output, so the messages of a call can be checked line by line.
#include "cmd/pelko-remote/rpc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "base/fd.h"
#include "toolsrv/output_stream.h"

namespace pelkoremote {
namespace {

using base::Context;
using base::UniqueFd;

// Runs serveRPC over `input` and gives everything it wrote.
std::string Serve(toolsrv::Server& server, const std::string& input) {
  // `in` carries the requests to the loop and `out` its messages back; index 0 is the read end and
  // index 1 the write end of each.
  int in[2], out[2];
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  UniqueFd in_r(in[0]), in_w(in[1]), out_r(out[0]), out_w(out[1]);
  // Input and output move on their own threads because a pipe holds a bounded amount: with nobody
  // draining `out`, the loop could block on a full pipe and never return.
  std::thread feeder([&] {
    EXPECT_EQ(::write(in_w.get(), input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // Closing the only write end is what gives the loop its end of input; otherwise it would wait
    // for another request.
    in_w.reset();
  });
  std::string written;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(out_r.get(), buf, sizeof buf)) > 0;) written.append(buf, n);
  });
  const Service service{Context::Background(), &server, "."};
  serveRPC(service, in_r.get(), out_w.get(), Context::Background());
  // The reader sees end of file only once this last write end is closed, so the reset has to come
  // before its join.
  out_w.reset();
  feeder.join();
  reader.join();
  return written;
}

// A builtin that sends two chunks on the stream found in its context, then returns its arguments
// unchanged, so the answer shows exactly what the tool received.
base::Result<std::string> Streaming(const Context& ctx, toolsrv::Server&, std::string_view args) {
  toolsrv::OutputFunc out = toolsrv::StreamFunc(ctx);
  out("first <chunk>\n");
  out(std::string_view("\xff\xfe bad\xe2\x80\xa8", 9));
  return std::string(args);
}

TEST(ServeRPC, ToolCallStreamsNotificationsBeforeItsAnswer) {
  auto server = toolsrv::New(".", {toolsrv::WithBuiltin("stream", Streaming)});
  // The two requests touch with no newline between them, so the loop must find where each value
  // ends. The first tool result is an object with "content" and passes through compacted; the
  // second is the JSON string with its quotes, which gets wrapped as a text item.
  std::string got = Serve(*server,
                          R"({"id":1,"method":"stream","params":{"content": [ {"type":"text"} ]}})"
                          R"({"id":2,"method":"stream","params":"plain"})");
  EXPECT_EQ(got,
            R"({"jsonrpc":"2.0","id":null,"result":{"data":"first \u003cchunk\u003e\n"}})" "\n"
            R"({"jsonrpc":"2.0","id":null,"result":{"data":"\ufffd\ufffd bad\u2028"}})" "\n"
            R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text"}]}})" "\n"
            R"({"jsonrpc":"2.0","id":null,"result":{"data":"first \u003cchunk\u003e\n"}})" "\n"
            R"({"jsonrpc":"2.0","id":null,"result":{"data":"\ufffd\ufffd bad\u2028"}})" "\n"
            R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"text":"\"plain\"","type":"text"}]}})" "\n");
}

TEST(ServeRPC, StateChangesReachTheServer) {
  auto server = toolsrv::New("/start");
  // "DIR" in capitals still binds to the folder parameter. Request 4 has a number for "key", so it
  // must be answered with -32602.
  std::string got = Serve(*server,
                          R"({"id":1,"method":"set_cwd","params":{"DIR":"/elsewhere"}})"
                          R"({"id":2,"method":"set_env","params":{"key":"K","value":""}})"
                          R"({"id":3,"method":"set_allow_tools","params":{"names":["x","y"]}})"
                          R"({"id":4,"method":"set_env","params":{"key":1}})");
  EXPECT_EQ(got,
            R"({"jsonrpc":"2.0","id":1,"result":true})" "\n"
            R"({"jsonrpc":"2.0","id":2,"result":true})" "\n"
            R"({"jsonrpc":"2.0","id":3,"result":true})" "\n"
            R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"json: cannot unmarshal number into field \"key\" of type string"}})" "\n");
  EXPECT_EQ(server->CWD(), "/elsewhere");
  // An empty value is stored as an entry, not taken as a removal, and the failed request 4 has
  // added nothing.
  EXPECT_EQ(server->EnvExtra(), (std::map<std::string, std::string>{{"K", ""}}));
  EXPECT_EQ(server->AllowTools(), (std::set<std::string>{"x", "y"}));
}

TEST(ServeRPC, ALostAnswerDoesNotStopServing) {
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  UniqueFd in_r(in[0]), in_w(in[1]), out_r(out[0]), out_w(out[1]);
  out_r.reset();  // nobody reads the answers
  // With the answers lost, the folder set by the second request is the only sign that the loop
  // went on after the first failed write.
  std::string input = R"({"id":1,"method":"ping"}{"id":2,"method":"set_cwd","params":{"dir":"/after"}})";
  // No feeder thread is needed here: the input is short enough for the pipe to hold before anyone
  // reads it.
  ASSERT_EQ(::write(in_w.get(), input.data(), input.size()), static_cast<ssize_t>(input.size()));
  in_w.reset();
  auto server = toolsrv::New(".");
  serveRPC(Service{Context::Background(), server.get(), "."}, in_r.get(), out_w.get(), Context::Background());
  EXPECT_EQ(server->CWD(), "/after");
}

TEST(ServeRPC, AfterCancellationAnUnreadableRequestEndsTheLoop) {
  // Only the service's root token is cancelled; the context given to serveRPC as its last argument
  // stays live.
  auto [root, cancel] = base::WithCancel(Context::Background());
  cancel();
  int in[2], out[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  UniqueFd in_r(in[0]), in_w(in[1]), out_r(out[0]), out_w(out[1]);
  // The array is valid JSON but no request. The first ping is still answered, while the array gets
  // no error message and the second ping no answer.
  std::string input = R"({"id":1,"method":"ping"} [] {"id":2,"method":"ping"})";
  ASSERT_EQ(::write(in_w.get(), input.data(), input.size()), static_cast<ssize_t>(input.size()));
  auto server = toolsrv::New(".");
  // The input stays open: only the unreadable value can end the loop.
  serveRPC(Service{root, server.get(), "."}, in_r.get(), out_w.get(), Context::Background());
  // Without this close, the read below would block forever if the loop had written nothing.
  out_w.reset();
  char buf[512];
  ssize_t n = ::read(out_r.get(), buf, sizeof buf);
  // A failed read gives -1, which would turn into a huge length, so it counts as zero bytes.
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), R"({"jsonrpc":"2.0","id":1,"result":"pong"})" "\n");
}

}  // namespace
}  // namespace pelkoremote
