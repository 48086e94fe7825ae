// acme's event file: the message format and how several messages make one
// logical event (an expansion after a click, the argument of a 2-1 chord).
#pragma once

#include <functional>
#include <string>

#include "base/error.h"

namespace acme {

// One logical event. q0/q1 are the (expanded) rune range the event concerns,
// orig_q0/orig_q1 the range of the first message. For an execution with a
// chorded argument (flag bit 8) `arg` holds the argument text and `loc` where
// it came from ("<file>:#q0,#q1", or empty).
struct Event {
  char c1 = 0;  // origin: E (file writes), F (other files), K (keyboard), M (mouse)
  char c2 = 0;  // type: D d I i (edits), L l (look), X x (execute); lower case: tag
  int q0 = 0;
  int q1 = 0;
  int orig_q0 = 0;
  int orig_q1 = 0;
  int flag = 0;
  int nr = 0;  // runes in `text`; 0 with q0 < q1 when the text was too long to send
  std::string text;
  std::string arg;
  std::string loc;
  friend bool operator==(const Event&, const Event&) = default;
};

// Reads messages from a byte stream and assembles events. The source gives
// the next bytes of the stream, as one read of the event file does (any
// split: part of a message, several messages); an empty result is the end.
class EventReader {
 public:
  using Source = std::function<base::Result<std::string>()>;
  explicit EventReader(Source source) : source_(std::move(source)) {}

  // The next event. Long text (nr 0 with q0 < q1) is left for the caller to
  // fetch. A malformed message or the end of the stream is an error.
  [[nodiscard]] base::Result<Event> Next();

 private:
  [[nodiscard]] base::Result<Event> NextMessage();
  [[nodiscard]] base::Status Fill();
  Source source_;
  std::string buf_;
  std::size_t pos_ = 0;
};

// What writing `e` back asks acme to do by itself: "<c1><c2><q0> <q1>\n".
std::string FormatWriteBack(const Event& e);

}  // namespace acme
