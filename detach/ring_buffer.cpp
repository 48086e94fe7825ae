/*
 * Keeps the last size_ bytes written in one string allocated up front. Write moves pos_, the place
 * of the next byte, and sets full_ once the end of the storage is reached; String uses both to put
 * the bytes back in order.
 */
#include "detach/ring_buffer.h"

#include <cstring>

namespace detach {

RingBuffer::RingBuffer(std::int64_t size) : buf_(static_cast<std::size_t>(size), '\0'), size_(size) {}

base::Status RingBuffer::Write(std::string_view p) {
  const auto n = static_cast<std::int64_t>(p.size());
  std::lock_guard lock(mu_);
  if (n == 0 || size_ == 0) return base::Ok();
  if (n >= size_) {
    std::memcpy(buf_.data(), p.data() + (n - size_), static_cast<std::size_t>(size_));
    pos_ = 0;
    full_ = true;
  } else if (pos_ + n > size_) {
    // With size 8, pos_ 6 and "ghij", head is 2: "gh" fills the end, "ij" goes to the front and
    // pos_ becomes 2.
    const auto head = size_ - pos_;
    std::memcpy(buf_.data() + pos_, p.data(), static_cast<std::size_t>(head));
    std::memcpy(buf_.data(), p.data() + head, static_cast<std::size_t>(n - head));
    full_ = true;
    pos_ = (pos_ + n) % size_;
  } else {
    std::memcpy(buf_.data() + pos_, p.data(), static_cast<std::size_t>(n));
    pos_ = (pos_ + n) % size_;
    if (pos_ == 0) full_ = true;
  }
  return base::Ok();
}

std::string RingBuffer::String() const {
  std::lock_guard lock(mu_);
  const auto pos = static_cast<std::size_t>(pos_);
  if (!full_) return buf_.substr(0, pos);
  return buf_.substr(pos) + buf_.substr(0, pos);
}

}  // namespace detach
