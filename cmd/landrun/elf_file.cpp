/*
 * Reads the class, machine, interpreter, needed libraries and run paths from an ELF image in
 * memory. ParseElf checks the magic, byte order and class and picks the matching instantiation of
 * Parse, which walks the program headers and then the dynamic entries. Those entries give strings
 * as offsets into a table that may itself be named later, so the offsets are collected first and
 * turned into text once the table is found.
 */
#include "cmd/landrun/elf_file.h"

#include <elf.h>

#include <cstring>
#include <string_view>

namespace landrun {
namespace {

// Caps that keep a hostile file from making us loop for long.
constexpr std::size_t kMaxNeeded = 1024;
// Exactly 65536 entries still pass; at 16 bytes each in the 64-bit format, that is a dynamic
// segment of 1 MiB.
constexpr std::size_t kMaxDynamicEntries = 1 << 16;

struct Elf64Types {
  using Ehdr = Elf64_Ehdr;
  using Phdr = Elf64_Phdr;
  using Dyn = Elf64_Dyn;
};
struct Elf32Types {
  using Ehdr = Elf32_Ehdr;
  using Phdr = Elf32_Phdr;
  using Dyn = Elf32_Dyn;
};

// Copies a T from `bytes` at `offset`, if it lies wholly inside.
template <typename T>
bool ReadAt(std::span<const unsigned char> bytes, std::uint64_t offset, T& out) {
  // The first test keeps the subtraction from wrapping, which offset + sizeof(T) could do for a
  // huge offset. With 100 bytes and a 64-byte T, offset 36 passes and 37 fails.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  // Copied rather than cast, since the offset may not be aligned for T.
  std::memcpy(&out, bytes.data() + offset, sizeof(T));
  return true;
}

// Holds the fields of either class widened to 64 bits. The size is the one in the file, as only
// those bytes can be read.
struct Segment {
  std::uint64_t vaddr, offset, filesz;
};

template <typename Types>
base::Result<ElfInfo> Parse(std::span<const unsigned char> bytes) {
  typename Types::Ehdr eh{};
  if (!ReadAt(bytes, 0, eh)) return base::Error("truncated ELF header");
  ElfInfo info;
  info.elf_class = eh.e_ident[EI_CLASS];
  info.machine = eh.e_machine;
  // The loop below steps by sizeof ph, so entries of another size would be misread after the
  // first.
  if (eh.e_phnum != 0 && eh.e_phentsize != sizeof(typename Types::Phdr)) {
    return base::Error("unexpected program header size");
  }

  std::vector<Segment> loads;
  bool has_dynamic = false;
  Segment dynamic{};
  for (std::uint64_t i = 0; i < eh.e_phnum; ++i) {
    typename Types::Phdr ph{};
    if (!ReadAt(bytes, eh.e_phoff + i * sizeof ph, ph)) {
      return base::Error("truncated program headers");
    }
    if (ph.p_type == PT_LOAD) {
      loads.push_back({ph.p_vaddr, ph.p_offset, ph.p_filesz});
    } else if (ph.p_type == PT_DYNAMIC) {
      has_dynamic = true;
      dynamic = {ph.p_vaddr, ph.p_offset, ph.p_filesz};
    } else if (ph.p_type == PT_INTERP) {
      if (ph.p_offset > bytes.size() || bytes.size() - ph.p_offset < ph.p_filesz) {
        return base::Error("PT_INTERP outside the file");
      }
      std::string_view text(reinterpret_cast<const char*>(bytes.data() + ph.p_offset), ph.p_filesz);
      // The path is stored with a closing NUL, which is cut off here; without one, the whole
      // segment is taken.
      info.interpreter.assign(text.substr(0, text.find('\0')));
    }
  }
  if (!has_dynamic) return info;

  std::uint64_t strtab_addr = 0, strtab_size = 0;
  std::vector<std::uint64_t> needed;
  std::uint64_t rpath = 0, runpath = 0;
  // Presence needs its own flags because 0 is a possible string offset.
  bool has_rpath = false, has_runpath = false;
  // The division drops a partial last entry: 40 bytes of 16-byte entries count as 2.
  std::uint64_t count = dynamic.filesz / sizeof(typename Types::Dyn);
  if (count > kMaxDynamicEntries) return base::Error("too many dynamic entries");
  for (std::uint64_t i = 0; i < count; ++i) {
    typename Types::Dyn d{};
    if (!ReadAt(bytes, dynamic.offset + i * sizeof d, d)) {
      return base::Error("truncated dynamic section");
    }
    if (d.d_tag == DT_NULL) break;
    switch (d.d_tag) {
      case DT_NEEDED:
        if (needed.size() == kMaxNeeded) return base::Error("too many DT_NEEDED entries");
        needed.push_back(d.d_un.d_val);
        break;
      case DT_STRTAB:
        strtab_addr = d.d_un.d_ptr;
        break;
      case DT_STRSZ:
        strtab_size = d.d_un.d_val;
        break;
      case DT_RPATH:
        rpath = d.d_un.d_val;
        has_rpath = true;
        break;
      case DT_RUNPATH:
        runpath = d.d_un.d_val;
        has_runpath = true;
        break;
      default:
        break;
    }
  }
  // With no string to look up, a missing string table is not an error.
  if (needed.empty() && !has_rpath && !has_runpath) return info;

  // DT_STRTAB is an address; find the loaded segment that holds it.
  const Segment* seg = nullptr;
  for (const Segment& s : loads) {
    if (strtab_addr >= s.vaddr && strtab_addr - s.vaddr < s.filesz) seg = &s;
  }
  if (seg == nullptr) return base::Error("DT_STRTAB outside every loaded segment");
  // A table at 0x401200, in a segment loaded at 0x401000 from offset 0x1000, starts at file offset
  // 0x1200.
  std::uint64_t strtab_offset = seg->offset + (strtab_addr - seg->vaddr);
  if (strtab_offset > bytes.size()) return base::Error("DT_STRTAB outside the file");
  std::uint64_t avail = bytes.size() - strtab_offset;
  // A stated size that runs past the file is cut to fit; a string beyond the cut then fails in
  // string_at.
  if (strtab_size > avail) strtab_size = avail;
  std::string_view strtab(reinterpret_cast<const char*>(bytes.data() + strtab_offset), strtab_size);

  auto string_at = [&](std::uint64_t offset) -> base::Result<std::string> {
    // An offset equal to the size fails too, since even an empty string needs its NUL.
    if (offset >= strtab.size()) return base::Error("string offset outside DT_STRTAB");
    std::string_view rest = strtab.substr(offset);
    std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) return base::Error("unterminated string in DT_STRTAB");
    return std::string(rest.substr(0, end));
  };
  for (std::uint64_t offset : needed) {
    base::Result<std::string> name = string_at(offset);
    if (!name.ok()) return std::move(name).error();
    info.needed.push_back(std::move(name).value());
  }
  if (has_rpath) {
    base::Result<std::string> s = string_at(rpath);
    if (!s.ok()) return std::move(s).error();
    info.rpath = std::move(s).value();
  }
  if (has_runpath) {
    base::Result<std::string> s = string_at(runpath);
    if (!s.ok()) return std::move(s).error();
    info.runpath = std::move(s).value();
  }
  return info;
}

}  // namespace

bool LooksLikeElf(std::span<const unsigned char> bytes) {
  return bytes.size() >= SELFMAG && std::memcmp(bytes.data(), ELFMAG, SELFMAG) == 0;
}

base::Result<ElfInfo> ParseElf(std::span<const unsigned char> bytes) {
  // The magic covers only the first four bytes; the class and byte order read below need the whole
  // identification block.
  if (!LooksLikeElf(bytes) || bytes.size() < EI_NIDENT) return base::Error("not an ELF file");
  // Parse copies the fields without swapping bytes, so the file's order has to match that of a
  // little-endian host.
  if (bytes[EI_DATA] != ELFDATA2LSB) return base::Error("not a little-endian ELF file");
  switch (bytes[EI_CLASS]) {
    case ELFCLASS64:
      return Parse<Elf64Types>(bytes);
    case ELFCLASS32:
      return Parse<Elf32Types>(bytes);
    default:
      return base::Error("unknown ELF class");
  }
}

}  // namespace landrun
