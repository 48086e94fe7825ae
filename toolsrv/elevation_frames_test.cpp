/*
 * Plays the daemon on one end of a local stream socket pair while readFrames reads the other. The
 * table test writes each short reply whole and closes that end before reading starts. The other
 * two tests need a thread beside the reader, one to push more data than the socket can hold, one
 * to cancel the context while the reader waits.
 */
#include "toolsrv/elevation_frames.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "base/fd.h"

namespace toolsrv {
namespace {

// A payload of "hi\n" becomes 'd', 0, 0, 0, 3 and then its three bytes.
std::string Frame(char type, std::string_view payload) {
  std::uint32_t n = static_cast<std::uint32_t>(payload.size());
  // The braces list single characters, so zero length bytes are kept instead of ending a C string.
  std::string out = {type, static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 8), static_cast<char>(n)};
  out += payload;
  return out;
}

struct Pair {
  base::UniqueFd ours, theirs;
};

Pair SocketPair() {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  return {base::UniqueFd(fds[0]), base::UniqueFd(fds[1])};
}

TEST(ReadFrames, Table) {
  struct Case {
    const char* name;
    std::string reply;  // sent, then the daemon's end is closed
    std::string output;
    int code;
  };
  // In "close inside a payload", 8 bytes are the 5-byte header and 3 of the 6 payload bytes. The
  // sink gets a piece only once it is complete, so "abc" is not output.
  const Case cases[] = {
      {"data then exit 0", Frame('d', "hi\n") + Frame('x', "0"), "hi\n", 0},
      {"exit 3", Frame('d', "hi\n") + Frame('x', "3"), "hi\n", 3},
      {"exit frame alone", Frame('x', "2"), "", 2},
      {"non-number exit payload is 0", Frame('x', "oops"), "", 0},
      {"empty exit payload is 0", Frame('x', ""), "", 0},
      {"blanks and sign", Frame('x', "  -7\n"), "", -7},
      {"unknown frame skipped", Frame('q', "0123456789") + Frame('d', "a") + Frame('x', "1"), "a",
       1},
      {"several data frames", Frame('d', "a") + Frame('d', "") + Frame('d', "bc") + Frame('x', "0"),
       "abc", 0},
      {"close without exit frame", Frame('d', "part"), "part", -1},
      {"close inside a header", std::string("d\0\0", 3), "", -1},
      {"close inside a payload", Frame('d', "abcdef").substr(0, 8), "", -1},
      {"frames after the exit frame are not read", Frame('x', "0") + Frame('d', "late"), "", 0},
  };
  for (const Case& c : cases) {
    Pair p = SocketPair();
    ASSERT_EQ(::write(p.theirs.get(), c.reply.data(), c.reply.size()),
              static_cast<ssize_t>(c.reply.size()));
    // End of stream follows the buffered bytes. Without it, the replies lacking an exit frame
    // would leave the reader waiting for more.
    p.theirs.reset();
    std::string out;
    int code = readFrames(base::Context::Background(), p.ours.get(),
                          [&](std::string_view d) { out += d; });
    EXPECT_EQ(out, c.output) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
  }
}

TEST(ReadFrames, HugeDeclaredLengthIsReadInPieces) {
  Pair p = SocketPair();
  // Exactly 192 pieces of 64 KiB, so every byte sent reaches the sink before the next read meets
  // the end of the stream. With a size that is not a multiple of kFramePieceSize, the unfinished
  // last piece would be dropped and the total would fall short.
  constexpr std::size_t kSent = 12 * 1024 * 1024;
  std::thread daemon([fd = p.theirs.get()] {
    std::string data = std::string("d\xff\xff\xff\xff", 5) + std::string(kSent, 'a');
    std::string_view left = data;
    while (!left.empty()) {
      ssize_t n = ::write(fd, left.data(), left.size());
      if (n <= 0) return;
      left.remove_prefix(static_cast<std::size_t>(n));
    }
  });
  std::size_t total = 0, largest = 0;
  // Shutting down after the join puts the end of stream behind the last byte.
  std::thread closer([&] {
    daemon.join();
    ::shutdown(p.theirs.get(), SHUT_WR);
  });
  int code = readFrames(base::Context::Background(), p.ours.get(), [&](std::string_view d) {
    total += d.size();
    largest = std::max(largest, d.size());
  });
  closer.join();
  EXPECT_EQ(code, -1);
  EXPECT_EQ(total, kSent);
  EXPECT_LE(largest, kFramePieceSize);
}

TEST(ReadFrames, SilentDaemonEndsWithTheContext) {
  Pair p = SocketPair();
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // Nothing is written and the other end stays open, so the cancelled context is what ends the
  // wait for a header.
  std::thread canceller([c = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c();
  });
  EXPECT_EQ(readFrames(ctx, p.ours.get(), [](std::string_view) {}), -1);
  canceller.join();
}

}  // namespace
}  // namespace toolsrv
