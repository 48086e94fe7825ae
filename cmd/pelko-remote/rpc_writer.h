// Writes the loop's messages: answers and output notifications, each one
// compact JSON line written with a single system call where the kernel
// takes it whole. A long tool result is the exception: it is escaped and
// written in pieces of bounded size, the message lock held throughout.
#pragma once

#include <memory>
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
  // Writes one whole message, or one piece of it; false when it failed
  // (the peer is gone or the descriptor failed) and the rest is dropped.
  bool Write(std::string_view message);
  // Escapes `tool` onto buf_ and writes it out whenever buf_ has grown
  // past a piece; false when a write failed.
  bool PutToolResult(const ToolText& tool);

  const int fd_;
  const base::Context io_;
  const bool socket_;
  // Guards the buffers, and keeps two messages from interleaving.
  std::mutex mu_;
  std::string buf_;  // answers
  // Notifications, sized for the worst case of escaping and left
  // uninitialised, so only the bytes written become resident.
  std::unique_ptr<char[]> notify_;
  std::size_t notify_size_ = 0;
};

}  // namespace pelkoremote
