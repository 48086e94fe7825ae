// Writes the loop's messages: answers and output notifications, each one
// compact JSON line written with a single system call where the kernel
// takes it whole.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/json_record.h"
#include "cmd/pelko-remote/rpc_methods.h"

namespace pelkoremote {

class RpcWriter {
 public:
  // `fd` stays the caller's; `io` cancels a wait for room to write.
  RpcWriter(int fd, base::Context io);

  // {"jsonrpc":"2.0","id":<id>,"result":...} or ...,"error":{"code","message"}.
  void Answer(const base::json::Raw& id, const Reply& reply);

  // {"jsonrpc":"2.0","id":null,"result":{"data":<chunk>}}: the chunk is
  // escaped straight into the message buffer.
  void Notify(std::string_view chunk);

 private:
  // Writes buf_ and makes it ready for the next message. A failed write
  // drops the message.
  void Flush();

  const int fd_;
  const base::Context io_;
  const bool socket_;
  // Guards buf_, and keeps two messages from interleaving on the stream.
  std::mutex mu_;
  std::string buf_;
};

}  // namespace pelkoremote
