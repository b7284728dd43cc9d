// The stand-in server's speed: the walk of a match run (open, order, first record, nine reads and
// one next-record move per contact) over 100,000 sample contacts, through the interpreter itself
// and over the socket to a real brimapp; and single request round trips on one conversation.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "TDdeClientConv.h"
#include "command_interpreter.h"
#include "dde_server.h"
#include "sample_data.h"

namespace {

using Request = std::function<std::optional<std::string>(const std::string&)>;

constexpr int64_t kContacts = 100000;
const char* const kFields[] = {"ACCOUNTNO", "COMPANY", "CONTACT", "ADDRESS1", "ADDRESS2",
                               "CITY",      "STATE",   "ZIP",     "PHONE1"};

// A temporary folder with the sample database and the socket folder, removed at exit; and a
// brimapp serving it, started on first use.
class Fixture {
 public:
  static Fixture& Get() {
    static Fixture fixture;
    return fixture;
  }
  brimlode::ContactDatabase& db() { return *db_; }
  const std::string& path() const { return path_; }

  void StartServer() {
    if (server_ > 0) return;
    server_ = fork();
    if (server_ == 0) {
      std::string program = std::string(KIT_DIR) + "/bin/brimapp";
      execl(program.c_str(), program.c_str(), "--db", path_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::string socket = dde::SocketPath("BRIMLODE", "DATA");
    for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  ~Fixture() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  Fixture() {
    char pattern[] = "/tmp/brimapp-bench-XXXXXX";
    folder_ = mkdtemp(pattern) ? pattern : "/tmp";
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    path_ = folder_ + "/contacts.db";
    std::string error;
    db_ = brimlode::ContactDatabase::Open(path_, &error);
    if (!db_ || !brimlode::FillSampleData(*db_, kContacts, 1990, nullptr, &error))
      std::fprintf(stderr, "brimapp_bench: %s\n", error.c_str());
  }
  std::string folder_, path_;
  std::unique_ptr<brimlode::ContactDatabase> db_;
  pid_t server_ = -1;
};

// Twinseek's walk over CONTACT1; the number of contacts read.
int64_t Walk(const Request& send) {
  std::string h = send("[Open(Contact1)]").value_or("");
  send("[FILTER(" + h + ",\"\")]");
  send("[MOVE(" + h + ",SETORDER,CONTACC)]");
  std::string reads[std::size(kFields)];
  for (size_t i = 0; i < std::size(kFields); ++i) reads[i] = "[READ(" + h + "," + kFields[i] + ")]";
  const std::string skip = "[MOVE(" + h + ",SKIP)]";
  int64_t contacts = 0;
  for (auto move = send("[MOVE(" + h + ",TOP)]"); move == "1"; move = send(skip)) {
    for (const std::string& read : reads) benchmark::DoNotOptimize(send(read));
    ++contacts;
  }
  send("[CLOSE(" + h + ")]");
  return contacts;
}

void BM_WalkNineFieldsInterpreter(benchmark::State& state) {
  brimlode::CommandInterpreter interpreter(Fixture::Get().db());
  Request send = [&](const std::string& item) { return interpreter.Handle(1, item); };
  int64_t contacts = 0;
  for (auto _ : state) contacts = Walk(send);
  state.counters["contacts"] = static_cast<double>(contacts);
  state.counters["requests/s"] =
      benchmark::Counter(static_cast<double>(contacts * 10) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkNineFieldsInterpreter)->Unit(benchmark::kMillisecond)->Iterations(3);

// Starts brimapp on the sample database and opens a conversation with it; false (the benchmark
// skipped) when it does not answer.
bool ConnectToServer(benchmark::State& state, dde::TDdeClientConv& conv) {
  Fixture::Get().StartServer();
  conv.SetLink("BRIMLODE", "DATA");
  if (conv.OpenLink()) return true;
  state.SkipWithError("brimapp does not answer");
  return false;
}

void BM_WalkNineFieldsSocket(benchmark::State& state) {
  dde::TDdeClientConv conv;
  if (!ConnectToServer(state, conv)) return;
  Request send = [&](const std::string& item) { return conv.RequestData(item); };
  int64_t contacts = 0;
  for (auto _ : state) contacts = Walk(send);
  state.counters["contacts"] = static_cast<double>(contacts);
  state.counters["requests/s"] =
      benchmark::Counter(static_cast<double>(contacts * 10) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkNineFieldsSocket)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// One READ of the current record, request and answer, on one conversation.
void BM_RoundTripSocket(benchmark::State& state) {
  dde::TDdeClientConv conv;
  if (!ConnectToServer(state, conv)) return;
  std::string h = conv.RequestData("[OPEN(CONTACT1)]").value_or("");
  conv.RequestData("[MOVE(" + h + ",TOP)]");
  const std::string read = "[READ(" + h + ",COMPANY)]";
  for (auto _ : state) benchmark::DoNotOptimize(conv.RequestData(read));
  state.counters["round trips/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RoundTripSocket)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
