#include "tools/lsp/framing.h"

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "base/fd.h"

namespace lsp {
namespace {

// Feeds `wire` into a FrameReader, `piece` bytes per write, and collects
// every body until the end. Small pieces test that nothing relies on one
// read per message.
std::vector<std::string> ReadAll(const std::string& wire, std::size_t piece = 7) {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  base::UniqueFd r(fds[0]), w(fds[1]);
  std::thread writer([&] {
    for (std::size_t i = 0; i < wire.size(); i += piece) {
      // A reader that gave up closes its end: stop there, without SIGPIPE.
      if (::send(w.get(), wire.data() + i, std::min(piece, wire.size() - i), MSG_NOSIGNAL) < 0) break;
    }
    w.reset();
  });
  FrameReader reader(base::Context::Background(), r.get());
  std::vector<std::string> bodies;
  for (;;) {
    auto body = reader.Next();
    if (!body) break;
    bodies.push_back(*body);
  }
  r.reset();
  writer.join();
  return bodies;
}

TEST(FrameReaderTest, HeaderRules) {
  const std::string body = R"({"jsonrpc":"2.0","id":1,"result":{"a":[1,23]},"x":0})";
  ASSERT_EQ(body.size(), 52u);
  struct Case {
    const char* name;
    std::string wire;
    std::vector<std::string> want;
  } cases[] = {
      {"plain", "Content-Length: 52\r\n\r\n" + body, {body}},
      {"extra spaces", "Content-Length:    52   \r\n\r\n" + body, {body}},
      {"bare line feeds", "Content-Length: 52\n\n" + body, {body}},
      {"other headers", "Content-Type: x\r\nContent-Length: 52\r\n\r\n" + body, {body}},
      {"two in a row", FrameMessage("{}") + FrameMessage("[1]"), {"{}", "[1]"}},
      // The lower-case block carries no body; its body line is read as a
      // header line of the next block and ignored.
      {"lower case", "content-length: 2\r\n\r\n{}\r\n" + FrameMessage("[2]"), {"[2]"}},
      {"negative", "Content-Length: -5\r\n\r\n" + FrameMessage("[3]"), {"[3]"}},
      {"not a number", "Content-Length: x\r\n\r\n" + FrameMessage("[4]"), {"[4]"}},
      {"zero", "Content-Length: 0\r\n\r\n" + FrameMessage("[5]"), {"[5]"}},
      {"cut short", "Content-Length: 52\r\n\r\n{\"a\"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.wire), c.want) << c.name;
}

TEST(FrameReaderTest, ContentLengthLine) {
  EXPECT_EQ(ContentLength("Content-Length: 52"), 52);
  EXPECT_EQ(ContentLength("Content-Length:52"), 52);
  EXPECT_EQ(ContentLength("Content-Length:"), 0);
  EXPECT_EQ(ContentLength("Content-Length: -1"), 0);
  EXPECT_EQ(ContentLength("CONTENT-LENGTH: 5"), 0);
  EXPECT_EQ(ContentLength("Content-Length: 5x"), 0);
}

TEST(FrameReaderTest, LimitsEndTheStream) {
  // Past a limit the stream can't be trusted to resync: nothing after it is read.
  EXPECT_TRUE(ReadAll("Content-Length: 99999999999\r\n\r\n{}" + FrameMessage("[1]")).empty());
  const std::string too_long(FrameReader::kMaxHeaderLine + 10, 'x');
  EXPECT_TRUE(ReadAll(too_long + "\r\n" + FrameMessage("[1]"), 64 << 10).empty());
  // A long header line within the limit is just another line to ignore.
  const std::string long_line = "X-Note: " + std::string(64 << 10, 'y') + "\r\n";
  EXPECT_EQ(ReadAll(long_line + FrameMessage("[1]"), 64 << 10), std::vector<std::string>{"[1]"});
}

TEST(FrameMessageTest, HeaderThenBody) {
  EXPECT_EQ(FrameMessage("{\"a\":1}"), "Content-Length: 7\r\n\r\n{\"a\":1}");
}

}  // namespace
}  // namespace lsp
