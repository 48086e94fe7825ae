/*
 * Starts a child with pipes on its standard streams and collects what it writes. The parent keeps
 * one end of each pipe: Send feeds the input, ReadLine takes lines out of the buffer out_, and
 * Wait closes the input, drains both outputs and reaps the child. What ReadLine left in out_ and
 * what Wait adds to it together form RestOfOutput(). status_ is set once the child is reaped, and
 * both Wait and the destructor go by it.
 */
#include "tests/pelko-remote/remote_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace pelkotest {

std::string RemoteBinary() {
  const char* dir = ::getenv("PELKO_BUILD_DIR");
  return std::string(dir ? dir : "build") + "/bin/pelko-remote";
}

RemoteProcess::RemoteProcess(const Launch& launch) {
  // A child that exits before reading its input must fail the write, not
  // end the test.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // Close-on-exec keeps the parent's ends out of the child; dup2 clears the flag on the copies at
  // 0, 1 and 2. A child holding the write end of its own input would never see it end.
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) {
    throw std::runtime_error("pipe2 failed");
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  if (!launch.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, launch.cwd.c_str());
  std::string binary = launch.program.empty() ? RemoteBinary() : launch.program;
  std::vector<std::string> argv_s = {binary};
  argv_s.insert(argv_s.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of argv_s, so that vector must be complete first: growing
  // it later could move them.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s;
  for (const auto& [k, v] : launch.env) env_s.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  int rc = ::posix_spawn(&pid_, binary.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_ = in[1];
  out_fd_ = out[0];
  err_fd_ = err[0];
  if (rc != 0) throw std::runtime_error("posix_spawn " + binary + " failed");
}

RemoteProcess::~RemoteProcess() {
  // Only an unreaped child is killed; after Wait the pid may belong to another process.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  for (int fd : {in_, out_fd_, err_fd_}) {
    if (fd >= 0) ::close(fd);
  }
}

void RemoteProcess::Send(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t n = ::write(in_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    // A child that is already gone (EPIPE) is no error here; the rest of the text is dropped.
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

void RemoteProcess::CloseInput() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

std::optional<std::string> RemoteProcess::ReadLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto nl = out_.find('\n'); nl != std::string::npos) {
      std::string line = out_.substr(0, nl);
      out_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (out_fd_ < 0 || left.count() <= 0) return std::nullopt;
    pollfd p{out_fd_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the deadline above decides.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(out_fd_, buf, sizeof buf);
    // At the end of the stream an unfinished line is not returned but stays in out_, where
    // RestOfOutput() shows it.
    if (n <= 0) return std::nullopt;
    out_.append(buf, static_cast<std::size_t>(n));
  }
}

void RemoteProcess::Signal(int sig) { ::kill(pid_, sig); }

int RemoteProcess::Wait() {
  if (status_) return *status_;
  CloseInput();
  // Drain both streams so the child never blocks on a full pipe.
  for (;;) {
    pollfd p[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    // Ends once both streams have reached end of file, which needs every holder of their write
    // ends to be gone. poll skips an entry whose fd is -1.
    if (out_fd_ < 0 && err_fd_ < 0) break;
    ::poll(p, 2, 10000);
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out_fd_ : err_fd_;
      if (fd < 0 || p[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? out_ : err_).append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fd);
        fd = -1;
      }
    }
  }
  int st = 0;
  rusage usage{};
  while (::wait4(pid_, &st, 0, &usage) < 0 && errno == EINTR) {
  }
  auto us = [](const timeval& t) { return std::chrono::microseconds(t.tv_sec * 1000000LL + t.tv_usec); };
  cpu_ = us(usage.ru_utime) + us(usage.ru_stime);
  // Exit status 2 gives 2; death by SIGKILL gives -1.
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return *status_;
}

Outcome RunRemote(const Launch& launch, const std::string& input) {
  RemoteProcess p(launch);
  p.Send(input);
  int status = p.Wait();
  return {status, p.RestOfOutput(), p.Stderr()};
}

}  // namespace pelkotest
