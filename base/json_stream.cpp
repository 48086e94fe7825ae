/*
 * Cuts a byte stream into JSON values using one buffer and one scanner. Next scans what is already
 * buffered and calls Fill only when that yields no result, so a complete value is returned without
 * waiting for more input. Throughout, begin_ <= fed_ <= end_ holds: the value starts at begin_,
 * and the bytes from fed_ on are still to be scanned. ReadOneValue wraps a stream for a single
 * value.
 */
#include "base/json_stream.h"

#include <cstring>

#include <fmt/format.h>

#include "base/wait.h"

namespace base::json {
namespace {

constexpr std::size_t kMinRead = 64 << 10;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

ValueStream::ValueStream(int fd, Context ctx, std::size_t max_value)
    : fd_(fd), ctx_(std::move(ctx)), max_value_(max_value) {}

Result<bool> ValueStream::Fill() {
  if (ended_) return false;
  // Keep only the unconsumed bytes, at the front, before reading more.
  if (begin_ == end_) {
    begin_ = fed_ = end_ = 0;
  } else if (begin_ > 0 && buf_.size() - end_ < kMinRead) {
    // Moves a pending value to the front only when the room behind it runs short. All three
    // offsets shift by the same amount, so the scanner's progress still matches the bytes.
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    fed_ -= begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  if (buf_.size() - end_ < kMinRead) buf_.resize(std::max(buf_.size() * 2, end_ + kMinRead));
  auto n = ReadSome(ctx_, fd_, buf_.data() + end_, buf_.size() - end_, deadline_);
  if (!n) {
    ended_ = true;
    return std::move(n).error();
  }
  if (*n == 0) {
    ended_ = true;
    return false;
  }
  end_ += *n;
  return true;
}

Result<std::optional<std::string_view>> ValueStream::Next() {
  for (;;) {
    if (skipping_) {
      const void* nl = std::memchr(buf_.data() + begin_, '\n', end_ - begin_);
      if (nl != nullptr) {
        // Skipping resumes just past the line feed, and fed_ moves too, because the scanner was
        // reset when skipping began.
        begin_ = fed_ = static_cast<std::size_t>(static_cast<const char*>(nl) - buf_.data()) + 1;
        skipping_ = false;
      } else {
        begin_ = fed_ = end_;
      }
    }
    if (!skipping_) {
      if (!scanner_.started()) {
        while (begin_ < end_ && IsSpace(buf_[begin_])) ++begin_;
        fed_ = begin_;
      }
      if (fed_ < end_) {
        Scanner::Step step = scanner_.Feed(std::string_view(buf_.data() + fed_, end_ - fed_));
        switch (step.state) {
          case Scanner::State::kDone: {
            std::size_t value_end = fed_ + step.used;
            std::string_view value(buf_.data() + begin_, value_end - begin_);
            begin_ = fed_ = value_end;
            scanner_.Reset();
            if (value.size() > max_value_) return Errorf("value exceeds {} bytes", max_value_);
            return std::optional(value);
          }
          case Scanner::State::kError: {
            Error err(scanner_.error());
            // The offending byte stays unconsumed: if it is itself a line feed, skipping ends
            // right there and the next line is kept.
            begin_ = fed_ = fed_ + step.used;
            skipping_ = true;
            scanner_.Reset();
            return err;
          }
          case Scanner::State::kNeedMore:
            fed_ = end_;
            // Checked while the value is still incomplete, so an endless one cannot keep growing
            // the buffer.
            if (end_ - begin_ > max_value_) {
              begin_ = fed_ = end_;
              skipping_ = true;
              scanner_.Reset();
              return Errorf("value exceeds {} bytes", max_value_);
            }
            break;
        }
      }
    }
    auto more = Fill();
    if (!more) {
      scanner_.Reset();
      return std::move(more).error();
    }
    if (*more) continue;
    // End of input: a pending top-level number is complete; anything else
    // unfinished is reported once.
    if (skipping_ || !scanner_.started()) return std::optional<std::string_view>();
    Scanner::State state = scanner_.Finish();
    std::string why = scanner_.error();
    scanner_.Reset();
    std::string_view value(buf_.data() + begin_, end_ - begin_);
    begin_ = fed_ = end_;
    if (state == Scanner::State::kDone) return std::optional(value);
    return Error(std::move(why));
  }
}

Result<std::string> ReadOneValue(int fd, Context ctx, std::optional<Clock::time_point> deadline,
                                 std::size_t max_value) {
  ValueStream stream(fd, std::move(ctx), max_value);
  stream.SetDeadline(deadline);
  auto value = stream.Next();
  if (!value) return std::move(value).error();
  if (!value->has_value()) return Error("EOF");
  // Copies the text, since the view points into the local stream's buffer.
  return std::string(**value);
}

}  // namespace base::json
