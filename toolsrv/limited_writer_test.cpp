/*
 * Checks the cap at, below and beyond its limit, with the capture buffer and the callback compared
 * side by side, and across a change of writer.
 */
#include "toolsrv/limited_writer.h"

#include <gtest/gtest.h>

#include "detach/ring_buffer.h"

namespace toolsrv {
namespace {

TEST(limitedWriter, CapsCaptureAndStreamAlike) {
  auto buf = std::make_shared<captureBuffer>();
  std::vector<std::string> pieces;
  limitedWriter w(buf, 10, [&](std::string_view p) { pieces.emplace_back(p); });
  // Twelve bytes against a limit of 10: the third write has room for 2 and is cut to "ab".
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(w.Write("abcd"));
  EXPECT_TRUE(w.Write("more"));  // already full: swallowed, no callback
  EXPECT_EQ(buf->text(), "abcdabcdab");
  EXPECT_EQ(pieces, (std::vector<std::string>{"abcd", "abcd", "ab"}));
  EXPECT_TRUE(w.truncated());
}

TEST(limitedWriter, ExactlyTheLimitIsNotTruncated) {
  auto buf = std::make_shared<captureBuffer>();
  limitedWriter w(buf, 8, nullptr);
  EXPECT_TRUE(w.Write("abcdefgh"));
  EXPECT_FALSE(w.truncated());
  EXPECT_TRUE(w.Write(""));
  EXPECT_FALSE(w.truncated());
}

TEST(limitedWriter, RedirectKeepsCountingAgainstTheSameCap) {
  auto buf = std::make_shared<captureBuffer>();
  int streamed = 0;
  limitedWriter w(buf, 10, [&](std::string_view) { ++streamed; });
  ASSERT_TRUE(w.Write("123456"));
  // The ring has room for 64 bytes, so the cut to "abcd" comes from the cap: 6 of 10 were already
  // used.
  auto ring = std::make_shared<detach::RingBuffer>(64);
  w.Redirect(ring);
  ASSERT_TRUE(w.Write("abcdef"));
  EXPECT_EQ(buf->text(), "123456");
  EXPECT_EQ(ring->String(), "abcd");
  EXPECT_EQ(streamed, 1);
  EXPECT_TRUE(w.truncated());
}

}  // namespace
}  // namespace toolsrv
