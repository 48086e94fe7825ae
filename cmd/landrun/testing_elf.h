// Test helper: builds small ELF images with chosen interpreter, DT_NEEDED
// names and search paths, in either class.
#pragma once

#include <elf.h>

#include <cstring>
#include <string>
#include <vector>

namespace landrun::testing {

struct ElfSpec {
  // Picks the struct layouts and the class byte independently of machine, so a test can combine
  // any class with any machine.
  bool is64 = true;
  std::uint16_t machine = EM_X86_64;
  std::string interpreter;  // empty: no PT_INTERP
  std::vector<std::string> needed;
  std::string rpath, runpath;  // empty: absent
};

// The image is ELF header, program headers, interpreter, string table, padding, then dynamic
// section. All offsets are fixed before the buffer is allocated and filled.
template <typename Ehdr, typename Phdr, typename Dyn>
std::vector<unsigned char> BuildElfOf(const ElfSpec& spec, unsigned char elf_class) {
  constexpr std::uint64_t kBase = 0x400000;
  // A string table starts with a NUL, so offset 0 is the empty string. With "libc.so.6" added
  // first, it lands at 1 and the next name at 11.
  std::string strtab(1, '\0');
  auto add_string = [&](const std::string& s) {
    std::uint64_t at = strtab.size();
    strtab += s;
    strtab += '\0';
    return at;
  };
  std::vector<Dyn> dyn;
  auto add_dyn = [&](std::int64_t tag, std::uint64_t value) {
    Dyn d{};
    // The field widths differ between the two classes, hence the casts to whatever type the field
    // has.
    d.d_tag = static_cast<decltype(d.d_tag)>(tag);
    d.d_un.d_val = static_cast<decltype(d.d_un.d_val)>(value);
    dyn.push_back(d);
  };
  // Names must all be added before dyn_at is computed, because the size of the string table
  // decides where the dynamic section starts.
  for (const std::string& n : spec.needed) add_dyn(DT_NEEDED, add_string(n));
  if (!spec.rpath.empty()) add_dyn(DT_RPATH, add_string(spec.rpath));
  if (!spec.runpath.empty()) add_dyn(DT_RUNPATH, add_string(spec.runpath));

  // PT_LOAD and PT_DYNAMIC are always there; PT_INTERP joins them only when an interpreter is
  // given.
  const std::size_t phnum = spec.interpreter.empty() ? 2 : 3;
  const std::size_t interp_at = sizeof(Ehdr) + phnum * sizeof(Phdr);
  const std::size_t interp_size = spec.interpreter.empty() ? 0 : spec.interpreter.size() + 1;
  const std::size_t strtab_at = interp_at + interp_size;
  // Rounds up to a multiple of 8. A 64-bit image with no interpreter or names has its table at 64
  // + 2 * 56 = 176, ends it at 177 and puts the dynamic section at 184.
  const std::size_t dyn_at = (strtab_at + strtab.size() + 7) & ~std::size_t{7};
  // DT_STRTAB holds a virtual address, not a file offset; a reader maps it back through the
  // PT_LOAD header.
  add_dyn(DT_STRTAB, kBase + strtab_at);
  add_dyn(DT_STRSZ, strtab.size());
  // DT_NULL ends the array, so it goes in last, and total below counts it.
  add_dyn(DT_NULL, 0);
  const std::size_t total = dyn_at + dyn.size() * sizeof(Dyn);

  std::vector<unsigned char> out(total, 0);
  Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = elf_class;
  eh.e_ident[EI_DATA] = ELFDATA2LSB;
  eh.e_ident[EI_VERSION] = EV_CURRENT;
  eh.e_type = ET_DYN;
  eh.e_machine = spec.machine;
  eh.e_version = EV_CURRENT;
  eh.e_phoff = sizeof(Ehdr);
  eh.e_ehsize = sizeof(Ehdr);
  eh.e_phentsize = sizeof(Phdr);
  eh.e_phnum = static_cast<std::uint16_t>(phnum);
  std::memcpy(out.data(), &eh, sizeof eh);

  std::vector<Phdr> ph;
  if (!spec.interpreter.empty()) {
    Phdr p{};
    p.p_type = PT_INTERP;
    p.p_offset = interp_at;
    p.p_filesz = interp_size;
    ph.push_back(p);
    std::memcpy(out.data() + interp_at, spec.interpreter.c_str(), interp_size);
  }
  // One segment maps the file from offset 0, so address kBase + x is file offset x.
  Phdr load{};
  load.p_type = PT_LOAD;
  load.p_vaddr = kBase;
  load.p_filesz = total;
  ph.push_back(load);
  Phdr dynamic{};
  dynamic.p_type = PT_DYNAMIC;
  dynamic.p_offset = dyn_at;
  dynamic.p_vaddr = kBase + dyn_at;
  dynamic.p_filesz = dyn.size() * sizeof(Dyn);
  ph.push_back(dynamic);
  std::memcpy(out.data() + sizeof(Ehdr), ph.data(), ph.size() * sizeof(Phdr));
  std::memcpy(out.data() + strtab_at, strtab.data(), strtab.size());
  std::memcpy(out.data() + dyn_at, dyn.data(), dyn.size() * sizeof(Dyn));
  return out;
}

inline std::vector<unsigned char> BuildElf(const ElfSpec& spec) {
  if (spec.is64) return BuildElfOf<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(spec, ELFCLASS64);
  return BuildElfOf<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(spec, ELFCLASS32);
}

}  // namespace landrun::testing
