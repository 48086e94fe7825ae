/*
 * Starts a pelko-remote process in a private environment and exchanges lines of JSON with it.
 * Stream turns two descriptors into whole lines: Call and CallRaw send a request and then read
 * through ReadLine, which keeps bytes beyond the current line for the next read. Server prepares
 * folders, environment and arguments, spawns the child, gives its standard input and output to a
 * Stream, and collects standard error itself. Failed starts and missing answers are thrown as
 * exceptions, while a plain read that times out gives nullopt. An exit code is stored once
 * collected, and the destructor kills a server that has none.
 */
#include "tests/pelko-remote-exec/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "base/context.h"
#include "base/unix_socket.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace pelko_test {
namespace fs = std::filesystem;

std::string BuildDir() {
  const char* dir = std::getenv("PELKO_BUILD_DIR");
  if (dir == nullptr) throw std::runtime_error("PELKO_BUILD_DIR is not set");
  return dir;
}

Stream::Stream(base::UniqueFd in, base::UniqueFd out) : in_(std::move(in)), out_(std::move(out)) {}

Stream Stream::Dial(const std::string& path) {
  auto fd = base::DialUnix(base::Context::Background(), path, 5s);
  if (!fd) throw std::runtime_error("dial: " + fd.error().text());
  // A socket serves both directions, but in_ and out_ each close what they own. A duplicate gives
  // each its own descriptor, so neither closes the other's. It must be made before `fd` is moved
  // away, and the CLOEXEC form keeps it out of programs started later.
  int dup = ::fcntl(fd->get(), F_DUPFD_CLOEXEC, 0);
  return Stream(std::move(*fd), base::UniqueFd(dup));
}

void Stream::SendRaw(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    // MSG_NOSIGNAL turns a write to a closed socket into an error instead of a SIGPIPE that would
    // end the test program.
    ssize_t n = ::send(out_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    // Standard input of the server is a pipe, where send fails with ENOTSOCK, so the same bytes go
    // out through write.
    if (n < 0 && errno == ENOTSOCK) n = ::write(out_.get(), rest.data(), rest.size());
    if (n <= 0) throw std::runtime_error("send failed");
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

// dump() without indentation escapes line ends inside strings, so a message stays on one line.
void Stream::Send(const Json& message) { SendRaw(message.dump() + "\n"); }

std::optional<Json> Stream::Read(std::chrono::milliseconds timeout) {
  auto line = ReadLine(timeout);
  if (!line) return std::nullopt;
  return Json::parse(*line);
}

std::optional<std::string> Stream::ReadLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Scan only what arrived since the last look: answers can be megabytes.
    if (auto nl = buffered_.find('\n', scanned_); nl != std::string::npos) {
      auto line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      // What remains may already hold another full line, so the search has to start from the
      // beginning again.
      scanned_ = 0;
      return line;
    }
    // With "abc" buffered and no line end, the next search starts at 3 and looks at new bytes
    // only.
    scanned_ = buffered_.size();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                      std::chrono::steady_clock::now());
    // Tested after the buffer, so a line that has already arrived is returned even when no time is
    // left.
    if (left.count() <= 0) return std::nullopt;
    pollfd p{in_.get(), POLLIN, 0};
    // A time-out or an interrupted poll goes back to the top, where the deadline decides.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[65536];
    ssize_t n = ::read(in_.get(), buf, sizeof buf);
    // At end of stream, an unfinished last line stays in the buffer and is not returned.
    if (n <= 0) return std::nullopt;
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
}

// The first message that isn't a notification is taken as the answer, without comparing its id, so
// no other request may be pending on the stream. The 90 second limit applies to each message, not
// to the whole call.
Stream::Reply Stream::Call(const std::string& method, const Json& params, int id) {
  Json req = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  if (!params.is_null()) req["params"] = params;
  Send(req);
  Reply reply;
  for (;;) {
    auto msg = Read();
    if (!msg) throw std::runtime_error("no answer to " + method);
    // A notification has no id and carries its piece in result.data. Indexing a non-const Json
    // adds a missing key as null, so an absent id passes like a null one.
    if ((*msg)["id"].is_null() && (*msg)["result"].is_object() && (*msg)["result"].contains("data")) {
      reply.notifications.push_back((*msg)["result"]["data"].get<std::string>());
      continue;
    }
    reply.answer = *msg;
    return reply;
  }
}

std::size_t Stream::CallRaw(const std::string& method, const Json& params, int id) {
  Json req = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
  Send(req);
  // Matches on the text the server writes first. The closing comma keeps id 7 from matching an
  // answer to id 70.
  const std::string answer = "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",";
  std::size_t bytes = 0;
  while (auto line = ReadLine()) {
    // Adds back the line end that ReadLine removed. The answer line itself is counted too.
    bytes += line->size() + 1;
    if (line->compare(0, answer.size(), answer) == 0) return bytes;
  }
  throw std::runtime_error("no answer to " + method);
}

