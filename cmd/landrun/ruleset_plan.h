// What the one Landlock ruleset handles on a given kernel, and whether the
// command line can be enforced there at all. Pure: the kernel ABI comes in as
// a value, so strict and best-effort decisions can be tested for every ABI.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cmd/landrun/landlock_uapi.h"
#include "cmd/landrun/options.h"

namespace landrun {

// The kernel's answer to the ABI version query.
struct KernelAbi {
  int version = 0;  // 0: no Landlock
  int err = 0;      // errno of the failed query (ENOSYS, EOPNOTSUPP) when version is 0
};

struct RulesetPlan {
  int abi = 0;
  // False when there is nothing to restrict, or, in best-effort mode, when the
  // kernel has no Landlock: the command then runs without a ruleset.
  bool enforce = false;
  RulesetAttr handled{};
  // What the command line asks for but this kernel cannot enforce (best effort).
  std::vector<std::string> not_enforced;
};

// Fails, in strict mode, when the kernel cannot enforce what `opts` describes.
[[nodiscard]] base::Result<RulesetPlan> PlanRuleset(const Options& opts, KernelAbi abi);

}  // namespace landrun
