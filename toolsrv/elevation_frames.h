// The reply stream of the elevation daemon: frames of a type byte ("d" output
// data, "x" exit status, any other skipped), a 4-byte big-endian payload
// length and the payload.
#pragma once

#include <functional>
#include <string_view>

#include "base/context.h"

namespace toolsrv {

// Where a frame reader puts output payloads; write errors are the sink's own
// business and do not stop reading.
using FrameSink = std::function<void(std::string_view)>;

// What the reading task hands back to the call.
struct frameResult {
  int exitCode = -1;
};

// The largest piece of a payload held in memory at once: a declared length
// decides how much is read, never how much is allocated.
inline constexpr std::size_t kFramePieceSize = 64 * 1024;

// Reads frames from `fd` until an "x" frame and gives its exit status (a
// payload that does not start with a decimal number counts as 0). Output
// payloads go to `sink` in pieces as they arrive. Gives -1 when the stream
// ends or fails first, when `ctx` is done, or when a payload takes longer
// than 30 seconds.
[[nodiscard]] int readFrames(const base::Context& ctx, int fd, const FrameSink& sink);

}  // namespace toolsrv
