#include "cmd/pelko-remote/rpc_writer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "base/json_write.h"
#include "base/wait.h"

namespace pelkoremote {
namespace {

// A buffer that grew beyond this for one big message is let go afterwards.
constexpr std::size_t kKeepBuffer = 1 << 20;

constexpr std::string_view kHead = R"({"jsonrpc":"2.0","id":)";

int ErrorCode(Fault fault) {
  switch (fault) {
    case Fault::kParse: return -32700;
    case Fault::kParams: return -32602;
    case Fault::kOperation: return -32000;
  }
  return -32000;
}

bool IsSocket(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

RpcWriter::RpcWriter(int fd, base::Context io) : fd_(fd), io_(std::move(io)), socket_(IsSocket(fd)) {}

void RpcWriter::Answer(const base::json::Raw& id, const Reply& reply) {
  std::lock_guard lock(mu_);
  buf_ += kHead;
  // The id came from a request the scanner accepted, so it compacts; null
  // stands in for an absent one.
  if (id.empty() || !base::json::AppendCompact(buf_, id.text)) buf_ += "null";
  if (reply.fault) {
    buf_ += R"(,"error":{"code":)";
    char code[16];
    buf_.append(code, std::to_chars(code, code + sizeof code, ErrorCode(*reply.fault)).ptr);
    buf_ += R"(,"message":)";
    base::json::AppendString(buf_, reply.message);
    buf_ += "}}\n";
  } else {
    buf_ += R"(,"result":)";
    buf_ += reply.result;
    buf_ += "}\n";
  }
  Flush();
}

void RpcWriter::Notify(std::string_view chunk) {
  std::lock_guard lock(mu_);
  buf_ += kHead;
  buf_ += R"(null,"result":{"data":)";
  base::json::AppendString(buf_, chunk);
  buf_ += "}}\n";
  Flush();
}

void RpcWriter::Flush() {
  std::string_view data = buf_;
  while (!data.empty()) {
    // Sockets say so with MSG_NOSIGNAL; for pipes main ignores SIGPIPE.
    ssize_t n = socket_ ? ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL)
                        : ::write(fd_, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && base::WaitFd(io_, fd_, POLLOUT).ok()) continue;
    break;  // the peer is gone or the descriptor failed: the message is lost
  }
  buf_.clear();
  if (buf_.capacity() > kKeepBuffer) std::string().swap(buf_);
}

}  // namespace pelkoremote
