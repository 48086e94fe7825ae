/*
 * Drives the stream decoder through real pipes and compares what it reports, value by value. Drain
 * turns each result of Next into a tagged string, so values and errors can be checked in one
 * ordered list. Decode adds a writer thread that sends the input in pieces. The tests for limits,
 * cancelling and deadlines set up their own pipe, because there it matters whether the write end
 * is closed or left open.
 */
#include "base/json_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "base/fd.h"

namespace base::json {
namespace {

using namespace std::chrono_literals;

// Every outcome of Next() until the end: "v <text>" or "e <error>".
std::vector<std::string> Drain(ValueStream& stream) {
  std::vector<std::string> got;
  // The bound turns a stream that reports errors forever into a failed test instead of a hang.
  for (int guard = 0; guard < 100; ++guard) {
    auto next = stream.Next();
    if (!next) {
      got.push_back("e " + next.error().text());
      // An error does not end the stream; only an empty optional does, so draining goes on.
      continue;
    }
    if (!next->has_value()) return got;
    // Copied at once, because the view is valid only until the next call to Next.
    got.push_back("v " + std::string(**next));
  }
  ADD_FAILURE() << "the stream never ended";
  return got;
}

// Feeds `chunks` through a pipe, one write each, and drains the stream.
std::vector<std::string> Decode(const std::vector<std::string>& chunks) {
  int p[2];
  EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
  UniqueFd r(p[0]), w(p[1]);
  // The thread takes over the write end and closes it after the last piece. That close is what the
  // reader sees as the end of the input; if w still held the descriptor, Drain would wait for
  // more. A separate thread is needed because a write blocks while the pipe is full.
  std::thread writer([&, fd = w.release()] {
    for (const auto& c : chunks) {
      EXPECT_EQ(::write(fd, c.data(), c.size()), static_cast<ssize_t>(c.size()));
      std::this_thread::sleep_for(1ms);  // let the reader see each piece on its own
    }
    ::close(fd);
  });
  ValueStream stream(r.get(), Context::Background());
  auto got = Drain(stream);
  // The thread uses chunks by reference, so it has to finish before this function returns.
  writer.join();
  return got;
}

TEST(ValueStream, Framing) {
  // The raw line feed case gives two errors: the first stops at the line feed itself, so skipping
  // ends there and cd" is read as a new value, whose error then drops the rest of that line. In
  // }}}} only the first brace is reported, since without a line feed the others are skipped to the
  // end.
  struct Case {
    std::string name;
    std::vector<std::string> chunks;
    std::vector<std::string> want;
  } cases[] = {
      {"two on one line", {R"({"a":1}{"b":2})" "\n"}, {R"(v {"a":1})", R"(v {"b":2})"}},
      {"one over lines", {"{\"a\":\n", "  [1,\n2]\n}\n"}, {"v {\"a\":\n  [1,\n2]\n}"}},
      {"split inside tokens", {"{\"ke", "y\":tr", "ue,\"n\":-1", "2.5e", "1}"}, {R"(v {"key":true,"n":-12.5e1})"}},
      {"scalars back to back", {"7 \"x\"[]true null 1.5"}, {"v 7", "v \"x\"", "v []", "v true", "v null", "v 1.5"}},
      {"number ended by a brace", {"7{}"}, {"v 7", "v {}"}},
      {"white space only", {" \n\t\r\n"}, {}},
      {"nothing", {}, {}},
      {"bad then good on the next line",
       {"{\"a\":,}\n{\"b\":1}\n"},
       {"e invalid character ',' looking for beginning of value", R"(v {"b":1})"}},
      {"bad value spanning reads is reported once",
       {"{\"a\": tx", "xx garbage\n", "[1]\n"},
       {"e invalid character 'x' in literal true (expecting 'r')", "v [1]"}},
      {"raw line feed inside a string", {"\"ab\ncd\"\n5\n"},
       {"e invalid character '\\n' in string literal", "e invalid character 'c' looking for beginning of value", "v 5"}},
      {"cut short by the end", {"{\"a\":[1,"}, {"e unexpected EOF"}},
      {"garbage without a line feed", {"}}}}"}, {"e invalid character '}' looking for beginning of value"}},
      {"a number at the very end", {"[1] 42"}, {"v [1]", "v 42"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.chunks), c.want) << c.name;
  }
}

TEST(ValueStream, LongValueAcrossManyReads) {
  // At 300002 bytes the value is longer than the 65536 bytes of room Fill makes at the least, so
  // the buffer has to grow while the value is pending.
  std::string big = "\"" + std::string(300000, 'x') + "\"";
  std::vector<std::string> chunks;
  for (std::size_t i = 0; i < big.size(); i += 4096) chunks.push_back(big.substr(i, 4096));
  chunks.push_back(" 1\n");
  auto got = Decode(chunks);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "v " + big);
  EXPECT_EQ(got[1], "v 1");
}

TEST(ValueStream, TooLargeValueSkipsItsLine) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  UniqueFd r(p[0]), w(p[1]);
  // The array is 2 + 100 + 2 = 104 bytes against a limit of 50. The whole input is 109 bytes and
  // fits the pipe, so no writer thread is needed.
  std::string input = "[\"" + std::string(100, 'x') + "\"]\n[2]\n";
  ASSERT_EQ(::write(w.get(), input.data(), input.size()), static_cast<ssize_t>(input.size()));
  w.reset();
  ValueStream stream(r.get(), Context::Background(), 50);
  EXPECT_EQ(Drain(stream), (std::vector<std::string>{"e value exceeds 50 bytes", "v [2]"}));
}

