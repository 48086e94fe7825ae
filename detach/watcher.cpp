/*
 * Runs the wait loops of many commands on one detached thread. Watch queues a command under the
 * lock and wakes the thread through an eventfd; the thread moves the queue into its own list, asks
 * each command for its descriptors and timeout, polls them all together and hands the results back
 * until the command reports its end.
 */
#include "detach/watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "base/fd.h"

namespace detach {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

struct Watched {
  std::shared_ptr<base::Command> cmd;
  std::function<void(const base::Status&)> finished;
  base::CommandTurn turn;
};

class Watcher {
 public:
  static Watcher& Get() {
    static auto* watcher = new Watcher();  // never destroyed: the thread outlives main
    return *watcher;
  }

  void Add(Watched w) {
    {
      std::lock_guard lock(mu_);
      arrived_.push_back(std::move(w));
    }
    // The eventfd stays readable until it is read, so a command added after the queue was drained
    // but before the poll still ends that poll at once.
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_.get(), &one, sizeof one);
  }

 private:
  Watcher() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    std::thread([this] { Run(); }).detach();
  }

  void Run() {
    // Left uninitialised: only the bytes read become resident.
    std::unique_ptr<char[]> buf(new char[kReadChunk]);
    std::vector<Watched> watched;  // owned by this thread
    std::vector<pollfd> fds;
    for (;;) {
      {
        std::lock_guard lock(mu_);
        for (auto& w : arrived_) watched.push_back(std::move(w));
        arrived_.clear();
      }
      fds.assign(1, pollfd{wake_.get(), POLLIN, 0});
      int timeout_ms = -1;
      for (auto& w : watched) {
        w.turn = w.cmd->NextTurn();
        fds.insert(fds.end(), w.turn.fds, w.turn.fds + w.turn.count);
        // A negative timeout means no limit, so the shortest of the others wins: -1, 500 and 200
        // give 200.
        if (w.turn.timeout_ms >= 0 && (timeout_ms < 0 || w.turn.timeout_ms < timeout_ms)) {
          timeout_ms = w.turn.timeout_ms;
        }
      }
      if (::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout_ms) < 0) continue;  // EINTR
      if (fds[0].revents) {
        std::uint64_t count;
        [[maybe_unused]] auto r = ::read(wake_.get(), &count, sizeof count);
      }
      // Slot 0 is the wake descriptor. The commands' slots follow in list order, so this walk must
      // consume them exactly as they were appended above.
      std::size_t at = 1;
      std::erase_if(watched, [&](Watched& w) {
        for (int i = 0; i < w.turn.count; ++i) w.turn.fds[i].revents = fds[at++].revents;
        auto done = w.cmd->HandleTurn(w.turn, std::span<char>(buf.get(), kReadChunk));
        if (!done) return false;
        w.finished(*done);
        return true;
      });
    }
  }

  base::UniqueFd wake_;  // written when a command arrives
  std::mutex mu_;        // guards arrived_
  std::vector<Watched> arrived_;
};

}  // namespace

void Watch(std::shared_ptr<base::Command> cmd, std::function<void(const base::Status&)> finished) {
  Watcher::Get().Add(Watched{std::move(cmd), std::move(finished), {}});
}

}  // namespace detach
