/*
 * Runs a child process with optional input text and an output sink, using one poll loop instead of
 * helper threads. Start spawns the child and ties cancellation to the context; Wait then
 * alternates NextTurn, which lists the descriptors and timeout to poll, with HandleTurn, which
 * acts on what became ready. The loop ends once the process has been reaped and its output pipe is
 * closed, by end of file, an error or the grace period. Other threads may change the grace period,
 * remove the cancel hook or read the exit status, so those fields are under mu_.
 */
#include "base/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>

#include "base/wait.h"

namespace base {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// Writes to a pipe whose reader is gone without SIGPIPE reaching the
// process: the signal is blocked for the write and a pending one consumed.
ssize_t WriteNoSigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  ssize_t n = ::write(fd, data, size);
  // Kept because the signal calls below may change errno, and FeedInput decides by it whether to
  // retry.
  int err = errno;
  if (n < 0 && err == EPIPE) {
    timespec zero{};
    while (::sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  // The old mask comes back only after the pending signal is consumed; unblocking earlier would
  // deliver it.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return n;
}

class CommandImpl final : public Command, public std::enable_shared_from_this<CommandImpl> {
 public:
  CommandImpl(Child child, CommandOptions opts)
      : child_(std::move(child)),
        output_(opts.output),
        stdin_text_(std::move(opts.stdin_text)),
        cancel_(std::move(opts.cancel)),
        grace_(opts.grace),
        wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  void ArmCancel(const Context& ctx) {
    // A weak pointer, since hook_ is a member and a strong one would let the command keep itself
    // alive. It needs an existing shared_ptr, so this cannot run from the constructor.
    std::weak_ptr<CommandImpl> weak = weak_from_this();
    hook_ = AfterFunc(ctx, [weak] {
      if (auto self = weak.lock()) self->RunCancel();
    });
  }

  pid_t pid() const override { return child_.pid(); }

  Status Wait() override;
  CommandTurn NextTurn() override;
  std::optional<Status> HandleTurn(const CommandTurn& turn, std::span<char> buf) override;

  ExitStatus exit_status() const override {
    std::lock_guard lock(mu_);
    return status_;
  }

  void RemoveCancelHook() override {
    std::lock_guard lock(mu_);
    hook_.Stop();
    // Covers a hook that has already started when Stop is called: RunCancel checks this flag under
    // the lock and returns.
    hook_removed_ = true;
  }

  void SetGracePeriod(Clock::duration grace) override {
    {
      std::lock_guard lock(mu_);
      grace_ = grace;
    }
    std::uint64_t one = 1;
    // Wakes a poll that sleeps with a timeout worked out from the old period, so that NextTurn
    // computes a new one.
    [[maybe_unused]] auto n = ::write(wake_.get(), &one, sizeof one);
  }

  Status SignalGroup(int sig) override { return child_.SignalGroup(sig); }

 private:
  void RunCancel() {
    {
      std::lock_guard lock(mu_);
      if (hook_removed_) return;
    }
    // Runs after the lock is released, so the callback may itself call RemoveCancelHook or
    // SetGracePeriod without deadlock.
    if (cancel_) {
      cancel_();
    } else {
      (void)child_.SignalGroup(SIGKILL);  // fails only once reaped: nothing left to stop
    }
  }

  void ReadOutput(std::span<char> buf);
  void FeedInput(short revents);
  Status Finish();

  Clock::duration Grace() const {
    std::lock_guard lock(mu_);
    return grace_;
  }

  Child child_;
  Writer* output_;
  std::string stdin_text_;
  std::function<void()> cancel_;

  mutable std::mutex mu_;  // guards hook_, hook_removed_, grace_ and status_
  AfterFuncHandle hook_;
  bool hook_removed_ = false;
  // Counted from the exit of the process; zero or less sets no limit on waiting for the output to
  // close.
  Clock::duration grace_;
  ExitStatus status_;

  UniqueFd wake_;  // written when the grace period changes

  // The wait loop's own state, touched only by the thread running it.
  std::size_t fed_ = 0;  // bytes of stdin_text_ written
  bool exited_ = false;
  Clock::time_point exit_time_;
  std::optional<Error> output_error_;
  bool grace_expired_ = false;
};

Status CommandImpl::Wait() {
  // Left uninitialised: only the bytes read become resident.
  std::unique_ptr<char[]> buf(new char[kReadChunk]);
  for (;;) {
    CommandTurn turn = NextTurn();
    if (::poll(turn.fds, static_cast<nfds_t>(turn.count), turn.timeout_ms) < 0) {
      // Goes back to NextTurn instead of repeating the poll, as time has passed and the remaining
      // grace may be shorter.
      if (errno == EINTR) continue;
      return ErrnoError("poll", errno);
    }
    if (auto done = HandleTurn(turn, std::span<char>(buf.get(), kReadChunk))) return *done;
  }
}

CommandTurn CommandImpl::NextTurn() {
  UniqueFd& out = child_.stdout_pipe();
  UniqueFd& in = child_.stdin_pipe();
  CommandTurn turn;
  if (exited_ && out.valid()) {
    auto grace = Grace();
    if (grace > Clock::duration::zero()) {
      // Rounded up so that 0.4 ms left becomes a 1 ms wait; rounding down would give 0 and end the
      // period early.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(exit_time_ + grace - Clock::now());
      if (left.count() <= 0) {
        // A background process still holds the output open; stop waiting.
        out.reset();
        grace_expired_ = true;
      } else {
        turn.timeout_ms = static_cast<int>(left.count());
      }
    }
  }
  // Also reached when the grace period ran out just above, as `out` is then closed.
  if (exited_ && !out.valid()) turn.timeout_ms = 0;  // finished: HandleTurn gives the result
  turn.fds[turn.count++] = {wake_.get(), POLLIN, 0};
  // Left out after the exit because a pidfd stays readable once its process has ended, and poll
  // would keep returning at once.
  if (!exited_) turn.fds[turn.count++] = {child_.pidfd(), POLLIN, 0};
  if (out.valid()) turn.fds[turn.count++] = {out.get(), POLLIN, 0};
  if (in.valid()) turn.fds[turn.count++] = {in.get(), POLLOUT, 0};
  return turn;
}

std::optional<Status> CommandImpl::HandleTurn(const CommandTurn& turn, std::span<char> buf) {
  UniqueFd& out = child_.stdout_pipe();
  UniqueFd& in = child_.stdin_pipe();
  for (int i = 0; i < turn.count; ++i) {
    // An earlier entry of the same turn may have closed a later one's pipe: the exit closes stdin,
    // whose entry comes after it. The valid() checks make such an entry match nothing.
    const pollfd& p = turn.fds[i];
    if (!p.revents) continue;
    if (p.fd == wake_.get()) {
      std::uint64_t count;
      [[maybe_unused]] auto r = ::read(wake_.get(), &count, sizeof count);
    } else if (out.valid() && p.fd == out.get()) {
      ReadOutput(buf);
    } else if (in.valid() && p.fd == in.get()) {
      FeedInput(p.revents);
    } else if (!exited_ && p.fd == child_.pidfd()) {
      auto got = child_.TryWait();
      if (!got) return got.error();
      if (got->has_value()) {
        exited_ = true;
        exit_time_ = Clock::now();
        in.reset();
        std::lock_guard lock(mu_);
        status_ = **got;
      }
    }
  }
  // An exit alone is not enough, since output may still be in the pipe or come from a background
  // process.
  if (!exited_ || out.valid()) return std::nullopt;
  return Finish();
}

void CommandImpl::ReadOutput(std::span<char> buf) {
  UniqueFd& out = child_.stdout_pipe();
  ssize_t got = ::read(out.get(), buf.data(), buf.size());
  if (got > 0) {
    if (output_ && !output_error_) {
      if (auto st = output_->Write(std::string_view(buf.data(), static_cast<std::size_t>(got)));
          !st) {
        // The sink gave up: close the pipe as if the reader had gone.
        output_error_ = st.error();
        out.reset();
      }
    }
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    // Zero bytes mean that no writer is left. EINTR and EAGAIN keep the pipe open for the next
    // turn.
    out.reset();
  }
}

void CommandImpl::FeedInput(short revents) {
  UniqueFd& in = child_.stdin_pipe();
  if (revents & (POLLERR | POLLHUP)) {
    in.reset();
    return;
  }
  // Offers what is left: if 65536 of 100000 bytes were taken, the next turn offers the other
  // 34464.
  ssize_t put = WriteNoSigpipe(in.get(), stdin_text_.data() + fed_, stdin_text_.size() - fed_);
  if (put > 0) fed_ += static_cast<std::size_t>(put);
  if ((put < 0 && errno != EAGAIN && errno != EINTR) || fed_ == stdin_text_.size()) {
    in.reset();  // done, or the command stopped reading: neither is an error
  }
}

Status CommandImpl::Finish() {
  ExitStatus status;
  {
    std::lock_guard lock(mu_);
    hook_.Stop();
    hook_removed_ = true;
    status = status_;
  }
  // A failed exit status comes before a sink error, and that before an expired grace period, so
  // only the first that applies is reported.
  if (!status.success()) return Error(status.Text());
  if (output_error_) return *output_error_;
  if (grace_expired_) return Error("output still open after the process ended (grace period expired)");
  return Ok();
}

}  // namespace

Result<std::shared_ptr<Command>> Command::Start(const Context& ctx, CommandOptions opts) {
  if (auto err = ctx.Err()) return *err;
  SpawnOptions spawn;
  spawn.argv = std::move(opts.argv);
  spawn.dir = std::move(opts.dir);
  spawn.env = std::move(opts.env);
  // Decided before opts is moved into the command below, which takes the text with it.
  spawn.stdin_mode = opts.stdin_text.empty() ? StreamMode::kNull : StreamMode::kPipe;
  spawn.stdout_mode = opts.output ? StreamMode::kPipe : StreamMode::kNull;
  spawn.stderr_to_stdout = true;
  spawn.group = opts.group;
  auto child = Spawn(std::move(spawn));
  if (!child) return child.error();
  for (UniqueFd* fd : {&child->stdin_pipe(), &child->stdout_pipe()}) {
    if (fd->valid()) {
      // A blocking write of long input could stall the loop while the command itself waits for its
      // output to be read.
      if (auto st = SetNonBlocking(fd->get()); !st) return st.error();
    }
  }
  auto cmd = std::make_shared<CommandImpl>(std::move(*child), std::move(opts));
  cmd->ArmCancel(ctx);
  return std::shared_ptr<Command>(std::move(cmd));
}

}  // namespace base
