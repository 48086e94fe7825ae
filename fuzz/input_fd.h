// The fuzz input as a descriptor, for targets whose code reads one.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/fd.h"

namespace fuzz {

// A memory file holding `data`, positioned at its start. Aborts when the
// file cannot be made, since no input could be fuzzed then.
inline base::UniqueFd InputFd(const std::uint8_t* data, std::size_t size) {
  base::UniqueFd fd(::memfd_create("fuzz-input", MFD_CLOEXEC));
  if (!fd) std::abort();
  for (std::size_t off = 0; off < size;) {
    ssize_t n = ::write(fd.get(), data + off, size - off);
    if (n <= 0) std::abort();
    off += static_cast<std::size_t>(n);
  }
  ::lseek(fd.get(), 0, SEEK_SET);
  return fd;
}

}  // namespace fuzz
