#include "toolsrv/elevation_frames.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>

#include "base/wait.h"

namespace toolsrv {
namespace {

using std::chrono::seconds;

constexpr auto kHeaderPoll = seconds(1);
constexpr auto kPayloadLimit = seconds(30);
// Enough of an "x" payload for any exit status with some blanks in front.
constexpr std::size_t kExitTextLimit = 64;

// Reads exactly `size` bytes into `buf`, each wait bounded by `deadline`.
base::Status ReadFull(const base::Context& ctx, int fd, char* buf, std::size_t size,
                      base::Clock::time_point deadline) {
  while (size > 0) {
    auto n = base::ReadSome(ctx, fd, buf, size, deadline);
    if (!n.ok()) return std::move(n).error();
    if (*n == 0) return base::Error("EOF");
    buf += *n;
    size -= *n;
  }
  return base::Ok();
}

// Reads the 5-byte header. The wait is cut into one-second polls so that the
// reader also notices a call that has ended while the daemon stays silent.
bool ReadHeader(const base::Context& ctx, int fd, std::array<char, 5>& header) {
  std::size_t have = 0;
  while (have < header.size()) {
    auto n = base::ReadSome(ctx, fd, header.data() + have, header.size() - have,
                            base::Clock::now() + kHeaderPoll);
    if (n.ok()) {
      if (*n == 0) return false;
      have += *n;
      continue;
    }
    if (ctx.Done() || !n.error().Is(base::kTimeoutText)) return false;
  }
  return true;
}

// The decimal number at the start of `text` after blanks, else 0.
int ParseExitCode(std::string_view text) {
  std::size_t i = text.find_first_not_of(" \t\r\n\v\f");
  if (i == std::string_view::npos) return 0;
  text.remove_prefix(i);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int code = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
  (void)ptr;
  return ec == std::errc() ? code : 0;
}

}  // namespace

int readFrames(const base::Context& ctx, int fd, const FrameSink& sink) {
  std::string piece;
  while (true) {
    std::array<char, 5> header;
    if (!ReadHeader(ctx, fd, header)) return -1;
    const char type = header[0];
    std::uint64_t left = 0;
    for (int i = 1; i < 5; ++i) left = (left << 8) | static_cast<unsigned char>(header[i]);

    const auto deadline = base::Clock::now() + kPayloadLimit;
    std::string exit_text;
    while (left > 0) {
      piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kFramePieceSize)));
      if (!ReadFull(ctx, fd, piece.data(), piece.size(), deadline).ok()) return -1;
      left -= piece.size();
      if (type == 'd') {
        sink(piece);
      } else if (type == 'x' && exit_text.size() < kExitTextLimit) {
        exit_text += std::string_view(piece).substr(0, kExitTextLimit - exit_text.size());
      }
    }
    if (type == 'x') return ParseExitCode(exit_text);
  }
}

}  // namespace toolsrv
