/*
 * Runs the daemon and routes its requests. Each accepted connection passes a check of the peer's
 * user, is decoded by handleConn and goes to BridgeImpl::Handle, which picks the adapter and root,
 * obtains a server from the shared table and sends it one protocol request. The idle watcher, the
 * signal task and the accept tasks share one stop function; calling it wakes RunBridge, which then
 * tears down in a fixed order. The socket and pid files are removed only if they still belong to
 * this process.
 */
#include "tools/lsp/bridge.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "base/json_stream.h"
#include "base/unix_socket.h"
#include "base/wait.h"
#include "tools/lsp/accept_tasks.h"
#include "tools/lsp/tuning.h"

namespace lsp {
namespace {

using namespace std::chrono_literals;

// Bounds the wait for one answer from a language server; starting the server is not covered by it.
constexpr auto kRequestTimeout = 30s;
constexpr auto kDiagnosticsPause = 1s;
constexpr std::size_t kMaxRequestBytes = 1 << 20;

using StartResult = base::Result<std::shared_ptr<Server>>;

class BridgeImpl final : public Bridge {
 public:
  // Counting from construction gives a new daemon the full idle limit before its first request.
  BridgeImpl() : last_activity_(base::Clock::now()) {}
  // Harmless after an explicit Shutdown, which leaves the table empty.
  ~BridgeImpl() override { Shutdown(); }

  // Even a request that is then rejected counts as activity. A file is required for a workspace
  // symbol search too, since its extension selects the adapter.
  BridgeResponse Handle(const BridgeRequest& req) override {
    {
      std::lock_guard lock(mu_);
      last_activity_ = base::Clock::now();
    }
    if (req.File.empty()) return Fail("missing 'file' parameter");
    const Adapter* adapter = Detect(req.File);
    if (adapter == nullptr) return Fail("no adapter for file: " + req.File);
    std::string root = adapter->WorkspaceRoot(req.File, req.Cwd);
    auto server = getServer(*adapter, root);
    if (!server) return Fail("start server: " + server.error().text());
    BridgeResponse resp = Dispatch(**server, req);
    // An error alone does not cost a server its place; it is dropped only when its process has
    // ended as well.
    if (!resp.Error.empty() && (*server)->Exited()) {
      Forget(Key(*adapter, root), *server);
      resp.Error += "; the next request starts a new one";
    }
    return resp;
  }

  // Loops until the key has a live server, the bridge is closed, or this caller becomes the one to
  // start it. The lock is released around each slow step, so everything is looked up afresh after
  // it.
  StartResult getServer(const Adapter& adapter, const std::string& root) override {
    std::string key = Key(adapter, root);
    std::unique_lock lock(mu_);
    for (;;) {
      if (closed_) return base::Error("bridge is shutting down");
      if (auto it = servers_.find(key); it != servers_.end()) {
        std::shared_ptr<Server> found = it->second;
        if (!found->Exited()) return found;
        // Its process has ended: take it out, so this request starts a fresh one.
        servers_.erase(it);
        lock.unlock();
        found->Stop();
        lock.lock();
        continue;
      }
      if (auto it = starting_.find(key); it != starting_.end()) {
        std::shared_future<StartResult> under_way = it->second;
        lock.unlock();
        // A failed start is passed on to those waiting for it; they do not try again themselves.
        StartResult started = under_way.get();
        if (!started) return started;
        lock.lock();
        continue;  // look again: it may have died or been shut down meanwhile
      }
      break;
    }
    std::promise<StartResult> promise;
    // Published under the same lock that found no entry, so a second caller for this key waits
    // here instead of starting its own server.
    starting_.emplace(key, promise.get_future().share());
    lock.unlock();
    StartResult started = StartServer(adapter, root);
    lock.lock();
    starting_.erase(key);
    // Shutdown ran during the start and could not see this server, as it was not yet in servers_.
    // It is stopped here, or nobody would stop it.
    if (started && closed_) {
      lock.unlock();
      (*started)->Stop();
      promise.set_value(base::Error("bridge is shutting down"));
      return base::Error("bridge is shutting down");
    }
    // Entered under the same lock that removed the key from starting_, so no other caller can find
    // the key in neither map. Waiters are woken only afterwards and then find the server here.
    if (started) servers_[key] = *started;
    lock.unlock();
    promise.set_value(started);
    return started;
  }

  base::Clock::time_point LastActivity() const override {
    std::lock_guard lock(mu_);
    return last_activity_;
  }

