// Reading glibc's /etc/ld.so.cache: which files a library name stands for.
// Both layouts are read: the current one ("glibc-ld.so.cache1.1") alone, and
// the old one ("ld.so-1.7.0") followed by the current one.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "base/error.h"

namespace landrun {

class LdCache {
 public:
  // Checks the header; `bytes` must outlive the cache.
  [[nodiscard]] static base::Result<LdCache> Parse(std::span<const unsigned char> bytes);

  // Calls `each` with the path of every entry for `name` (one per hardware
  // capability variant), in the cache's order.
  void ForEachPath(std::string_view name, const std::function<void(std::string_view)>& each) const;

 private:
  LdCache(std::span<const unsigned char> table, std::uint32_t count)
      : table_(table), count_(count) {}

  std::span<const unsigned char> table_;  // from the current header to the end of the file
  std::uint32_t count_ = 0;
};

}  // namespace landrun
