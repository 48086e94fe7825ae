/*
 * Finds library paths in a mapped ld.so.cache without copying it. Parse skips an old-layout table
 * if there is one, checks that the entry table fits and keeps a view that starts at the current
 * header. ForEachPath then walks the entries and resolves their string offsets against that same
 * start, so the view must not be cut or moved.
 */
#include "cmd/landrun/ld_cache.h"

#include <cstdint>
#include <cstring>

namespace landrun {
namespace {

constexpr std::string_view kOldMagic = "ld.so-1.7.0";
constexpr std::string_view kNewMagic = "glibc-ld.so.cache1.1";

// The current header: magic and version, then counts. String offsets of the
// entries are relative to the start of this header.
constexpr std::size_t kNewHeaderSize = 48;
constexpr std::size_t kNewEntrySize = 24;  // flags, key, value, osversion, hwcap (u64)
constexpr std::size_t kOldHeaderSize = 16;
constexpr std::size_t kOldEntrySize = 12;
constexpr std::int32_t kFlagTypeMask = 0x00ff;
constexpr std::int32_t kFlagElfLibc6 = 0x0003;

template <typename T>
T Load(const unsigned char* p) {
  // Copying avoids an unaligned read, as p may have any alignment.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool StartsWith(std::span<const unsigned char> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

}  // namespace

base::Result<LdCache> LdCache::Parse(std::span<const unsigned char> bytes) {
  if (StartsWith(bytes, kOldMagic)) {
    if (bytes.size() < kOldHeaderSize) return base::Error("truncated ld.so.cache");
    std::uint64_t old_count = Load<std::uint32_t>(bytes.data() + kOldMagic.size() + 1);
    // Done in 64 bits so that a huge count cannot wrap. Three old entries give 16 + 36 = 52, which
    // the next line rounds up to 56.
    std::uint64_t skip = kOldHeaderSize + old_count * kOldEntrySize;
    skip = (skip + 7) & ~std::uint64_t{7};  // the current header is 8-byte aligned
    if (skip > bytes.size()) return base::Error("truncated ld.so.cache");
    bytes = bytes.subspan(skip);
  }
  if (!StartsWith(bytes, kNewMagic) || bytes.size() < kNewHeaderSize) {
    return base::Error("ld.so.cache: unknown format");
  }
  std::uint32_t count = Load<std::uint32_t>(bytes.data() + kNewMagic.size());
  // Dividing the space left, rather than multiplying the count, cannot overflow; the size check
  // above keeps the subtraction from wrapping.
  if (count > (bytes.size() - kNewHeaderSize) / kNewEntrySize) {
    return base::Error("ld.so.cache: entry table outside the file");
  }
  return LdCache(bytes, count);
}

void LdCache::ForEachPath(std::string_view name,
                          const std::function<void(std::string_view)>& each) const {
  // Offsets are checked one by one: the file is outside input.
  auto string_at = [&](std::uint32_t offset, std::string_view& out) {
    if (offset >= table_.size()) return false;
    const char* start = reinterpret_cast<const char*>(table_.data()) + offset;
    // The search is bounded by the end of the file, so a string without a terminator is refused.
    const void* end = std::memchr(start, '\0', table_.size() - offset);
    if (end == nullptr) return false;
    out = std::string_view(start, static_cast<const char*>(end) - start);
    return true;
  };
  for (std::uint32_t i = 0; i < count_; ++i) {
    const unsigned char* entry = table_.data() + kNewHeaderSize + std::size_t{i} * kNewEntrySize;
    std::int32_t flags = Load<std::int32_t>(entry);
    // Only the low byte is compared: 0x0303 passes as 3, 0x0001 does not.
    if ((flags & kFlagTypeMask) != kFlagElfLibc6) continue;
    std::string_view key, value;
    if (!string_at(Load<std::uint32_t>(entry + 4), key) || key != name) continue;
    if (string_at(Load<std::uint32_t>(entry + 8), value) && !value.empty()) each(value);
  }
}

}  // namespace landrun
