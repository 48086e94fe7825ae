#include "toolsrv/rate_limit.h"

#include <gtest/gtest.h>

#include "toolsrv/screening.h"

namespace toolsrv {
namespace {

using namespace std::chrono_literals;

// A limiter on a clock that moves only when the test says so.
class RateLimitTest : public ::testing::Test {
 protected:
  void advance(std::chrono::nanoseconds d) { now_ += d; }
  base::Status screen(std::string_view code) { return ValidateCode(limiter_, code, "bash"); }
  // The refusal text while blocked, "" otherwise.
  std::string blockText() {
    auto blocked = limiter_.checkRateLimit();
    return blocked ? blocked->Error() : "";
  }
  void refuse(int times, std::chrono::nanoseconds apart) {
    for (int i = 0; i < times; ++i) {
      if (i > 0) advance(apart);
      ASSERT_EQ(screen("sudo ls").error().text(), "dangerous pattern detected") << "refusal " << i;
    }
  }

  std::chrono::steady_clock::time_point now_{};
  RateLimiter limiter_{[this] { return now_; }};
};

constexpr const char* kBlocked = "rate limited: too many validation failures, blocked for ";

TEST_F(RateLimitTest, FiveRefusalsInAChainBlockEveryCommand) {
  refuse(5, 59s);
  EXPECT_EQ(screen("ls").error().text(), std::string(kBlocked) + "5m0s");
  advance(1s);
  EXPECT_EQ(screen("ls").error().text(), std::string(kBlocked) + "4m59s");
  advance(299s);
  EXPECT_TRUE(screen("ls").ok());
}

TEST_F(RateLimitTest, TheWindowSlidesWithEachRefusal) {
  refuse(5, 60s);  // four minutes in all, never more than the window apart
  EXPECT_NE(blockText(), "");
}

TEST_F(RateLimitTest, APauseOfMoreThanTheWindowStartsANewChain) {
  refuse(4, 10s);
  advance(60s + 1ns);
  refuse(1, 0s);
  EXPECT_EQ(blockText(), "");
  refuse(3, 1s);
  EXPECT_EQ(blockText(), "");
  refuse(1, 1s);
  EXPECT_EQ(blockText(), std::string(kBlocked) + "5m0s");
}

TEST_F(RateLimitTest, NothingIsCountedWhileBlocked) {
  refuse(5, 0s);
  for (int i = 0; i < 20; ++i) {
    advance(10s);
    EXPECT_EQ(screen("sudo ls").error().text().rfind(kBlocked, 0), 0u);
  }
  advance(100s);  // the block ends 300 s after it began
  EXPECT_EQ(blockText(), "");
  // The chain starts empty after a block: four refusals do not block again.
  refuse(4, 1s);
  EXPECT_EQ(blockText(), "");
  refuse(1, 1s);
  EXPECT_NE(blockText(), "");
}

TEST_F(RateLimitTest, RemainingIsRoundedToTheNearestSecond) {
  refuse(5, 0s);
  struct Step {
    std::chrono::nanoseconds advance;
    const char* want;
  };
  const Step steps[] = {
      {1s, "4m59s"},
      {239s, "1m0s"},
      {500ms, "1m0s"},  // 59.5 s left rounds up
      {1ms, "59s"},
      {17s + 499ms, "42s"},
      {41s + 500ms, "1s"},  // 0.5 s left: halves round away from zero
      {1ns, "0s"},
  };
  for (const auto& s : steps) {
    advance(s.advance);
    EXPECT_EQ(blockText(), std::string(kBlocked) + s.want);
  }
  advance(500ms - 1ns);
  EXPECT_EQ(blockText(), "");
}

TEST(RateLimitedError, PrintsTheDurationInMinutesAndSeconds) {
  struct Case {
    std::chrono::seconds remaining;
    const char* want;
  };
  const Case cases[] = {{0s, "0s"},      {42s, "42s"},     {60s, "1m0s"},
                        {299s, "4m59s"}, {300s, "5m0s"},   {3600s, "1h0m0s"}};
  for (const auto& c : cases) {
    EXPECT_EQ(RateLimitedError{c.remaining}.Error(), std::string(kBlocked) + c.want);
  }
}

}  // namespace
}  // namespace toolsrv
