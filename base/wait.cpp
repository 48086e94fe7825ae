/*
 * Blocks on a descriptor while watching a context and an optional deadline, and builds reads and
 * writes on that wait. ReadSome waits before it reads, while WriteAll writes first and waits only
 * when there is no room. Deadlines are points in time, so repeated waits within a call share one
 * limit.
 */
#include "base/wait.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace base {

Result<short> WaitFd(const Context& ctx, int fd, short events,
                     std::optional<Clock::time_point> deadline) {
  pollfd fds[2] = {{fd, events, 0}, {ctx.DoneFd(), POLLIN, 0}};
  for (;;) {
    if (auto err = ctx.Err()) return *err;
    int timeout_ms = -1;
    if (deadline) {
      // Rounded up, so 0.4 ms left sleeps 1 ms instead of counting as expired. A wait beyond the
      // cap of 1 << 30 ms, about 12 days, simply goes round the loop again.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return Error(std::string(kTimeoutText));
      timeout_ms = static_cast<int>(std::min<long long>(left, 1 << 30));
    }
    int n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoError("poll", errno);
    }
    // If only the context's descriptor woke poll, the next pass returns its error through Err().
    if (fds[0].revents != 0) return fds[0].revents;
  }
}

Result<std::size_t> ReadSome(const Context& ctx, int fd, char* buf, std::size_t size,
                             std::optional<Clock::time_point> deadline) {
  for (;;) {
    auto ready = WaitFd(ctx, fd, POLLIN, deadline);
    if (!ready) return ready.error();
    ssize_t n = ::read(fd, buf, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR || errno == EAGAIN) continue;
    return ErrnoError("read", errno);
  }
}

Status WriteAll(const Context& ctx, int fd, std::string_view data,
                std::optional<Clock::time_point> deadline) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    // Pipes and files refuse send(), so they fall back to write().
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return ErrnoError("write", errno);
    auto ready = WaitFd(ctx, fd, POLLOUT, deadline);
    if (!ready) return ready.error();
  }
  return Ok();
}

Status SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    return ErrnoError("fcntl", errno);
  }
  return Ok();
}

}  // namespace base
