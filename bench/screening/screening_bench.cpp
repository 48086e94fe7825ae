// Cost of screening a command and of building its landrun command line: the
// work done before every sandboxed command starts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "sandbox/landrun.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "toolsrv/sandbox_config.h"
#include "toolsrv/screening.h"

namespace {

void BM_ValidateCodeOneLine(benchmark::State& state) {
  toolsrv::RateLimiter limiter;
  const std::string code = "cd src && go test ./... 2>&1 | tail -n 20 && git status --short";
  for (auto _ : state) {
    benchmark::DoNotOptimize(toolsrv::ValidateCode(limiter, code, "bash").ok());
  }
}
BENCHMARK(BM_ValidateCodeOneLine);

// A long harmless script whose lines keep starting the rm, dd and eval
// patterns without completing them.
std::string longScript(std::size_t size) {
  const std::string line =
      "rm -r -f ./build/obj && dd of=out.img bs=1M && eval \"make -j8 all\" # Ünïcödé\n";
  std::string text;
  while (text.size() < size) text += line;
  text.resize(size);
  return text;
}

void BM_ValidateCodeLongText(benchmark::State& state) {
  toolsrv::RateLimiter limiter;
  const std::string code = longScript(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(toolsrv::ValidateCode(limiter, code, "bash").ok());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ValidateCodeLongText)
    ->RangeMultiplier(4)
    ->Range(16 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A configuration directory holding the built-in default profile, and a
// stand-in landrun on PATH so that WrapCommand does its whole work.
class ProfileEnvironment {
 public:
  ProfileEnvironment() {
    std::filesystem::copy_file(PELKO_DEFAULT_PROFILE, dir_.Mkdir("sandbox") + "/default.yaml");
    dir_.Write("bin/landrun", "", 0755);
    env_.Set("PELKO_CFG_PATH", dir_.path());
    const char* path = std::getenv("PATH");
    env_.Set("PATH", dir_.Path("bin:") + (path ? path : ""));
  }

 private:
  test_support::TempDir dir_{"bench-cfg-"};
  test_support::ScopedEnv env_;
};

void BM_LoadAndWrapDefaultProfile(benchmark::State& state) {
  ProfileEnvironment env;
  const std::vector<std::string> command = {"bash", "-c", "make test"};
  const std::string cwd = std::filesystem::current_path().string();
  const sandbox::Getenv getenv = [](const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return std::string(value ? value : "");
  };
  for (auto _ : state) {
    auto cfg = toolsrv::loadSandboxConfig("default");
    if (!cfg.ok()) {
      state.SkipWithError(cfg.error().text().c_str());
      break;
    }
    auto words = sandbox::WrapCommand(*cfg, command, cwd, getenv);
    if (!words.ok()) {
      state.SkipWithError(words.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(words->size());
  }
}
BENCHMARK(BM_LoadAndWrapDefaultProfile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
