#include "cmd/pelko-remote/socket_mode.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <thread>

#include "base/unix_socket.h"

namespace pelkoremote {
namespace {

// Creates the folders of `dir` that are missing, each with mode 0700.
void MakeParents(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  std::string dir = path.substr(0, slash);
  for (std::size_t at = 1; at != std::string::npos;) {
    at = dir.find('/', at + 1);
    ::mkdir(dir.substr(0, at).c_str(), 0700);
  }
}

// The accepted connections whose loops are still running, and a count of
// running connection tasks that the listener waits on at the end.
class Connections {
 public:
  void Add(int fd) {
    std::lock_guard lock(mu_);
    activeConns_.push_back(fd);
    ++running_;
  }
  // The task for `fd` has ended: forget it, close it, count it down.
  void Done(int fd) {
    std::lock_guard lock(mu_);
    if (auto it = std::find(activeConns_.begin(), activeConns_.end(), fd); it != activeConns_.end()) {
      activeConns_.erase(it);
    }
    ::close(fd);
    if (--running_ == 0) idle_.notify_all();
  }
  // Ends every open connection. Shut down rather than closed: each descriptor
  // stays owned by its task, which closes it, so no number is reused early.
  void ShutdownAll() {
    std::lock_guard lock(mu_);
    for (int fd : activeConns_) ::shutdown(fd, SHUT_RDWR);
  }
  void WaitIdle() {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [&] { return running_ == 0; });
  }

 private:
  std::mutex mu_;  // guards activeConns_ and running_
  std::condition_variable idle_;
  std::list<int> activeConns_;
  int running_ = 0;
};

// The socket is private to its owner; a peer of another user is turned away
// before any request is read.
bool PeerAllowed(int fd) {
  auto cred = base::PeerCredentials(fd);
  if (!cred) {
    std::fprintf(stderr, "refused connection: %s\n", cred.error().text().c_str());
    return false;
  }
  if (cred->uid != ::geteuid()) {
    std::fprintf(stderr, "refused connection from uid %u (pid %d): not the server's user\n",
                 static_cast<unsigned>(cred->uid), static_cast<int>(cred->pid));
    return false;
  }
  return true;
}

}  // namespace

bool serveSocket(const Service& service, const std::string& path) {
  const base::Context& token = service.root;
  ::unlink(path.c_str());
  MakeParents(path);
  auto listener = base::ListenUnix(path, 0600);
  if (!listener) {
    std::fprintf(stderr, "listen %s: %s\n", path.c_str(), listener.error().text().c_str());
    return false;
  }
  std::fputs("PELKO_LISTEN_READY\n", stderr);
  std::fflush(stderr);

  Connections conns;
  std::thread watcher([&] {
    token.Wait();
    ::unlink(path.c_str());
    conns.ShutdownAll();
  });

  for (;;) {
    auto conn = base::AcceptUnix(token, listener->get());
    if (!conn) {
      if (token.Done()) break;
      // Out of descriptors and the like: try again, without spinning hot.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (!PeerAllowed(conn->get())) continue;  // closed as `conn` goes
    int fd = conn->release();
    conns.Add(fd);
    // A cancellation between accept and Add would miss the watcher's pass.
    if (token.Done()) ::shutdown(fd, SHUT_RDWR);
    std::thread([&service, &conns, fd] {
      serveRPC(service, fd, fd, service.root);
      conns.Done(fd);
    }).detach();
  }
  watcher.join();
  conns.WaitIdle();
  ::unlink(path.c_str());
  return true;
}

}  // namespace pelkoremote
