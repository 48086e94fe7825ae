// Putting the calling process under one Landlock ruleset with raw system
// calls. Must run while the process is single-threaded, right before execve.
#pragma once

#include "base/error.h"
#include "cmd/landrun/logger.h"
#include "cmd/landrun/options.h"
#include "cmd/landrun/ruleset_plan.h"

namespace landrun {

// Asks the kernel for its highest Landlock ABI version.
KernelAbi QueryKernelAbi();

// Builds one ruleset holding every path and port rule of `opts`, sets
// no_new_privs and restricts the calling thread (and so the command it
// execs). Fails without restricting anything when a rule cannot be added.
[[nodiscard]] base::Status EnforceSandbox(const Options& opts, KernelAbi abi, const Logger& log);

}  // namespace landrun
