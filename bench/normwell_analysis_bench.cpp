// Normwell's data analysis.
//
// BM_Engine: the engine tallies one million values with 200,000 distinct ones (company-like and
// city-like values with skewed frequencies), merges its spill files and builds the list in each
// order; BM_SortUniq runs `LC_ALL=C sort | uniq -c` on the same values (one per line), with its
// peak memory. Goal: the engine no slower than sort | uniq -c.
//
// BM_AnalysisRun: the whole run (TMainForm::DataAnalysisButtonClick on COMPANY, phrase mode,
// alphabetical with Smart Clustering) over 100,000 sample contacts served by a real brimapp;
// BM_BareWalk: the same walk with only its READ and SKIP commands. Goal: the run within 1.2x
// the bare walk.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <chrono>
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

std::string Scratch() {
  static const std::string folder = [] {
    const std::string f = (fs::temp_directory_path() / ("normwell_bench_" + std::to_string(::getpid()))).string() + "/";
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

void BM_Engine(benchmark::State& state) {
  QZLoadSzClusterLibrary((std::string(KIT_DIR) + "/bin/").c_str());
  const std::vector<std::string>& values = Values();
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
    engine.ResetAnalysis();
    engine.TalliedCount = 0;
    for (const std::string& v : values) engine.TallyValue(v);
    spillFiles = engine.SpillNext() - 1;
    const auto t1 = Clock::now();
    if (!engine.MergeSpillFiles()) state.SkipWithError(engine.Error().c_str());
    const auto t2 = Clock::now();
    engine.SortMode = mode == 0 ? AnalysisEngine::kByCount : AnalysisEngine::kByValue;
    engine.SmartClusterActive = mode == 2;
    engine.BuildDisplayList();
    const auto t3 = Clock::now();
    phase[0] = ms(t0, t1), phase[1] = ms(t1, t2), phase[2] = ms(t2, t3);
    peak = PeakResidentKiB();
  }
  state.counters["spill_files"] = spillFiles;
  state.counters["tally_ms"] = phase[0];
  state.counters["merge_ms"] = phase[1];
  state.counters["build_ms"] = phase[2];
  if (engine.MergedNext() - 1 != 200000) state.SkipWithError("wrong number of distinct values");
  state.counters["values_per_second"] = benchmark::Counter(1e6 * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_MiB"] = peak / 1024.0;
}
BENCHMARK(BM_Engine)->ArgName("order")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SortUniq(benchmark::State& state) {
  const std::string input = Scratch() + "values.txt";
  {
    std::ofstream out(input, std::ios::binary);
    for (const std::string& v : Values()) out << v << '\n';
  }
  const std::string command = "LC_ALL=C sort '" + input + "' | uniq -c > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("sort | uniq -c failed");
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  state.counters["values_per_second"] = benchmark::Counter(1e6 * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["sort_peak_MiB"] = children.ru_maxrss / 1024.0;
}
BENCHMARK(BM_SortUniq)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- The run beside a bare walk. ----

class RunBench {
 public:
  static RunBench& Get() {
    static RunBench bench;
    return bench;
  }
  TMainForm& Form() { return *form_; }
  ~RunBench() {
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

void BM_AnalysisRun(benchmark::State& state) {
  TMainForm& form = RunBench::Get().Form();
  long peak = 0;
  for (auto _ : state) {
    ResetPeakResident();
    form.DataAnalysisButtonClick();
    peak = PeakResidentKiB();
  }
  if (form.StatusWord() != "Processing Complete") state.SkipWithError(form.StatusWord().c_str());
  state.counters["contacts_per_second"] = benchmark::Counter(1e5 * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["distinct"] = form.Analysis.MergedNext() - 1;
  state.counters["peak_MiB"] = peak / 1024.0;
}
BENCHMARK(BM_AnalysisRun)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareWalk(benchmark::State& state) {
  RunBench::Get();
  int records = 0;
  for (auto _ : state) {
    dde::TDdeClientConv conv;
    conv.SetLink(commands::kService, commands::kTopic);
    conv.OpenLink();
    const std::string handle = conv.RequestData(commands::OpenTable("CONTACT1")).value_or("");
    records = 0;
    commands::Walk(conv, handle, true, [&] {
      ++records;
      benchmark::DoNotOptimize(conv.RequestData(commands::Read(handle, "COMPANY")));
      return true;
    });
    conv.RequestData(commands::Close(handle));
    conv.CloseLink();
  }
  if (records != 100000) state.SkipWithError("the walk did not read every contact");
  state.counters["contacts_per_second"] = benchmark::Counter(1e5 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareWalk)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
