#include "toolsrv/shell_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/command.h"
#include "detach/process.h"
#include "detach/ring_buffer.h"

namespace toolsrv {
namespace {

using namespace std::chrono_literals;

constexpr auto kGrace = 1s;
constexpr std::string_view kTruncatedNote = "\n[output truncated at 10MB]";

// The wait result, filled once by the waiting thread. A detached command
// installs a continuation that the waiting thread runs with the result.
class WaitResult {
 public:
  WaitResult() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  void Put(base::Status st) {
    std::function<void(const base::Status&)> then;
    {
      std::lock_guard lock(mu_);
      result_ = std::move(st);
      then = std::move(then_);
    }
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd_.get(), &one, sizeof one);
    if (then) then(*result_);
  }

  // Runs `fn` with the result: at once when it is there, else on the waiter.
  void Then(std::function<void(const base::Status&)> fn) {
    std::unique_lock lock(mu_);
    if (!result_) {
      then_ = std::move(fn);
      return;
    }
    auto result = *result_;
    lock.unlock();
    fn(result);
  }

  // Blocks until the result is there; for the paths that have seen its fd.
  base::Status Take() {
    pollfd p{fd_.get(), POLLIN, 0};
    while (::poll(&p, 1, -1) < 0) {
    }
    std::lock_guard lock(mu_);
    return *result_;
  }

  int fd() const { return fd_.get(); }

 private:
  std::mutex mu_;  // guards result_ and then_
  std::optional<base::Status> result_;
  std::function<void(const base::Status&)> then_;
  base::UniqueFd fd_;
};

base::Error TimeoutError(int timeout) {
  return base::Errorf("execution timeout after {} seconds", timeout);
}

// Empties the server's detach slot on every way out of a call.
class SlotGuard {
 public:
  explicit SlotGuard(DetachedTable& table) : table_(table) {}
  ~SlotGuard() { table_.ClearSlot(); }
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;

 private:
  DetachedTable& table_;
};

int ExitCodeOf(const base::Status& st, const base::Command& cmd) {
  if (st) return 0;
  auto es = cmd.exit_status();
  return es.signal == 0 && es.code > 0 ? es.code : -1;
}

std::string ErrorExcerpt(const std::string& output) {
  if (output.size() <= kErrorExcerpt) return output;
  return output.substr(0, kErrorExcerpt) +
         fmt::format("\n[...truncated {} bytes in error]", output.size() - kErrorExcerpt);
}

enum class Event { kDetach, kDone, kResult };

Event WaitForFirst(const detachSignal& sig, const base::Context& ctx, const WaitResult& result) {
  pollfd fds[3] = {{sig.fd(), POLLIN, 0}, {ctx.DoneFd(), POLLIN, 0}, {result.fd(), POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 3, -1) > 0) {
      if (fds[0].revents) return Event::kDetach;
      if (fds[1].revents) return Event::kDone;
      if (fds[2].revents) return Event::kResult;
    }
  }
}

}  // namespace

std::string commandLabel(const std::string& code) {
  std::string label = "bash -c " + code;
  if (label.size() > kLabelLimit) label = label.substr(0, kLabelLimit - 3) + "...";
  return label;
}

ExecResult runPrepared(const base::Context& ctx, PreparedCommand prepared,
                       limitedWriter::Stream stream, DetachedTable& table,
                       const DetachHooks& hooks) {
  auto [call_ctx, release] = prepared.timeout > 0
                                 ? base::WithTimeout(ctx, std::chrono::seconds(prepared.timeout))
                                 : base::WithCancel(ctx);
  auto buffer = std::make_shared<captureBuffer>(kOutputLimit + kTruncatedNote.size());
  auto sink = std::make_shared<limitedWriter>(buffer, kOutputLimit, std::move(stream));

  base::CommandOptions opts;
  opts.argv = std::move(prepared.argv);
  opts.dir = std::move(prepared.dir);
  opts.env = std::move(prepared.env);
  opts.stdin_text = std::move(prepared.stdin_text);
  opts.output = sink.get();
  opts.grace = kGrace;

  auto signal = std::make_shared<detachSignal>();
  table.SetSlot(signal);
  SlotGuard slot(table);

  auto started = base::Command::Start(call_ctx, std::move(opts));
  if (!started) {
    release();
    return {"", base::Wrap("execution failed", std::move(started).error())};
  }
  std::shared_ptr<base::Command> cmd = std::move(*started);
  if (prepared.detach) signal->TryRaise();

  auto result = std::make_shared<WaitResult>();
  // The sink rides along: after a hand-over it outlives this call.
  std::thread([cmd, sink, result] { result->Put(cmd->Wait()); }).detach();

  switch (WaitForFirst(*signal, call_ctx, *result)) {
    case Event::kDone: {
      bool timed_out = call_ctx.Err() && call_ctx.Err()->Is(base::DeadlineExceeded());
      release();
      (void)cmd->SignalGroup(SIGKILL);  // fails only when already reaped
      (void)result->Take();
      if (timed_out) return {buffer->Take(), TimeoutError(prepared.timeout)};
      return {buffer->Take(), base::Error("execution interrupted")};
    }
    case Event::kResult: {
      auto deadline = call_ctx.Deadline();
      bool deadline_passed = deadline && base::Clock::now() >= *deadline;
      release();
      auto st = result->Take();
      std::string output = buffer->Take();
      if (sink->truncated()) output += kTruncatedNote;
      if (deadline_passed) return {"", TimeoutError(prepared.timeout)};
      if (!st) {
        return {output, base::Errorf("execution failed: {}\nOutput: {}", st.error().text(),
                                     ErrorExcerpt(output))};
      }
      return {output, std::nullopt};
    }
    case Event::kDetach:
      break;
  }

  // The hand-over: from here neither the time-out nor a cancellation stops it.
  cmd->RemoveCancelHook();
  cmd->SetGracePeriod(base::Clock::duration::zero());
  release();
  auto label = commandLabel(prepared.code);
  auto ring = std::make_shared<detach::RingBuffer>(kRingSize);
  sink->Redirect(ring);
  const int pid = cmd->pid();
  auto record = std::make_shared<detach::Process>(pid, label, std::chrono::system_clock::now(),
                                                  ring, cmd);
  table.Append(record);
  result->Then([record, cmd, on_exit = hooks.on_exit](const base::Status& st) {
    int code = ExitCodeOf(st, *cmd);
    record->Finish(code);
    if (on_exit) on_exit(record->PID, code);
  });
  if (hooks.on_detach) hooks.on_detach(pid, label);
  return {buffer->Take() + fmt::format("\n[detached: pid {}]", pid), std::nullopt};
}

}  // namespace toolsrv
