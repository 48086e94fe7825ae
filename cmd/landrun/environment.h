// The command's environment: only the variables named by --env reach it.
#pragma once

#include <string>
#include <vector>

#include "cmd/landrun/options.h"

namespace landrun {

// "NAME=VALUE" entries from --env values: NAME=VALUE as written, a bare NAME
// with the caller's value (left out when the caller has none). A name given
// twice keeps its first place and its last value.
std::vector<std::string> BuildEnvironment(const std::vector<std::string>& env_flags,
                                          const Getenv& getenv);

}  // namespace landrun
