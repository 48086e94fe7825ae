// Chat streaming through Pelko: a piece the fake agent feeds into a chat
// until it shows at the end of the fake acme's body, against the round trip
// of one 9P read plus one 9P write on the same machine, measured in the same
// run. Run: build/bench/pelko/pelko_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "ninep/client.h"
#include "ninep/namespace.h"
#include "tests/pelko/pelko_run.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One Pelko with one chat window open on session s-1.
struct Rig {
  Rig() {
    acme = std::move(*fakes::FakeAcme::Start(ns.dir() + "/acme", ninep::PasswdUser()));
    agent = std::move(*fakes::FakeAgent::Start(ns.dir() + "/pelko"));
    agent->AddSession("s-1");
    agent->SetIndex("s-1\tbench\n");
    pelko = pelko_test::Child::Start(pelko_test::PelkoBinary(),
                                     {{"NAMESPACE", ns.dir()}, {"USER", "bench"}, {"HOME", "/tmp"}},
                                     ns.dir() + "/stderr");
    acme->WaitUntil([&] { return acme->FindWindow("pelko/sessions").has_value(); });
    int list = *acme->FindWindow("pelko/sessions");
    acme->WaitUntil([&] { return acme->View(list)->event_open; });
    (void)acme->Execute(list, fakes::Part::kBody, "s");
    acme->WaitUntil([&] { return agent->ChatOpens(chat) == 1; });
    chat_window = *acme->FindWindow("pelko/sessions/s");
  }
  std::size_t BodySize() const { return acme->View(chat_window)->body.size(); }

  pelko_test::TempNamespace ns;
  std::unique_ptr<fakes::FakeAcme> acme;
  std::unique_ptr<fakes::FakeAgent> agent;
  std::unique_ptr<pelko_test::Child> pelko;
  const std::string chat = "session/s-1/agent/0/chat";
  int chat_window = -1;
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

// The yardstick: one Tread plus one Twrite on an open file of the fake agent.
void BM_NinepReadPlusWrite(benchmark::State& state) {
  Rig& rig = TheRig();
  const base::Context ctx = base::Context::Background();
  auto client = ninep::Client::Dial(ctx, rig.agent->socket_path(), "bench");
  auto cfg = (*client)->Open(ctx, "session/s-1/agent/0/cfg", ninep::kORdwr);
  std::string buf(64, '\0');
  std::vector<double> us;
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize((*cfg)->ReadAt(ctx, buf.data(), buf.size(), 0));
    benchmark::DoNotOptimize((*cfg)->WriteAt(ctx, "x", 0));
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.counters["median_us"] = Median(us);
}
BENCHMARK(BM_NinepReadPlusWrite)->Iterations(2000);

// Delay of one short piece (a line of chat), fed, read, appended, seen.
void BM_ChatPieceDelay(benchmark::State& state) {
  Rig& rig = TheRig();
  const std::string piece(state.range(0), 'a');
  std::vector<double> us;
  for (auto _ : state) {
    std::size_t want = rig.BodySize() + piece.size();
    auto start = Clock::now();
    rig.agent->FeedChat(rig.chat, piece);
    rig.acme->WaitUntil([&] { return rig.BodySize() >= want; });
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.counters["median_us"] = Median(us);
}
BENCHMARK(BM_ChatPieceDelay)->Arg(64)->Iterations(500)->UseRealTime();

// Throughput of a long chat: many pieces fed as fast as the agent can, until
// the body holds them all. The body is looked at every millisecond, not on
// every change, so the watching costs little.
void BM_LongChatThroughput(benchmark::State& state) {
  Rig& rig = TheRig();
  const std::string piece(1024, 'b');
  const int pieces = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::size_t want = rig.BodySize() + piece.size() * pieces;
    auto start = Clock::now();
    for (int i = 0; i < pieces; ++i) rig.agent->FeedChat(rig.chat, piece);
    while (rig.BodySize() < want) std::this_thread::sleep_for(20ms);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetBytesProcessed(state.iterations() * pieces * static_cast<int64_t>(piece.size()));
}
BENCHMARK(BM_LongChatThroughput)->Arg(1024)->Iterations(3)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("PELKO_BUILD_DIR", PELKO_BUILD_DIR_DEFAULT, 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
