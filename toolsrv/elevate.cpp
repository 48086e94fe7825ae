// Elevated execution: the client side of the elevation daemon. The command
// goes to the daemon as one request line; its output comes back in frames
// (elevation_frames.h). Results follow the shell path: capped and streamed
// output, a time-out, and detachment into the detached table.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/json_write.h"
#include "base/unix_socket.h"
#include "base/wait.h"
#include "detach/process.h"
#include "detach/ring_buffer.h"
#include "toolsrv/command_env.h"
#include "toolsrv/elevation_frames.h"
#include "toolsrv/limited_writer.h"
#include "toolsrv/output_stream.h"
#include "toolsrv/server.h"

namespace toolsrv {
namespace {

using namespace std::chrono_literals;

constexpr auto kConnectTimeout = 5s;

struct ElevationRequest {
  std::string cmd;
  std::string cwd;
  std::map<std::string, std::string> env;  // written in ascending byte order
  std::string session;
  bool sudo = false;

  static constexpr auto JsonFields() {
    using base::json::Member;
    return std::tuple{Member("cmd", &ElevationRequest::cmd),
                      Member("cwd", &ElevationRequest::cwd),
                      Member("env", &ElevationRequest::env),
                      Member("session", &ElevationRequest::session, base::json::kOmitEmpty),
                      Member("sudo", &ElevationRequest::sudo, base::json::kOmitEmpty)};
  }
};

// The daemon's socket: PELKO_ELEVATE_SOCKET, else
// $XDG_RUNTIME_DIR/pelko/elevate.sock.
base::Result<std::string> SocketPath() {
  const char* explicit_path = std::getenv("PELKO_ELEVATE_SOCKET");
  if (explicit_path && *explicit_path) return std::string(explicit_path);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return base::Error("elevation not available: no XDG_RUNTIME_DIR");
  std::string dir = runtime;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir != "/") dir += '/';
  return dir + "pelko/elevate.sock";
}

// The connection of one call. Closing shuts it down, which wakes a reader
// blocked on it; the descriptor itself goes when the last user lets go, so a
// reader never polls a number that was reused meanwhile.
class Connection {
 public:
  explicit Connection(base::UniqueFd fd) : fd_(std::move(fd)) {}
  int fd() const { return fd_.get(); }
  void Close() { ::shutdown(fd_.get(), SHUT_RDWR); }

 private:
  base::UniqueFd fd_;
};

// The exit code handed from the reading task to the call: room for one.
class FrameQueue {
 public:
  FrameQueue() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  void Put(frameResult r) {
    {
      std::lock_guard lock(mu_);
      result_ = r;
    }
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd_.get(), &one, sizeof one);
  }
  frameResult Take() {
    pollfd p{fd_.get(), POLLIN, 0};
    while (::poll(&p, 1, -1) <= 0) {
    }
    std::lock_guard lock(mu_);
    return *result_;
  }
  int fd() const { return fd_.get(); }

 private:
  std::mutex mu_;  // guards result_
  std::optional<frameResult> result_;
  base::UniqueFd fd_;
};

bool Raised(const detachSignal& signal) {
  pollfd p{signal.fd(), POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// A made-up id for a command that runs elsewhere: the low 31 bits of the
// time in nanoseconds.
int PseudoPID() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return static_cast<int>(ns & 0x7FFFFFFF);
}


enum class Event { kDetach, kDone, kResult };

Event WaitForFirst(const detachSignal& sig, const base::Context& ctx, const FrameQueue& result) {
  pollfd fds[3] = {{sig.fd(), POLLIN, 0}, {ctx.DoneFd(), POLLIN, 0}, {result.fd(), POLLIN, 0}};
  while (true) {
    if (::poll(fds, 3, -1) > 0) {
      if (fds[0].revents) return Event::kDetach;
      if (fds[1].revents) return Event::kDone;
      if (fds[2].revents) return Event::kResult;
    }
  }
}

}  // namespace

