// A byte sink: where a process runner copies output, and what the capped
// output writer and the detached ring buffer implement.
#pragma once

#include <string_view>

#include "base/error.h"

namespace base {

class Writer {
 public:
  virtual ~Writer() = default;
  // Takes all of `data`, or reports why it could not.
  [[nodiscard]] virtual Status Write(std::string_view data) = 0;
};

}  // namespace base
