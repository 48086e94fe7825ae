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

  void StopAccepting() override {
    std::unique_lock lock(mu_);
    closed_ = true;
    changed_.wait(lock, [this] { return waiting_ == 0; });
  }

  void Wait() override {
    StopAccepting();
    std::unique_lock lock(mu_);
    changed_.wait(lock, [this] { return alive_ == 0; });
  }

 private:
  void Run() {
    for (;;) {
      {
        std::lock_guard lock(mu_);
        if (closed_) {
          Leave(lock);
          return End(lock);
        }
      }
      // Once the context is done this still takes the connections already
      // queued, and then fails.
      auto conn = base::AcceptUnix(ctx_, listen_fd_);
      const base::Clock::time_point accepted = base::Clock::now();
      bool start_another = false;
      bool report = false;
      {
        std::lock_guard lock(mu_);
        Leave(lock);
        if (!conn) {
          report = !ctx_.Done() && !reported_;
          reported_ = reported_ || report;
          End(lock);
        } else {
          // Nobody would accept while this task serves: another one takes over.
          start_another = waiting_ == 0;
        }
      }
      if (!conn) {
        if (report) failed_();
        return;
      }
      if (start_another) StartTask();
      serve_(std::move(*conn), accepted);
      std::lock_guard lock(mu_);
      if (waiting_ >= kMaxWaiting) return End(lock);  // enough tasks wait already
      ++waiting_;
    }
  }

  // A task stops waiting in accept; called with `mu_` held.
  void Leave(const std::lock_guard<std::mutex>&) {
    if (--waiting_ == 0) changed_.notify_all();
  }
  // A task ends; called with `mu_` held, as the task's last step.
  void End(const std::lock_guard<std::mutex>&) {
    if (--alive_ == 0) changed_.notify_all();
  }

  const base::Context ctx_;
  const int listen_fd_;
  const Serve serve_;
  const std::function<void()> failed_;

  std::mutex mu_;  // guards waiting_, alive_, closed_ and reported_
  std::condition_variable changed_;  // waiting_ or alive_ reached 0
  int waiting_ = 0;  // tasks in accept or about to be
  int alive_ = 0;    // tasks started and not yet ended
  bool closed_ = false;  // StopAccepting was called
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
