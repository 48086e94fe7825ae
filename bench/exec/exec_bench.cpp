// "shell" against spawning the same command directly, and streaming 10 MiB
// through notifications against the same command into a drained pipe.
// PELKO_BUILD_DIR names the build (for pelko-remote and landrun).
#include <benchmark/benchmark.h>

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

BENCHMARK(BM_DirectBashTrue)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ShellTrueYolo)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_DirectLandrunBashTrue)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ShellTrueSandboxed)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Direct10MiBDrained)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Shell10MiBStreamed)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  // The launcher is looked up through PATH, as the server looks it up.
  const char* path = std::getenv("PATH");
  ::setenv("PATH", (pelko_test::BuildDir() + "/bin:" + (path ? path : "")).c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
}
