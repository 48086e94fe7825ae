// The Linux side of Child: posix_spawn with a clean slate, pidfd_open and
// waitid(P_PIDFD).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "base/look_path.h"
#include "base/process.h"
#include "base/wait.h"

extern char** environ;

namespace base {

struct Child::State {
  pid_t pid = -1;
  UniqueFd pidfd;
  UniqueFd stdin_pipe, stdout_pipe, stderr_pipe;

  std::mutex mu;  // guards reaped, status and released
  bool reaped = false;
  bool released = false;
  ExitStatus status;

  // Reaps without blocking; call with `mu` held.
  Result<std::optional<ExitStatus>> TryReapLocked() {
    if (reaped) return std::optional<ExitStatus>(status);
    siginfo_t info{};
    for (;;) {
      if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd.get()), &info,
                   WEXITED | WNOHANG) == 0) {
        break;
      }
      if (errno == EINTR) continue;
      return ErrnoError("waitid", errno);
    }
    if (info.si_pid == 0) return std::optional<ExitStatus>();
    reaped = true;
    switch (info.si_code) {
      case CLD_EXITED:
        status.code = info.si_status;
        break;
      case CLD_DUMPED:
        status.core_dumped = true;
        [[fallthrough]];
      default:
        status.signal = info.si_status;
        break;
    }
    return std::optional<ExitStatus>(status);
  }
};

Child::Child(std::unique_ptr<State> s) : s_(std::move(s)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;

Child::~Child() {
  if (!s_) return;
  std::lock_guard lock(s_->mu);
  if (s_->reaped || s_->released) return;
  // An abandoned child must not outlive its owner: kill its group and reap it.
  ::kill(-s_->pid, SIGKILL);
  siginfo_t info{};
  while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(s_->pidfd.get()), &info,
                  WEXITED) < 0 &&
         errno == EINTR) {
  }
}

pid_t Child::pid() const { return s_->pid; }
int Child::pidfd() const { return s_->pidfd.get(); }
UniqueFd& Child::stdin_pipe() { return s_->stdin_pipe; }
UniqueFd& Child::stdout_pipe() { return s_->stdout_pipe; }
UniqueFd& Child::stderr_pipe() { return s_->stderr_pipe; }

Status Child::SignalGroup(int sig) {
  std::lock_guard lock(s_->mu);
  // Holding `mu` keeps the reaper out, so the group id still names our child.
  if (s_->reaped) return ErrnoError("kill", ESRCH);
  if (::kill(-s_->pid, sig) < 0) return ErrnoError("kill", errno);
  return Ok();
}

Result<std::optional<ExitStatus>> Child::TryWait() {
  std::lock_guard lock(s_->mu);
  return s_->TryReapLocked();
}

Result<ExitStatus> Child::Wait(const Context& ctx) {
  for (;;) {
    {
      auto got = TryWait();
      if (!got) return got.error();
      if (got->has_value()) return **got;
    }
    auto ready = WaitFd(ctx, s_->pidfd.get(), POLLIN);
    if (!ready) return ready.error();
  }
}

void Child::Release() {
  State* raw = s_.get();
  {
    std::lock_guard lock(raw->mu);
    if (raw->reaped) return;
    raw->released = true;
  }
  // The state moves into the reaper, so the pidfd stays open until the end.
  std::thread([s = std::shared_ptr<State>(std::move(s_))] {
    siginfo_t info{};
    while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(s->pidfd.get()), &info,
                    WEXITED) < 0 &&
           errno == EINTR) {
    }
  }).detach();
}

namespace {

// A pipe whose ends are both close-on-exec and above the standard streams,
// so that the child's dup2 onto 0..2 always clears close-on-exec.
Result<std::pair<UniqueFd, UniqueFd>> MakePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) < 0) return ErrnoError("pipe2", errno);
  UniqueFd ends[2] = {UniqueFd(fds[0]), UniqueFd(fds[1])};
  for (auto& end : ends) {
    if (end.get() > 2) continue;
    int moved = ::fcntl(end.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return ErrnoError("fcntl F_DUPFD_CLOEXEC", errno);
    end.reset(moved);
  }
  return std::pair{std::move(ends[0]), std::move(ends[1])};
}

// posix_spawn's file actions and attributes, released on every way out.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

Status Check(int rc, std::string_view what) {
  if (rc != 0) return ErrnoError(what, rc);
  return Ok();
}

