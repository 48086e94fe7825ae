// Memory and load figures of pelko-remote: peak RSS while a command prints
// 1 GiB, the cost of 100 detached chatty commands, and 32 socket clients
// mixing "ping" and short "shell" calls. Prints one line per figure.
#include <dirent.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/pelko-remote-exec/harness.h"

namespace {

using namespace pelko_test;

// Finds the line that begins with the field name and a colon, then lets stol skip the blanks and
// stop at the unit, so "VmRSS:   5120 kB" gives 5120. The result is -1 when the file cannot be
// read or has no such line.
long StatusKiB(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Names that start with a dot are skipped, which leaves out "." and ".."; a directory that cannot
// be opened counts as 0.
int CountEntries(const std::string& dir) {
  int n = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n;
}

// Linux lists children per thread, each under the thread that created it, so the lists of all the
// tasks are added up.
int Children(pid_t pid) {
  int n = 0;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = ::opendir(tasks.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(tasks + "/" + e->d_name + "/children");
      for (std::string word; in >> word;) ++n;
    }
    ::closedir(d);
  }
  return n;
}

// Zero bytes are the worst case of the wire's escaping (\u0000, six bytes each).
void PeakRss(const char* what, const std::string& command) {
  Server server({.yolo = true});
  // VmHWM is a high-water mark, so reading it after the call still gives the peak reached during
  // it.
  auto bytes = server.stdio().CallRaw("shell", {{"command", command}}, 1);
  std::printf("1 GiB of %s printed: %zu bytes received, peak RSS %ld KiB\n", what, bytes,
              StatusKiB(server.pid(), "VmHWM"));
}

void DetachedCost() {
  Server server({.yolo = true, .socket = true});
  // A call occupies its connection until it is answered, so a starts the commands and b detaches
  // them.
  auto a = Stream::Dial(server.socket_path());
  auto b = Stream::Dial(server.socket_path());
  long before = StatusKiB(server.pid(), "VmRSS");
  const int kCount = 100;
  for (int i = 0; i < kCount; ++i) {
    a.Send({{"jsonrpc", "2.0"}, {"id", i}, {"method", "shell"},
            {"params", {{"command", "while :; do seq 1 2000; sleep 0.05; done"}}}});
    (void)a.Read();
    (void)b.Call("detach");
    // Output notifications carry no id; they are skipped until the answer to the shell request
    // arrives, which leaves a ready for the next round.
    while (auto msg = a.Read()) {
      if (!(*msg)["id"].is_null()) break;
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));  // every ring has wrapped by now
  long after = StatusKiB(server.pid(), "VmRSS");
  std::printf("100 detached: RSS %ld -> %ld KiB, %.1f KiB each, %d threads\n", before, after,
              static_cast<double>(after - before) / kCount,
              CountEntries("/proc/" + std::to_string(server.pid()) + "/task"));
  auto list = b.Call("list_detached").answer["result"];
  // The loops never end by themselves, so each listed one is killed with signal 9.
  for (const auto& rec : list) {
    (void)b.Call("signal_detached", {{"pid", rec["pid"]}, {"signal", 9}});
  }
}

void Load() {
  Server server({.socket = true});
  const std::string fds = "/proc/" + std::to_string(server.pid()) + "/fd";
  {
    // One connection and one command come before the baseline, so what the server sets up on first
    // use does not count as growth.
    auto warm = Stream::Dial(server.socket_path());
    (void)warm.Call("shell", {{"command", "true"}});
  }
  int fds_before = CountEntries(fds), kids_before = Children(server.pid());
  std::atomic<long> answered{0}, wrong{0};
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::vector<std::thread> clients;
  for (int c = 0; c < 32; ++c) {
    clients.emplace_back([&, c] {
      auto s = Stream::Dial(server.socket_path());
      for (int id = 1; std::chrono::steady_clock::now() < until; ++id) {
        // Every fourth request of a client is a shell call, and adding c staggers them: client 0
        // starts with id 4, client 1 with id 3.
        bool shell = (id + c) % 4 == 0;
        auto reply = shell ? s.Call("shell", {{"command", "echo " + std::to_string(id)}}, id)
                           : s.Call("ping", nullptr, id);
        // The answer must carry the request's id and the expected content; a shell call with id 8
        // must return "8\n".
        bool ok = reply.answer["id"] == id &&
                  (shell ? reply.answer["result"]["content"][0]["text"] == std::to_string(id) + "\n"
                         : reply.answer["result"] == "pong");
        // The conditional picks one of the two atomics, which all the client threads share, and
        // increments it.
        ++(ok ? answered : wrong);
      }
    });
  }
  for (auto& t : clients) t.join();
  // Gives the server a moment to drop the closed connections before descriptors and children are
  // counted again.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::printf("load: %ld answered, %ld wrong, %.0f requests/s; fds %d -> %d, children %d -> %d\n",
              answered.load(), wrong.load(), answered.load() / 30.0, fds_before, CountEntries(fds),
              kids_before, Children(server.pid()));
}

}  // namespace

int main() {
  // tr turns the zeros into x, so both runs print 1073741824 bytes (1 << 30) and differ only in
  // the byte value.
  PeakRss("'x'", "head -c 1073741824 /dev/zero | tr '\\0' x");
  PeakRss("zero bytes", "head -c 1073741824 /dev/zero");
  DetachedCost();
  Load();
}
