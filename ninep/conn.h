// The connection under Client and File: framing, tags, fids, flushes.
// Internal to ninep.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/fd.h"
#include "ninep/fcall.h"

namespace ninep::detail {

class Conn {
 public:
  Conn(base::UniqueFd fd, std::uint32_t msize) : fd_(std::move(fd)), msize_(msize) {}

  // Sends `req` under a fresh tag and waits for its answer. Rerror becomes an
  // error with the server's text; a reply of the wrong type is an error.
  [[nodiscard]] base::Result<Fcall> Rpc(const base::Context& ctx, Fcall req);

  std::uint32_t msize() const { return msize_; }
  void set_msize(std::uint32_t m) { msize_ = m; }

  std::uint32_t AllocFid();
  // Only after the clunk's answer, so the number is never reused too early.
  void FreeFid(std::uint32_t fid);

  // Makes every call in flight and every later call fail.
  void Shutdown();

 private:
  [[nodiscard]] base::Result<Fcall> ReadFrame(const base::Context& ctx,
                                              std::optional<base::Clock::time_point> deadline);
  [[nodiscard]] base::Result<Fcall> Flush(std::uint16_t oldtag, base::Error why);
  void Break();

  std::mutex mu_;  // guards the socket, rbuf_, next_tag_: one request at a time
  base::UniqueFd fd_;
  std::string rbuf_;
  std::uint16_t next_tag_ = 0;
  std::atomic<bool> broken_{false};
  std::atomic<std::uint32_t> msize_;

  std::mutex fid_mu_;  // guards next_fid_, free_fids_
  std::uint32_t next_fid_ = 0;
  std::vector<std::uint32_t> free_fids_;
};

}  // namespace ninep::detail
