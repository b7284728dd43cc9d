// The stand-in server's speed on 100,000 sample contacts, each walk beside one ordered SELECT of
// the same fields through the SQLite C API (x_select: how many times the SELECT's time):
//   - the walk of a match run through the interpreter itself, and over the conversation to a
//     real brimapp process (the bare walk: reads and next-record moves, nothing done with them);
//   - single request round trips on one conversation;
//   - the first 10,000 contacts of the walk with eight busy threads beside it, against a server
//     on a thread of this process, over a plain socket with every wait a blocking one and as the
//     conversation runs by itself, in turn (x_blocking: the latter's time over the former's), and
//     the same walk on the quiet machine first (speed_vs_quiet: the busy walk's speed over the
//     quiet one's; goal at least 0.5); the time of the adaptive walks' requests that took over a
//     millisecond, quiet and busy (quiet_stall_ms, busy_stall_ms: on a busy machine mostly an end
//     waiting for its processor back), how many there were in a busy walk and the median length
//     of one (busy_stalls, busy_stall_median_ms: about one scheduler tick when an end shares its
//     processor with a busy thread); and, for comparison, two threads passing a turn through
//     one word with waits that only spin, each answer after about a microsecond of counting
//     (spinning_vs_quiet: its busy speed over its quiet one);
//   - 1, 2, 4 and 8 walkers at once over the first 20,000 contacts, each on a conversation of its
//     own with brimapp (records per second together and per walker; x_one_walker: together over
//     one walker alone, goal at least 2 for eight), and calling the interpreter directly;
//   - the delay of another conversation's record count while one conversation's first-record move
//     runs a slow filter (one within every limit) over all contacts;
//   - the write-ahead log that replaces leave: 20,000 replaces (seek, replace KEY4, unlock) alone
//     and beside one conversation that read a record and waits, and one writer beside four
//     walkers for a fixed time (5 s; $BRIMAPP_BENCH_WRITER_SECONDS sets another): the log's size
//     at the end and its largest seen meanwhile (wal_MiB, wal_peak_MiB), replaces per second and
//     their speed over the replaces alone (x_alone), and the walkers' records per second;
//   - 1, 2 and 6 writers at once on contacts of their own, over shared memory and the socket alone
//     in turn, for the same fixed time: acknowledged replaces per second together, over one writer
//     alone (x_one_writer), and the slowest writer's share of them (1/writers when served alike);
//   - one walker over the first contacts for the same time, alone, beside 1 and 6 writers at full
//     speed and beside 1 writer at 50 replaces a second: records per second and over alone (x_alone);
//   - the 6 writers for the same time beside four walkers over the first contacts and two clients
//     that each stand in a read of a contact through one conversation while they write it through
//     another: the writers' replaces per second together and over one writer alone (x_one_writer,
//     goal at least 0.7), the clients' writes per second and the longest one, the walkers' records
//     per second, and the log at the end and its largest, looked at every 10 ms (wal_MiB,
//     wal_peak_MiB; goal at most 16);
//   - the server's resident memory while 16 conversations walk 1,000,000 contacts of a database of
//     their own ($BRIMAPP_BENCH_MEMORY_CONTACTS sets another count): its peak, and at the end that of
//     mapped files and its own.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TDdeClientConv.h"
#include "brimapp_walk.h"
#include "command_interpreter.h"
#include "dde_server.h"
#include "sample_data.h"
#include "slow_filter.h"
#include "transport.h"

