// Fuzzes the ELF reader behind landrun --ldd: any bytes must be read or
// rejected without touching memory outside them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "cmd/landrun/elf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  base::Result<landrun::ElfInfo> info =
      landrun::ParseElf(std::span<const unsigned char>(data, size));
  (void)info.ok();
  return 0;
}
