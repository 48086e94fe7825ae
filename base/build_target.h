// The operating system and processor architecture this build is for, in the
// names the peers use ("linux", "amd64").
#pragma once

#include <string_view>

namespace base {

#if defined(__linux__)
inline constexpr std::string_view kTargetOS = "linux";
#else
#error "only Linux is supported"
#endif

#if defined(__x86_64__)
inline constexpr std::string_view kTargetArch = "amd64";
#elif defined(__aarch64__)
inline constexpr std::string_view kTargetArch = "arm64";
#else
#error "unsupported processor architecture"
#endif

}  // namespace base
