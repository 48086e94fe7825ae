// Fuzzes the daemon's side of a bridge connection: reading the request,
// decoding it and writing the answer (handleConn, with a bridge that echoes
// what it was asked). Checks that a decoded request survives a round trip
// through the wire format, that every answer is one JSON object and a line
// feed, and that nothing crashes or leaks.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/fd.h"
#include "base/json_scan.h"
#include "base/wait.h"
#include "tools/lsp/bridge.h"
#include "tools/lsp/bridge_wire.h"

namespace {

class EchoBridge final : public lsp::Bridge {
 public:
  lsp::BridgeResponse Handle(const lsp::BridgeRequest& req) override {
    auto again = lsp::DecodeRequest(lsp::EncodeRequest(req));
    if (!again || !(*again == req)) std::abort();
    // The file comes back as the error text, so its escaping is checked too.
    return {{}, req.File};
  }
  base::Result<std::shared_ptr<lsp::Server>> getServer(const lsp::Adapter&,
                                                       const std::string&) override {
    return base::Error("no servers here");
  }
  base::Clock::time_point LastActivity() const override { return {}; }
  void Shutdown() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  base::UniqueFd client(fds[0]), daemon(fds[1]);
  int room = 1 << 20;
  ::setsockopt(client.get(), SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  if (!base::WriteAll(base::Context::Background(), client.get(),
                      std::string_view(reinterpret_cast<const char*>(data), size))) {
    std::abort();
  }
  ::shutdown(client.get(), SHUT_WR);

  EchoBridge bridge;
  lsp::handleConn(bridge, base::Context::Background(), std::move(daemon),
                  base::Clock::now() + std::chrono::seconds(5));

  std::string answer;
  char buf[4096];
  for (ssize_t n; (n = ::read(client.get(), buf, sizeof buf)) > 0;) {
    answer.append(buf, static_cast<std::size_t>(n));
  }
  if (answer.size() < 3 || answer.front() != '{' || answer.back() != '\n') std::abort();
  answer.pop_back();
  if (!base::json::Valid(answer) || !lsp::DecodeResponse(answer)) std::abort();
  return 0;
}
