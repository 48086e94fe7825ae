/*
 * Drives EventReader with scripted byte streams and compares the assembled events, error texts and
 * write-back line with expected values. Chunks turns a list of strings into a source, ReadAll
 * drains the reader until it fails, and Cases pairs streams with the events built by Ev. Those
 * streams are replayed whole, cut in two at each inner position and byte by byte, so the result
 * must not depend on how reads divide a message. Further tests feed malformed input and a failing
 * source.
 */
#include "acme/event.h"

#include <gtest/gtest.h>

#include <deque>

namespace acme {
namespace {

// Feeds `chunks` one read at a time, then the end of the stream.
EventReader::Source Chunks(std::vector<std::string> chunks) {
  // The queue is shared because std::function copies its callable: copies then take chunks from
  // the same queue. An empty string inside `chunks` would be read as the end of the stream.
  auto q = std::make_shared<std::deque<std::string>>(chunks.begin(), chunks.end());
  return [q]() -> base::Result<std::string> {
    if (q->empty()) return std::string();
    std::string s = std::move(q->front());
    q->pop_front();
    return s;
  };
}

std::vector<Event> ReadAll(EventReader& r, std::string* error) {
  std::vector<Event> out;
  for (;;) {
    auto e = r.Next();
    // An error is the loop's sole exit, so even a well-formed stream ends here, with the
    // end-of-stream text in `error`.
    if (!e.ok()) {
      *error = e.error().text();
      return out;
    }
    out.push_back(*e);
  }
}

Event Ev(char c1, char c2, int q0, int q1, int flag, int nr, std::string text) {
  Event e;
  e.c1 = c1;
  e.c2 = c2;
  e.q0 = e.orig_q0 = q0;
  e.q1 = e.orig_q1 = q1;
  e.flag = flag;
  e.nr = nr;
  e.text = std::move(text);
  return e;
}

struct Case {
  const char* what;
  std::string stream;
  std::vector<Event> want;
};

std::vector<Case> Cases() {
  std::vector<Case> c;
  c.push_back({"no text", "MD3 7 0 0 \n", {Ev('M', 'D', 3, 7, 0, 0, "")}});
  c.push_back({"text with a line break", "EI100 106 0 6 hello\n\n",
               {Ev('E', 'I', 100, 106, 0, 6, "hello\n")}});
  c.push_back({"multi-byte runes", "KI10 13 0 3 äö€\n", {Ev('K', 'I', 10, 13, 0, 3, "äö€")}});
  std::string runes256;
  for (int i = 0; i < 256; ++i) runes256 += "é";
  c.push_back({"256 runes", "MX0 256 0 256 " + runes256 + "\n",
               {Ev('M', 'X', 0, 256, 0, 256, runes256)}});
  c.push_back({"long text left to fetch", "MX0 300 0 0 \n", {Ev('M', 'X', 0, 300, 0, 0, "")}});
  {
    // The click at 19 supplies orig_q0, orig_q1 and flag 3. The expansion supplies 18, 21 and the
    // text, and its own flag 0 is dropped.
    Event e = Ev('M', 'x', 18, 21, 3, 3, "Del");
    e.orig_q0 = e.orig_q1 = 19;
    c.push_back({"flag 2: the expansion replaces the click", "Mx19 19 3 0 \nMx18 21 0 3 Del\n", {e}});
  }
  {
    Event e = Ev('M', 'x', 25, 29, 9, 4, "Look");
    e.arg = "foo";
    e.loc = "/tmp/x:#100,#103";
    c.push_back({"flag 8: argument and origin",
                 "Mx25 29 9 4 Look\nMx0 0 0 3 foo\nMx0 0 0 16 /tmp/x:#100,#103\n", {e}});
  }
  {
    // 11 is 8+2+1, so three more messages follow the click. The last has nr 0, which leaves loc
    // empty.
    Event e = Ev('M', 'x', 18, 22, 11, 4, "Kill");
    e.orig_q0 = e.orig_q1 = 20;
    e.arg = "s1";
    c.push_back({"flag 10: expansion, then argument and origin",
                 "Mx20 20 11 0 \nMx18 22 0 4 Kill\nMx0 0 0 2 s1\nMx0 0 0 0 \n", {e}});
  }
  {
    Event e = Ev('M', 'L', 36, 45, 7, 14, "/src/file.c:27");
    e.orig_q0 = e.orig_q1 = 40;
    c.push_back({"look with flag 2|4", "ML40 40 7 0 \nML36 45 5 14 /src/file.c:27\n", {e}});
  }
  c.push_back({"two messages in one read", "KI1 2 0 1 a\nKD1 2 0 0 \n",
               {Ev('K', 'I', 1, 2, 0, 1, "a"), Ev('K', 'D', 1, 2, 0, 0, "")}});
  c.push_back({"edits never take extra messages", "FI0 1 2 1 a\nFD0 1 0 0 \n",
               {Ev('F', 'I', 0, 1, 2, 1, "a"), Ev('F', 'D', 0, 1, 0, 0, "")}});
  return c;
}

TEST(EventReader, WholeAndEverySplit) {
  for (const auto& tc : Cases()) {
    std::vector<std::vector<std::string>> splits = {{tc.stream}};
    // Cuts also fall inside numbers and multi-byte characters, where the reader has to start the
    // message over once it has more bytes.
    for (std::size_t i = 1; i < tc.stream.size(); ++i) {
      splits.push_back({tc.stream.substr(0, i), tc.stream.substr(i)});
    }
    std::vector<std::string> bytes;
    for (char ch : tc.stream) bytes.emplace_back(1, ch);
    splits.push_back(bytes);
    for (const auto& chunks : splits) {
      EventReader r(Chunks(chunks));
      std::string err;
      auto got = ReadAll(r, &err);
      EXPECT_EQ(got, tc.want) << tc.what << " in " << chunks.size() << " chunks";
      EXPECT_EQ(err, "acme: event stream ended") << tc.what;
    }
  }
}

TEST(EventReader, Malformed) {
  // In "final newline missing" the count 1 takes just the a, so the b stands where the line break
  // is due. The 11-digit number fails at its tenth digit.
  struct Bad {
    const char* what;
    std::string stream;
    std::string want;
  } cases[] = {
      {"blank missing after a number", "Mx1 2 0 0\n", "acme: event number syntax"},
      {"letter in a number", "Mx1 2x 0 0 \n", "acme: event number syntax"},
      {"blank before a number", "Mx 1 2 0 0 \n", "acme: event number syntax"},
      {"number too long", "Mx12345678901 2 0 0 \n", "acme: event number syntax"},
      {"too many runes", "Mx0 0 0 257 \n", "acme: event string too long"},
      {"final newline missing", "Mx0 1 0 1 ab\n", "acme: event syntax error"},
      {"cut short", "Mx0 1 0 1 a", "acme: event stream ended"},
      {"expansion missing", "Mx1 1 2 0 \n", "acme: event stream ended"},
  };
  for (const auto& tc : cases) {
    EventReader r(Chunks({tc.stream}));
    auto e = r.Next();
    ASSERT_FALSE(e.ok()) << tc.what;
    EXPECT_EQ(e.error().text(), tc.want) << tc.what;
  }
}

TEST(EventReader, SourceErrorsPassThrough) {
  EventReader r([]() -> base::Result<std::string> { return base::Error("window shut down"); });
  auto e = r.Next();
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().text(), "window shut down");
}

TEST(EventReader, WriteBack) {
  Event e = Ev('M', 'x', 18, 21, 1, 3, "Del");
  EXPECT_EQ(FormatWriteBack(e), "Mx18 21\n");
}

}  // namespace
}  // namespace acme
