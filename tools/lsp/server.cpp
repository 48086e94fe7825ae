#include "tools/lsp/server.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "base/context.h"
#include "base/duration_text.h"
#include "base/files.h"
#include "base/process.h"
#include "base/wait.h"
#include "tools/lsp/framing.h"
#include "tools/lsp/incoming.h"

namespace lsp {
namespace {

using std::chrono::nanoseconds;
using namespace std::chrono_literals;

constexpr nanoseconds kInitializeTimeout = 30s;
constexpr nanoseconds kShutdownTimeout = 5s;
constexpr nanoseconds kKillDelay = 5s;
// A notification's write is bounded so a server that stopped reading can't
// hold a request task for ever.
constexpr nanoseconds kNotifyWriteLimit = 30s;
constexpr auto kAnnouncePause = 100ms;

std::string BaseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return ".";
  auto slash = p.rfind('/');
  return slash == std::string::npos || p == "/" ? p : p.substr(slash + 1);
}

// What the file system says about a file's current content, cheaply.
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};

  bool operator==(const FileStamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

FileStamp StampOf(const std::string& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// What the server was last given for one file.
struct DocState {
  int version = 0;
  FileStamp stamp;
  std::size_t content_hash = 0;
};

void IgnoreSigpipeOnce() {
  // A server that died must give its writer a write error, not end the daemon.
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

class ServerImpl final : public Server {
 public:
  ServerImpl(Adapter adapter, std::string root, base::Child child, base::UniqueFd in,
             base::UniqueFd out)
      : adapter_(std::move(adapter)),
        root_(std::move(root)),
        child_(std::move(child)),
        stdin_(std::move(in)),
        stdout_(std::move(out)),
        writes_(base::WithCancel(base::Context::Background())),
        reads_(base::WithCancel(base::Context::Background())) {}
  ~ServerImpl() override { Stop(); }

  void StartReader() { reader_ = std::thread([this] { readLoop(); }); }

  base::Status initialize() {
    auto result = Request("initialize", InitializeParams(adapter_, root_, ::getpid()),
                          kInitializeTimeout);
    if (!result) return base::Wrap("initialize", std::move(result).error());
    Notify("initialized", nlohmann::json::object());
    return base::Ok();
  }

  base::Result<std::string> Request(const std::string& method, const nlohmann::json& params,
                                    nanoseconds timeout) override {
    std::int64_t id = ++req_id_;
    std::promise<base::Result<std::string>> answer;
    auto future = answer.get_future();
    {
      std::lock_guard lock(mu_);
      if (reader_done_) return base::Error(ExitedText(method));
      pending_.emplace(id, Pending{method, std::move(answer)});
    }
    nlohmann::json msg = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
    if (auto st = send(msg, base::Clock::now() + timeout); !st) {
      (void)Forget(id);
      if (Exited()) return base::Wrap(ExitedText(method), std::move(st).error());
      return st.error();
    }
    if (future.wait_for(timeout) == std::future_status::ready) return future.get();
    // When the reader took the entry first, its answer is on the way.
    if (!Forget(id)) return future.get();
    return base::Errorf("{}: timeout after {}", method, base::DurationText(timeout));
  }

  void Notify(const std::string& method, const std::optional<nlohmann::json>& params) override {
    nlohmann::json msg = {{"jsonrpc", "2.0"}, {"method", method}};
    if (params) msg["params"] = *params;
    (void)send(msg, base::Clock::now() + kNotifyWriteLimit);
  }

  void EnsureOpen(const std::string& file) override {
    // Held across reading and sending, so versions go out in order and no
    // request for this file overtakes its announcement. The reader never
    // takes this lock.
    std::lock_guard lock(docs_mu_);
    auto it = docs_.find(file);
    FileStamp stamp = StampOf(file);
    if (it != docs_.end() && it->second.stamp == stamp) return;
    // An unreadable file is announced with empty text.
    auto read = base::ReadFile(file);
    std::string text = read ? std::move(*read) : std::string();
    std::size_t hash = std::hash<std::string>{}(text);
    if (it == docs_.end()) {
      docs_[file] = {1, stamp, hash};
      Notify("textDocument/didOpen",
             nlohmann::json{{"textDocument",
                             {{"uri", FileURI(file)},
                              {"languageId", LanguageID(file)},
                              {"version", 1},
                              {"text", text}}}});
    } else {
      DocState& doc = it->second;
      doc.stamp = stamp;
      if (doc.content_hash == hash) return;  // touched, not changed
      doc.content_hash = hash;
      ++doc.version;
      Notify("textDocument/didChange",
             nlohmann::json{{"textDocument", {{"uri", FileURI(file)}, {"version", doc.version}}},
                            {"contentChanges", nlohmann::json::array({{{"text", text}}})}});
    }
    std::this_thread::sleep_for(kAnnouncePause);
  }

  std::optional<std::string> Diagnostics(const std::string& uri) override {
    std::lock_guard lock(mu_);
    auto it = diags_.find(uri);
    if (it == diags_.end()) return std::nullopt;
    return it->second;
  }

  bool Exited() const override {
    {
      std::lock_guard lock(mu_);
      if (reader_done_) return true;
    }
    pollfd ended{child_.pidfd(), POLLIN, 0};  // readable once the process has ended
    return ::poll(&ended, 1, 0) > 0;
  }

  pid_t Pid() const override { return child_.pid(); }

  void Stop() override {
    std::call_once(stopped_, [this] {
      if (reader_.joinable()) {
        (void)Request("shutdown", nlohmann::json::object(), kShutdownTimeout);
        Notify("exit", std::nullopt);
      }
      writes_.second();  // frees a writer stuck on a full pipe, so the lock comes free
      {
        std::lock_guard lock(write_mu_);
        stdin_.reset();
      }
      auto [wait_ctx, cancel] = base::WithTimeout(base::Context::Background(), kKillDelay);
      if (!child_.Wait(wait_ctx)) {
        (void)child_.SignalGroup(SIGKILL);
        (void)child_.Wait(base::Context::Background());
      }
      cancel();
      reads_.second();  // in case something else still holds the output open
      if (reader_.joinable()) reader_.join();
    });
  }

 private:
  std::string ExitedText(const std::string& method) const {
    return method + ": language server " + adapter_.Name + " exited";
  }

  // Removes a waiting request; false when the reader already took it.
  bool Forget(std::int64_t id) {
    std::lock_guard lock(mu_);
    return pending_.erase(id) > 0;
  }

  // Writes one framed message; whole messages never interleave. A message
  // cut short leaves the stream unreadable, so the server is killed.
  base::Status send(const nlohmann::json& msg, base::Clock::time_point deadline) {
    std::string body =
        msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string framed = FrameMessage(body);
    std::unique_lock lock(write_mu_, std::defer_lock);
    if (!lock.try_lock_until(deadline)) return base::Error("write: input pipe busy");
    if (!stdin_) return base::Error("write: input pipe closed");
    auto st = base::WriteAll(writes_.first, stdin_.get(), framed, deadline);
    if (!st) (void)child_.SignalGroup(SIGKILL);
    return st;
  }

  void readLoop() {
    FrameReader reader(reads_.first, stdout_.get());
    for (;;) {
      auto body = reader.Next();
      if (!body) break;
      Dispatch(*body);
    }
    std::map<std::int64_t, Pending> orphans;
    {
      std::lock_guard lock(mu_);
      reader_done_ = true;
      orphans.swap(pending_);
    }
    // Nobody answers these any more: tell the waiting requests now.
    for (auto& [id, p] : orphans) p.answer.set_value(base::Error(ExitedText(p.method)));
  }

  void Dispatch(const std::string& body) {
    Incoming msg = DecodeIncoming(body);
    if (std::optional<Answer> answer = AnswerOf(msg)) {
      std::optional<std::promise<base::Result<std::string>>> waiter;
      {
        std::lock_guard lock(mu_);
        auto it = pending_.find(answer->id);
        if (it == pending_.end()) return;  // timed out or unknown: dropped
        waiter.emplace(std::move(it->second.answer));
        pending_.erase(it);
      }
      waiter->set_value(std::move(answer->result));
      return;
    }
    if (std::optional<PublishedDiagnostics> published = DiagnosticsOf(msg)) {
      std::lock_guard lock(mu_);
      diags_[published->Uri] = std::move(published->Diagnostics.text);
    }
    // Everything else (logs, progress, the server's own requests) is dropped.
  }

  const Adapter adapter_;
  const std::string root_;
  base::Child child_;  // its own process group, killed as a whole
  base::UniqueFd stdin_;   // guarded by write_mu_
  base::UniqueFd stdout_;  // read only by the reader thread
  // Cancelled by Stop: writes_ frees a writer stuck on a full pipe, reads_
  // ends the reader if something still holds the server's output open.
  std::pair<base::Context, base::CancelFunc> writes_, reads_;

  std::atomic<std::int64_t> req_id_{0};
  // Guards pending_, diags_ and reader_done_; held for single table operations only.
  mutable std::mutex mu_;
  struct Pending {
    std::string method;
    std::promise<base::Result<std::string>> answer;  // room for exactly one answer
  };
  std::map<std::int64_t, Pending> pending_;
  std::map<std::string, std::string> diags_;
  bool reader_done_ = false;
  // Serialises whole messages on stdin_. Separate from mu_, so the reader can
  // route answers while a writer waits for room in a full pipe.
  std::timed_mutex write_mu_;
  // Guards docs_: files announced and what they were last given.
  std::mutex docs_mu_;
  std::map<std::string, DocState> docs_;

  std::thread reader_;
  std::once_flag stopped_;
};

}  // namespace

nlohmann::json InitializeParams(const Adapter& adapter, const std::string& root, pid_t pid) {
  nlohmann::json params = {
      {"processId", pid},
      {"rootUri", FileURI(root)},
      {"rootPath", root},
      {"capabilities",
       {{"textDocument",
         {{"definition", {{"linkSupport", true}}},
          {"references", nlohmann::json::object()},
          {"hover", {{"contentFormat", {"plaintext", "markdown"}}}},
          {"rename", {{"prepareSupport", true}}},
          {"documentSymbol", {{"hierarchicalDocumentSymbolSupport", true}}},
          {"completion", {{"completionItem", {{"snippetSupport", false}}}}},
          {"publishDiagnostics", nlohmann::json::object()}}},
        {"workspace", {{"workspaceFolders", true}, {"symbol", nlohmann::json::object()}}}}},
      {"workspaceFolders", nlohmann::json::array({{{"uri", FileURI(root)}, {"name", BaseName(root)}}})},
  };
  if (adapter.InitOptions) params["initializationOptions"] = *adapter.InitOptions;
  return params;
}

base::Result<std::shared_ptr<Server>> StartServer(const Adapter& adapter, const std::string& root) {
  IgnoreSigpipeOnce();
  base::SpawnOptions opts;
  opts.argv = adapter.Cmd;
  opts.dir = root;
  opts.stdin_mode = base::StreamMode::kPipe;
  opts.stdout_mode = base::StreamMode::kPipe;
  auto child = base::Spawn(std::move(opts));
  if (!child) return child.error();
  base::UniqueFd in = std::move(child->stdin_pipe());
  base::UniqueFd out = std::move(child->stdout_pipe());
  if (auto st = base::SetNonBlocking(in.get()); !st) return st.error();
  auto server = std::make_shared<ServerImpl>(adapter, root, std::move(*child), std::move(in),
                                             std::move(out));
  server->StartReader();
  if (auto st = server->initialize(); !st) {
    server->Stop();
    return st.error();
  }
  return std::shared_ptr<Server>(std::move(server));
}

}  // namespace lsp
