// A fixed-size circular byte buffer that keeps the most recent output of a
// detached command, so a chatty background job costs a fixed amount of
// memory however much it prints.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "base/writer.h"

namespace detach {

class RingBuffer final : public base::Writer {
 public:
  // The storage is allocated here, once, at its full size.
  explicit RingBuffer(std::int64_t size);

  // Stores `data`, overwriting the oldest bytes; never fails, never allocates.
  base::Status Write(std::string_view data) override;
  // The valid data, oldest byte first.
  std::string String() const;

 private:
  // Writes come from the output sink's thread while readers list output from
  // request threads; the lock keeps a read from seeing half a write.
  mutable std::mutex mu_;  // guards buf_, pos_ and full_
  std::string buf_;
  const std::int64_t size_;
  std::int64_t pos_ = 0;
  bool full_ = false;
};

}  // namespace detach
