// The standardization run against a real brimapp serving 100,000 sample contacts, beside a bare
// walk of the same field (the open, the filter, one READ and one SKIP per record, the close).
//
// The scheme has 1,000 entries. The CITY values that together make up about one record in ten
// are chained in a cycle, each mapped to the next, so every run changes the same records (one in
// ten) and leaves the database fit for the next run; the other entries match no record.
// Counters: contacts per second; BM_StandardizeOverWalk alternates the run with the walk making
// the same writes and prints x_walk_with_writes, the run's median time over the walk's (goal: at
// most 1.1).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "brimlode_commands.h"
#include "scheme_file.h"
#include "standardize_run.h"

namespace {

namespace fs = std::filesystem;
using namespace normwell;

constexpr int kContacts = 100000;
constexpr int kSchemeEntries = 1000;
constexpr char kField[] = "CITY";

class Bench {
 public:
  static Bench& Get() {
    static Bench bench;
    return bench;
  }
  dde::TDdeClientConv& Conv() { return conv_; }
  const StandardizeRequest& Request() const { return request_; }
  long Changed() const { return changed_; }

  ~Bench() {
    conv_.CloseLink();
    EndBrimapp(server_);
    fs::remove_all(root_);
  }

 private:
  Bench() {
    root_ = (fs::temp_directory_path() / ("normwell_standardize_bench_" + std::to_string(::getpid()))).string() + "/";
    fs::create_directories(root_ + "run");
    fs::create_directories(root_ + "Schemes");
    setenv("XDG_RUNTIME_DIR", (root_ + "run").c_str(), 1);
    const std::string db = root_ + "contacts.db";
    SpawnBrimapp({"--db", db, "--sample", std::to_string(kContacts), "--fill-only"}, true, KIT_DIR);
    server_ = ServeBrimapp(db, root_ + "run", KIT_DIR);

    // The field's values by frequency, most frequent last.
    std::map<std::string, long> counts;
    BareWalk(conv_, [&](const std::string& value, const std::string&) { ++counts[value]; });
    std::vector<std::pair<long, std::string>> byCount;
    for (const auto& [value, n] : counts)
      if (!value.empty()) byCount.emplace_back(n, value);
    std::sort(byCount.begin(), byCount.end());
    // Values from the rare end until one record in ten is covered, chained in a cycle.
    std::vector<std::string> cycle;
    for (const auto& [n, value] : byCount) {
      if (changed_ >= kContacts / 10 || cycle.size() >= kSchemeEntries) break;
      cycle.push_back(value);
      changed_ += n;
    }
    std::vector<SchemeEntry> entries;
    for (size_t i = 0; i < cycle.size(); ++i) entries.push_back({cycle[i], cycle[(i + 1) % cycle.size()]});
    for (int i = 0; entries.size() < kSchemeEntries; ++i)
      entries.push_back({"No Such City " + std::to_string(i), "Nowhere"});
    std::string error;
    if (!WriteSchemeFile(root_ + "Schemes/PCITY.sch", entries, &error)) std::fprintf(stderr, "%s\n", error.c_str());
    request_ = {"CONTACT1", kField, root_ + "Schemes/", "PCITY", 'P', "\"\""};
  }

 public:
  // The walk every run makes, reading the field of each record; `each` gets the trimmed value
  // and the cursor handle.
  template <class Each>
  static long BareWalk(dde::TDdeClientConv& conv, Each each) {
    conv.SetLink(commands::kService, commands::kTopic);
    conv.OpenLink();
    const std::string handle = conv.RequestData(commands::OpenTable("CONTACT1")).value_or("");
    conv.RequestData(commands::kRecordCount);
    conv.RequestData(commands::Filter(handle, "\"\""));
    const std::string read = commands::Read(handle, kField);
    long records = 0;
    commands::Walk(conv, handle, true, [&] {
      each(commands::Trim(conv.RequestData(read).value_or("")), handle);
      ++records;
      return true;
    });
    conv.RequestData(commands::Close(handle));
    conv.CloseLink();
    return records;
  }

 private:
  std::string root_;
  pid_t server_ = 0;
  dde::TDdeClientConv conv_;
  StandardizeRequest request_;
  long changed_ = 0;
};

void BM_BareWalk(benchmark::State& state) {
  Bench& bench = Bench::Get();
  long records = 0;
  for (auto _ : state)
    records += Bench::BareWalk(bench.Conv(), [](const std::string& v, const std::string&) { benchmark::DoNotOptimize(v); });
  state.counters["contacts/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

// The bare walk plus what a run writes: a REPLACE with the scheme's Standard and an UNLOCK for
// the records that the scheme changes, looked up in a map instead of the change library. Tells
// the cost of the writes, which brimapp commits one by one, from the cost of the run's own work.
// Returns the contacts read.
long WalkWithWrites(Bench& bench, const std::map<std::string, std::string>& changes) {
  dde::TDdeClientConv& conv = bench.Conv();
  return Bench::BareWalk(conv, [&](const std::string& value, const std::string& handle) {
    if (auto change = changes.find(value); change != changes.end()) {
      conv.RequestData(commands::Replace(handle, kField, change->second));
      conv.RequestData(commands::Unlock(handle));
    }
  });
}

std::map<std::string, std::string> SchemeChanges(const Bench& bench) {
  std::map<std::string, std::string> changes;
  for (const SchemeEntry& e : ReadSchemeFile(bench.Request().schemesFolder + "PCITY.sch").entries)
    changes[e.Data] = e.Standard;
  return changes;
}

void BM_WalkWithWrites(benchmark::State& state) {
  Bench& bench = Bench::Get();
  const std::map<std::string, std::string> changes = SchemeChanges(bench);
  long records = 0;
  for (auto _ : state) records += WalkWithWrites(bench, changes);
  state.counters["contacts/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

void BM_Standardize(benchmark::State& state) {
  Bench& bench = Bench::Get();
  StandardizeView view;
  long records = 0, total = 0;
  for (auto _ : state) {
    const StandardizeOutcome out = RunStandardization(bench.Conv(), bench.Request(), view);
    if (out.end != StandardizeEnd::Complete || out.refused != 0) state.SkipWithError("the run did not complete");
    records += out.recordsRead;
    total += out.total;
  }
  state.counters["contacts/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  state.counters["changed/run"] = static_cast<double>(total) / static_cast<double>(state.iterations());
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The run against the walk making the same writes, in alternated pairs, so that a machine whose
// load changes meanwhile weighs on both alike: the median of each and x_walk_with_writes, the
// run's median over the walk's (goal: at most 1.1).
void BM_StandardizeOverWalk(benchmark::State& state) {
  Bench& bench = Bench::Get();
  const std::map<std::string, std::string> changes = SchemeChanges(bench);
  StandardizeView view;
  std::vector<double> walks, runs;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto start = Clock::now();
    WalkWithWrites(bench, changes);
    walks.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    start = Clock::now();
    const StandardizeOutcome out = RunStandardization(bench.Conv(), bench.Request(), view);
    runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (out.end != StandardizeEnd::Complete || out.refused != 0) state.SkipWithError("the run did not complete");
  }
  state.counters["walk_ms"] = Median(walks) * 1000;
  state.counters["run_ms"] = Median(runs) * 1000;
  state.counters["x_walk_with_writes"] = Median(runs) / Median(walks);
}

BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WalkWithWrites)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Standardize)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StandardizeOverWalk)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