namespace {

using walk_bench::Request;
using walk_bench::Walk;

constexpr int64_t kContacts = 100000;
constexpr int64_t kLoadedContacts = 10000;
constexpr int kBusyThreads = 8;
constexpr int64_t kConcurrentContacts = 20000;
constexpr int kReplaces = 20000;

double selectSeconds = 0;  // the floor, measured first

// Starts brimapp on the database at `path`, on the socket folder of $XDG_RUNTIME_DIR, and waits
// for its socket; its process. $BRIMAPP_BENCH_SERVER names another build's brimapp, for comparing
// servers side by side.
pid_t StartBrimapp(const std::string& path) {
  const pid_t server = fork();
  if (server == 0) {
    const char* other = std::getenv("BRIMAPP_BENCH_SERVER");
    std::string program = other && *other ? other : std::string(KIT_DIR) + "/bin/brimapp";
    execl(program.c_str(), program.c_str(), "--db", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string socket = dde::SocketPath("BRIMLODE", "DATA");
  for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return server;
}

// `count` conversations with the server; empty when one cannot be opened.
std::vector<std::unique_ptr<dde::TDdeClientConv>> OpenConversations(size_t count) {
  std::vector<std::unique_ptr<dde::TDdeClientConv>> convs;
  for (size_t c = 0; c < count; ++c) {
    convs.push_back(std::make_unique<dde::TDdeClientConv>());
    convs.back()->SetLink("BRIMLODE", "DATA");
    if (!convs.back()->OpenLink()) return {};
  }
  return convs;
}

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
    if (server_ <= 0) server_ = StartBrimapp(path_);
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

void Report(benchmark::State& state, int64_t contacts, double seconds) {
  state.counters["contacts"] = static_cast<double>(contacts);
  state.counters["requests/s"] = static_cast<double>(contacts * 10) / seconds;
  if (selectSeconds > 0) state.counters["x_select"] = seconds / selectSeconds;
}

// Times each iteration by hand, so the counters hold the last walk's figures.
template <typename F>
void TimedWalks(benchmark::State& state, F walk) {
  int64_t contacts = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    contacts = walk();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
  }
  Report(state, contacts, seconds);
}

void BM_OrderedSelect(benchmark::State& state) {
  Fixture::Get();
  int64_t rows = 0;
  for (auto _ : state) {
    const double seconds = walk_bench::OrderedSelectSeconds(Fixture::Get().path(), &rows);
    if (seconds < 0) {
      state.SkipWithError("the sample database cannot be read");
      return;
    }
    state.SetIterationTime(seconds);
    selectSeconds = selectSeconds == 0 || seconds < selectSeconds ? seconds : selectSeconds;
  }
  state.counters["contacts"] = static_cast<double>(rows);
}
BENCHMARK(BM_OrderedSelect)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_WalkInterpreter(benchmark::State& state) {
  brimlode::CommandInterpreter interpreter(Fixture::Get().db());
  Request send = [&](const std::string& item) { return interpreter.Handle(1, item); };
  TimedWalks(state, [&] { return Walk(send); });
}
BENCHMARK(BM_WalkInterpreter)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// Starts brimapp on the sample database and opens a conversation with it; false (the benchmark
// skipped) when it does not answer.
bool ConnectToServer(benchmark::State& state, dde::TDdeClientConv& conv) {
  Fixture::Get().StartServer();
  conv.SetLink("BRIMLODE", "DATA");
  if (conv.OpenLink()) return true;
  state.SkipWithError("brimapp does not answer");
  return false;
}

void BM_WalkBrimapp(benchmark::State& state) {
  dde::TDdeClientConv conv;
  if (!ConnectToServer(state, conv)) return;
  Request send = [&](const std::string& item) { return conv.RequestData(item); };
  TimedWalks(state, [&] { return Walk(send); });
}
BENCHMARK(BM_WalkBrimapp)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

// One READ of the current record, request and answer, on one conversation.
void BM_RoundTripBrimapp(benchmark::State& state) {
  dde::TDdeClientConv conv;
  if (!ConnectToServer(state, conv)) return;
  std::string h = conv.RequestData("[OPEN(CONTACT1)]").value_or("");
  conv.RequestData("[MOVE(" + h + ",TOP)]");
  const std::string read = "[READ(" + h + ",COMPANY)]";
  for (auto _ : state) benchmark::DoNotOptimize(conv.RequestData(read));
  state.counters["round trips/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RoundTripBrimapp)->UseRealTime();

// A server like brimapp's on a thread of this process, so that both ends wait as this process
// says; and, once Load() is called, eight threads that only count, for as long as the object lives.
class LoadedServer {
 public:
  LoadedServer()
      : server_("BENCHLOAD", "DATA",
                [this](dde::ConversationId id, const std::string& item) { return interpreter_->Handle(id, item); },
                [this](dde::ConversationId id) { interpreter_->EndConversation(id); }) {
    std::string error;
    db_ = brimlode::ContactDatabase::Open(Fixture::Get().path(), &error);
    if (db_) interpreter_ = std::make_unique<brimlode::CommandInterpreter>(*db_);
    server_.SetIdle([this](dde::ConversationId id) { interpreter_->Idle(id); });
    listening_ = db_ && server_.Listen(&error);
    if (listening_) thread_ = std::thread([this] { server_.Run(); });
  }
  void Load() {
    stop_ = false;
    for (int i = 0; i < kBusyThreads; ++i)
      busy_.emplace_back([this] {
        volatile uint64_t count = 0;
        while (!stop_.load(std::memory_order_relaxed)) count = count + 1;
      });
  }
  void Unload() {
    stop_ = true;
    for (std::thread& t : busy_) t.join();
    busy_.clear();
  }
  ~LoadedServer() {
    Unload();
    server_.Stop();
    if (thread_.joinable()) thread_.join();
  }
  bool listening() const { return listening_; }

 private:
  std::unique_ptr<brimlode::ContactDatabase> db_;
  std::unique_ptr<brimlode::CommandInterpreter> interpreter_;
  dde::DdeServer server_;
  bool listening_ = false;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> busy_;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of 100,000 turns passed between two threads through one word, each waiting by spinning
// alone and the answering one counting for about a microsecond first.
double SpinningExchange() {
  constexpr uint32_t kTurns = 100000;
  std::atomic<uint32_t> turn{0};
  auto side = [&](uint32_t first, bool answers) {
    for (uint32_t i = first; i < 2 * kTurns; i += 2) {
      while (turn.load(std::memory_order_acquire) != i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      }
      if (answers)
        for (uint32_t count = 0; count < 1500; ++count) benchmark::DoNotOptimize(count);
      turn.store(i + 1, std::memory_order_release);
    }
  };
  const auto start = std::chrono::steady_clock::now();
  std::thread asker(side, 0, false), answerer(side, 1, true);
  asker.join();
  answerer.join();
  return SecondsSince(start);
}

// The walk on the quiet machine, then beside the busy threads over a plain socket with every wait
// blocking at once, then beside them as the conversation runs by itself (shared memory, waits
// adapting); three rounds, since the load of a shared machine drifts and where the scheduler
// places the two ends changes the speed of a walk, quiet or busy. The medians, the adaptive one
// over the blocking one, and the busy walk's speed over the quiet walk's; then the same for the
// spinning exchange, quiet and busy in turn.
void BM_WalkBesideEightBusyThreads(benchmark::State& state) {
  LoadedServer server;
  dde::TDdeClientConv socketConv, sharedConv;
  socketConv.SetLink("BENCHLOAD", "DATA");
  sharedConv.SetLink("BENCHLOAD", "DATA");
  dde::transport::SetSharingMemory(false);
  const bool socketOpen = server.listening() && socketConv.OpenLink();
  dde::transport::SetSharingMemory(true);
  if (!socketOpen || !sharedConv.OpenLink()) {
    state.SkipWithError("no server");
    return;
  }
  // The requests that took over a millisecond in the walk under way: their time together and each
  // one's.
  double stalled = 0;
  std::vector<double> walkStalls;
  Request sends[2] = {[&](const std::string& item) { return socketConv.RequestData(item); },
                      [&](const std::string& item) {
                        const auto start = std::chrono::steady_clock::now();
                        auto answer = sharedConv.RequestData(item);
                        const double seconds = SecondsSince(start);
                        if (seconds > 1e-3) {
                          stalled += seconds;
                          walkStalls.push_back(seconds);
                        }
                        return answer;
                      }};
  auto timedWalk = [&](int adaptive) {
    stalled = 0;
    walkStalls.clear();
    dde::transport::SetSpinning(adaptive != 0);
    const auto start = std::chrono::steady_clock::now();
    Walk(sends[adaptive], kLoadedContacts);
    dde::transport::SetSpinning(true);
    return SecondsSince(start);
  };
  std::vector<double> quiet, busy[2], quietStalls, busyStalls, busyStallCounts, stallLengths, quietSpin,
      busySpin;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round) {
      quiet.push_back(timedWalk(1));
      quietStalls.push_back(stalled);
      server.Load();
      for (int adaptive : {0, 1}) busy[adaptive].push_back(timedWalk(adaptive));
      busyStalls.push_back(stalled);
      busyStallCounts.push_back(static_cast<double>(walkStalls.size()));
      stallLengths.insert(stallLengths.end(), walkStalls.begin(), walkStalls.end());
      server.Unload();
    }
    state.SetIterationTime(busy[0].back() + busy[1].back());
    for (int round = 0; round < 3; ++round) {
      quietSpin.push_back(SpinningExchange());
      server.Load();
      busySpin.push_back(SpinningExchange());
      server.Unload();
    }
  }
  state.counters["quiet_ms"] = 1000 * Median(quiet);
  state.counters["blocking_ms"] = 1000 * Median(busy[0]);
  state.counters["adaptive_ms"] = 1000 * Median(busy[1]);
  state.counters["x_blocking"] = Median(busy[1]) / Median(busy[0]);
  state.counters["speed_vs_quiet"] = Median(quiet) / Median(busy[1]);
  state.counters["quiet_stall_ms"] = 1000 * Median(quietStalls);
  state.counters["busy_stall_ms"] = 1000 * Median(busyStalls);
  state.counters["busy_stalls"] = Median(busyStallCounts);
  state.counters["busy_stall_median_ms"] = 1000 * Median(stallLengths);
  state.counters["spinning_quiet_ms"] = 1000 * Median(quietSpin);
  state.counters["spinning_vs_quiet"] = Median(quietSpin) / Median(busySpin);
}
BENCHMARK(BM_WalkBesideEightBusyThreads)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Walkers at once, each over the first contacts of the walk on a conversation of its own, all let
// go together; records per second together (over the slowest walker's time) and per walker (the
// median), and together over one walker alone (`oneWalkerRate`, set by the run of one walker).
void RunWalkers(benchmark::State& state, const std::vector<Request>& sends, double& oneWalkerRate) {
  const int walkers = static_cast<int>(sends.size());
  std::vector<double> together, perWalker;
  for (auto _ : state) {
    std::vector<double> seconds(sends.size());
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (size_t w = 0; w < sends.size(); ++w) {
      threads.emplace_back([&, w] {
        ++ready;
        while (!go) std::this_thread::yield();
        const auto start = std::chrono::steady_clock::now();
        const int64_t read = Walk(sends[w], kConcurrentContacts);
        seconds[w] = read == kConcurrentContacts ? SecondsSince(start) : -1;
      });
    }
    while (ready < walkers) std::this_thread::yield();
    go = true;
    for (std::thread& t : threads) t.join();
    if (*std::min_element(seconds.begin(), seconds.end()) < 0) {
      state.SkipWithError("a walk ended early");
      return;
    }
    const double slowest = *std::max_element(seconds.begin(), seconds.end());
    state.SetIterationTime(slowest);
    together.push_back(static_cast<double>(walkers * kConcurrentContacts) / slowest);
    for (double s : seconds) perWalker.push_back(static_cast<double>(kConcurrentContacts) / s);
  }
  const double rate = Median(together);
  if (walkers == 1) oneWalkerRate = rate;
  state.counters["walkers"] = walkers;
  state.counters["records/s"] = rate;
  state.counters["records/s/walker"] = Median(perWalker);
  if (oneWalkerRate > 0) state.counters["x_one_walker"] = rate / oneWalkerRate;
}

// The walkers over their conversations with brimapp.
void BM_ConcurrentWalks(benchmark::State& state) {
  static double oneWalkerRate = 0;
  Fixture::Get().StartServer();
  const auto convs = OpenConversations(static_cast<size_t>(state.range(0)));
  if (convs.empty()) {
    state.SkipWithError("brimapp does not answer");
    return;
  }
  std::vector<Request> sends;
  for (const auto& conv : convs)
    sends.push_back([&conv](const std::string& item) { return conv->RequestData(item); });
  RunWalkers(state, sends, oneWalkerRate);
}
BENCHMARK(BM_ConcurrentWalks)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The same walkers calling the interpreter directly from their threads: how far the server's own
// work lets conversations run side by side, whatever the conversation layer does.
void BM_ConcurrentWalksInterpreter(benchmark::State& state) {
  static double oneWalkerRate = 0;
  brimlode::CommandInterpreter interpreter(Fixture::Get().db());
  std::vector<Request> sends;
  for (int64_t w = 0; w < state.range(0); ++w)
    sends.push_back([&interpreter, w](const std::string& item) {
      return interpreter.Handle(static_cast<brimlode::ConversationId>(w) + 1, item);
    });
  RunWalkers(state, sends, oneWalkerRate);
}
BENCHMARK(BM_ConcurrentWalksInterpreter)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

// One conversation's first-record move under the slow filter; meanwhile, from 50 ms after it is
// sent, another conversation asks for the record count again and again: the delay of the first
// such request and the longest, against the slow move's own time.
void BM_SlowFilterDelay(benchmark::State& state) {
  Fixture::Get().StartServer();
  dde::TDdeClientConv slowConv, otherConv;
  for (dde::TDdeClientConv* conv : {&slowConv, &otherConv}) {
    conv->SetLink("BRIMLODE", "DATA");
    if (!conv->OpenLink()) {
      state.SkipWithError("brimapp does not answer");
      return;
    }
  }
  const std::string h = slowConv.RequestData("[OPEN(CONTACT1)]").value_or("");
  slowConv.RequestData("[FILTER(" + h + ",\"" + brimlode::testing::SlowFilter() + "\")]");
  otherConv.RequestData("[OPEN(CONTACT1)]");
  std::vector<double> first, longest, slow;
  for (auto _ : state) {
    std::atomic<bool> sent{false}, done{false};
    double slowSeconds = 0;
    std::thread mover([&] {
      sent = true;
      const auto start = std::chrono::steady_clock::now();
      slowConv.RequestData("[MOVE(" + h + ",TOP)]");
      slowSeconds = SecondsSince(start);
      done = true;
    });
    while (!sent) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<double> delays;
    do {
      const auto start = std::chrono::steady_clock::now();
      otherConv.RequestData("[EXPR(\"reccount()\")]");
      delays.push_back(SecondsSince(start));
    } while (!done);
    mover.join();
    state.SetIterationTime(slowSeconds);
    first.push_back(delays.front());
    longest.push_back(*std::max_element(delays.begin(), delays.end()));
    slow.push_back(slowSeconds);
  }
  state.counters["slow_move_ms"] = 1000 * Median(slow);
  state.counters["delay_ms"] = 1000 * Median(first);
  state.counters["longest_delay_ms"] = 1000 * Median(longest);
}
BENCHMARK(BM_SlowFilterDelay)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The size of the sample database's write-ahead log in MiB (0 when there is none).
double LogMiB() {
  std::error_code ec;
  const uintmax_t bytes = std::filesystem::file_size(Fixture::Get().path() + "-wal", ec);
  return ec ? 0 : static_cast<double>(bytes) / (1 << 20);
}

// Copies the log into the database and empties it, so that each case starts from no log; false,
// and the case skipped, when a reader of the server's is in the way.
bool EmptyLog(benchmark::State& state) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(Fixture::Get().path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    // The connection knows the file's journal mode once it has read from it.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    int log = -1;
    if (rc == SQLITE_OK) rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, &log, nullptr);
    if (log < 0) rc = SQLITE_ERROR;  // not a log at all
  }
  sqlite3_close(db);
  if (rc != SQLITE_OK) state.SkipWithError("the log cannot be emptied");
  return rc == SQLITE_OK;
}

// The account numbers of `count` contacts in account order, from the `first`-th (counted from 0).
std::vector<std::string> AccountsInOrder(int first, int count) {
  const char* sql = "SELECT ACCOUNTNO FROM CONTACT1 ORDER BY ACCOUNTNO, rowid LIMIT ? OFFSET ?";
  std::vector<std::string> found;
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_open_v2(Fixture::Get().path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_int(st, 1, count);
    sqlite3_bind_int(st, 2, first);
    while (sqlite3_step(st) == SQLITE_ROW)
      found.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return found;
}

// The account numbers of the first kReplaces contacts in account order, which the writers seek.
const std::vector<std::string>& WrittenAccounts() {
  static const std::vector<std::string> accounts = AccountsInOrder(0, kReplaces);
  return accounts;
}

// A conversation with the server that seeks contacts and replaces their KEY4, as a run that
// writes back does.
class Writer {
 public:
  bool Open() {
    conv_.SetLink("BRIMLODE", "DATA");
    if (!conv_.OpenLink()) return false;
    h_ = conv_.RequestData("[OPEN(CONTACT1)]").value_or("");
    return conv_.RequestData("[MOVE(" + h_ + ",SETORDER,CONTACC)]") == "1";
  }
  // Seeks the account, replaces its KEY4 with a value it has not held before (an unchanged row
  // writes nothing) and unlocks it; false when the replace was not written.
  bool Replace(const std::string& account, int n) {
    static std::atomic<int> writers{0};
    if (writer_ == 0) writer_ = ++writers;
    conv_.RequestData("[MOVE(" + h_ + ",SEEK,\"" + account + "\")]");
    const std::string value = "w" + std::to_string(writer_) + " " + std::to_string(n);
    const bool written = conv_.RequestData("[REPLACE(" + h_ + ",KEY4,\"" + value + "\")]") == "1";
    conv_.RequestData("[UNLOCK(" + h_ + ")]");
    return written;
  }

 private:
  dde::TDdeClientConv conv_;
  std::string h_;
  int writer_ = 0;
};

// kReplaces replaces, alone (0) or beside a conversation that read its first record and then
// waits (1).
void BM_Replaces(benchmark::State& state) {
  static double aloneRate = 0;
  Fixture::Get().StartServer();
  const std::vector<std::string>& accounts = WrittenAccounts();
  Writer writer;
  dde::TDdeClientConv reader;
  reader.SetLink("BRIMLODE", "DATA");
  if (accounts.size() != kReplaces || !writer.Open() || !reader.OpenLink()) {
    state.SkipWithError("brimapp does not answer");
    return;
  }
  double rate = 0, peak = 0;
  for (auto _ : state) {
    if (!EmptyLog(state)) return;
    if (state.range(0) == 1) {
      const std::string h = reader.RequestData("[OPEN(CONTACT1)]").value_or("");
      reader.RequestData("[MOVE(" + h + ",TOP)]");
      reader.RequestData("[READ(" + h + ",COMPANY)]");
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kReplaces; ++i) {
      if (!writer.Replace(accounts[static_cast<size_t>(i)], i)) {
        state.SkipWithError("a replace was not written");
        return;
      }
      if (i % 1000 == 999) peak = std::max(peak, LogMiB());
    }
    const double seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    rate = kReplaces / seconds;
  }
  if (state.range(0) == 0) aloneRate = rate;
  state.counters["replaces/s"] = rate;
  if (aloneRate > 0) state.counters["x_alone"] = rate / aloneRate;
  state.counters["wal_MiB"] = LogMiB();
  state.counters["wal_peak_MiB"] = std::max(peak, LogMiB());
}
BENCHMARK(BM_Replaces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// The time of each case that runs for a fixed time: 5 s, or $BRIMAPP_BENCH_WRITER_SECONDS.
double TimedSeconds() {
  const char* given = std::getenv("BRIMAPP_BENCH_WRITER_SECONDS");
  return given && std::atof(given) > 0 ? std::atof(given) : 5;
}

// One writer replacing contacts in turn beside walkers that walk the first contacts over and over,
// each on a conversation of its own, for a fixed time.
void BM_WalkersBesideWriter(benchmark::State& state) {
  const double duration = TimedSeconds();
  const int walkers = static_cast<int>(state.range(0));
  Fixture::Get().StartServer();
  const std::vector<std::string>& accounts = WrittenAccounts();
  Writer writer;
  const auto convs = OpenConversations(static_cast<size_t>(walkers));
  if (accounts.size() != kReplaces || !writer.Open() || convs.empty()) {
    state.SkipWithError("brimapp does not answer");
    return;
  }
  double replaceRate = 0, recordRate = 0, peak = 0;
  for (auto _ : state) {
    if (!EmptyLog(state)) return;
    std::atomic<bool> stop{false}, failed{false};
    std::atomic<int64_t> records{0};
    int64_t replaces = 0;
    std::vector<std::thread> threads;
    for (int w = 0; w < walkers; ++w)
      threads.emplace_back([&, w] {
        dde::TDdeClientConv& conv = *convs[static_cast<size_t>(w)];
        Request send = [&conv](const std::string& item) { return conv.RequestData(item); };
        while (!stop) records += Walk(send, kConcurrentContacts);
      });
    const auto start = std::chrono::steady_clock::now();
    std::thread writing([&] {
      for (int n = 0; !stop; ++n) {
        if (!writer.Replace(accounts[static_cast<size_t>(n) % accounts.size()], n)) failed = true;
        ++replaces;
      }
    });
    while (SecondsSince(start) < duration) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      peak = std::max(peak, LogMiB());
    }
    stop = true;
    writing.join();
    const double seconds = SecondsSince(start);
    for (std::thread& t : threads) t.join();  // each ends the walk it is in
    if (failed) {
      state.SkipWithError("a replace was not written");
      return;
    }
    state.SetIterationTime(seconds);
    replaceRate = static_cast<double>(replaces) / seconds;
    recordRate = static_cast<double>(records) / SecondsSince(start);
  }
  state.counters["walkers"] = walkers;
  state.counters["seconds"] = duration;
  state.counters["replaces/s"] = replaceRate;
  state.counters["records/s"] = recordRate;
  state.counters["wal_MiB"] = LogMiB();
  state.counters["wal_peak_MiB"] = std::max(peak, LogMiB());
}
BENCHMARK(BM_WalkersBesideWriter)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Writers on conversations of their own, the first over shared memory, the next over the socket
// alone, and so on, each replacing contacts of its own (the accounts taken in turn, writer w the
// w-th of every `writers`) as fast as it is answered, or at `perSecond` replaces a second when
// that is not 0, until `stop`; each one's count of acknowledged replaces into `counts`. False
// when a writer cannot connect or a replace was not written.
class WriterTeam {
 public:
  bool Open(int writers) {
    writers_.clear();
    for (int w = 0; w < writers; ++w) {
      dde::transport::SetSharingMemory(w % 2 == 0);
      writers_.push_back(std::make_unique<Writer>());
      const bool open = writers_.back()->Open();
      dde::transport::SetSharingMemory(true);
      if (!open) return false;
    }
    return true;
  }
  void Start(int perSecond) {
    stop_ = false;
    failed_ = false;
    counts_.assign(writers_.size(), 0);
    const std::vector<std::string>& accounts = WrittenAccounts();
    const size_t team = writers_.size();
    for (size_t w = 0; w < team; ++w)
      threads_.emplace_back([this, w, team, perSecond, &accounts] {
        const size_t own = accounts.size() / team;
        auto next = std::chrono::steady_clock::now();
        for (int n = 0; !stop_; ++n) {
          if (perSecond > 0) {
            next += std::chrono::microseconds(1000000 / perSecond);
            std::this_thread::sleep_until(next);
          }
          if (!writers_[w]->Replace(accounts[(static_cast<size_t>(n) % own) * team + w], n)) failed_ = true;
          ++counts_[w];
        }
      });
  }
  // Stops the writers; false when a replace was not written.
  bool Stop() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    return !failed_;
  }
  const std::vector<int64_t>& counts() const { return counts_; }
  int64_t Total() const {
    int64_t total = 0;
    for (int64_t c : counts_) total += c;
    return total;
  }

 private:
  std::vector<std::unique_ptr<Writer>> writers_;
  std::vector<std::thread> threads_;
  std::vector<int64_t> counts_;
  std::atomic<bool> stop_{false}, failed_{false};
};

double oneWriterRate = 0;  // BM_Writers/1's replaces per second, which the writers of later cases are held to

// 1, 2 and 6 writers at once for a fixed time: acknowledged replaces per second together, over
// one writer alone (x_one_writer), and the slowest writer's share of them (1/writers when they
// are served alike).
void BM_Writers(benchmark::State& state) {
  Fixture::Get().StartServer();
  WriterTeam team;
  if (WrittenAccounts().size() != kReplaces || !team.Open(static_cast<int>(state.range(0)))) {
    state.SkipWithError("brimapp does not answer");
    return;
  }
  double rate = 0, slowest = 0, peak = 0;
  for (auto _ : state) {
    if (!EmptyLog(state)) return;
    const double duration = TimedSeconds();
    const auto start = std::chrono::steady_clock::now();
    team.Start(0);
    while (SecondsSince(start) < duration) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      peak = std::max(peak, LogMiB());
    }
    const bool written = team.Stop();
    const double seconds = SecondsSince(start);
    if (!written) {
      state.SkipWithError("a replace was not written");
      return;
    }
    state.SetIterationTime(seconds);
    rate = static_cast<double>(team.Total()) / seconds;
    slowest = static_cast<double>(*std::min_element(team.counts().begin(), team.counts().end())) /
              static_cast<double>(team.Total());
  }
  if (state.range(0) == 1) oneWriterRate = rate;
  state.counters["writers"] = static_cast<double>(state.range(0));
  state.counters["replaces/s"] = rate;
  if (oneWriterRate > 0) state.counters["x_one_writer"] = rate / oneWriterRate;
  state.counters["slowest_share"] = slowest;
  state.counters["wal_peak_MiB"] = std::max(peak, LogMiB());
}
BENCHMARK(BM_Writers)->Arg(1)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// One walker walking the first contacts over and over for a fixed time, alone (0 writers), beside
// 1 or 6 writers at full speed, or beside 1 writer at 50 replaces a second (second argument):
// records per second, over the walker alone (x_alone), and the writers' replaces per second.
void BM_WalkerBesideWriters(benchmark::State& state) {
  static double aloneRate = 0;
  Fixture::Get().StartServer();
  const int writers = static_cast<int>(state.range(0));
  const int perSecond = static_cast<int>(state.range(1));
  WriterTeam team;
  dde::TDdeClientConv walker;
  walker.SetLink("BRIMLODE", "DATA");
  if (WrittenAccounts().size() != kReplaces || !team.Open(writers) || !walker.OpenLink()) {
    state.SkipWithError("brimapp does not answer");
    return;
  }
  Request send = [&walker](const std::string& item) { return walker.RequestData(item); };
  double recordRate = 0, replaceRate = 0;
  for (auto _ : state) {
    if (!EmptyLog(state)) return;
    const double duration = TimedSeconds();
    team.Start(perSecond);
    const auto start = std::chrono::steady_clock::now();
    int64_t records = 0;
    while (SecondsSince(start) < duration) records += Walk(send, kConcurrentContacts);
    const double seconds = SecondsSince(start);
    const bool written = team.Stop();
    if (!written) {
      state.SkipWithError("a replace was not written");
      return;
    }
    state.SetIterationTime(seconds);
    recordRate = static_cast<double>(records) / seconds;
    replaceRate = static_cast<double>(team.Total()) / SecondsSince(start);
  }
  if (writers == 0) aloneRate = recordRate;
  state.counters["writers"] = writers;
  state.counters["records/s"] = recordRate;
  if (aloneRate > 0) state.counters["x_alone"] = recordRate / aloneRate;
  state.counters["replaces/s"] = replaceRate;
}
BENCHMARK(BM_WalkerBesideWriters)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({6, 0})
    ->Args({1, 50})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

