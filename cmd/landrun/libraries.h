// --ldd: read+execute rules for a program's ELF interpreter and the shared
// libraries it needs, found the way the dynamic loader finds them.
#pragma once

#include <string>

#include "base/error.h"
#include "cmd/landrun/logger.h"
#include "cmd/landrun/options.h"

namespace landrun {

// Appends --rox rules for the interpreter and every library `program` needs,
// recursively, and a --ro rule for /etc/ld.so.cache.
[[nodiscard]] base::Status AddLibraryRules(const std::string& program, Options& opts,
                                           const Logger& log);

}  // namespace landrun
