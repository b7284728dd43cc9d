// Round trips per second on one conversation: every field of every record is one, so this
// bounds the speed of every run. The server answers on its own thread, as brimapp would.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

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

}  // namespace

BENCHMARK_MAIN();