// The contacts the standing clients write, the next ones after the team's: no writer of the team
// locks them between its replace and its unlock (a replace of a record another conversation holds
// is refused, which would count as a failed write rather than a slow one), and no walker reads them.
constexpr int kStandingAccounts = 1000;

const std::vector<std::string>& StandingAccounts() {
  static const std::vector<std::string> accounts = AccountsInOrder(kReplaces, kStandingAccounts);
  return accounts;
}

// A client that shows a record through one conversation and writes it through another, as a
// program that edits the record it shows does: through the first it seeks a contact and reads its
// KEY4, so that conversation stands on the record with a read open; without another request there
// it replaces that KEY4 through the second (seek, replace, unlock), then reads it again through the
// first, which must see the new value, and goes on to its next contact.
class StandingClient {
 public:
  bool Open() {
    convs_ = OpenConversations(2);
    if (convs_.empty()) return false;
    for (size_t c = 0; c < 2; ++c) {
      h_[c] = convs_[c]->RequestData("[OPEN(CONTACT1)]").value_or("");
      if (convs_[c]->RequestData("[MOVE(" + h_[c] + ",SETORDER,CONTACC)]") != "1") return false;
    }
    return true;
  }
  // One round on `account`, the client's n-th; nullptr, or what went wrong.
  const char* Round(const std::string& account, int client, int n) {
    dde::TDdeClientConv &shown = *convs_[0], &written = *convs_[1];
    const std::string seek = ",SEEK,\"" + account + "\")]", read = "[READ(" + h_[0] + ",KEY4)]";
    if (shown.RequestData("[MOVE(" + h_[0] + seek) != "1") return "a contact of its own was not found";
    shown.RequestData(read);
    const std::string value = "s" + std::to_string(client) + " " + std::to_string(n);
    written.RequestData("[MOVE(" + h_[1] + seek);
    const auto start = std::chrono::steady_clock::now();
    const bool replaced = written.RequestData("[REPLACE(" + h_[1] + ",KEY4,\"" + value + "\")]") == "1";
    longest_ = std::max(longest_, SecondsSince(start));
    written.RequestData("[UNLOCK(" + h_[1] + ")]");
    if (!replaced) return "a replace was not written";
    if (shown.RequestData(read) != value) return "a read did not see the write answered before it";
    return nullptr;
  }
  // The longest a replace took to be answered.
  double longest() const { return longest_; }

