/*
 * Checks the planning of the ruleset against tables of command lines and kernel ABIs, with no
 * kernel involved. Each row's flags become Options through MakeOptions, and PlanRuleset gets the
 * ABI as a plain value. The first table covers plans that succeed, the second covers strict-mode
 * refusals, and the last test covers the messages that best effort leaves behind.
 */
#include "cmd/landrun/ruleset_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace landrun {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Left empty, this means strict mode with files and network both restricted, so a row names only
// what differs from that.
struct Flags {
  bool best_effort = false;
  bool unrestricted_network = false;
  bool unrestricted_filesystem = false;
  bool bind_port = false;
};

Options MakeOptions(const Flags& f) {
  Options o;
  o.best_effort = f.best_effort;
  o.unrestricted_network = f.unrestricted_network;
  o.unrestricted_filesystem = f.unrestricted_filesystem;
  // One port is enough, since planning looks only at whether the list is empty.
  if (f.bind_port) o.bind_tcp = {8080};
  return o;
}

// What one ruleset handles for a command line on a kernel, and when strict
// mode refuses to run.
TEST(RulesetPlanTest, HandledRightsPerAbiAndFlags) {
  struct Case {
    const char* name;
    Flags flags;
    int abi;
    // Expected masks after the cut to the row's ABI: ABI 4 gives 0x7FFF and 0x3, while ABI 3 has
    // the same file rights but 0 for TCP.
    std::uint64_t fs, net;
    bool enforce;
  } cases[] = {
      {"all restricted, current kernel", {}, 7, 0xFFFF, 0x3, true},
      {"all restricted, ABI 9", {}, 9, 0x1FFFF, 0x3, true},
      {"ABI 4 adds TCP", {}, 4, 0x7FFF, 0x3, true},
      {"default profile", {.best_effort = true, .unrestricted_network = true}, 7, 0xFFFF, 0, true},
      {"unrestricted file system", {.unrestricted_filesystem = true}, 7, 0, 0x3, true},
      {"bind ports stay restricted with unrestricted network",
       {.unrestricted_network = true, .bind_port = true},
       7,
       0xFFFF,
       0x1,
       true},
      {"nothing to restrict",
       {.unrestricted_network = true, .unrestricted_filesystem = true},
       7,
       0,
       0,
       false},
      {"best effort, ABI 3: no TCP", {.best_effort = true}, 3, 0x7FFF, 0, true},
      {"best effort, ABI 1",
       {.best_effort = true, .unrestricted_network = true},
       1,
       0x1FFF,
       0,
       true},
      {"best effort, no Landlock", {.best_effort = true}, 0, 0, 0, false},
      {"no Landlock, nothing asked",
       {.unrestricted_network = true, .unrestricted_filesystem = true},
       0,
       0,
       0,
       false},
  };
  for (const Case& c : cases) {
    // Version 0 comes with ENOSYS, as from a kernel that lacks the system call; other versions
    // carry no error.
    base::Result<RulesetPlan> plan = PlanRuleset(MakeOptions(c.flags), {c.abi, c.abi ? 0 : ENOSYS});
    // ASSERT leaves the test here because the lines below dereference the plan. The message is
    // built only on failure, when there is an error to read.
    ASSERT_TRUE(plan.ok()) << c.name << ": " << plan.error().text();
    EXPECT_EQ(plan->handled.handled_access_fs, c.fs) << c.name;
    EXPECT_EQ(plan->handled.handled_access_net, c.net) << c.name;
    EXPECT_EQ(plan->enforce, c.enforce) << c.name;
  }
}

TEST(RulesetPlanTest, StrictModeFailsWhereTheKernelFallsShort) {
  struct Case {
    const char* name;
    Flags flags;
    KernelAbi abi;
    // A fragment of the message, so that the wording around it may change.
    const char* error;
  } cases[] = {
      {"no Landlock", {}, {0, ENOSYS}, "the kernel has no Landlock"},
      {"Landlock not enabled", {.unrestricted_network = true}, {0, EOPNOTSUPP}, "not enabled"},
      {"no TCP rules before ABI 4", {}, {3, 0}, "kernel Landlock ABI 3 cannot restrict TCP"},
      {"bind ports before ABI 4",
       {.unrestricted_network = true, .bind_port = true},
       {2, 0},
       "cannot restrict TCP"},
  };
  for (const Case& c : cases) {
    base::Result<RulesetPlan> plan = PlanRuleset(MakeOptions(c.flags), c.abi);
    ASSERT_FALSE(plan.ok()) << c.name;
    EXPECT_THAT(plan.error().text(), HasSubstr(c.error)) << c.name;
    // Each refusal must also tell the user about the flag that lifts it.
    EXPECT_THAT(plan.error().text(), HasSubstr("--best-effort")) << c.name;
  }
}

TEST(RulesetPlanTest, BestEffortSaysWhatItCannotEnforce) {
  // ABI 3 can restrict files but not TCP, so exactly one entry is expected.
  base::Result<RulesetPlan> plan = PlanRuleset(MakeOptions({.best_effort = true}), {3, 0});
  ASSERT_TRUE(plan.ok());
  ASSERT_EQ(plan->not_enforced.size(), 1u);
  EXPECT_THAT(plan->not_enforced[0], HasSubstr("TCP bind and connect stay unrestricted"));

  // Still one entry, although TCP is out of reach too: planning returns before it gets to the TCP
  // test.
  plan = PlanRuleset(MakeOptions({.best_effort = true}), {0, ENOSYS});
  ASSERT_TRUE(plan.ok());
  ASSERT_EQ(plan->not_enforced.size(), 1u);
  EXPECT_THAT(plan->not_enforced[0], HasSubstr("without a sandbox"));

  // ABI 7 knows both kinds of rights, so best effort has nothing to report.
  plan = PlanRuleset(MakeOptions({.best_effort = true}), {7, 0});
  ASSERT_TRUE(plan.ok());
  EXPECT_THAT(plan->not_enforced, IsEmpty());
}

}  // namespace
}  // namespace landrun
