// Normwell's data analysis.
//
// One million values with 200,000 distinct ones (company-like and city-like values with skewed
// frequencies) are written to a file, one per line. BM_SortUniq runs `LC_ALL=C sort | uniq -c`
// on that file (and with --parallel=1), with its peak memory; BM_Engine reads the same file, has
// the engine tally every line, merges its spill files and builds the list in each order, and
// prints x_sort_uniq, its time over that of sort | uniq -c. Goal: the engine no slower than
// sort | uniq -c.
//
// BM_BareWalk: a walk of COMPANY over 100,000 sample contacts served by a real brimapp with only
// its READ and SKIP commands; BM_AnalysisRun: the whole run (TMainForm::DataAnalysisButtonClick
// on COMPANY, phrase mode, alphabetical with Smart Clustering) over the same contacts;
// BM_RunOverWalk: the two alternated in pairs, with x_walk, the run's median time over the
// walk's. Goal: the run within 1.2x the bare walk.
//
// Everything the benchmark writes lies in one scratch folder, which is removed on every way out
// (the end, a failure that ends the program, Ctrl-C or a termination signal).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "TDdeClientConv.h"
#include "brimlode_commands.h"
#include "filter_editor.h"
#include "grouptag.h"
#include "main_form.h"
#include "normwell_windows.h"
#include "progress_form.h"
#include "bench_support.h"
#include "recorder_seam.h"
#include "test_application.h"

namespace {

namespace fs = std::filesystem;
using namespace normwell;

// ---- The engine beside sort | uniq -c. ----

const std::vector<std::string>& Values() {
  static const std::vector<std::string> values = [] {
    const char* first[] = {"North", "First", "United", "Pacific", "Atlantic", "Summit", "Pioneer", "Liberty",
                           "Golden", "Silver", "Green", "Blue", "Eagle", "Central", "Western", "Harbor"};
    const char* second[] = {"Bank", "Trust", "Foods", "Motors", "Systems", "Supply", "Health", "Partners",
                            "Realty", "Logistics", "Insurance", "Dental", "Farms", "Electric", "Media"};
    const char* suffix[] = {"Inc", "Inc.", "INC", "Co", "Company", "LLC", "Corp", "Corporation", "Ltd", ""};
    const char* cities[] = {"Springfield", "Riverside", "Franklin", "Greenville", "Bristol", "Clinton",
                            "Fairview", "Salem", "Madison", "Georgetown", "Arlington", "Ashland"};
    std::mt19937 rng(20261214);
    std::vector<std::string> distinct;
    for (int i = 0; distinct.size() < 200000; ++i) {
      std::string v;
      if (i % 4 == 3) {
        v = std::string(cities[rng() % std::size(cities)]) + " " + std::to_string(i);
      } else {
        v = std::string(first[rng() % std::size(first)]) + " " + second[rng() % std::size(second)] + " " +
            std::to_string(i);
        if (const char* s = suffix[rng() % std::size(suffix)]; *s) v += std::string(" ") + s;
      }
      distinct.push_back(v);
    }
    std::vector<std::string> all = distinct;  // every value at least once
    std::uniform_real_distribution<double> u(0, 1);
    while (all.size() < 1000000) all.push_back(distinct[static_cast<size_t>(200000 * std::pow(u(rng), 3.0))]);
    std::shuffle(all.begin(), all.end(), rng);
    return all;
  }();
  return values;
}

// The scratch folder, made afresh and removed with everything in it on every way out.
class ScratchFolder {
 public:
  static const std::string& Path() {
    static ScratchFolder folder;
    return folder.path_;
  }
  ~ScratchFolder() { Remove(); }
  // A server the benchmark started, ended with the folder at a signal.
  static void EndAtSignal(pid_t server) { serverToEnd_ = server; }

 private:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "normwell_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::perror("mkdtemp"), std::exit(1);
    path_ = pattern + "/";
    removeAtSignal_ = path_;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, OnSignal);
  }
  static void Remove() {
    if (serverToEnd_ > 0) ::kill(serverToEnd_, SIGTERM);
    std::error_code ignored;
    if (!removeAtSignal_.empty()) fs::remove_all(removeAtSignal_, ignored);
  }
  // The benchmark works on the main thread only: removing the folder from the handler is as
  // safe as the program's own end.
  static void OnSignal(int sig) {
    Remove();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }

  std::string path_;
  static inline std::string removeAtSignal_;
  static inline volatile pid_t serverToEnd_ = 0;
};

