/*
 * Translates path modes and kernel ABI numbers into Landlock access bits. A mode gives a full set
 * of rights, FsRightsForAbi and NetRightsForAbi tell what a given ABI knows, and RuleAccess
 * intersects the mode with the handled rights and the kind of file to get what a rule may carry.
 * The remaining functions turn modes and rights back into text.
 */
#include "cmd/landrun/rights.h"

#include <array>

#include "cmd/landrun/landlock_uapi.h"

namespace landrun {
namespace {

constexpr Access kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr Access kExec = LANDLOCK_ACCESS_FS_EXECUTE;
// Every right a writable tree needs: write and truncate files, create and
// remove every kind of entry, move entries across directories, ioctl on
// devices, connect to sockets that live there.
constexpr Access kWrite =
    LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM | LANDLOCK_ACCESS_FS_REFER | LANDLOCK_ACCESS_FS_TRUNCATE |
    LANDLOCK_ACCESS_FS_IOCTL_DEV | LANDLOCK_ACCESS_FS_RESOLVE_UNIX;

// Ties the shared constant to the rights spelled out here, so changing one without the other stops
// the build.
static_assert(kFileOnlyRights == (LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                  LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_TRUNCATE |
                                  LANDLOCK_ACCESS_FS_IOCTL_DEV | LANDLOCK_ACCESS_FS_RESOLVE_UNIX));

Access ModeAccess(PathMode mode) {
  switch (mode) {
    case PathMode::kRead:
      return kRead;
    case PathMode::kReadExec:
      return kRead | kExec;
    case PathMode::kReadWrite:
      return kRead | kWrite;
    case PathMode::kReadWriteExec:
      return kRead | kWrite | kExec;
  }
  // A value outside the enum grants nothing.
  return 0;
}

}  // namespace

const char* PathModeFlag(PathMode mode) {
  switch (mode) {
    case PathMode::kRead:
      return "--ro";
    case PathMode::kReadExec:
      return "--rox";
    case PathMode::kReadWrite:
      return "--rw";
    case PathMode::kReadWriteExec:
      return "--rwx";
  }
  return "?";
}

// Rights add up from one ABI to the next; below 1 there is no Landlock and the set is empty. ABI 4
// is absent because it brought the TCP rights instead.
Access FsRightsForAbi(int abi) {
  if (abi < 1) return 0;
  // make_sym is bit 12, so shifting gives 1 << 13 = 8192, and 8191 has bits 0 to 12 set.
  Access rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // the 13 rights of ABI 1
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
  if (abi >= 5) rights |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
  if (abi >= 9) rights |= LANDLOCK_ACCESS_FS_RESOLVE_UNIX;
  return rights;
}

Access NetRightsForAbi(int abi) {
  return abi >= 4 ? LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP : 0;
}

Access RuleAccess(PathMode mode, bool is_dir, Access handled) {
  // The kernel also refuses a rule with rights its ruleset doesn't handle. With the rights of ABI
  // 2 as handled, --rw loses truncate, ioctl_dev and resolve_unix here.
  Access access = ModeAccess(mode) & handled;
  // The kernel rejects directory rights on anything that is not a directory
  // (EINVAL), /dev/null and single files included.
  if (!is_dir) access &= kFileOnlyRights;
  return access;
}

// Goes by the mode and file type alone, not by what the kernel supports; refer is a directory
// right, so a single file never grants it.
bool GrantsRefer(PathMode mode, bool is_dir) {
  return is_dir && (ModeAccess(mode) & LANDLOCK_ACCESS_FS_REFER) != 0;
}

std::string DescribeFsAccess(Access fs) {
  // The index is the bit number, so names must stay in bit order and a new right goes at the end.
  // For example, 12 has bits 2 and 3 set and gives "read_file|read_dir".
  static constexpr std::array<const char*, 17> kNames = {
      "execute",   "write_file", "read_file", "read_dir",  "remove_dir",  "remove_file",
      "make_char", "make_dir",   "make_reg",  "make_sock", "make_fifo",   "make_block",
      "make_sym",  "refer",      "truncate",  "ioctl_dev", "resolve_unix"};
  std::string out;
  // Bits beyond the table are left out of the text.
  for (std::size_t bit = 0; bit < kNames.size(); ++bit) {
    if ((fs & (1ULL << bit)) == 0) continue;
    if (!out.empty()) out += '|';
    out += kNames[bit];
  }
  return out;
}

}  // namespace landrun
