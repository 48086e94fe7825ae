// Runs a built pelko-remote in a private temporary home and speaks its
// JSON-RPC protocol over standard streams or its socket.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/fd.h"
#include "base/process.h"
#include "tests/support/temp_dir.h"

namespace pelko_test {

using Json = nlohmann::json;
using namespace std::chrono_literals;

std::string BuildDir();

// One line-delimited JSON-RPC stream (a socket or a pair of pipes).
class Stream {
 public:
  Stream(base::UniqueFd in, base::UniqueFd out);
  static Stream Dial(const std::string& path);

  void Send(const Json& message);
  void SendRaw(const std::string& text);
  // The next line as written, or nullopt at end of stream or after `timeout`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = 90s);
  std::optional<Json> Read(std::chrono::milliseconds timeout = 90s);

  struct Reply {
    std::vector<std::string> notifications;  // each "data" in order
    Json answer;                             // the final message
  };
  // Sends a request and collects its notifications and its answer.
  Reply Call(const std::string& method, const Json& params = nullptr, int id = 1);
  // Like Call, without parsing: the bytes received until the answer line.
  std::size_t CallRaw(const std::string& method, const Json& params, int id);
  // The concatenated notifications.
  static std::string Joined(const Reply& r);
  void Close();

 private:
  base::UniqueFd in_, out_;
  std::string buffered_;
  std::size_t scanned_ = 0;  // bytes of buffered_ known to hold no line end
};

struct ServerOptions {
  bool yolo = false;
  bool socket = false;              // --listen <dir>/sock instead of standard streams
  std::string listen;               // an explicit --listen path
  std::vector<std::string> env;     // extra NAME=value for the server process
  std::vector<std::string> unset;   // names removed from its environment
};

// A running pelko-remote with its own HOME, configuration and work folders.
class Server {
 public:
  explicit Server(ServerOptions opts = {});
  ~Server();

  // Standard-stream mode: the server's own stream.
  Stream& stdio() { return *stdio_; }
  const std::string& socket_path() const { return socket_; }
  const std::string& root() const { return root_; }
  const std::string& work() const { return work_; }
  pid_t pid() const { return child_->pid(); }

  // Standard error read so far (reads what is there, waits up to `wait`).
  std::string Stderr(std::chrono::milliseconds wait = 0ms);
  // Reads standard error until it holds `text`; false after `timeout`.
  bool WaitStderr(const std::string& text, std::chrono::milliseconds timeout = 10s);
  // Waits until the process has ended; its exit code (or 128+signal).
  int WaitExit(std::chrono::milliseconds timeout = 20s);
  void Signal(int sig);

 private:
  test_support::TempDir dir_{"pelko-exec-test-"};
  std::string root_ = dir_.path(), work_, socket_;
  std::optional<base::Child> child_;
  std::unique_ptr<Stream> stdio_;
  base::UniqueFd stderr_;
  std::string stderr_text_;
  std::optional<int> exit_code_;
};

}  // namespace pelko_test
