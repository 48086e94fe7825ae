/*
 * Cuts a byte stream into message bodies and puts the header on outgoing ones. Next takes header
 * lines from ReadLine until an empty one ends the block, then collects as many bytes as the header
 * announced. Both work on buf_, where pos_ marks the first unconsumed byte. Fill drops the
 * consumed part before it reads, so an offset into buf_ must not be kept across a call to it.
 */
#include "tools/lsp/framing.h"

#include <charconv>

#include "base/wait.h"

namespace lsp {
namespace {

std::string_view Trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string FrameMessage(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

long long ContentLength(std::string_view line) {
  constexpr std::string_view kName = "Content-Length:";
  if (line.size() < kName.size() || !line.starts_with(kName)) return 0;
  std::string_view num = Trim(line.substr(kName.size()));
  // from_chars accepts a minus sign but no plus, so a leading plus is removed by hand.
  if (!num.empty() && num[0] == '+') num.remove_prefix(1);
  long long n = 0;
  auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), n);
  if (ec != std::errc() || end != num.data() + num.size()) return 0;
  return n < 0 ? 0 : n;
}

base::Status FrameReader::Fill() {
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  char chunk[4096];
  auto n = base::ReadSome(ctx_, fd_, chunk, sizeof chunk);
  if (!n) return n.error();
  if (*n == 0) return base::Error("EOF");
  buf_.append(chunk, *n);
  return base::Ok();
}

base::Result<std::string> FrameReader::ReadLine() {
  std::size_t from = pos_;  // bytes before this hold no line feed
  for (;;) {
    auto nl = buf_.find('\n', from);
    if (nl != std::string::npos) {
      if (nl - pos_ > kMaxHeaderLine) return base::Error("header line too long");
      std::string line(Trim(std::string_view(buf_).substr(pos_, nl - pos_)));
      pos_ = nl + 1;
      return line;
    }
    std::size_t seen = buf_.size() - pos_;
    if (seen > kMaxHeaderLine) return base::Error("header line too long");
    if (auto st = Fill(); !st) return st.error();
    // Fill has moved the unread bytes to the front, so the start is worked out anew: with pos_ at
    // 30 and 10 bytes seen, the search resumes at 10, not 40.
    from = pos_ + seen;
  }
}

base::Result<std::string> FrameReader::Next() {
  for (;;) {
    long long length = 0;
    for (;;) {
      auto line = ReadLine();
      if (!line) return line.error();
      if (line->empty()) break;
      // The last Content-Length line of a block wins, even one whose number is unusable and resets
      // the length to 0.
      if (long long n = ContentLength(*line); n != 0 || line->starts_with("Content-Length:")) {
        length = n;
      }
    }
    if (length <= 0) continue;
    // Checked before any of the body is buffered, so a huge announced length costs no memory.
    if (static_cast<unsigned long long>(length) > kMaxBody) {
      return base::Errorf("message body of {} bytes is over the limit", length);
    }
    auto size = static_cast<std::size_t>(length);
    while (buf_.size() - pos_ < size) {
      if (auto st = Fill(); !st) return st.error();
    }
    std::string body = buf_.substr(pos_, size);
    pos_ += size;
    return body;
  }
}

}  // namespace lsp
