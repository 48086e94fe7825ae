/*
 * Works out which file system and TCP rights the ruleset restricts, by cutting what the options
 * ask for down to what the kernel's ABI knows. A shortfall ends in an error in strict mode, or in
 * a line in not_enforced and a weaker plan in best-effort mode. The plan only describes the
 * ruleset, and no system call is made here.
 */
#include "cmd/landrun/ruleset_plan.h"

#include <cerrno>

#include "cmd/landrun/rights.h"

namespace landrun {
namespace {

std::string NoLandlockReason(KernelAbi abi) {
  if (abi.err == EOPNOTSUPP) {
    return "Landlock is built into the kernel but not enabled (add it to lsm=)";
  }
  // Version 0 with no errno reads the same as ENOSYS: no Landlock at all.
  if (abi.err == ENOSYS || abi.err == 0) {
    return "the kernel has no Landlock (needs Linux 5.13 or later)";
  }
  return "Landlock is not available: " + base::ErrnoText(abi.err);
}

}  // namespace

base::Result<RulesetPlan> PlanRuleset(const Options& opts, KernelAbi abi) {
  RulesetPlan plan;
  plan.abi = abi.version;

  // With --unrestricted-network, listed bind ports still restrict binding.
  Access wanted_net = 0;
  if (!opts.unrestricted_network) {
    wanted_net = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
  } else if (!opts.bind_tcp.empty()) {
    wanted_net = LANDLOCK_ACCESS_NET_BIND_TCP;
  }
  const bool wants_fs = !opts.unrestricted_filesystem;

  // Decided before any rights are computed, so a kernel without Landlock yields one message and
  // not a second one about TCP.
  if (abi.version < 1) {
    if (!wants_fs && wanted_net == 0) return plan;  // nothing to restrict anyway
    std::string reason = NoLandlockReason(abi);
    if (!opts.best_effort) {
      return base::Error(reason + "; use --best-effort to run the command without a sandbox");
    }
    plan.not_enforced.push_back(reason + ": running the command without a sandbox");
    return plan;
  }

  plan.handled.handled_access_fs = wants_fs ? FsRightsForAbi(abi.version) : 0;
  // On ABI 3 a wanted 0x3 is cut to 0, which the next test takes as the TCP shortfall.
  plan.handled.handled_access_net = wanted_net & NetRightsForAbi(abi.version);

  if (wanted_net != 0 && plan.handled.handled_access_net == 0) {
    std::string what = "kernel Landlock ABI " + std::to_string(abi.version) +
                       " cannot restrict TCP (needs ABI 4, Linux 6.7)";
    if (!opts.best_effort) {
      return base::Error(what + "; use --unrestricted-network or --best-effort");
    }
    plan.not_enforced.push_back(what + ": TCP bind and connect stay unrestricted");
  }

  plan.enforce = plan.handled.handled_access_fs != 0 || plan.handled.handled_access_net != 0;
  return plan;
}

}  // namespace landrun
