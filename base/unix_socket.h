// Unix-domain stream sockets: listen, accept, connect with a time limit, and
// the peer's credentials. Every descriptor is close-on-exec.
#pragma once

#include <sys/types.h>

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/fd.h"

namespace base {

// Binds and listens at `path` (the file must not exist). The socket file gets
// `mode` (chmod after bind), so a private socket is never reachable by others
// for longer than the bind itself.
Result<UniqueFd> ListenUnix(const std::string& path, mode_t mode = 0600, int backlog = 128);

// Waits for the next connection; cancelled with the context. The accepted
// descriptor is blocking.
Result<UniqueFd> AcceptUnix(const Context& ctx, int listen_fd);

// Connects to `path`, giving up after `timeout` or when `ctx` is done. The
// result is blocking.
Result<UniqueFd> DialUnix(const Context& ctx, const std::string& path, Clock::duration timeout);

struct PeerCred {
  pid_t pid;
  uid_t uid;
  gid_t gid;
};
// The credentials the kernel recorded for the other end (SO_PEERCRED).
Result<PeerCred> PeerCredentials(int fd);

}  // namespace base
