// Whole-program figures of pelko-remote over pipes, each against a floor
// measured in the same run:
//   - "ping" round trip, one request at a time, against the same line
//     echoed by cat;
//   - pipelined "ping": the server's CPU time per request;
//   - resident memory while idle.
// Usage: bench_remote_roundtrip [round trips] [pipelined requests]
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/pelko-remote/remote_process.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using pelkotest::Launch;
using pelkotest::RemoteProcess;

const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n";

Launch Remote(const std::string& scratch) {
  Launch l;
  l.args = {"serve", "--cwd", scratch, "--tools", scratch};
  l.env = {{"HOME", scratch}, {"PELKO_CFG_PATH", scratch + "/cfg"}, {"TMPDIR", scratch}, {"PATH", "/usr/bin:/bin"}};
  return l;
}

Launch Cat() {
  Launch l;
  l.program = "/bin/cat";
  l.env = {{"PATH", "/usr/bin:/bin"}};
  return l;
}

// Mean microseconds per request for `n` strict request-answer turns.
double RoundTrip(const Launch& launch, int n) {
  RemoteProcess p(launch);
  for (int i = 0; i < 100; ++i) {  // warm up
    p.Send(kPing);
    if (!p.ReadLine()) abort();
  }
  auto start = Clock::now();
  for (int i = 0; i < n; ++i) {
    p.Send(kPing);
    if (!p.ReadLine()) abort();
  }
  auto took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  p.Wait();
  return took / n;
}

long RssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int turns = argc > 1 ? atoi(argv[1]) : 20000;
  const int pipelined = argc > 2 ? atoi(argv[2]) : 200000;
  const test_support::TempDir dir("pelko-bench.");
  const std::string& scratch = dir.path();

  // Alternate the two, three rounds each, and keep the best of each.
  std::vector<double> remote, floor;
  for (int round = 0; round < 3; ++round) {
    floor.push_back(RoundTrip(Cat(), turns));
    remote.push_back(RoundTrip(Remote(scratch), turns));
  }
  double best_remote = *std::min_element(remote.begin(), remote.end());
  double best_floor = *std::min_element(floor.begin(), floor.end());
  printf("ping round trip: pelko-remote %.2f us, cat %.2f us, ratio %.2f (target <= 1.5)\n", best_remote,
         best_floor, best_remote / best_floor);

  {
    RemoteProcess p(Remote(scratch));
    std::string batch;
    for (int i = 0; i < 1000; ++i) batch += kPing;
    std::thread writer([&] {
      for (int i = 0; i < pipelined / 1000; ++i) p.Send(batch);
    });
    for (int i = 0; i < pipelined / 1000 * 1000; ++i) {
      if (!p.ReadLine()) abort();
    }
    writer.join();
    p.Wait();
    printf("pipelined ping: %d requests, server CPU %.3f us per request (target <= 3)\n", pipelined,
           static_cast<double>(p.CpuTime().count()) / pipelined);
  }

  {
    RemoteProcess p(Remote(scratch));
    p.Send(kPing);
    if (!p.ReadLine()) abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    printf("idle resident memory: %ld KiB (target <= 8192)\n", RssKiB(p.pid()));
    p.Wait();
  }
  return 0;
}