std::string Scratch() { return ScratchFolder::Path(); }

// The values, one per line, in a file of the scratch folder.
const std::string& ValuesFile() {
  static const std::string path = [] {
    const std::string file = Scratch() + "values.txt";
    std::ofstream out(file, std::ios::binary);
    for (const std::string& v : Values()) out << v << '\n';
    return file;
  }();
  return path;
}

// Seconds of the last sort | uniq -c run, for the engine's ratio.
double sortUniqSeconds = 0;

void BM_SortUniq(benchmark::State& state) {
  const std::string input = ValuesFile();
  const std::string command = std::string("LC_ALL=C sort ") + (state.range(0) ? "--parallel=1 " : "") + "'" + input +
                              "' | uniq -c > /dev/null";
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("sort | uniq -c failed");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (state.range(0) == 0) sortUniqSeconds = total / static_cast<double>(state.iterations());
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  state.counters["values_per_second"] = benchmark::Counter(1e6 * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["sort_peak_MiB"] = children.ru_maxrss / 1024.0;
}
BENCHMARK(BM_SortUniq)->ArgName("parallel1")->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reads the file in large blocks and hands each line to the engine, as sort reads its input.
void TallyFile(AnalysisEngine& engine, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string block(1 << 20, '\0');
  size_t kept = 0;
  for (;;) {
    const ssize_t got = ::read(fd, block.data() + kept, block.size() - kept);
    if (got <= 0) break;
    const size_t end = kept + static_cast<size_t>(got);
    size_t line = 0;
    for (const char* nl; (nl = static_cast<const char*>(std::memchr(block.data() + line, '\n', end - line)));) {
      const size_t at = static_cast<size_t>(nl - block.data());
      engine.TallyValue(std::string_view(block.data() + line, at - line));
      line = at + 1;
    }
    kept = end - line;
    std::memmove(block.data(), block.data() + line, kept);
  }
  ::close(fd);
}

void BM_Engine(benchmark::State& state) {
  QZLoadSzClusterLibrary((std::string(KIT_DIR) + "/bin/").c_str());
  const std::string input = ValuesFile();
  AnalysisEngine engine(&QZGenSzClusterMatchCode);
  engine.SetTempFolder(Scratch());
  const int mode = static_cast<int>(state.range(0));
  long peak = 0;
  double phase[3] = {};
  int spillFiles = 0;
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  for (auto _ : state) {
    ResetPeakResident();
    const auto t0 = Clock::now();
    // The display mode is set before the tally, as a run sets it: the cluster keys are worked out
    // while the spill files are merged alongside.
    engine.SortMode = mode == 0 ? AnalysisEngine::kByCount : AnalysisEngine::kByValue;
    engine.SmartClusterActive = mode == 2;
    engine.ResetAnalysis();
    engine.TalliedCount = 0;
    TallyFile(engine, input);
    spillFiles = engine.SpillNext() - 1;
    const auto t1 = Clock::now();
    if (!engine.MergeSpillFiles()) state.SkipWithError(engine.Error().c_str());
    const auto t2 = Clock::now();
    engine.BuildDisplayList();
    const auto t3 = Clock::now();
    phase[0] += ms(t0, t1), phase[1] += ms(t1, t2), phase[2] += ms(t2, t3);
    peak = PeakResidentKiB();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["spill_files"] = spillFiles;
  state.counters["tally_ms"] = phase[0] / n;
  state.counters["merge_ms"] = phase[1] / n;
  state.counters["build_ms"] = phase[2] / n;
  if (engine.TalliedCount != 1000000 || engine.MergedNext() - 1 != 200000)
    state.SkipWithError("wrong number of values");
  state.counters["values_per_second"] = benchmark::Counter(1e6 * n, benchmark::Counter::kIsRate);
  state.counters["peak_MiB"] = peak / 1024.0;
  if (sortUniqSeconds > 0) state.counters["x_sort_uniq"] = (phase[0] + phase[1] + phase[2]) / n / 1000.0 / sortUniqSeconds;
}
BENCHMARK(BM_Engine)->ArgName("order")->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- The run beside a bare walk. ----

class RunBench {
 public:
  static RunBench& Get() {
    static RunBench bench;
    return bench;
  }
  TMainForm& Form() { return *form_; }
  ~RunBench() {
    ScratchFolder::EndAtSignal(0);
    EndBrimapp(server_);
    delete form_;
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root_);
  }

 private:
  RunBench() {
    platform::TestApplication();
    root_ = Scratch() + "run/";
    fs::create_directories(root_ + "kit/bin");
    fs::create_directories(root_ + "kit/Temp");
    fs::create_directories(root_ + "sock");
    for (const char* table : {"GrpKB1.DAT", "GrpKB2.DAT"})
      fs::copy_file(fs::path(KIT_DIR) / "bin" / table, root_ + "kit/bin/" + table);
    setenv("XDG_RUNTIME_DIR", (root_ + "sock").c_str(), 1);
    const std::string db = root_ + "contacts.db";
    SpawnBrimapp({"--db", db, "--sample", "100000", "--fill-only"}, true, KIT_DIR);
    server_ = ServeBrimapp(db, root_ + "sock", KIT_DIR);
    ScratchFolder::EndAtSignal(server_);
    fs::current_path(root_ + "kit/bin");
    form_ = new TMainForm;
    MainForm = form_;
    ProgressForm = new common::TProgressForm(form_);
    common::Form1 = new common::TForm1(form_);
    form_->FormActivate();
    form_->FieldsComboBox->setCurrentIndex(form_->FieldsComboBox->findText("COMPANY"));
  }

  platform::RecorderSeam seam_;
  std::string root_;
  pid_t server_ = 0;
  TMainForm* form_ = nullptr;
};

// One bare walk of COMPANY over CONTACT1: its seconds; `records` gets the contacts read.
double BareWalkSeconds(int& records) {
  const auto start = std::chrono::steady_clock::now();
  dde::TDdeClientConv conv;
  conv.SetLink(commands::kService, commands::kTopic);
  conv.OpenLink();
  const std::string handle = conv.RequestData(commands::OpenTable("CONTACT1")).value_or("");
  const std::string read = commands::Read(handle, "COMPANY");
  records = 0;
  commands::Walk(conv, handle, true, [&] {
    ++records;
    benchmark::DoNotOptimize(conv.RequestData(read));
    return true;
  });
  conv.RequestData(commands::Close(handle));
  conv.CloseLink();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One analysis run: its seconds.
double AnalysisRunSeconds(TMainForm& form) {
  const auto start = std::chrono::steady_clock::now();
  form.DataAnalysisButtonClick();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_BareWalk(benchmark::State& state) {
  RunBench::Get();
  int records = 0;
  for (auto _ : state) BareWalkSeconds(records);
  if (records != 100000) state.SkipWithError("the walk did not read every contact");
  state.counters["contacts_per_second"] = benchmark::Counter(1e5 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareWalk)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_AnalysisRun(benchmark::State& state) {
  TMainForm& form = RunBench::Get().Form();
  long peak = 0;
  for (auto _ : state) {
    ResetPeakResident();
    AnalysisRunSeconds(form);
    peak = PeakResidentKiB();
  }
  if (form.StatusWord() != "Processing Complete") state.SkipWithError(form.StatusWord().c_str());
  state.counters["contacts_per_second"] = benchmark::Counter(1e5 * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["distinct"] = form.Analysis.MergedNext() - 1;
  state.counters["peak_MiB"] = peak / 1024.0;
}
BENCHMARK(BM_AnalysisRun)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The run against the walk, in 60 alternated pairs, so that a machine whose load changes
// meanwhile weighs on both alike, and so that the medians hold against where the scheduler puts
// each new conversation's two ends (on a virtual machine the same walk can take twice as long
// from one placement to the next, and such spells last seconds): the median of each and x_walk,
// the run's median over the walk's.
void BM_RunOverWalk(benchmark::State& state) {
  TMainForm& form = RunBench::Get().Form();
  std::vector<double> walks, runs;
  int records = 0;
  for (auto _ : state) {
    // Half the pairs run first, so that whatever favours the first or the second of a pair
    // weighs on both alike.
    if (walks.size() % 2 == 0) {
      walks.push_back(BareWalkSeconds(records));
      runs.push_back(AnalysisRunSeconds(form));
    } else {
      runs.push_back(AnalysisRunSeconds(form));
      walks.push_back(BareWalkSeconds(records));
    }
  }
  if (records != 100000 || form.StatusWord() != "Processing Complete") state.SkipWithError("a walk or run failed");
  state.counters["walk_ms"] = Median(walks) * 1000;
  state.counters["run_ms"] = Median(runs) * 1000;
  state.counters["x_walk"] = Median(runs) / Median(walks);
}
BENCHMARK(BM_RunOverWalk)->Iterations(60)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