std::string Server::elevationRequest(const std::string& cmd, const std::string& dir,
                                     bool sudo) const {
  ElevationRequest req{.cmd = cmd, .cwd = dir, .session = sessionID, .sudo = sudo};
  for (const std::string& entry : ProcessEnviron()) {
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    req.env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (auto& [key, value] : EnvExtra()) req.env[key] = value;
  std::string line;
  // Only a Raw member can make the writer fail, and the request has none.
  (void)base::json::EncodeTo(line, req);
  line += '\n';
  return line;
}

ExecResult Server::executeElevatedOpts(const base::Context& ctx, const std::string& cmd,
                                       const std::string& dir, int timeout, bool sudo,
                                       bool doDetach) {
  auto path = SocketPath();
  if (!path.ok()) return {"", std::move(path).error()};

  auto [call_ctx, release] = doDetach || timeout <= 0
                                 ? base::WithCancel(ctx)
                                 : base::WithTimeout(ctx, std::chrono::seconds(timeout));
  auto dialed = base::DialUnix(call_ctx, *path, kConnectTimeout);
  if (!dialed.ok()) {
    release();
    return {"", base::Wrap("elevation not available", std::move(dialed).error())};
  }
  auto conn = std::make_shared<Connection>(std::move(*dialed));
  if (auto st = base::WriteAll(call_ctx, conn->fd(), elevationRequest(cmd, dir, sudo)); !st) {
    conn->Close();
    release();
    return {"", base::Wrap("elevated execution failed: write", std::move(st).error())};
  }

  auto signal = std::make_shared<detachSignal>();
  DetachedTable::ScopedSlot slot(detached, signal);
  if (doDetach) signal->TryRaise();

  const std::string label = cutLabel("elevated: " + cmd);
  if (Raised(*signal)) {
    // Detached before anything was read: the reader fills the ring itself.
    auto ring = std::make_shared<detach::RingBuffer>(kRingSize);
    const int pid = PseudoPID();
    auto record = std::make_shared<detach::Process>(pid, label, std::chrono::system_clock::now(),
                                                    ring, nullptr);
    detached.Append(record);
    std::thread([call_ctx = call_ctx, release = release, conn, ring, record, on_exit = OnExit] {
      int code = readFrames(call_ctx, conn->fd(), [&](std::string_view d) { (void)ring->Write(d); });
      record->Finish(code);
      if (on_exit) on_exit(record->PID, code);
      release();
      conn->Close();
    }).detach();
    if (OnDetach) OnDetach(pid, label);
    return {fmt::format("[detached: pid {}]", pid), std::nullopt};
  }

  auto buffer = std::make_shared<captureBuffer>();
  auto sink = std::make_shared<limitedWriter>(buffer, kOutputLimit, StreamFunc(call_ctx));
  auto queue = std::make_shared<FrameQueue>();
  std::thread([call_ctx = call_ctx, conn, sink, queue] {
    int code = readFrames(call_ctx, conn->fd(), [&](std::string_view d) { (void)sink->Write(d); });
    queue->Put(frameResult{code});
  }).detach();

  switch (WaitForFirst(*signal, call_ctx, *queue)) {
    case Event::kDone: {
      const bool timed_out = call_ctx.Err() && call_ctx.Err()->Is(base::DeadlineExceeded());
      conn->Close();
      release();
      (void)queue->Take();  // the reader has stopped writing into the buffer
      if (timed_out) {
        return {buffer->text(),
                base::Errorf("elevated execution timeout after {} seconds", timeout)};
      }
      return {buffer->text(), base::Error("elevated execution interrupted")};
    }
    case Event::kResult: {
      const int code = queue->Take().exitCode;
      conn->Close();
      release();
      std::string output = buffer->text();
      if (code == 0) return {output, std::nullopt};
      if (output.empty()) return {"", base::Errorf("elevated execution failed (exit {})", code)};
      return {output, base::Errorf("elevated execution failed (exit {})\nOutput: {}", code,
                                   errorExcerpt(output))};
    }
    case Event::kDetach:
      break;
  }

  // Detached while running: the reader carries on into the ring, under the
  // same cap. The call's token stays: a time limit still ends the reader.
  auto ring = std::make_shared<detach::RingBuffer>(kRingSize);
  sink->Redirect(ring);
  const int pid = PseudoPID();
  auto record = std::make_shared<detach::Process>(pid, label, std::chrono::system_clock::now(),
                                                  ring, nullptr);
  detached.Append(record);
  std::thread([release = release, conn, queue, record, on_exit = OnExit] {
    const int code = queue->Take().exitCode;
    conn->Close();
    release();
    record->Finish(code);
    if (on_exit) on_exit(record->PID, code);
  }).detach();
  if (OnDetach) OnDetach(pid, label);
  return {buffer->text() + fmt::format("\n[detached: pid {}]", pid), std::nullopt};
}

ExecResult Server::executeElevated(const base::Context& ctx, const std::string& cmd,
                                   const std::string& dir, int timeout, bool doDetach) {
  return executeElevatedOpts(ctx, cmd, dir, timeout, false, doDetach);
}

ExecResult Server::executeElevatedSudo(const base::Context& ctx, const std::string& cmd,
                                       const std::string& dir, int timeout) {
  return executeElevatedOpts(ctx, cmd, dir, timeout, true, false);
}

}  // namespace toolsrv
