/*
 * Opens Unix-domain stream sockets on the serving and the connecting side and asks the kernel who
 * is at the other end. ListenUnix returns a non-blocking socket, which AcceptUnix relies on: it
 * tries accept first and sleeps in WaitFd only when nothing is queued, so the context can end the
 * wait. DialUnix also connects without blocking, then makes the socket blocking for the caller.
 */
#include "base/unix_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "base/wait.h"

namespace base {
namespace {

Result<sockaddr_un> MakeAddress(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path must leave room for a terminating zero, which the zeroed struct supplies: with
  // Linux's 108-byte sun_path, 107 bytes is the longest accepted.
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    return Errorf("socket path {:?} is empty or too long", path);
  }
  std::memcpy(addr.sun_path, path.data(), path.size());
  return addr;
}

}  // namespace

Result<UniqueFd> ListenUnix(const std::string& path, mode_t mode, int backlog) {
  auto addr = MakeAddress(path);
  if (!addr) return addr.error();
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return ErrnoError("socket", errno);
  // Tighten the umask around bind so the file is never looser than `mode`.
  mode_t old_mask = ::umask(static_cast<mode_t>(~mode) & 0777);
  int rc = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
  // Saved before the umask is restored, so the error reported is bind's own. For mode 0600 the
  // mask in force during bind is 0177.
  int bind_errno = errno;
  ::umask(old_mask);
  if (rc < 0) return ErrnoError("bind " + path, bind_errno);
  if (::chmod(path.c_str(), mode) < 0) return ErrnoError("chmod " + path, errno);
  if (::listen(fd.get(), backlog) < 0) return ErrnoError("listen " + path, errno);
  return fd;
}

Result<UniqueFd> AcceptUnix(const Context& ctx, int listen_fd) {
  for (;;) {
    UniqueFd conn(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (conn) return conn;
    // ECONNABORTED concerns one client that left early, not the listener, so the next connection
    // is tried.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN) return ErrnoError("accept", errno);
    auto ready = WaitFd(ctx, listen_fd, POLLIN);
    if (!ready) return ready.error();
  }
}

Result<UniqueFd> DialUnix(const Context& ctx, const std::string& path, Clock::duration timeout) {
  auto addr = MakeAddress(path);
  if (!addr) return addr.error();
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return ErrnoError("socket", errno);
  // Fixed once, so that retries share one time limit instead of each starting a new one.
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) break;
    if (errno == EINTR) continue;
    // A full backlog reports EAGAIN on Unix sockets; wait and try again.
    if (errno != EAGAIN && errno != EINPROGRESS) return ErrnoError("dial " + path, errno);
    auto ready = WaitFd(ctx, fd.get(), POLLOUT, deadline);
    if (!ready) return Wrap("dial " + path, std::move(ready).error());
    int soerr = 0;
    socklen_t len = sizeof soerr;
    ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &soerr, &len);
    if (soerr == 0 && errno == EINPROGRESS) break;
    if (soerr != 0 && soerr != EAGAIN) return ErrnoError("dial " + path, soerr);
  }
  // Only O_NONBLOCK is cleared; the other status flags are written back as read.
  int flags = ::fcntl(fd.get(), F_GETFL);
  ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

Result<PeerCred> PeerCredentials(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) < 0) {
    return ErrnoError("getsockopt SO_PEERCRED", errno);
  }
  return PeerCred{cred.pid, cred.uid, cred.gid};
}

}  // namespace base
