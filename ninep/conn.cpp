/*
 * Carries one request and its answer at a time over the socket. Rpc holds mu_ for the whole
 * exchange: it tags and writes the request, then takes frames from ReadFrame until one bears its
 * tag, and turns to Flush when the context is cancelled while waiting. Once broken_ is set it
 * stays set. Fids have a lock of their own, so taking one does not wait for a blocked request.
 */
#include "ninep/conn.h"

#include <sys/socket.h>

#include "base/wait.h"

namespace ninep::detail {
namespace {

// How long a flushed request may take to be answered before the connection
// is given up.
constexpr auto kFlushWait = std::chrono::seconds(2);

base::Error Closed() { return base::Error("9p: connection closed"); }

}  // namespace

std::uint32_t Conn::AllocFid() {
  std::lock_guard lock(fid_mu_);
  // Freed numbers go first, the latest first: after 0 and 1 are handed out and 0 is freed, the
  // next call gives 0 and not 2.
  if (!free_fids_.empty()) {
    std::uint32_t fid = free_fids_.back();
    free_fids_.pop_back();
    return fid;
  }
  return next_fid_++;
}

void Conn::FreeFid(std::uint32_t fid) {
  std::lock_guard lock(fid_mu_);
  free_fids_.push_back(fid);
}

void Conn::Shutdown() {
  // Takes no mu_, since a blocked Rpc holds it. broken_ is set first so that the thread woken by
  // the shutdown finds it set and does not try a flush.
  broken_ = true;
  // shutdown, not close: another thread may be polling the descriptor.
  ::shutdown(fd_.get(), SHUT_RDWR);
}

void Conn::Break() { Shutdown(); }

base::Result<Fcall> Conn::ReadFrame(const base::Context& ctx,
                                    std::optional<base::Clock::time_point> deadline) {
  char chunk[65536];
  for (;;) {
    // rbuf_ outlives the call, so a frame half read when a wait was cancelled is completed by a
    // later call.
    auto len = FrameLength(rbuf_, msize_);
    if (!len) {
      Break();
      return std::move(len).error();
    }
    if (*len > 0 && rbuf_.size() >= *len) {
      auto f = Decode(std::string_view(rbuf_).substr(0, *len));
      rbuf_.erase(0, *len);
      if (!f) Break();
      return f;
    }
    if (broken_) return Closed();
    auto n = base::ReadSome(ctx, fd_.get(), chunk, sizeof chunk, deadline);
    if (!n) return std::move(n).error();
    if (*n == 0) {
      Break();
      return Closed();
    }
    rbuf_.append(chunk, *n);
  }
}

base::Result<Fcall> Conn::Rpc(const base::Context& ctx, Fcall req) {
  std::lock_guard lock(mu_);
  if (broken_) return Closed();
  if (auto err = ctx.Err()) return *err;
  if (req.type != Type::kTversion) {
    req.tag = next_tag_;
    // Wraps from 65534 to 0, so kNoTag is never used.
    next_tag_ = static_cast<std::uint16_t>((next_tag_ + 1) % kNoTag);
  }
  auto bytes = Encode(req);
  if (!bytes) return std::move(bytes).error();
  if (bytes->size() > msize_) {
    return base::Errorf("9p: {} of {} bytes exceeds msize {}", TypeName(req.type), bytes->size(),
                        msize_.load());
  }
  // Written without the caller's context: a cancellation midway would leave half a message and
  // spoil the framing for later ones.
  if (auto st = base::WriteAll(base::Context::Background(), fd_.get(), *bytes); !st) {
    Break();
    return std::move(st).error();
  }
  for (;;) {
    auto reply = ReadFrame(ctx, std::nullopt);
    if (!reply) {
      // Flush may return the request's own answer, which then passes the same checks below.
      if (ctx.Err() && !broken_) reply = Flush(req.tag, *ctx.Err());
      if (!reply) return std::move(reply).error();
    }
    // A late answer to an earlier, abandoned request: skip it.
    if (reply->tag != req.tag) continue;
    if (reply->type == Type::kRerror) return base::Error(reply->ename);
    auto want = static_cast<Type>(static_cast<std::uint8_t>(req.type) + 1);
    if (reply->type != want) {
      return base::Errorf("9p: packet type mismatch: sent {}, got {}", TypeName(req.type),
                          TypeName(reply->type));
    }
    return reply;
  }
}

// Abandons request `oldtag`. The server answers Rflush, perhaps after the
// request's own answer; that answer then stands (the operation happened) and
// is returned, otherwise `why`.
base::Result<Fcall> Conn::Flush(std::uint16_t oldtag, base::Error why) {
  Fcall flush;
  flush.type = Type::kTflush;
  flush.tag = next_tag_;
  flush.oldtag = oldtag;
  next_tag_ = static_cast<std::uint16_t>((next_tag_ + 1) % kNoTag);
  auto bytes = Encode(flush);
  auto bg = base::Context::Background();
  // One deadline covers the write and all the reads, so a run of other replies does not extend it.
  auto deadline = base::Clock::now() + kFlushWait;
  if (!base::WriteAll(bg, fd_.get(), *bytes, deadline)) {
    Break();
    return why;
  }
  std::optional<Fcall> original;
  for (;;) {
    auto reply = ReadFrame(bg, deadline);
    if (!reply) {
      Break();
      return why;
    }
    if (reply->tag == oldtag) original = std::move(*reply);
    if (reply->tag == flush.tag) break;
  }
  if (original) return std::move(*original);
  return why;
}

}  // namespace ninep::detail
