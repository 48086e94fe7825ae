/*
 * Checks a record with no local handle through its end, from snapshot to Finish to the refused
 * signal, and checks that its output is read straight from the ring it was built with.
 */
#include <gtest/gtest.h>

#include "detach/process.h"

namespace detach {
namespace {

TEST(Process, InfoAndSignalFollowTheEndState) {
  auto started = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'750));
  Process elevated(42, "bash -c x", started, std::make_shared<RingBuffer>(8), nullptr);
  auto info = elevated.Info();
  EXPECT_EQ(info.PID, 42);
  EXPECT_EQ(info.Started, 1'700'000'000);  // fractions dropped
  EXPECT_FALSE(info.Exited);
  EXPECT_EQ(info.ExitCode, 0);
  EXPECT_EQ(elevated.Signal(15).error().text(), "process 42 has no handle");
  EXPECT_FALSE(elevated.Done().Done());

  elevated.Finish(-1);
  info = elevated.Info();
  EXPECT_TRUE(info.Exited);
  EXPECT_EQ(info.ExitCode, -1);
  EXPECT_TRUE(elevated.Done().Done());
  // The handle is still null here, so the changed message shows that the end state is tested
  // before the handle.
  EXPECT_EQ(elevated.Signal(15).error().text(), "process 42 already exited");
}

TEST(Process, OutputIsTheRing) {
  auto ring = std::make_shared<RingBuffer>(4);
  Process p(7, "c", std::chrono::system_clock::now(), ring, nullptr);
  // Five bytes into a ring of four push out the oldest one, the "h".
  ASSERT_TRUE(ring->Write("hello"));
  EXPECT_EQ(p.Output(), "ello");
}

}  // namespace
}  // namespace detach