  // Takes the table out under the lock and stops the servers without it, so requests and
  // LastActivity are not held up meanwhile.
  void Shutdown() override {
    std::map<std::string, std::shared_ptr<Server>> servers;
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      servers.swap(servers_);
    }
    for (auto& [key, server] : servers) server->Stop();
  }

 private:
  // One server per pair: clangd in /p has the key "clangd:/p", and the same adapter in /q gets a
  // server of its own.
  static std::string Key(const Adapter& adapter, const std::string& root) {
    return adapter.Name + ":" + root;
  }
  static BridgeResponse Fail(std::string text) { return {{}, std::move(text)}; }

  void Forget(const std::string& key, const std::shared_ptr<Server>& server) {
    {
      std::lock_guard lock(mu_);
      auto it = servers_.find(key);
      // Another request may already have replaced the dead server under this key; the pointer
      // comparison keeps the replacement in place.
      if (it == servers_.end() || it->second != server) return;
      servers_.erase(it);
    }
    server->Stop();
  }

  // Translates the request's method into a protocol call and returns the raw result. Line and Col
  // go out unchanged, and the protocol counts both from zero.
  static BridgeResponse Dispatch(Server& server, const BridgeRequest& req) {
    nlohmann::json document = {{"uri", FileURI(req.File)}};
    nlohmann::json position = {{"line", req.Line}, {"character", req.Col}};
    std::string method;
    nlohmann::json params;
    bool announce = true;
    if (req.Method == "hover") {
      method = "textDocument/hover";
      params = {{"textDocument", document}, {"position", position}};
    } else if (req.Method == "rename") {
      method = "textDocument/rename";
      params = {{"textDocument", document}, {"position", position}, {"newName", req.NewName}};
    } else if (req.Method == "symbols" && req.Workspace) {
      method = "workspace/symbol";
      params = {{"query", req.Query}};
      // A workspace search names no document, so none needs to be opened first.
      announce = false;
    } else if (req.Method == "symbols") {
      method = "textDocument/documentSymbol";
      params = {{"textDocument", document}};
    } else if (req.Method == "completion") {
      method = "textDocument/completion";
      params = {{"textDocument", document}, {"position", position}};
    } else if (req.Method == "definition") {
      method = "textDocument/definition";
      params = {{"textDocument", document}, {"position", position}};
    } else if (req.Method == "references") {
      method = "textDocument/references";
      params = {{"textDocument", document},
                {"position", position},
                {"context", {{"includeDeclaration", true}}}};
    } else if (req.Method == "diagnostics") {
      server.EnsureOpen(req.File);
      // No request is sent here whose reply could be awaited: servers push diagnostics as
      // notifications in their own time, so they get one second to arrive.
      std::this_thread::sleep_for(kDiagnosticsPause);
      auto diags = server.Diagnostics(FileURI(req.File));
      // Without a report the answer is an empty array; an empty result would be left out of the
      // encoded answer altogether.
      return {{diags && !diags->empty() ? *diags : "[]"}, ""};
    } else {
      return Fail("unknown method: " + req.Method);
    }
    if (announce) server.EnsureOpen(req.File);
    auto result = server.Request(method, params, kRequestTimeout);
    if (!result) return Fail(result.error().text());
    return {{std::move(*result)}, ""};
  }

  // Guards servers_, starting_, closed_ and last_activity_; never held while
  // a server starts, answers or stops.
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<Server>> servers_;
  // Holds only starts under way; an entry goes as soon as its start has succeeded or failed.
  std::map<std::string, std::shared_future<StartResult>> starting_;
  // Once set it is never cleared, so a bridge cannot be reopened.
  bool closed_ = false;
  base::Clock::time_point last_activity_;
};

// The identity of a file, to tell our own rendezvous files from a successor's.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool valid = false;
};

// lstat identifies a symbolic link itself, not its target. A path that cannot be examined yields
// an invalid id, which RemoveIfSame never matches.
FileId IdOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, true};
}

void RemoveIfSame(const std::string& path, const FileId& ours) {
  FileId now = IdOf(path);
  if (ours.valid && now.valid && now.dev == ours.dev && now.ino == ours.ino) ::unlink(path.c_str());
}

// Best effort: if the file can't be opened, the daemon runs without one. The number is written
// without a line feed, as RemovePidFileIfOurs compares the exact text.
void WritePidFile(const std::string& path) {
  // O_NOFOLLOW: in a shared /tmp a planted link must not redirect the write.
  base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return;
  std::string pid = std::to_string(::getpid());
  (void)!::write(fd.get(), pid.data(), pid.size());
}

