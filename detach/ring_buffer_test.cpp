#include <gtest/gtest.h>

#include "detach/ring_buffer.h"

namespace detach {
namespace {

TEST(RingBuffer, KeepsTheMostRecentBytes) {
  struct Case {
    std::vector<std::string> writes;
    std::string want;
  };
  const Case cases[] = {
      {{}, ""},
      {{"abc"}, "abc"},
      {{"abc", "defgh"}, "abcdefgh"},        // ends exactly at the end: full
      {{"abc", "defgh", "ij"}, "cdefghij"},  // wraps
      {{"0123456789"}, "23456789"},          // longer than the ring
      {{"abcdefgh"}, "abcdefgh"},            // exactly the size
      {{"abcdef", "ghij"}, "cdefghij"},      // a write split over the end
      {{"abc", ""}, "abc"},                  // an empty write changes nothing
      {{"abcdefg", "", "h", "xyz"}, "defghxyz"},
  };
  for (const auto& c : cases) {
    RingBuffer ring(8);
    for (const auto& w : c.writes) ASSERT_TRUE(ring.Write(w));
    EXPECT_EQ(ring.String(), c.want) << ::testing::PrintToString(c.writes);
  }
}

}  // namespace
}  // namespace detach
