// The capped output sink: captures a command's output up to a byte limit
// and hands each accepted piece to a live-output callback as it arrives.
// Past the cap it swallows everything, so the producer is never throttled
// and its pipe keeps draining.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/writer.h"

namespace toolsrv {

// Output cap of every executor.
inline constexpr std::int64_t kOutputLimit = 10 * 1024 * 1024;

class limitedWriter final : public base::Writer {
 public:
  using Stream = std::function<void(std::string_view)>;

  limitedWriter(std::shared_ptr<base::Writer> w, std::int64_t limit, Stream stream);

  // Serialised; `stream` runs under the lock, so it must not write here.
  base::Status Write(std::string_view p) override;
  // True once a byte has been dropped because of the cap.
  bool truncated() const;
  // Points the sink at `w` and drops the callback; the count, the limit and
  // the truncated flag stay, so the same cap keeps counting.
  void Redirect(std::shared_ptr<base::Writer> w);

 private:
  mutable std::mutex mu_;  // guards every field below and serialises writes
  std::shared_ptr<base::Writer> w_;
  std::int64_t written_ = 0;
  const std::int64_t limit_;
  bool truncated_ = false;
  Stream stream_;
};

// A growable capture buffer. Read it only once its producer has finished or
// has been moved elsewhere under the sink's lock.
class captureBuffer final : public base::Writer {
 public:
  // `room` is the most the text can reach (0: unknown). Once the text
  // outgrows a small start, room for all of it is reserved at once, so a
  // long capture is never copied while it grows; pages not yet written are
  // not resident.
  explicit captureBuffer(std::size_t room = 0) : room_(room) {}

  base::Status Write(std::string_view p) override {
    if (text_.size() + p.size() > kSmall && text_.capacity() < room_) text_.reserve(room_);
    text_.append(p);
    return base::Ok();
  }
  const std::string& text() const { return text_; }
  // Moves the text out: a capture can be 10 MiB, not worth a copy.
  std::string Take() { return std::move(text_); }

 private:
  static constexpr std::size_t kSmall = 64 * 1024;
  const std::size_t room_;
  std::string text_;
};

}  // namespace toolsrv