void RemovePidFileIfOurs(const std::string& path) {
  char buf[32];
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return;
  ssize_t n = ::read(fd.get(), buf, sizeof buf);
  // For process 4312 the file must hold exactly "4312"; "43120" or an empty file is left alone.
  if (n > 0 && std::string(buf, static_cast<std::size_t>(n)) == std::to_string(::getpid())) {
    ::unlink(path.c_str());
  }
}

}  // namespace

std::unique_ptr<Bridge> NewBridge() { return std::make_unique<BridgeImpl>(); }

// Owns conn, which closes on return. A request that can't be read or decoded still gets an answer,
// with the reason in Error.
void handleConn(Bridge& bridge, const base::Context& ctx, base::UniqueFd conn,
                base::Clock::time_point read_deadline) {
  BridgeResponse resp;
  auto text = base::json::ReadOneValue(conn.get(), ctx, read_deadline, kMaxRequestBytes);
  if (!text) {
    resp.Error = "read request: " + text.error().text();
  } else if (auto req = DecodeRequest(*text); !req) {
    resp.Error = req.error().text();
  } else {
    resp = bridge.Handle(*req);
  }
  // The answer has no deadline: a start of a language server may take long.
  (void)base::WriteAll(ctx, conn.get(), EncodeResponse(resp));
}

base::Status RunBridge() {
  const Tuning& tuning = CurrentTuning();
  // Binding a Unix socket fails while its path exists, so the path is unlinked before listening.
  std::string sock = SockPath();
  std::string pid_path = PidPath();
  ::unlink(sock.c_str());
  auto listener = base::ListenUnix(sock, 0600);
  if (!listener) return listener.error();
  // Remembers which socket file is ours, since a later daemon may bind its own at the same path
  // before this one cleans up.
  FileId sock_id = IdOf(sock);
  WritePidFile(pid_path);

  // SIGINT and SIGTERM arrive through a descriptor; blocked before any thread
  // starts so that no thread takes them the default way.
  sigset_t sigs, old;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &sigs, &old);
  base::UniqueFd sigfd(::signalfd(-1, &sigs, SFD_CLOEXEC | SFD_NONBLOCK));
  ::signal(SIGPIPE, SIG_IGN);

  auto bridge = NewBridge();
  auto [ctx, stop] = base::WithCancel(base::Context::Background());
  std::thread idle_watcher([&, ctx = ctx, stop = stop] {
    // Calling stop() does not leave the loop; the next WaitFor sees the cancelled context and ends
    // it. With a limit of 10 minutes and a check every minute, the daemon would stop roughly 10 to
    // 11 minutes after the last request began.
    while (!ctx.WaitFor(tuning.idle_check)) {
      if (base::Clock::now() - bridge->LastActivity() > tuning.idle_limit) stop();
    }
  });
  std::thread signal_task([&, ctx = ctx, stop = stop] {
    // The wait also ends when the context is cancelled, so the join below returns after an idle
    // stop too.
    if (sigfd && base::WaitFd(ctx, sigfd.get(), POLLIN)) stop();
  });

  const uid_t me = ::geteuid();
  auto tasks = AcceptTasks::Start(
      ctx, listener->get(),
      [&, ctx = ctx](base::UniqueFd conn, base::Clock::time_point accepted) {
        // Only our own user may talk to the daemon (the socket may sit in a shared /tmp).
        auto peer = base::PeerCredentials(conn.get());
        // Returning destroys conn, so a foreign user's connection is closed without an answer.
        if (!peer || peer->uid != me) return;
        if (!base::SetNonBlocking(conn.get())) return;
        // The limit runs from the accept, not from the start of this task: with 5 seconds allowed,
        // a task that begins 2 seconds late has 3 left to read.
        handleConn(*bridge, ctx, std::move(conn), accepted + tuning.request_read_limit);
      },
      stop);
  // Stopped by the idle watcher, a signal, or a failure to accept.
  ctx.Wait();
  tasks->StopAccepting();
  // No client can reach us from here on.
  RemoveIfSame(sock, sock_id);
  listener->reset();
  // Comes before the wait for the tasks: handlers may still be waiting on a language server, and
  // one that asks for a server now is refused.
  bridge->Shutdown();
  // The tasks and both threads use local variables of this function, so they must be finished
  // before it returns.
  tasks->Wait();
  idle_watcher.join();
  signal_task.join();
  RemovePidFileIfOurs(pid_path);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return base::Ok();
}

}  // namespace lsp
