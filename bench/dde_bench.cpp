// Round trips per second on one conversation: every field of every record is one, so this
// bounds the speed of every run. The server answers on its own thread, as brimapp would. The
// busy case runs the same conversation beside as many spinning threads as the machine has
// processors and prints the ratio to the rate without them.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TDdeClientConv.h"
#include "dde_server.h"

namespace {

class EchoServer {
 public:
  EchoServer()
      : server_("BENCH", "DATA", [](dde::ConversationId, const std::string& item) { return item; }, nullptr) {
    char pattern[] = "/tmp/dde-bench-XXXXXX";
    folder_ = mkdtemp(pattern);
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    std::string error;
    if (!server_.Listen(&error)) std::abort();
    thread_ = std::thread([this] { server_.Run(); });
  }
  ~EchoServer() {
    server_.Stop();
    thread_.join();
    std::filesystem::remove_all(folder_);
  }

 private:
  std::string folder_;
  dde::DdeServer server_;
  std::thread thread_;
};

void BM_RoundTrip(benchmark::State& state) {
  EchoServer server;
  dde::TDdeClientConv conv;
  conv.SetLink("BENCH", "DATA");
  if (!conv.OpenLink()) {
    state.SkipWithError("no conversation");
    return;
  }
  const std::string item = "[READ(1,CITY)]";
  for (auto _ : state) {
    auto answer = conv.RequestData(item);
    benchmark::DoNotOptimize(answer);
  }
  state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RoundTrip)->UseRealTime()->MinTime(1.0);

// Round trips per second over `span`.
double RoundTripRate(dde::TDdeClientConv& conv, std::chrono::milliseconds span) {
  using Clock = std::chrono::steady_clock;
  const std::string item = "[READ(1,CITY)]";
  const auto start = Clock::now();
  const auto end = start + span;
  long trips = 0;
  while (Clock::now() < end) {
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(conv.RequestData(item));
    trips += 100;
  }
  return static_cast<double>(trips) / std::chrono::duration<double>(Clock::now() - start).count();
}

// Quiet and busy spans alternate, so that a machine whose load changes meanwhile weighs on
// both; the medians of each are compared. Argument: 1 shares memory, 0 keeps to the socket.
void BM_RoundTripBesideBusyThreads(benchmark::State& state) {
  dde::transport::SetSharingMemory(state.range(0) != 0);
  EchoServer server;
  dde::TDdeClientConv conv;
  conv.SetLink("BENCH", "DATA");
  const bool opened = conv.OpenLink();
  dde::transport::SetSharingMemory(true);
  if (!opened) {
    state.SkipWithError("no conversation");
    return;
  }
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  std::vector<double> quiet, busy;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      quiet.push_back(RoundTripRate(conv, std::chrono::milliseconds(300)));
      std::atomic<bool> stop{false};
      std::vector<std::thread> spinners;
      for (unsigned i = 0; i < processors; ++i)
        spinners.emplace_back([&stop] {
          volatile uint64_t count = 0;
          while (!stop.load(std::memory_order_relaxed)) count = count + 1;
        });
      busy.push_back(RoundTripRate(conv, std::chrono::milliseconds(300)));
      stop = true;
      for (std::thread& t : spinners) t.join();
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["quiet_per_s"] = median(quiet);
  state.counters["busy_per_s"] = median(busy);
  state.counters["busy_to_quiet"] = median(busy) / median(quiet);
  state.counters["busy_threads"] = processors;
}
BENCHMARK(BM_RoundTripBesideBusyThreads)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime();

// Several conversations at once, each on a client thread of its own, as several programs walking
// together: the combined and per-conversation round trips per second, and the combined rate
// against one conversation alone (the first argument's run).
void BM_ConcurrentConversations(benchmark::State& state) {
  EchoServer server;
  const int conversations = static_cast<int>(state.range(0));
  std::vector<double> rates(conversations);
  for (auto _ : state) {
    std::vector<std::thread> clients;
    for (int i = 0; i < conversations; ++i)
      clients.emplace_back([&rates, i] {
        dde::TDdeClientConv conv;
        conv.SetLink("BENCH", "DATA");
        rates[i] = conv.OpenLink() ? RoundTripRate(conv, std::chrono::milliseconds(1000)) : 0;
      });
    for (std::thread& t : clients) t.join();
  }
  double combined = 0;
  for (double r : rates) combined += r;
  static double alone = 0;
  if (conversations == 1) alone = combined;
  state.counters["combined_per_s"] = combined;
  state.counters["each_per_s"] = combined / conversations;
  if (alone > 0) state.counters["to_one_alone"] = combined / alone;
}
BENCHMARK(BM_ConcurrentConversations)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
