/*
 * Turns the options into a Landlock ruleset and puts the caller under it. The ABI from
 * QueryKernelAbi goes into EnforceSandbox, which plans the handled rights, creates the ruleset,
 * adds path rules and then port rules, and restricts the thread as its last step. Rules go into
 * the ruleset descriptor and bind nobody until then, so an early error return leaves access as it
 * was. The plan's handled rights bound every rule added.
 */
#include "cmd/landrun/enforce.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/fd.h"
#include "base/quote.h"
#include "cmd/landrun/landlock_uapi.h"
#include "cmd/landrun/rights.h"

namespace landrun {
namespace {

int CreateRuleset(const RulesetAttr& attr) {
  return static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0U));
}

// The type decides how the kernel reads the untyped pointer: kRulePathBeneath needs a
// PathBeneathAttr, kRuleNetPort a NetPortAttr. The compiler cannot catch a mismatch.
int AddRule(int ruleset, int type, const void* rule) {
  return static_cast<int>(::syscall(SYS_landlock_add_rule, ruleset, type, rule, 0U));
}

std::string RuleName(const PathArg& arg) {
  return std::string(PathModeFlag(arg.mode)) + " " + base::Quote(arg.path);
}

// Adds the rule for one path. A path that cannot be opened is skipped in
// best-effort mode and an error otherwise.
base::Status AddPathRule(int ruleset, const PathArg& arg, const Options& opts,
                         const RulesetPlan& plan, const Logger& log) {
  // O_PATH needs no read permission on the file itself and is enough for fstat and for a rule. The
  // descriptor may close on return, because the rule is tied to the file and not to the
  // descriptor.
  base::UniqueFd fd(::open(arg.path.c_str(), O_PATH | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    base::Error err = base::ErrnoError("open " + RuleName(arg), errno);
    if (!opts.best_effort) return err;
    log.Info("best effort: skipping " + err.text());
    return base::Ok();
  }
  const bool is_dir = S_ISDIR(st.st_mode);
  // Under ABI 1 the kernel denies such renames and links whatever the rules say. In best-effort
  // mode the rule is still added below with the rights that remain.
  if (plan.abi < 2 && GrantsRefer(arg.mode, is_dir)) {
    std::string what =
        "kernel Landlock ABI 1 cannot allow renames and links across directories "
        "for " +
        RuleName(arg) + " (needs ABI 2, Linux 5.19)";
    if (!opts.best_effort) return base::Error(what + "; use --best-effort to run without them");
    log.Info("best effort: " + what);
  }
  // The kernel refuses directory-only rights on a plain file and rights the ruleset does not
  // handle, so both facts go into the choice of rights.
  PathBeneathAttr rule{RuleAccess(arg.mode, is_dir, plan.handled.handled_access_fs), fd.get()};
  // The kernel rejects a rule that grants nothing, so such a rule is left out.
  if (rule.allowed_access == 0) return base::Ok();
  if (log.enabled(LogLevel::kDebug)) {
    log.Debug("Adding rule " + RuleName(arg) + ": " + DescribeFsAccess(rule.allowed_access));
  }
  if (AddRule(ruleset, kRulePathBeneath, &rule) != 0) {
    return base::ErrnoError(
        "landlock_add_rule " + RuleName(arg) + " {" + DescribeFsAccess(rule.allowed_access) + "}",
        errno);
  }
  return base::Ok();
}

base::Status AddPortRules(int ruleset, const std::vector<std::uint16_t>& ports, Access right,
                          const char* flag, const RulesetPlan& plan) {
  // If the plan does not handle this right, the mask gives 0 and the ports are passed over, since
  // the kernel would refuse the rules.
  NetPortAttr rule{right & plan.handled.handled_access_net, 0};
  if (rule.allowed_access == 0) return base::Ok();
  for (std::uint16_t port : ports) {
    // Landlock takes the port in host byte order, so there is no htons here.
    rule.port = port;
    if (AddRule(ruleset, kRuleNetPort, &rule) != 0) {
      return base::ErrnoError(std::string("landlock_add_rule ") + flag + " " + std::to_string(port),
                              errno);
    }
  }
  return base::Ok();
}

}  // namespace

KernelAbi QueryKernelAbi() {
  // With this flag, a null attribute and size 0, the call returns the ABI version instead of a
  // descriptor.
  long version =
      ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (version < 0) return {0, errno};
  return {static_cast<int>(version), 0};
}

base::Status EnforceSandbox(const Options& opts, KernelAbi abi, const Logger& log) {
  base::UniqueFd ruleset;
  RulesetPlan plan;
  while (true) {
    base::Result<RulesetPlan> planned = PlanRuleset(opts, abi);
    if (!planned.ok()) return std::move(planned).error();
    plan = std::move(planned).value();
    for (const std::string& what : plan.not_enforced) log.Info("best effort: " + what);
    // This success leaves the process unrestricted and without no_new_privs.
    if (!plan.enforce) return base::Ok();
    ruleset.reset(CreateRuleset(plan.handled));
    if (ruleset.valid()) break;
    // Some vendor kernels report an ABI whose full set of rights they then
    // reject; step down until the kernel takes the set.
    if (errno != EINVAL || abi.version <= 1) {
      return base::ErrnoError("landlock_create_ruleset", errno);
    }
    log.Info("kernel rejected the rights of Landlock ABI " + std::to_string(abi.version) +
             ", trying ABI " + std::to_string(abi.version - 1));
    // The next round plans again from the options, so rights that the lower ABI lacks are dropped
    // or reported by the plan. Only the local copy of abi changes.
    --abi.version;
  }

  // With no file system rights handled the paths are not even opened, so a missing one goes
  // unreported.
  if (plan.handled.handled_access_fs != 0) {
    for (const PathArg& arg : opts.paths) {
      if (base::Status s = AddPathRule(ruleset.get(), arg, opts, plan, log); !s.ok()) return s;
    }
  }
  if (base::Status s = AddPortRules(ruleset.get(), opts.bind_tcp, LANDLOCK_ACCESS_NET_BIND_TCP,
                                    "--bind-tcp", plan);
      !s.ok()) {
    return s;
  }
  if (base::Status s = AddPortRules(ruleset.get(), opts.connect_tcp,
                                    LANDLOCK_ACCESS_NET_CONNECT_TCP, "--connect-tcp", plan);
      !s.ok()) {
    return s;
  }

  // Without no_new_privs a setuid program run inside could act on the
  // sandbox's behalf with more rights; the kernel also demands it unless we
  // hold CAP_SYS_ADMIN.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return base::ErrnoError("prctl(PR_SET_NO_NEW_PRIVS)", errno);
  }
  // landrun starts no threads; TSYNC, where known, makes sure of it.
  unsigned flags = plan.abi >= 8 ? LANDLOCK_RESTRICT_SELF_TSYNC : 0U;
  if (::syscall(SYS_landlock_restrict_self, ruleset.get(), flags) != 0) {
    return base::ErrnoError("landlock_restrict_self", errno);
  }
  log.Info("Landlock restrictions applied (ABI " + std::to_string(plan.abi) + ")");
  return base::Ok();
}

}  // namespace landrun
