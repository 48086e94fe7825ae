// "shell" against spawning the same command directly, and streaming 10 MiB
// through notifications against the same command into a drained pipe.
// PELKO_BUILD_DIR names the build (for pelko-remote and landrun).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "base/command.h"
#include "sandbox/landrun.h"
#include "tests/pelko-remote-exec/harness.h"

namespace {

using pelko_test::Server;
using pelko_test::ServerOptions;

class Discard : public base::Writer {
 public:
  base::Status Write(std::string_view data) override {
    if (bytes < 512) head.append(data.substr(0, 512));
    bytes += data.size();
    return base::Ok();
  }
  std::size_t bytes = 0;
  std::string head;  // the start of the output, for error reports
};

extern "C" char** environ;

void RunDirect(benchmark::State& state, std::vector<std::string> argv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (auto _ : state) {
    Discard sink;
    base::CommandOptions opts;
    opts.argv = argv;
    opts.env = env;
    opts.output = &sink;
    auto cmd = base::Command::Start(base::Context::Background(), opts);
    if (!cmd) {
      state.SkipWithError(cmd.error().text().c_str());
      break;
    }
    if (auto st = (*cmd)->Wait(); !st) {
      state.SkipWithError((st.error().text() + ": " + sink.head).c_str());
      break;
    }
    benchmark::DoNotOptimize(sink.bytes);
  }
}

void RunShell(benchmark::State& state, bool yolo, const std::string& command) {
  Server server(ServerOptions{.yolo = yolo});
  int id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(server.stdio().CallRaw("shell", {{"command", command}}, ++id));
  }
}

// The words the server builds for `command` with its default profile.
std::vector<std::string> LandrunWords(const Server& server, const std::string& command) {
  std::ifstream in(server.root() + "/cfg/sandbox/default.yaml");
  std::stringstream text;
  text << in.rdbuf();
  auto profile = sandbox::LoadSandbox(text.str());
  if (!profile) return {};
  auto getenv = [&](const std::string& name) -> std::string {
    if (name == "HOME") return server.root() + "/home";
    if (name == "TMPDIR") return server.root() + "/tmp";
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
  };
  auto words = sandbox::WrapCommand(*profile, {"bash", "-c", command}, server.work(), getenv);
  return words ? *words : std::vector<std::string>{};
}

const std::string kTenMiB = "head -c 10485760 /dev/zero | tr '\\0' x";

void BM_DirectBashTrue(benchmark::State& s) { RunDirect(s, {"bash", "-c", "true"}); }
void BM_ShellTrueYolo(benchmark::State& s) { RunShell(s, true, "true"); }
void BM_DirectLandrunBashTrue(benchmark::State& s) {
  Server server;  // writes the default profile that the words come from
  (void)server.stdio().Call("ping");  // start-up has written it by now
  RunDirect(s, LandrunWords(server, "true"));
}
void BM_ShellTrueSandboxed(benchmark::State& s) { RunShell(s, false, "true"); }
void BM_Direct10MiBDrained(benchmark::State& s) { RunDirect(s, {"bash", "-c", kTenMiB}); }
void BM_Shell10MiBStreamed(benchmark::State& s) { RunShell(s, true, kTenMiB); }

// The same comparisons with the two runs alternating in every iteration, so
// both see the same load on a shared machine; the counters are the mean
// times of each side and their ratio.
void RunPair(benchmark::State& state, bool yolo, const std::string& command) {
  Server server(ServerOptions{.yolo = yolo});
  (void)server.stdio().Call("ping");  // start-up has written the profile by now
  std::vector<std::string> direct =
      yolo ? std::vector<std::string>{"bash", "-c", command} : LandrunWords(server, command);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  using Clock = std::chrono::steady_clock;
  Clock::duration direct_total{}, shell_total{};
  int id = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    Discard sink;
    base::CommandOptions opts;
    opts.argv = direct;
    opts.env = env;
    opts.output = &sink;
    auto cmd = base::Command::Start(base::Context::Background(), opts);
    if (!cmd || !(*cmd)->Wait()) {
      state.SkipWithError("direct run failed");
      break;
    }
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(server.stdio().CallRaw("shell", {{"command", command}}, ++id));
    auto t2 = Clock::now();
    direct_total += t1 - t0;
    shell_total += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  const double direct_ms = std::chrono::duration<double, std::milli>(direct_total).count() / n;
  const double shell_ms = std::chrono::duration<double, std::milli>(shell_total).count() / n;
  state.counters["direct_ms"] = direct_ms;
  state.counters["shell_ms"] = shell_ms;
  state.counters["ratio"] = shell_ms / direct_ms;
}

void BM_PairTrueYolo(benchmark::State& s) { RunPair(s, true, "true"); }
void BM_PairTrueSandboxed(benchmark::State& s) { RunPair(s, false, "true"); }
void BM_Pair10MiB(benchmark::State& s) { RunPair(s, true, kTenMiB); }

BENCHMARK(BM_DirectBashTrue)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ShellTrueYolo)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_DirectLandrunBashTrue)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ShellTrueSandboxed)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Direct10MiBDrained)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Shell10MiBStreamed)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_PairTrueYolo)->Unit(benchmark::kMillisecond)->MinTime(6);
BENCHMARK(BM_PairTrueSandboxed)->Unit(benchmark::kMillisecond)->MinTime(6);
BENCHMARK(BM_Pair10MiB)->Unit(benchmark::kMillisecond)->MinTime(6);

}  // namespace

int main(int argc, char** argv) {
  // The launcher is looked up through PATH, as the server looks it up.
  const char* path = std::getenv("PATH");
  ::setenv("PATH", (pelko_test::BuildDir() + "/bin:" + (path ? path : "")).c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
}
