#include "base/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
  int err = errno;
  if (n < 0 && err == EPIPE) {
    timespec zero{};
    while (::sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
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
    std::weak_ptr<CommandImpl> weak = weak_from_this();
    hook_ = AfterFunc(ctx, [weak] {
      if (auto self = weak.lock()) self->RunCancel();
    });
  }

  pid_t pid() const override { return child_.pid(); }

  Status Wait() override;

  ExitStatus exit_status() const override {
    std::lock_guard lock(mu_);
    return status_;
  }

  void RemoveCancelHook() override {
    std::lock_guard lock(mu_);
    hook_.Stop();
    hook_removed_ = true;
  }

  void SetGracePeriod(Clock::duration grace) override {
    {
      std::lock_guard lock(mu_);
      grace_ = grace;
    }
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_.get(), &one, sizeof one);
  }

  Status SignalGroup(int sig) override { return child_.SignalGroup(sig); }

 private:
  void RunCancel() {
    {
      std::lock_guard lock(mu_);
      if (hook_removed_) return;
    }
    if (cancel_) {
      cancel_();
    } else {
      (void)child_.SignalGroup(SIGKILL);  // fails only once reaped: nothing left to stop
    }
  }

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
  Clock::duration grace_;
  ExitStatus status_;

  UniqueFd wake_;  // written when the grace period changes
};

Status CommandImpl::Wait() {
  UniqueFd& out = child_.stdout_pipe();
  UniqueFd& in = child_.stdin_pipe();
  std::size_t fed = 0;
  bool exited = false;
  Clock::time_point exit_time;
  std::optional<Error> output_error;
  bool grace_expired = false;
  std::string buf(kReadChunk, '\0');

  while (!exited || out.valid()) {
    pollfd fds[4];
    int n = 0;
    int wake_i = n++;
    fds[wake_i] = {wake_.get(), POLLIN, 0};
    int pid_i = -1, out_i = -1, in_i = -1;
    if (!exited) fds[pid_i = n++] = {child_.pidfd(), POLLIN, 0};
    if (out.valid()) fds[out_i = n++] = {out.get(), POLLIN, 0};
    if (in.valid()) fds[in_i = n++] = {in.get(), POLLOUT, 0};

    int timeout_ms = -1;
    if (exited) {
      auto grace = Grace();
      if (grace > Clock::duration::zero()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(exit_time + grace - Clock::now());
        if (left.count() <= 0) {
          // A background process still holds the output open; stop waiting.
          out.reset();
          grace_expired = true;
          continue;
        }
        timeout_ms = static_cast<int>(left.count());
      }
    }
    if (::poll(fds, static_cast<nfds_t>(n), timeout_ms) < 0) {
      if (errno == EINTR) continue;
      return ErrnoError("poll", errno);
    }
    if (fds[wake_i].revents) {
      std::uint64_t count;
      [[maybe_unused]] auto r = ::read(wake_.get(), &count, sizeof count);
    }
    if (out_i >= 0 && fds[out_i].revents) {
      ssize_t got = ::read(out.get(), buf.data(), buf.size());
      if (got > 0) {
        if (output_ && !output_error) {
          if (auto st = output_->Write(std::string_view(buf.data(), static_cast<std::size_t>(got)));
              !st) {
            // The sink gave up: close the pipe as if the reader had gone.
            output_error = st.error();
            out.reset();
          }
        }
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        out.reset();
      }
    }
    if (in_i >= 0 && fds[in_i].revents) {
      if (fds[in_i].revents & (POLLERR | POLLHUP)) {
        in.reset();
      } else {
        ssize_t put = WriteNoSigpipe(in.get(), stdin_text_.data() + fed, stdin_text_.size() - fed);
        if (put > 0) fed += static_cast<std::size_t>(put);
        if ((put < 0 && errno != EAGAIN && errno != EINTR) || fed == stdin_text_.size()) {
          in.reset();  // done, or the command stopped reading: neither is an error
        }
      }
    }
    if (pid_i >= 0 && fds[pid_i].revents) {
      auto got = child_.TryWait();
      if (!got) return got.error();
      if (got->has_value()) {
        exited = true;
        exit_time = Clock::now();
        in.reset();
        std::lock_guard lock(mu_);
        status_ = **got;
      }
    }
  }

  ExitStatus status;
  {
    std::lock_guard lock(mu_);
    hook_.Stop();
    hook_removed_ = true;
    status = status_;
  }
  if (!status.success()) return Error(status.Text());
  if (output_error) return *output_error;
  if (grace_expired) return Error("output still open after the process ended (grace period expired)");
  return Ok();
}

}  // namespace

Result<std::shared_ptr<Command>> Command::Start(const Context& ctx, CommandOptions opts) {
  if (auto err = ctx.Err()) return *err;
  SpawnOptions spawn;
  spawn.argv = std::move(opts.argv);
  spawn.dir = std::move(opts.dir);
  spawn.env = std::move(opts.env);
  spawn.stdin_mode = opts.stdin_text.empty() ? StreamMode::kNull : StreamMode::kPipe;
  spawn.stdout_mode = opts.output ? StreamMode::kPipe : StreamMode::kNull;
  spawn.stderr_to_stdout = true;
  spawn.group = opts.group;
  auto child = Spawn(std::move(spawn));
  if (!child) return child.error();
  for (UniqueFd* fd : {&child->stdin_pipe(), &child->stdout_pipe()}) {
    if (fd->valid()) {
      if (auto st = SetNonBlocking(fd->get()); !st) return st.error();
    }
  }
  auto cmd = std::make_shared<CommandImpl>(std::move(*child), std::move(opts));
  cmd->ArmCancel(ctx);
  return std::shared_ptr<Command>(std::move(cmd));
}

}  // namespace base