 private:
  std::vector<std::unique_ptr<dde::TDdeClientConv>> convs_;
  std::string h_[2];
  double longest_ = 0;
};

// The writers of BM_Writers/6 beside four walkers walking the first contacts over and over, each on
// a conversation of its own, and two standing clients, each on contacts of its own, for a fixed time:
// the writers' acknowledged replaces per second together and over one writer alone (x_one_writer,
// goal at least 0.7), the standing clients' writes per second together and the longest one of them,
// the walkers' records per second, and the log's size at the end and its largest, looked at every
// 10 ms (wal_MiB, wal_peak_MiB; goal at most 16). A standing client's write waits for the turn while
// its other conversation stands in a read, so a restart of the log that holds the turn and waits for
// that read to be let go waits for a client that cannot let go.
void BM_WritersBesideStandingReaders(benchmark::State& state) {
  constexpr int kWriters = 6, kWalkers = 4, kStanding = 2;
  Fixture::Get().StartServer();
  WriterTeam team;
  const auto walkerConvs = OpenConversations(kWalkers);
  std::vector<StandingClient> standing(kStanding);
  bool open = WrittenAccounts().size() == kReplaces && StandingAccounts().size() == kStandingAccounts &&
              team.Open(kWriters) && !walkerConvs.empty();
  for (StandingClient& client : standing) open = open && client.Open();
  if (!open) {
    state.SkipWithError("brimapp does not answer");
    return;
  }
  double replaceRate = 0, standingRate = 0, standingLongest = 0, recordRate = 0, peak = 0;
  for (auto _ : state) {
    if (!EmptyLog(state)) return;
    const double duration = TimedSeconds();
    std::atomic<bool> stop{false};
    std::atomic<const char*> failure{nullptr};
    std::atomic<int64_t> records{0}, writes{0};
    std::vector<std::thread> walkers, clients;
    const auto start = std::chrono::steady_clock::now();
    team.Start(0);
    for (const auto& conv : walkerConvs)
      walkers.emplace_back([&] {
        Request send = [&conv](const std::string& item) { return conv->RequestData(item); };
        while (!stop) records += Walk(send, kConcurrentContacts);
      });
    for (int c = 0; c < kStanding; ++c)
      clients.emplace_back([&, c] {
        const std::vector<std::string>& accounts = StandingAccounts();
        for (int n = 0; !stop && !failure; ++n) {
          const size_t own = static_cast<size_t>(n % (kStandingAccounts / kStanding) * kStanding + c);
          if (const char* error = standing[static_cast<size_t>(c)].Round(accounts[own], c + 1, n)) {
            failure = error;
            break;
          }
          ++writes;
        }
      });
    while (SecondsSince(start) < duration && !failure) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      peak = std::max(peak, LogMiB());
    }
    stop = true;
    const bool written = team.Stop();
    for (std::thread& t : clients) t.join();
    const double seconds = SecondsSince(start);
    for (std::thread& t : walkers) t.join();  // each ends the walk it is in
    if (!written || failure) {
      state.SkipWithError(failure ? failure.load() : "a replace was not written");
      return;
    }
    state.SetIterationTime(seconds);
    replaceRate = static_cast<double>(team.Total()) / seconds;
    standingRate = static_cast<double>(writes) / seconds;
    for (const StandingClient& client : standing) standingLongest = std::max(standingLongest, client.longest());
    recordRate = static_cast<double>(records) / SecondsSince(start);
  }
  state.counters["seconds"] = TimedSeconds();
  state.counters["writers"] = kWriters;
  state.counters["replaces/s"] = replaceRate;
  if (oneWriterRate > 0) state.counters["x_one_writer"] = replaceRate / oneWriterRate;
  state.counters["standing_writes/s"] = standingRate;
  state.counters["standing_longest_ms"] = 1000 * standingLongest;
  state.counters["records/s"] = recordRate;
  state.counters["wal_MiB"] = LogMiB();
  state.counters["wal_peak_MiB"] = std::max(peak, LogMiB());
}
BENCHMARK(BM_WritersBesideStandingReaders)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// The memory of a brimapp serving 1,000,000 sample contacts ($BRIMAPP_BENCH_MEMORY_CONTACTS sets
// another count) while 16 conversations, the most it serves, walk all of them at once: its peak
// resident memory, and at the end the resident memory of mapped files and of its own.
void BM_MemoryBesideSixteenWalkers(benchmark::State& state) {
  const char* given = std::getenv("BRIMAPP_BENCH_MEMORY_CONTACTS");
  const int64_t contacts = given && std::atoll(given) > 0 ? std::atoll(given) : 1000000;
  const char* const runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> sharedFolder = runtime ? std::optional<std::string>(runtime) : std::nullopt;
  char pattern[] = "/tmp/brimapp-bench-memory-XXXXXX";
  const std::string folder = mkdtemp(pattern) ? pattern : "";
  const std::string path = folder + "/contacts.db";
  {
    std::string error;
    auto db = brimlode::ContactDatabase::Open(path, &error);
    if (folder.empty() || !db || !brimlode::FillSampleData(*db, contacts, 1990, nullptr, &error)) {
      state.SkipWithError(("the sample database cannot be made: " + error).c_str());
      return;
    }
  }
  // A server of its own, on a socket folder of its own.
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  const pid_t server = StartBrimapp(path);
  // A figure of the server's /proc status in MiB.
  auto statusMiB = [server](const char* name) {
    std::FILE* status = std::fopen(("/proc/" + std::to_string(server) + "/status").c_str(), "r");
    char line[256];
    double kib = 0;
    const size_t length = std::strlen(name);
    while (status && std::fgets(line, sizeof line, status))
      if (std::strncmp(line, name, length) == 0 && line[length] == ':') kib = std::atof(line + length + 1);
    if (status) std::fclose(status);
    return kib / 1024;
  };
  auto convs = OpenConversations(dde::DdeServer::kMaxConversations);
  const bool open = !convs.empty();
  double peak = 0, file = 0, own = 0;
  int64_t walked = 0;
  for (auto _ : state) {
    if (!open) break;
    std::atomic<int64_t> records{0};
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (auto& conv : convs)
      threads.emplace_back([&records, &conv] {
        records += Walk([&conv](const std::string& item) { return conv->RequestData(item); });
      });
    for (std::thread& t : threads) t.join();
    state.SetIterationTime(SecondsSince(start));
    walked = records;
    peak = statusMiB("VmHWM");
    file = statusMiB("RssFile");
    own = statusMiB("RssAnon");
  }
  convs.clear();
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  if (sharedFolder)
    setenv("XDG_RUNTIME_DIR", sharedFolder->c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (!open) {
    state.SkipWithError("brimapp does not answer");
    return;
  }
  if (walked != contacts * static_cast<int64_t>(dde::DdeServer::kMaxConversations)) {
    state.SkipWithError("a walk ended early");
    return;
  }
  state.counters["contacts"] = static_cast<double>(contacts);
  state.counters["walkers"] = static_cast<double>(dde::DdeServer::kMaxConversations);
  state.counters["peak_resident_MiB"] = peak;
  state.counters["file_resident_MiB"] = file;
  state.counters["own_resident_MiB"] = own;
}
BENCHMARK(BM_MemoryBesideSixteenWalkers)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
