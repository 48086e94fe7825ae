// Waiting on a descriptor together with a cancellation token, so that every
// blocking wait in the project can be abandoned.
#pragma once

#include <poll.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace base {

// The text of a wait that ran out of its own time limit (not the context's).
inline constexpr std::string_view kTimeoutText = "i/o timeout";

// Waits until `fd` reports one of `events` (POLLIN, POLLOUT), the context is
// done (its error is returned), or `deadline` passes (an error "i/o timeout").
// Returns the revents seen; POLLHUP and POLLERR count as ready.
Result<short> WaitFd(const Context& ctx, int fd, short events,
                     std::optional<Clock::time_point> deadline = std::nullopt);

// Reads at most `size` bytes once data is available; 0 means end of stream.
Result<std::size_t> ReadSome(const Context& ctx, int fd, char* buf, std::size_t size,
                             std::optional<Clock::time_point> deadline = std::nullopt);

// Writes all of `data`, waiting for room as needed.
Status WriteAll(const Context& ctx, int fd, std::string_view data,
                std::optional<Clock::time_point> deadline = std::nullopt);

// Sets O_NONBLOCK on `fd`.
Status SetNonBlocking(int fd);

}  // namespace base
