/*
 * Starts child processes and follows them to their end. Spawn collects streams, directory, signal
 * state and process group into posix_spawn attributes, then opens a pidfd, which lets Child poll
 * for the exit or wait for it together with a context. Each child leads its own group, and
 * KillGroup relies on that to reach its descendants in the group too.
 */
#include "tools/lsp/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/wait.h"

extern char** environ;

namespace lsp {
namespace {

// Frees the attributes on every return path of Spawn. Copying is ruled out because two copies
// would destroy the same objects.
class SpawnAttrs {
 public:
  SpawnAttrs() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnAttrs() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnAttrs(const SpawnAttrs&) = delete;
  SpawnAttrs& operator=(const SpawnAttrs&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
};

}  // namespace

// A pidfd becomes readable when its process ends. Polling with a zero timeout neither blocks nor
// reaps, so the status remains for Wait.
bool Child::Exited() const {
  if (reaped_) return true;
  pollfd p{pidfd_.get(), POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// waitpid can't be cancelled, so the context is waited on together with the pidfd first. If the
// context ends first, the child stays unreaped and Wait may be called again.
base::Result<int> Child::Wait(const base::Context& ctx) {
  if (reaped_) return base::Error("process already waited for");
  auto ready = base::WaitFd(ctx, pidfd_.get(), POLLIN);
  if (!ready) return ready.error();
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return base::ErrnoError("waitpid", errno);
  }
  reaped_ = true;
  return status;
}

// After reaping, the number may belong to another process, so nothing is sent. An empty Child has
// pid -1, which negated would address process 1.
void Child::KillGroup(int sig) const {
  if (!reaped_ && pid_ > 0) ::kill(-pid_, sig);
}

base::Result<Child> Spawn(const SpawnOptions& opts) {
  if (opts.argv.empty()) return base::Error("start: empty command");
  SpawnAttrs sa;
  base::UniqueFd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_fd) return base::ErrnoError("open /dev/null", errno);
  int streams[3] = {opts.stdin_fd, opts.stdout_fd, opts.stderr_fd};
  // Descriptors made by dup2 lack close-on-exec, so the child keeps its three streams while
  // null_fd itself closes at the exec.
  for (int target = 0; target < 3; ++target) {
    int src = streams[target] >= 0 ? streams[target] : null_fd.get();
    posix_spawn_file_actions_adddup2(&sa.actions, src, target);
  }
  if (!opts.cwd.empty()) posix_spawn_file_actions_addchdir_np(&sa.actions, opts.cwd.c_str());
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  flags |= opts.new_session ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  // Zero means the child's own pid: child 4312 leads group 4312. With a new session the flag is
  // absent and this value is unused.
  posix_spawnattr_setpgroup(&sa.attr, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The child starts with no signal blocked and every signal at its default,
  // whatever the daemon did with SIGPIPE, SIGINT and SIGTERM.
  posix_spawnattr_setsigmask(&sa.attr, &none);
  posix_spawnattr_setsigdefault(&sa.attr, &all);
  posix_spawnattr_setflags(&sa.attr, flags);

  // The pointers borrow from opts, which outlives the call.
  std::vector<char*> argv;
  for (const std::string& a : opts.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (opts.env) {
    for (const std::string& e : *opts.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, argv[0], &sa.actions, &sa.attr, argv.data(),
                          opts.env ? envp.data() : environ);
  // posix_spawnp returns its error code instead of setting errno.
  if (rc != 0) return base::ErrnoError("start " + opts.argv[0], rc);
  base::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd) {
    // Saved first, as the clean-up calls may overwrite errno. The child is already running and is
    // killed and reaped, so none is left behind.
    int err = errno;
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return base::ErrnoError("pidfd_open", err);
  }
  ::fcntl(pidfd.get(), F_SETFD, FD_CLOEXEC);
  return Child(pid, std::move(pidfd));
}

base::Result<Pipe> MakePipe() {
  int fds[2];
  // Setting the flag at creation keeps a spawn on another thread from inheriting an end, which
  // could delay end-of-file for the reader.
  if (::pipe2(fds, O_CLOEXEC) < 0) return base::ErrnoError("pipe", errno);
  return Pipe{base::UniqueFd(fds[0]), base::UniqueFd(fds[1])};
}

}  // namespace lsp
