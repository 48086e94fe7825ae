#include "acme/event.h"

#include <fmt/format.h>

namespace acme {
namespace {

// acme sends at most this many runes of text in one message.
constexpr int kMaxRunes = 256;
// More digits than an int can hold means the stream is out of step.
constexpr int kMaxDigits = 9;

// The byte length of the UTF-8 sequence that `lead` starts; an invalid lead
// byte counts as a rune of its own, as acme's decoder treats it.
std::size_t RuneWidth(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 1;
}

bool HasExtras(char c2) { return c2 == 'x' || c2 == 'X' || c2 == 'l' || c2 == 'L'; }

}  // namespace

base::Status EventReader::Fill() {
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  auto more = source_();
  if (!more) return std::move(more).error();
  if (more->empty()) return base::Error("acme: event stream ended");
  buf_ += *more;
  return base::Ok();
}

base::Result<Event> EventReader::NextMessage() {
  // Parses from a private cursor so that a message cut short by the end of
  // the buffer is parsed again from its start once more bytes are in.
  for (;;) {
    std::size_t p = pos_;
    auto need = [&](std::size_t n) { return buf_.size() - p < n; };
    Event e;
    bool short_read = false;
    auto fail = [](std::string_view why) { return base::Errorf("acme: {}", why); };
    if (need(2)) {
      short_read = true;
    } else {
      e.c1 = buf_[p++];
      e.c2 = buf_[p++];
      int* fields[4] = {&e.q0, &e.q1, &e.flag, &e.nr};
      for (int* field : fields) {
        int digits = 0;
        long v = 0;
        while (!need(1) && buf_[p] >= '0' && buf_[p] <= '9') {
          if (++digits > kMaxDigits) return fail("event number syntax");
          v = v * 10 + (buf_[p++] - '0');
        }
        if (need(1)) {
          short_read = true;
          break;
        }
        if (digits == 0 || buf_[p++] != ' ') return fail("event number syntax");
        *field = static_cast<int>(v);
      }
      if (!short_read && e.nr > kMaxRunes) return fail("event string too long");
      for (int i = 0; !short_read && i < e.nr; ++i) {
        if (need(1)) {
          short_read = true;
          break;
        }
        std::size_t w = RuneWidth(static_cast<unsigned char>(buf_[p]));
        if (need(w)) {
          short_read = true;
          break;
        }
        e.text.append(buf_, p, w);
        p += w;
      }
      if (!short_read && need(1)) short_read = true;
      if (!short_read) {
        if (buf_[p++] != '\n') return fail("event syntax error");
        pos_ = p;
        return e;
      }
    }
    if (auto st = Fill(); !st) return std::move(st).error();
  }
}

base::Result<Event> EventReader::Next() {
  auto first = NextMessage();
  if (!first) return first;
  Event e = std::move(*first);
  e.orig_q0 = e.q0;
  e.orig_q1 = e.q1;
  if (!HasExtras(e.c2)) return e;
  int flag = e.flag;
  if (flag & 2) {
    // A click: the expansion follows, described as if it had been swept.
    auto expansion = NextMessage();
    if (!expansion) return expansion;
    if (e.q0 == e.q1) {
      int oq0 = e.orig_q0, oq1 = e.orig_q1;
      e = std::move(*expansion);
      e.orig_q0 = oq0;
      e.orig_q1 = oq1;
      e.flag = flag;
    }
  }
  if (flag & 8) {
    // A 2-1 chord: the argument, then where it came from.
    auto arg = NextMessage();
    if (!arg) return arg;
    auto loc = NextMessage();
    if (!loc) return loc;
    e.arg = std::move(arg->text);
    e.loc = std::move(loc->text);
  }
  return e;
}

std::string FormatWriteBack(const Event& e) {
  return fmt::format("{}{}{} {}\n", e.c1, e.c2, e.q0, e.q1);
}

}  // namespace acme
