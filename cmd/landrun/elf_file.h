// Reading what the dynamic loader needs from an ELF file: its class and
// machine, the interpreter, DT_NEEDED names and the library search paths.
// The bytes come from outside, so every offset is checked against them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace landrun {

struct ElfInfo {
  unsigned char elf_class = 0;  // ELFCLASS32 or ELFCLASS64
  std::uint16_t machine = 0;    // EM_X86_64, ...
  std::string interpreter;      // PT_INTERP, empty for static programs and libraries
  std::vector<std::string> needed;
  std::string rpath;    // DT_RPATH, colon-separated
  std::string runpath;  // DT_RUNPATH, colon-separated
};

// True when `bytes` start with the ELF magic.
bool LooksLikeElf(std::span<const unsigned char> bytes);

// Parses a little-endian ELF file of either class.
[[nodiscard]] base::Result<ElfInfo> ParseElf(std::span<const unsigned char> bytes);

}  // namespace landrun
