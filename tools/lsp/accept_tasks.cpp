#include "tools/lsp/accept_tasks.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/unix_socket.h"

namespace lsp {
namespace {

// Tasks that wait in accept at most. Two keep one lookup after another from
// starting a thread each; more would only wake for nothing.
constexpr int kMaxWaiting = 2;

class AcceptTasksImpl final : public AcceptTasks {
 public:
  AcceptTasksImpl(base::Context ctx, int listen_fd, Serve serve, std::function<void()> failed)
      : ctx_(std::move(ctx)),
        listen_fd_(listen_fd),
        serve_(std::move(serve)),
        failed_(std::move(failed)) {}
  ~AcceptTasksImpl() override { Wait(); }

  void StartTask() {
    {
      std::lock_guard lock(mu_);
      ++waiting_;
      ++alive_;
    }
    std::thread([this] { Run(); }).detach();
  }

  void Wait() override {
    std::unique_lock lock(mu_);
    ended_.wait(lock, [this] { return alive_ == 0; });
  }

 private:
  void Run() {
    for (;;) {
      // A connection still queued when the daemon stops is dropped with the
      // listener, not answered, so its client starts a new daemon.
      auto conn = ctx_.Done() ? base::Result<base::UniqueFd>(base::Canceled())
                              : base::AcceptUnix(ctx_, listen_fd_);
      const base::Clock::time_point accepted = base::Clock::now();
      bool start_another = false;
      bool report = false;
      {
        std::lock_guard lock(mu_);
        --waiting_;
        if (conn) {
          // Nobody would accept while this task serves: another one takes over.
          start_another = waiting_ == 0;
        } else {
          report = !ctx_.Done() && !reported_;
          reported_ = reported_ || report;
        }
      }
      if (!conn) {
        if (report) failed_();
        return End();
      }
      if (start_another) StartTask();
      serve_(std::move(*conn), accepted);
      {
        std::lock_guard lock(mu_);
        if (waiting_ < kMaxWaiting) {
          ++waiting_;
          continue;
        }
      }
      return End();  // enough tasks wait already
    }
  }

  void End() {
    std::lock_guard lock(mu_);
    if (--alive_ == 0) ended_.notify_all();
  }

  const base::Context ctx_;
  const int listen_fd_;
  const Serve serve_;
  const std::function<void()> failed_;

  std::mutex mu_;  // guards waiting_, alive_ and reported_
  std::condition_variable ended_;
  int waiting_ = 0;  // tasks in accept or about to be
  int alive_ = 0;    // tasks started and not yet ended
  bool reported_ = false;
};

}  // namespace

std::unique_ptr<AcceptTasks> AcceptTasks::Start(base::Context ctx, int listen_fd, Serve serve,
                                                std::function<void()> failed) {
  auto tasks = std::make_unique<AcceptTasksImpl>(std::move(ctx), listen_fd, std::move(serve),
                                                 std::move(failed));
  tasks->StartTask();
  return tasks;
}

}  // namespace lsp
