/*
 * Checks how cancellation, deadlines, values and callbacks travel through derived contexts. Each
 * test builds a small tree on Background(), ends some part of it and looks at both the ended and
 * the live side. Long limits such as 5 s and 1 h are there so that a pass cannot come from the
 * limit itself running out.
 */
#include "base/context.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

namespace base {
namespace {

using namespace std::chrono_literals;

// A zero timeout makes this a probe that does not block.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(Context, CancelReachesDerivedTokensAndTheirDoneFd) {
  auto [parent, cancel] = WithCancel(Context::Background());
  auto [child, child_cancel] = WithCancel(parent);
  // Fetched before the cancel, so the cancel itself must signal it; the test with the already done
  // parent covers a descriptor created afterwards.
  int fd = child.DoneFd();
  EXPECT_FALSE(child.Done());
  EXPECT_FALSE(Readable(fd));
  cancel();
  EXPECT_TRUE(child.Done());
  EXPECT_TRUE(Readable(fd));
  ASSERT_TRUE(child.Err().has_value());
  EXPECT_EQ(child.Err()->text(), "context canceled");
}

TEST(Context, ChildCancelLeavesParentLive) {
  auto [parent, cancel] = WithCancel(Context::Background());
  auto [child, child_cancel] = WithCancel(parent);
  child_cancel();
  EXPECT_TRUE(child.Done());
  EXPECT_FALSE(parent.Done());
}

TEST(Context, DeadlineEndsTheTokenWithItsReason) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 20ms);
  EXPECT_TRUE(ctx.WaitFor(5s));
  EXPECT_EQ(ctx.Err()->text(), "context deadline exceeded");
  EXPECT_TRUE(ctx.Err()->Is(DeadlineExceeded()));
}

TEST(Context, DerivedFromDoneParentIsDoneAtOnce) {
  auto [parent, cancel] = WithCancel(Context::Background());
  cancel();
  // With an hour to go, the parent's state is the one thing that can make this child done.
  auto [child, c2] = WithTimeout(parent, 1h);
  EXPECT_TRUE(child.Done());
  EXPECT_TRUE(Readable(child.DoneFd()));
}

struct NameKey {
  using Value = std::string;
};
struct OtherKey {
  using Value = int;
};

TEST(Context, NearestValueWins) {
  auto outer = WithValue<NameKey>(Context::Background(), "outer");
  // The lookup for OtherKey starts at the inner context and has to pass over its NameKey entry to
  // reach the 3.
  auto inner = WithValue<NameKey>(WithValue<OtherKey>(outer, 3), "inner");
  EXPECT_EQ(*outer.Value<NameKey>(), "outer");
  EXPECT_EQ(*inner.Value<NameKey>(), "inner");
  EXPECT_EQ(*inner.Value<OtherKey>(), 3);
  EXPECT_EQ(outer.Value<OtherKey>(), nullptr);
}

TEST(Context, AfterFuncRunsOnceAndStopPreventsIt) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  int ran = 0, stopped = 0;
  AfterFunc(ctx, [&] { ++ran; });
  auto handle = AfterFunc(ctx, [&] { ++stopped; });
  EXPECT_TRUE(handle.Stop());
  cancel();
  // The second cancel finds the reason already set and returns early, so `ran` stays at 1.
  cancel();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(stopped, 0);
  AfterFunc(ctx, [&] { ++ran; });  // already done: runs at once
  EXPECT_EQ(ran, 2);
}

TEST(Context, CancelFromAnotherThreadWakesAWaiter) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread t([c = cancel] {
    std::this_thread::sleep_for(10ms);
    c();
  });
  ctx.Wait();
  t.join();
  EXPECT_TRUE(ctx.Done());
}

}  // namespace
}  // namespace base
