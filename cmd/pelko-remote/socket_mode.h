// Socket mode: the request loop served on a Unix-domain stream socket, one
// task per connection, all against the one server, until the root token is
// cancelled. Only the server's own user may connect.
#pragma once

#include <string>

#include "cmd/pelko-remote/rpc.h"

namespace pelkoremote {

// Serves until the root token is cancelled, then returns true once every
// connection has ended and the socket file is gone. When the socket cannot
// be bound it prints "listen <path>: <error>" and returns false at once.
[[nodiscard]] bool serveSocket(const Service& service, const std::string& path);

}  // namespace pelkoremote