// Nothing is sent and w stays open, so only the cancel can end the wait. The single entry in the
// list also shows that the following call to Next returned the end of the input.
TEST(ValueStream, CancelledReadIsReportedOnceThenTheStreamEnds) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  UniqueFd r(p[0]), w(p[1]);
  auto [ctx, cancel] = WithCancel(Context::Background());
  ValueStream stream(r.get(), ctx);
  std::thread canceller([&, cancel = cancel] {
    std::this_thread::sleep_for(20ms);
    cancel();
  });
  EXPECT_EQ(Drain(stream), (std::vector<std::string>{"e context canceled"}));
  canceller.join();
}

TEST(ValueStream, DeadlineEndsAWaitingRead) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  UniqueFd r(p[0]), w(p[1]);
  ValueStream stream(r.get(), Context::Background());
  // A fixed point in time, not a limit for each read: it is set once, before draining starts.
  stream.SetDeadline(Clock::now() + 30ms);
  EXPECT_EQ(Drain(stream), (std::vector<std::string>{"e i/o timeout"}));
}

// With the writer left open, a bracketed value must come back without waiting for the end of the
// input. "12" needs the close, because more digits could follow. The '}' inside the first case's
// string must not end the object.
TEST(ReadOneValue, FirstValueOrWhyNot) {
  struct Case {
    std::string sent;
    bool close_after;  // else the writer stays open, as a peer awaiting its answer
    std::string want;  // "v <value>" or "e <error>"
  } cases[] = {
      {R"({"a":"}"} {"b":2})", false, R"(v {"a":"}"})"},
      {"  [1,\n2]\n", false, "v [1,\n2]"},
      {"12", true, "v 12"},
      {"", true, "e EOF"},
      {" \n ", true, "e EOF"},
      {"{\"a\":", true, "e unexpected EOF"},
      {"{\"a\" 1}", false, "e invalid character '1' after object key"},
      {"", false, "e i/o timeout"},
      {"[\"" + std::string(100, 'x') + "\"]", false, "e value exceeds 64 bytes"},
  };
  for (const Case& c : cases) {
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    UniqueFd r(p[0]), w(p[1]);
    ASSERT_EQ(::write(w.get(), c.sent.data(), c.sent.size()), static_cast<ssize_t>(c.sent.size()));
    if (c.close_after) w.reset();
    // The deadline decides the case that sends nothing and keeps the writer open; the limit of 64
    // refuses the last one, which is 104 bytes long.
    auto got = ReadOneValue(r.get(), Context::Background(), Clock::now() + 100ms, 64);
    EXPECT_EQ(got ? "v " + *got : "e " + got.error().text(), c.want) << c.sent;
  }
}

}  // namespace
}  // namespace base::json
