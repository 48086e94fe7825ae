/*
 * Checks ParseElf on images that BuildElf makes from a spec, so the expected values are known
 * field by field, and once on a real program. The built images are also cut short and patched one
 * byte at a time to reach the error paths. The tests share no state.
 */
#include "cmd/landrun/elf_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmd/landrun/mapped_file.h"
#include "cmd/landrun/testing_elf.h"

namespace landrun {
namespace {

using testing::BuildElf;
using ::testing::ElementsAre;
using testing::ElfSpec;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(ElfFileTest, ReadsWhatTheLoaderNeedsInBothClasses) {
  for (bool is64 : {true, false}) {
    ElfSpec spec{.is64 = is64,
                 .machine = static_cast<std::uint16_t>(is64 ? EM_X86_64 : EM_386),
                 .interpreter = "/lib/ld.so",
                 .needed = {"libfoo.so.1", "libbar.so"},
                 .rpath = "/opt/r",
                 .runpath = "$ORIGIN/../lib:/opt/lib"};
    // The image is a temporary that is gone after this statement; the checks below still work
    // because ElfInfo owns its strings.
    base::Result<ElfInfo> info = ParseElf(BuildElf(spec));
    ASSERT_TRUE(info.ok()) << info.error().text();
    EXPECT_EQ(info->elf_class, is64 ? ELFCLASS64 : ELFCLASS32);
    EXPECT_EQ(info->machine, spec.machine);
    EXPECT_EQ(info->interpreter, "/lib/ld.so");
    EXPECT_THAT(info->needed, ElementsAre("libfoo.so.1", "libbar.so"));
    EXPECT_EQ(info->rpath, "/opt/r");
    EXPECT_EQ(info->runpath, "$ORIGIN/../lib:/opt/lib");
  }
}

TEST(ElfFileTest, ALibraryWithoutInterpreterOrNeeds) {
  base::Result<ElfInfo> info = ParseElf(BuildElf({}));
  ASSERT_TRUE(info.ok()) << info.error().text();
  EXPECT_EQ(info->interpreter, "");
  EXPECT_THAT(info->needed, IsEmpty());
}

// Every prefix of a valid file must be rejected or read without touching a
// byte beyond it (the sanitizer build checks the latter).
TEST(ElfFileTest, TruncatedFilesNeverReadPastTheEnd) {
  std::vector<unsigned char> full =
      BuildElf({.interpreter = "/lib/ld.so", .needed = {"liba.so"}, .runpath = "/x"});
  for (std::size_t n = 0; n < full.size(); ++n) {
    // The prefix gets a buffer of its own, so a read past n leaves that buffer instead of landing
    // in the rest of full.
    std::vector<unsigned char> part(full.begin(), full.begin() + static_cast<long>(n));
    base::Result<ElfInfo> info = ParseElf(part);
    // Success is allowed, since a cut may spare what the parser reads, but not with more names
    // than the one put in.
    if (info.ok()) {
      EXPECT_LE(info->needed.size(), 1u);
    }
  }
}

TEST(ElfFileTest, RejectsBrokenFiles) {
  std::vector<unsigned char> good = BuildElf({.needed = {"liba.so"}});
  struct Case {
    const char* name;
    std::size_t offset;
    unsigned char value;
    const char* error;
  } cases[] = {
      {"no magic", 0, 'X', "not an ELF file"},
      {"big endian", EI_DATA, ELFDATA2MSB, "not a little-endian"},
      {"unknown class", EI_CLASS, 9, "unknown ELF class"},
      {"odd program header size", offsetof(Elf64_Ehdr, e_phentsize), 12,
       "unexpected program header size"},
  };
  for (const Case& c : cases) {
    // A fresh copy keeps the damage of earlier cases out of this one.
    std::vector<unsigned char> bad = good;
    // For e_phentsize this is the low byte of a 16-bit field, so the 56 of a 64-bit header becomes
    // 12.
    bad[c.offset] = c.value;
    base::Result<ElfInfo> info = ParseElf(bad);
    ASSERT_FALSE(info.ok()) << c.name;
    EXPECT_THAT(info.error().text(), HasSubstr(c.error)) << c.name;
  }
}

// Holds only for a test program linked dynamically against glibc, on an architecture whose loader
// is named ld-linux.
TEST(ElfFileTest, ReadsThisTestProgram) {
  base::Result<MappedFile> self = MappedFile::Open("/proc/self/exe");
  ASSERT_TRUE(self.ok()) << self.error().text();
  base::Result<ElfInfo> info = ParseElf(self->bytes());
  ASSERT_TRUE(info.ok()) << info.error().text();
  EXPECT_THAT(info->interpreter, HasSubstr("ld-linux"));
  EXPECT_THAT(info->needed, ::testing::Contains("libc.so.6"));
}

}  // namespace
}  // namespace landrun
