// Which Landlock rights each path flag grants, and which rights each kernel
// ABI version knows. Pure functions of their arguments, so the whole table can
// be checked without a kernel.
#pragma once

#include <cstdint>
#include <string>

namespace landrun {

using Access = std::uint64_t;

// The four path flags: --ro, --rox, --rw, --rwx.
enum class PathMode { kRead, kReadExec, kReadWrite, kReadWriteExec };

// The flag as written on the command line ("--ro", ...).
const char* PathModeFlag(PathMode mode);

// Every file system right that Landlock ABI `abi` knows (0 below ABI 1).
Access FsRightsForAbi(int abi);
// TCP bind and connect from ABI 4, else 0.
Access NetRightsForAbi(int abi);

// The rights the kernel accepts on a rule whose target is not a directory.
inline constexpr Access kFileOnlyRights =
    (1ULL << 0) | (1ULL << 1) | (1ULL << 2) | (1ULL << 14) | (1ULL << 15) | (1ULL << 16);

// The rights of a rule for `mode` on a directory or another kind of file,
// limited to `handled` (what the ruleset restricts). 0 means "add no rule".
Access RuleAccess(PathMode mode, bool is_dir, Access handled);

// True when `mode` on a directory means granting renames and links across
// directories, which the kernel can grant only from ABI 2 on.
bool GrantsRefer(PathMode mode, bool is_dir);

// "read_file|read_dir" style names of the rights in `fs`, for log lines.
std::string DescribeFsAccess(Access fs);

}  // namespace landrun