// Connects child descriptor `target` as `mode` says; `pipe_end` receives the
// parent's end of a pipe. `child_keep` holds the child's end until spawn.
Status ConnectStream(SpawnSetup& setup, int target, StreamMode mode, UniqueFd& pipe_end,
                     std::vector<UniqueFd>& child_keep) {
  switch (mode) {
    case StreamMode::kInherit:
      return Ok();
    case StreamMode::kNull:
      return Check(::posix_spawn_file_actions_addopen(setup.actions(), target, "/dev/null",
                                                      target == 0 ? O_RDONLY : O_WRONLY, 0),
                   "posix_spawn_file_actions_addopen");
    case StreamMode::kPipe: {
      auto p = MakePipe();
      if (!p) return p.error();
      auto& [r, w] = *p;
      UniqueFd child_end = target == 0 ? std::move(r) : std::move(w);
      pipe_end = target == 0 ? std::move(w) : std::move(r);
      auto st = Check(::posix_spawn_file_actions_adddup2(setup.actions(), child_end.get(), target),
                      "posix_spawn_file_actions_adddup2");
      child_keep.push_back(std::move(child_end));
      return st;
    }
  }
  return Ok();
}

Error StartError(const SpawnOptions& opts, const std::string& path, int err) {
  // posix_spawn reports one errno for every step; a missing directory is the
  // common cause worth naming.
  if (!opts.dir.empty()) {
    struct stat st {};
    if (::stat(opts.dir.c_str(), &st) < 0) return ErrnoError("chdir " + opts.dir, errno);
    if (!S_ISDIR(st.st_mode)) return ErrnoError("chdir " + opts.dir, ENOTDIR);
  }
  return ErrnoError("fork/exec " + path, err);
}

}  // namespace

Result<Child> Spawn(SpawnOptions opts) {
  if (opts.argv.empty()) return Error("spawn: empty argument list");
  auto path = LookPath(opts.argv[0]);
  if (!path) return path.error();

  auto state = std::make_unique<Child::State>();
  SpawnSetup setup;
  std::vector<UniqueFd> child_ends;
  if (auto st = ConnectStream(setup, 0, opts.stdin_mode, state->stdin_pipe, child_ends); !st) {
    return st.error();
  }
  if (auto st = ConnectStream(setup, 1, opts.stdout_mode, state->stdout_pipe, child_ends); !st) {
    return st.error();
  }
  if (opts.stderr_to_stdout) {
    if (auto st = Check(::posix_spawn_file_actions_adddup2(setup.actions(), 1, 2),
                        "posix_spawn_file_actions_adddup2");
        !st) {
      return st.error();
    }
  } else if (auto st = ConnectStream(setup, 2, opts.stderr_mode, state->stderr_pipe, child_ends);
             !st) {
    return st.error();
  }
  if (!opts.dir.empty()) {
    if (auto st = Check(::posix_spawn_file_actions_addchdir_np(setup.actions(), opts.dir.c_str()),
                        "posix_spawn_file_actions_addchdir_np");
        !st) {
      return st.error();
    }
  }
  // Belt and braces beside close-on-exec: descriptors opened by libraries
  // without it must not leak into the child either.
  if (auto st = Check(::posix_spawn_file_actions_addclosefrom_np(setup.actions(), 3),
                      "posix_spawn_file_actions_addclosefrom_np");
      !st) {
    return st.error();
  }

  // Our threads block SIGINT/SIGTERM for a signal queue and may ignore
  // SIGPIPE; the child starts with defaults and an empty mask instead.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  flags |= opts.group == ProcessGroup::kNewSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  if (auto st = Check(::posix_spawnattr_setflags(setup.attr(), flags), "posix_spawnattr_setflags");
      !st) {
    return st.error();
  }
  (void)::posix_spawnattr_setsigmask(setup.attr(), &none);
  (void)::posix_spawnattr_setsigdefault(setup.attr(), &all);
  (void)::posix_spawnattr_setpgroup(setup.attr(), 0);

  std::vector<char*> argv;
  for (auto& a : opts.argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  char** env = environ;
  if (opts.env) {
    for (auto& e : *opts.env) envp.push_back(e.data());
    envp.push_back(nullptr);
    env = envp.data();
  }

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, path->c_str(), setup.actions(), setup.attr(), argv.data(), env);
  if (rc != 0) return StartError(opts, *path, rc);
  child_ends.clear();
  state->pid = pid;

  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    int err = errno;
    ::kill(-pid, SIGKILL);
    int ignored;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    return ErrnoError("pidfd_open", err);
  }
  state->pidfd.reset(pidfd);  // pidfds are always close-on-exec
  return Child(std::move(state));
}

}  // namespace base
