// plan9port's name-space directory, where services such as acme post their
// sockets ("<dir>/acme").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ninep {

// The directory the environment names: `ns` (the value of NAMESPACE) when
// not empty, else "/tmp/ns." + user + "." + display, with display ":0.0" when
// unset, a trailing ".0" after ":<digits>" cut off and every "/" made "_".
std::string NamespacePath(std::string_view ns, std::string_view user,
                          std::optional<std::string_view> display);

// Fails unless `dir` is a directory owned by the real user and closed to
// group and others: anyone else who could create it could post a service
// there and receive what this user sends.
[[nodiscard]] base::Status CheckNamespaceDir(const std::string& dir);

// NamespacePath from NAMESPACE, USER and DISPLAY, checked with CheckNamespaceDir.
[[nodiscard]] base::Result<std::string> NamespaceDir();

// The passwd name of the real user (acme accepts only that name in Tattach),
// else USER, else "none".
std::string PasswdUser();

}  // namespace ninep
