// Stat entries: the answer of Tstat and the records of a directory read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ninep/fcall.h"

namespace ninep {

struct Dir {
  std::uint16_t type = 0;
  std::uint32_t dev = 0;
  Qid qid;
  std::uint32_t mode = 0;
  std::uint32_t atime = 0;
  std::uint32_t mtime = 0;
  std::uint64_t length = 0;
  std::string name;
  std::string uid;
  std::string gid;
  std::string muid;
  bool IsDir() const { return (mode & kDmDir) != 0; }
  friend bool operator==(const Dir&, const Dir&) = default;
};

// One entry, its leading size field included.
[[nodiscard]] base::Result<std::string> EncodeDir(const Dir& d);
// Exactly one entry.
[[nodiscard]] base::Result<Dir> DecodeDir(std::string_view entry);
// Entries back to back, as a directory read returns them; a partial entry at
// the end is an error.
[[nodiscard]] base::Result<std::vector<Dir>> DecodeDirs(std::string_view data);

}  // namespace ninep
