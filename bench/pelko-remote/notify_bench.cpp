// Escaping a chunk of command output into an output notification and writing
// it: the hot path of a streaming command. The descriptor is /dev/null, so
// the figure is the escaping plus one system call per message.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "base/fd.h"
#include "cmd/pelko-remote/rpc_writer.h"

namespace {

// Build-log-like text: mostly ASCII lines with tabs and quotes, some HTML
// characters, some accented and CJK text, and now and then a byte that is
// not UTF-8.
std::string MixedOutput(std::size_t size) {
  const std::string pieces[] = {
      "src/server.cpp:42:7: warning: unused variable 'x' [-Wunused-variable]\n",
      "\tif (a < b && c > d) { return \"ok\"; }\n",
      "Résumé: naïve café déjà vu — 日本語のテキスト\n",
      "[INFO] 2024-05-01T12:00:00Z request done in 12ms status=200 path=/api/v1/items?id=7\n",
      "binary \xff\xfe junk \x01\x02 then text again\n",
      "    at com.example.Main.run(Main.java:123) <native> & more\n",
  };
  const int weights[] = {6, 2, 1, 6, 1, 2};
  std::string out;
  while (out.size() < size) {
    for (int i = 0; i < 6; ++i) {
      for (int w = 0; w < weights[i]; ++w) out += pieces[i];
    }
  }
  out.resize(size);
  return out;
}

void BM_NotifyMixedOutput(benchmark::State& state) {
  const std::string chunk = MixedOutput(static_cast<std::size_t>(state.range(0)));
  base::UniqueFd devnull(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  pelkoremote::RpcWriter writer(devnull.get(), base::Context::Background());
  for (auto _ : state) writer.Notify(chunk);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_NotifyMixedOutput)->Arg(1 << 20)->Arg(64 << 10)->Arg(4 << 10);

void BM_NotifyPlainAscii(benchmark::State& state) {
  const std::string chunk(1 << 20, 'a');
  base::UniqueFd devnull(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  pelkoremote::RpcWriter writer(devnull.get(), base::Context::Background());
  for (auto _ : state) writer.Notify(chunk);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_NotifyPlainAscii);

}  // namespace

BENCHMARK_MAIN();
