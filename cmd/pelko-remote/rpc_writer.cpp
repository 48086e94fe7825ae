#include "cmd/pelko-remote/rpc_writer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "base/json_write.h"
#include "base/wait.h"
#include "toolsrv/tool_result.h"

namespace pelkoremote {
namespace {

// Buffers that grew beyond these for one big message are let go afterwards.
constexpr std::size_t kKeepAnswerBuffer = 1 << 20;
constexpr std::size_t kKeepNotifyBuffer = 8 << 20;

constexpr std::string_view kHead = R"({"jsonrpc":"2.0","id":)";
constexpr std::string_view kNotifyHead = R"({"jsonrpc":"2.0","id":null,"result":{"data":)";
constexpr std::string_view kNotifyTail = "}}\n";

// A long tool result is escaped 64 KiB of text at a time and written once
// at least this much JSON has gathered: few system calls, bounded memory.
constexpr std::size_t kToolPiece = 64 << 10;
constexpr std::size_t kFlushAt = 256 << 10;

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
  bool intact = true;  // false once a piece of a long answer could not be written
  if (reply.fault) {
    buf_ += R"(,"error":{"code":)";
    char code[16];
    buf_.append(code, std::to_chars(code, code + sizeof code, ErrorCode(*reply.fault)).ptr);
    buf_ += R"(,"message":)";
    base::json::AppendString(buf_, reply.message);
    buf_ += "}}\n";
  } else {
    buf_ += R"(,"result":)";
    if (reply.tool) {
      intact = PutToolResult(*reply.tool);
    } else {
      buf_ += reply.result;
    }
    buf_ += "}\n";
  }
  if (intact) Write(buf_);
  buf_.clear();
  if (buf_.capacity() > kKeepAnswerBuffer) std::string().swap(buf_);
}

bool RpcWriter::PutToolResult(const ToolText& tool) {
  buf_ += toolsrv::ToolResultHead();
  buf_ += '"';
  for (std::string_view rest = tool.text; !rest.empty();) {
    rest.remove_prefix(base::json::AppendStringPiece(buf_, rest, kToolPiece));
    if (buf_.size() >= kFlushAt) {
      if (!Write(buf_)) return false;
      buf_.clear();
    }
  }
  buf_ += '"';
  buf_ += toolsrv::ToolResultTail(tool.is_error);
  return true;
}

void RpcWriter::Notify(std::string_view chunk) {
  std::lock_guard lock(mu_);
  const std::size_t need = kNotifyHead.size() + base::json::MaxStringSize(chunk.size()) + kNotifyTail.size();
  if (notify_size_ < need) {
    notify_.reset(new char[need]);
    notify_size_ = need;
  }
  char* p = notify_.get();
  p = std::copy(kNotifyHead.begin(), kNotifyHead.end(), p);
  p = base::json::WriteString(p, chunk);
  p = std::copy(kNotifyTail.begin(), kNotifyTail.end(), p);
  Write(std::string_view(notify_.get(), static_cast<std::size_t>(p - notify_.get())));
  if (notify_size_ > kKeepNotifyBuffer) {
    notify_.reset();
    notify_size_ = 0;
  }
}

bool RpcWriter::Write(std::string_view data) {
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
    return false;  // the peer is gone or the descriptor failed: the message is lost
  }
  return true;
}

}  // namespace pelkoremote
