// The client against a scripted peer on a socket pair: replies arrive in
// every chunking, stale replies are skipped, protocol faults are reported.
#include "ninep/client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "base/wait.h"

namespace ninep {
namespace {

using base::Context;

// Answers each request of a fixed script with canned replies, written in
// pieces of `chunk` bytes (0: all at once).
class ScriptedPeer {
 public:
  ScriptedPeer(base::UniqueFd fd, std::size_t chunk) : fd_(std::move(fd)), chunk_(chunk) {}

  // Gathers bytes until a whole request is buffered, answers it, and looks in the buffer again
  // before reading more. It returns at end of stream, on a read error or on a request that does
  // not parse, which is what lets a test join its thread.
  void Run(const std::function<std::vector<Fcall>(const Fcall&)>& answer) {
    std::string buf;
    char tmp[4096];
    for (;;) {
      auto len = FrameLength(buf, 1 << 20);
      if (!len.ok()) return;
      if (*len > 0 && buf.size() >= *len) {
        auto req = Decode(std::string_view(buf).substr(0, *len));
        buf.erase(0, *len);
        if (!req.ok()) return;
        std::string out;
        // The answers are joined first, so with chunk 0 a stale reply and the real one are handed
        // over in a single WriteAll.
        for (const auto& r : answer(*req)) out += *Encode(r);
        Send(out);
        continue;
      }
      ssize_t n = ::read(fd_.get(), tmp, sizeof tmp);
      if (n <= 0) return;
      buf.append(tmp, n);
    }
  }

 private:
  void Send(std::string_view out) {
    std::size_t step = chunk_ == 0 ? out.size() : chunk_;
    for (std::size_t i = 0; i < out.size(); i += step) {
      (void)base::WriteAll(Context::Background(), fd_.get(), out.substr(i, step));
      // Give the client a chance to see every piece on its own.
      if (chunk_ != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  base::UniqueFd fd_;
  std::size_t chunk_;
};

// An R-message's type is its T-message's plus one, e.g. Tversion 100 gives Rversion 101. The tag
// must be echoed, or Rpc would skip the reply.
Fcall ReplyTo(const Fcall& req) {
  Fcall r;
  r.type = static_cast<Type>(static_cast<std::uint8_t>(req.type) + 1);
  r.tag = req.tag;
  return r;
}

// A tiny server with one file "f" holding "hello".
std::vector<Fcall> Answer(const Fcall& req) {
  Fcall r = ReplyTo(req);
  switch (req.type) {
    case Type::kTversion:
      // With the default options the client proposes 8192 + 24 = 8216, so the answer is 4096.
      r.msize = std::min<std::uint32_t>(req.msize, 4096);
      r.version = "9P2000";
      return {r};
    case Type::kTwalk:
      r.wqid.assign(req.wname.size(), Qid{});
      if (!req.wname.empty() && req.wname[0] == "missing") {
        Fcall e;
        e.type = Type::kRerror;
        e.tag = req.tag;
        e.ename = "file does not exist";
        return {e};
      }
      // Of the two names in "partial/x" only one gets a qid, which in 9P means a walk that stopped
      // short and is not an Rerror.
      if (!req.wname.empty() && req.wname[0] == "partial") r.wqid.resize(1);
      return {r};
    case Type::kTopen:
      r.iounit = 0;
      return {r};
    case Type::kTread: {
      // The clamp to 5 keeps substr from throwing on a larger offset: offset 0 gives "hello",
      // offset 5 gives an empty payload, which is end of file.
      r.data = std::string("hello").substr(std::min<std::uint64_t>(req.offset, 5), req.count);
      // A stale reply to an abandoned tag, in the same chunk as the real one.
      Fcall stale = r;
      stale.tag = static_cast<std::uint16_t>(req.tag + 100);
      stale.data = "stale";
      return {stale, r};
    }
    // Tattach and Tclunk, for example, need just the matching type and tag; the qid of Rattach
    // stays zero.
    default:
      return {r};
  }
}

struct Pair {
  base::UniqueFd client, server;
};
Pair SocketPair() {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  return {base::UniqueFd(fds[0]), base::UniqueFd(fds[1])};
}

TEST(Client, SameExchangeInEveryChunking) {
  // The small sizes cut the 4-byte size field and the 7-byte header at different points; 0 sends
  // each batch of replies whole.
  for (std::size_t chunk : {0, 1, 2, 3, 4, 5, 6, 7, 11, 13}) {
    auto [cfd, sfd] = SocketPair();
    ScriptedPeer peer(std::move(sfd), chunk);
    std::thread t([&] { peer.Run(Answer); });
    {
      auto c = Client::Attach(Context::Background(), std::move(cfd), "u");
      ASSERT_TRUE(c.ok()) << chunk << ": " << c.error().text();
      EXPECT_EQ((*c)->msize(), 4096u);
      auto data = ReadFile(Context::Background(), **c, "f");
      ASSERT_TRUE(data.ok()) << chunk << ": " << data.error().text();
      EXPECT_EQ(*data, "hello") << chunk;
    }
    // Run returns at end of stream, so the client has to be gone before the join.
    t.join();
  }
}

TEST(Client, WalkFailures) {
  auto [cfd, sfd] = SocketPair();
  ScriptedPeer peer(std::move(sfd), 0);
  std::thread t([&] { peer.Run(Answer); });
  {
    auto c = Client::Attach(Context::Background(), std::move(cfd), "u");
    ASSERT_TRUE(c.ok());
    auto missing = (*c)->Open(Context::Background(), "missing/x", kORead);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "file does not exist");
    auto partial = (*c)->Open(Context::Background(), "partial/x", kORead);
    ASSERT_FALSE(partial.ok());
    EXPECT_EQ(partial.error().text(), "file 'partial/x' not found");
  }
  t.join();
}

TEST(Client, VersionFaults) {
  struct Case {
    const char* what;
    std::function<std::vector<Fcall>(const Fcall&)> answer;
    const char* want;
  } cases[] = {
      {"unknown version",
       [](const Fcall& req) {
         Fcall r = ReplyTo(req);
         r.msize = req.msize;
         r.version = "unknown";
         return std::vector<Fcall>{r};
       },
       "9p version: server speaks \"unknown\""},
      {"larger msize",
       [](const Fcall& req) {
         Fcall r = ReplyTo(req);
         // 8216 proposed plus 1 is 8217, refused since a server may only lower the msize. The
         // lower bound 25 leaves one payload byte after the header allowance of 24.
         r.msize = req.msize + 1;
         r.version = "9P2000";
         return std::vector<Fcall>{r};
       },
       "9p version: server msize 8217 outside 25..8216"},
      {"wrong reply type",
       [](const Fcall& req) {
         Fcall r = ReplyTo(req);
         // The tag is right, so this reply gets past Rpc's tag check and fails on the type.
         r.type = Type::kRclunk;
         return std::vector<Fcall>{r};
       },
       "9p version: 9p: packet type mismatch: sent Tversion, got Rclunk"},
  };
  for (const auto& tc : cases) {
    auto [cfd, sfd] = SocketPair();
    ScriptedPeer peer(std::move(sfd), 0);
    std::thread t([&] { peer.Run(tc.answer); });
    auto c = Client::Attach(Context::Background(), std::move(cfd), "u");
    ASSERT_FALSE(c.ok()) << tc.what;
    EXPECT_EQ(c.error().text(), tc.want) << tc.what;
    // This join returns only if the failed Attach has closed its descriptor, as Run otherwise
    // keeps waiting in read.
    t.join();
  }
}

}  // namespace
}  // namespace ninep