std::string Stream::Joined(const Reply& r) {
  std::string all;
  for (const auto& n : r.notifications) all += n;
  return all;
}

void Stream::Close() {
  in_.reset();
  out_.reset();
}

Server::Server(ServerOptions opts) {
  work_ = root_ + "/work";
  fs::create_directories(work_);
  fs::create_directories(root_ + "/home");
  fs::create_directories(root_ + "/tmp");

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    // These names are either set afresh below or must not leak in from the caller's environment.
    // NAMESPACE and PELKO_TOOLS_PATH are not set again, so the server sees them only if `opts.env`
    // provides them.
    bool drop = name == "HOME" || name == "PATH" || name == "PELKO_CFG_PATH" || name == "TMPDIR" ||
                name == "NAMESPACE" || name == "PELKO_TOOLS_PATH";
    for (const auto& u : opts.unset) drop = drop || name == u;
    if (!drop) env.push_back(entry);
  }
  const char* path = std::getenv("PATH");
  // The build's programs come first, so they win over installed ones of the same name.
  env.push_back("PATH=" + BuildDir() + "/bin:" + (path ? path : "/usr/bin:/bin"));
  env.push_back("HOME=" + root_ + "/home");
  env.push_back("PELKO_CFG_PATH=" + root_ + "/cfg");
  env.push_back("TMPDIR=" + root_ + "/tmp");
  for (const auto& e : opts.env) env.push_back(e);

  base::SpawnOptions spawn;
  spawn.argv = {BuildDir() + "/bin/pelko-remote", "serve", "--cwd", work_};
  if (opts.yolo) spawn.argv.push_back("--yolo");
  if (opts.socket) socket_ = root_ + "/run/sock";
  // An explicit path replaces the default one, even when `socket` is set as well.
  if (!opts.listen.empty()) socket_ = opts.listen;
  if (!socket_.empty()) {
    spawn.argv.push_back("--listen");
    spawn.argv.push_back(socket_);
  }
  spawn.env = env;
  spawn.stdin_mode = base::StreamMode::kPipe;
  spawn.stdout_mode = base::StreamMode::kPipe;
  spawn.stderr_mode = base::StreamMode::kPipe;
  auto child = base::Spawn(spawn);
  if (!child) throw std::runtime_error("start pelko-remote: " + child.error().text());
  child_.emplace(std::move(*child));
  stderr_ = std::move(child_->stderr_pipe());
  stdio_ = std::make_unique<Stream>(std::move(child_->stdout_pipe()), std::move(child_->stdin_pipe()));
  // Dialing works only once the server listens, so the constructor waits for its ready line. With
  // an explicit path it returns at once, and the caller has to do the waiting.
  if (!socket_.empty() && opts.listen.empty()) {
    if (!WaitStderr("PELKO_LISTEN_READY\n")) throw std::runtime_error("server not ready");
  }
}

Server::~Server() {
  // A stored exit code means the process has been collected. Its pid may then belong to another
  // process, so it must not be signalled.
  if (!exit_code_) {
    Signal(SIGKILL);
    WaitExit();
  }
}

std::string Server::Stderr(std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                      std::chrono::steady_clock::now());
    pollfd p{stderr_.get(), POLLIN, 0};
    // The remaining time is held at 0 or above, because a negative value makes poll wait forever.
    // A `wait` of 0 still reads whatever is there.
    if (!stderr_.valid() || ::poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) break;
    char buf[4096];
    ssize_t n = ::read(stderr_.get(), buf, sizeof buf);
    if (n <= 0) {
      // An invalid descriptor marks the end of the stream: later calls return the collected text,
      // and WaitStderr stops waiting.
      stderr_.reset();
      break;
    }
    stderr_text_.append(buf, static_cast<std::size_t>(n));
  }
  return stderr_text_;
}

bool Server::WaitStderr(const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Searches the whole text collected so far, so a marker split over two reads, or read by an
  // earlier call, is still found.
  while (Stderr(20ms).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline || !stderr_.valid()) {
      return Stderr().find(text) != std::string::npos;
    }
  }
  return true;
}

int Server::WaitExit(std::chrono::milliseconds timeout) {
  if (exit_code_) return *exit_code_;
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), timeout);
  // If the time runs out, the whole process group is killed and the second wait has no limit. The
  // result is then normally 128 + 9 = 137.
  auto st = child_->Wait(ctx);
  if (!st) {
    (void)child_->SignalGroup(SIGKILL);
    st = child_->Wait(base::Context::Background());
  }
  exit_code_ = st->signal ? 128 + st->signal : st->code;
  return *exit_code_;
}

// Reaches the server process alone, not its group, so commands it started have to be ended by the
// server.
void Server::Signal(int sig) { ::kill(child_->pid(), sig); }

}  // namespace pelko_test
