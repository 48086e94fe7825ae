/*
 * Feeds LdCache with caches built in memory, then with the system's own. BuildCache writes the
 * layout by hand, with its own numbers instead of the parser's constants, so a wrong constant
 * there shows up as a failure here. Lookup collects what ForEachPath reports, in order. The byte
 * vectors must stay alive while a cache made from them is in use.
 */
#include "cmd/landrun/ld_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmd/landrun/mapped_file.h"

namespace landrun {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Entry {
  std::int32_t flags;
  std::string key, value;
};

// Overwrites bytes that must already exist, since it does not grow the vector. Callers name T to
// fix the width of the field.
template <typename T>
void Put(std::vector<unsigned char>& out, std::size_t at, T v) {
  std::memcpy(out.data() + at, &v, sizeof v);
}

// A cache in the current layout, optionally behind an old-layout table.
std::vector<unsigned char> BuildCache(const std::vector<Entry>& entries, bool with_old = false) {
  std::vector<unsigned char> out;
  if (with_old) {
    // The old part takes 16 + 24 = 40 bytes, already a multiple of 8, so the current header
    // follows without padding.
    out.resize(16 + 2 * 12, 0);  // header plus two old entries nobody reads
    std::memcpy(out.data(), "ld.so-1.7.0", 11);
    Put<std::uint32_t>(out, 12, 2);
  }
  const std::size_t base = out.size();
  const std::size_t table = 48 + entries.size() * 24;
  out.resize(base + table, 0);
  std::memcpy(out.data() + base, "glibc-ld.so.cache1.1", 20);
  Put<std::uint32_t>(out, base + 20, static_cast<std::uint32_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::size_t at = base + 48 + i * 24;
    Put<std::int32_t>(out, at, entries[i].flags);
    // The offset is taken before the key is appended, so it is where the key will start, counted
    // from the current header. With the single entry "liba.so", "/a" the table ends at 72, the key
    // starts there and the value at 80.
    Put<std::uint32_t>(out, at + 4, static_cast<std::uint32_t>(out.size() - base));
    out.insert(out.end(), entries[i].key.begin(), entries[i].key.end());
    out.push_back(0);
    Put<std::uint32_t>(out, at + 8, static_cast<std::uint32_t>(out.size() - base));
    out.insert(out.end(), entries[i].value.begin(), entries[i].value.end());
    out.push_back(0);
  }
  return out;
}

std::vector<std::string> Lookup(const LdCache& cache, std::string_view name) {
  std::vector<std::string> out;
  cache.ForEachPath(name, [&](std::string_view p) { out.emplace_back(p); });
  return out;
}

TEST(LdCacheTest, FindsEveryVariantOfAName) {
  // Both layouts must give the same answers, which shows that string offsets count from the
  // current header and not from the start of the file.
  for (bool with_old : {false, true}) {
    std::vector<unsigned char> bytes = BuildCache(
        {
            {0x0303, "libfoo.so.1", "/usr/lib/glibc-hwcaps/x86-64-v3/libfoo.so.1"},
            {0x0303, "libfoo.so.1", "/usr/lib/libfoo.so.1"},
            {0x0003, "libfoo.so.1", "/usr/lib32/libfoo.so.1"},
            {0x0001, "libfoo.so.1", "/old/libc5-style"},
            {0x0303, "libbar.so", "/usr/lib/libbar.so"},
        },
        with_old);
    base::Result<LdCache> cache = LdCache::Parse(bytes);
    ASSERT_TRUE(cache.ok()) << cache.error().text();
    // Every glibc entry is offered; the caller checks class and machine.
    EXPECT_THAT(Lookup(*cache, "libfoo.so.1"),
                ElementsAre("/usr/lib/glibc-hwcaps/x86-64-v3/libfoo.so.1", "/usr/lib/libfoo.so.1",
                            "/usr/lib32/libfoo.so.1"));
    EXPECT_THAT(Lookup(*cache, "libbar.so"), ElementsAre("/usr/lib/libbar.so"));
    // Names must match in full; a mere prefix of libfoo.so.1 finds nothing.
    EXPECT_THAT(Lookup(*cache, "libfoo.so"), IsEmpty());
  }
}

TEST(LdCacheTest, RejectsBrokenCaches) {
  std::vector<unsigned char> good = BuildCache({{0x0303, "liba.so", "/a"}});
  EXPECT_FALSE(LdCache::Parse({}).ok());
  // The magic is intact here, but 40 bytes are less than the 48-byte header.
  EXPECT_FALSE(LdCache::Parse(std::vector<unsigned char>(good.begin(), good.begin() + 40)).ok());
  std::vector<unsigned char> too_many = good;
  // The count sits right after the 20-byte magic; 1000 entries would need 24000 bytes.
  Put<std::uint32_t>(too_many, 20, 1000);
  EXPECT_FALSE(LdCache::Parse(too_many).ok());
  std::vector<unsigned char> bad_magic = good;
  bad_magic[3] = 'X';
  EXPECT_FALSE(LdCache::Parse(bad_magic).ok());
}

TEST(LdCacheTest, StringOffsetsOutsideTheFileAreSkipped) {
  std::vector<unsigned char> bytes =
      BuildCache({{0x0303, "liba.so", "/a"}, {0x0303, "liba.so", "/b"}});
  // Entry 0 starts at 48 and its value offset is 8 bytes further in.
  Put<std::uint32_t>(bytes, 48 + 8, 0xFFFFFF);  // first value points nowhere
  bytes.back() = 'x';                           // last value loses its terminator
  base::Result<LdCache> cache = LdCache::Parse(bytes);
  // Parse still succeeds because it checks only the header and the table size; strings are checked
  // during lookup.
  ASSERT_TRUE(cache.ok());
  EXPECT_THAT(Lookup(*cache, "liba.so"), IsEmpty());
}

TEST(LdCacheTest, ThisSystemsCacheKnowsLibc) {
  base::Result<MappedFile> file = MappedFile::Open("/etc/ld.so.cache");
  if (!file.ok()) GTEST_SKIP() << "no /etc/ld.so.cache on this system";
  base::Result<LdCache> cache = LdCache::Parse(file->bytes());
  ASSERT_TRUE(cache.ok()) << cache.error().text();
  EXPECT_THAT(Lookup(*cache, "libc.so.6"), ::testing::Not(IsEmpty()));
}

}  // namespace
}  // namespace landrun
