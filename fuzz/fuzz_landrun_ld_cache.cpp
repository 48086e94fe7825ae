// Fuzzes the ld.so.cache reader behind landrun --ldd: a parsed cache must
// answer lookups without reading outside the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "cmd/landrun/ld_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  base::Result<landrun::LdCache> cache =
      landrun::LdCache::Parse(std::span<const unsigned char>(data, size));
  if (!cache.ok()) return 0;
  std::size_t found = 0;
  for (std::string_view name : {"libc.so.6", "libm.so.6", ""}) {
    cache->ForEachPath(name, [&](std::string_view path) { found += path.size(); });
  }
  return found == static_cast<std::size_t>(-1);
}
