/*
 * Carries one request to the bridge daemon and hands back the raw text of its result.
 * ClientRequest probes the pid file, starts a daemon if that finds none, then makes one exchange
 * through sendRequest; if the exchange fails for whatever reason, it starts a daemon again and
 * tries once more. The functions share no variables, only two paths: the pid file that
 * bridgeRunning reads, and the socket that startBridge waits for and sendRequest dials.
 */
#include "tools/lsp/client.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <thread>

#include "base/files.h"
#include "base/json_stream.h"
#include "base/process.h"
#include "base/unix_socket.h"
#include "base/wait.h"
#include "tools/lsp/adapter.h"
#include "tools/lsp/tuning.h"

namespace lsp {
namespace {

using namespace std::chrono_literals;

// 50 checks with a 100 ms sleep after each make up the "5s" in startBridge's error text, so these
// constants and that text change together.
constexpr int kStartChecks = 50;
constexpr auto kStartCheckGap = 100ms;
constexpr std::size_t kMaxAnswerBytes = 16 << 20;

}  // namespace

bool bridgeRunning() {
  auto read = base::ReadFile(PidPath());
  if (!read) return false;
  const std::string& text = *read;
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  // The number must fill the whole file: "4711" passes, "4711\n" counts as not running. Zero and
  // negative values are refused because kill() would take them as process groups.
  if (ec != std::errc() || end != text.data() + text.size() || pid <= 0) return false;
  // Signal 0 delivers nothing and only tests that the process exists and may be signalled.
  return ::kill(pid, 0) == 0;
}

base::Status startBridge() {
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n < 0) return base::ErrnoError("readlink /proc/self/exe", errno);
  base::SpawnOptions opts;
  opts.argv = {std::string(exe, static_cast<std::size_t>(n)), "--bridge"};
  // Signals to our group or terminal must not reach it; its standard
  // streams are the null device.
  opts.group = base::ProcessGroup::kNewSession;
  auto child = base::Spawn(std::move(opts));
  if (!child) return child.error();
  // Never waited for here: it outlives this process.
  child->Release();
  std::string sock = SockPath();
  for (int i = 0; i < kStartChecks; ++i) {
    struct stat st;
    if (::lstat(sock.c_str(), &st) == 0) return base::Ok();
    std::this_thread::sleep_for(kStartCheckGap);
  }
  return base::Error("bridge did not start within 5s");
}

base::Result<BridgeResponse> sendRequest(const BridgeRequest& req) {
  const Tuning& tuning = CurrentTuning();
  base::Context ctx = base::Context::Background();
  std::string sock = SockPath();
  auto conn = base::DialUnix(ctx, sock, tuning.connect_limit);
  if (!conn) return conn.error();
  // A daemon of another user (a socket planted in a shared /tmp) is no
  // daemon of ours: nothing is sent to it.
  auto peer = base::PeerCredentials(conn->get());
  if (!peer) return peer.error();
  if (peer->uid != ::geteuid()) {
    return base::Errorf("bridge at {} runs as uid {}, not {}", sock, peer->uid, ::geteuid());
  }
  if (auto st = base::SetNonBlocking(conn->get()); !st) return st.error();
  // One deadline, taken before the write, covers both write and read, so a slow write leaves less
  // time for the answer. Connecting has its own limit.
  auto deadline = base::Clock::now() + tuning.answer_deadline;
  if (auto st = base::WriteAll(ctx, conn->get(), EncodeRequest(req), deadline); !st) {
    return base::Wrap("write request", std::move(st).error());
  }
  auto text = base::json::ReadOneValue(conn->get(), ctx, deadline, kMaxAnswerBytes);
  if (!text) return base::Wrap("read answer", std::move(text).error());
  return DecodeResponse(*text);
}

base::Result<std::string> ClientRequest(const BridgeRequest& req) {
  if (!bridgeRunning()) {
    if (auto st = startBridge(); !st) return base::Wrap("start bridge", std::move(st).error());
  }
  auto resp = sendRequest(req);
  if (!resp) {
    ::unlink(SockPath().c_str());
    if (auto st = startBridge(); !st) return base::Wrap("restart bridge", std::move(st).error());
    resp = sendRequest(req);
    if (!resp) return resp.error();
  }
  if (!resp->Error.empty()) return base::Error(resp->Error);
  return std::move(resp->Result.text);
}

}  // namespace lsp
