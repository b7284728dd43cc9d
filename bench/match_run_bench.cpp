// The whole match run, as the forward button starts it: a real main window offscreen, a real
// brimapp serving sample contacts, the record loop, the buckets, the search and the hand-over to
// the display (whose chart is closed at once, so no preview is laid out).
//
// Arguments: contacts, write-back (0 off with all seven criteria; 1 on, Company and Contact into
// CONTACT2's UWEBSITE, since no field holds the 95 characters of a key of all seven criteria).
// Counters: contacts per second, the peak resident memory of the run (the high-water mark is
// reset before each run), which must not grow with the number of contacts, and x_select: the
// run's time over that of an ordered SELECT of the walk's fields through the SQLite C API (the
// best of three warm runs). --large adds the run at 1,000,000 contacts, write-back off.
// Before the runs, the SELECT and the bare walk (reads and next-record moves only, over the
// conversation to the same brimapp) at 100,000 contacts, the walk with its own x_select.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "TDdeClientConv.h"
#include "append_codes_form.h"
#include "brimapp_walk.h"
#include "data_grid.h"
#include "graph_form.h"
#include "main_form.h"
#include "preview_form.h"
#include "progress_form.h"
#include "bench_support.h"
#include "recorder_seam.h"
#include "report_form.h"
#include "test_application.h"
#include "twinseek_state.h"
#include "twinseek_windows.h"

namespace {

namespace fs = std::filesystem;
using namespace twinseek;

// A scratch kit (bin/, Lib/ of the built kit, Temp/), a database per size and the socket folder.
class Bench {
 public:
  static Bench& Get() {
    if (!instance_) instance_ = new Bench;
    return *instance_;
  }
  // Ends the server and removes the scratch folder, then the windows, while the application and
  // every library of the program still stand (never from the destructors that run at exit).
  static void Close() {
    delete instance_;
    instance_ = nullptr;
  }

  // Serves a database of `contacts` sample contacts, filled on first use.
  void Serve(int contacts) {
    if (served_ == contacts) return;
    StopServer();
    const std::string db = DatabasePath(contacts);
    if (!fs::exists(db)) SpawnBrimapp({"--db", db, "--sample", std::to_string(contacts), "--fill-only"}, true, KIT_DIR);
    server_ = ServeBrimapp(db, root_ + "run", KIT_DIR);
    served_ = contacts;
  }

  std::string DatabasePath(int contacts) const { return root_ + "contacts" + std::to_string(contacts) + ".db"; }

  // The seconds of the ordered SELECT on the database of that size: the best of three runs after
  // one that warms the page cache, measured once per size.
  double SelectSeconds(int contacts) {
    double& seconds = selectSeconds_[contacts];
    if (seconds == 0) {
      Serve(contacts);
      const std::string db = DatabasePath(contacts);
      if (walk_bench::OrderedSelectSeconds(db) < 0) return seconds = -1;
      seconds = walk_bench::OrderedSelectSeconds(db);
      for (int run = 1; run < 3 && seconds > 0; ++run)
        seconds = std::min(seconds, walk_bench::OrderedSelectSeconds(db));
    }
    return seconds;
  }

  TMainForm& Form() { return *form_; }
  platform::RecorderSeam& Seam() { return seam_; }

  ~Bench() {
    StopServer();
    fs::current_path(fs::temp_directory_path());
    std::error_code ec;
    fs::remove_all(root_, ec);
    delete form_;
  }

 private:
  Bench() {
    platform::TestApplication();
    root_ = (fs::temp_directory_path() / ("match_run_bench_" + std::to_string(::getpid()))).string() + "/";
    fs::create_directories(root_ + "kit/bin");
    fs::create_directories(root_ + "kit/Temp");
    fs::create_directories(root_ + "run");
    fs::create_directory_symlink(fs::path(KIT_DIR) / "Lib", root_ + "kit/Lib");
    for (const char* picture : {"traffic.bmp", "arrow4r.bmp"})
      fs::copy_file(fs::path(KIT_DIR) / "bin" / picture, root_ + "kit/bin/" + picture);
    setenv("XDG_RUNTIME_DIR", (root_ + "run").c_str(), 1);
    fs::current_path(root_ + "kit/bin");
    form_ = new TMainForm;
    MainForm = form_;
    GraphForm = new TGraphForm(form_);
    ReportForm = new TReportForm(form_);
    PreviewForm = new TPreviewForm(form_);
    ProgressForm = new TProgressForm(form_);
    AppendCodesForm = new TAppendCodesForm(UserFieldsListed, form_);
    form_->NextButtonClick();  // to the criteria page
  }

  void StopServer() { EndBrimapp(server_); }

  static inline Bench* instance_ = nullptr;
  platform::RecorderSeam seam_;  // no box of the program ever waits for a person here
  std::map<int, double> selectSeconds_;
  std::string root_;
  pid_t server_ = 0;
  int served_ = 0;
  TMainForm* form_ = nullptr;
};

void BM_OrderedSelect(benchmark::State& state) {
  const int contacts = static_cast<int>(state.range(0));
  double seconds = 0;
  for (auto _ : state) {
    seconds = Bench::Get().SelectSeconds(contacts);
    state.SetIterationTime(seconds);
  }
  if (seconds < 0) state.SkipWithError("the sample database cannot be read");
}
BENCHMARK(BM_OrderedSelect)->ArgName("contacts")->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareWalk(benchmark::State& state) {
  const int contacts = static_cast<int>(state.range(0));
  Bench& bench = Bench::Get();
  const double select = bench.SelectSeconds(contacts);
  dde::TDdeClientConv conv;
  conv.SetLink("BRIMLODE", "DATA");
  if (!conv.OpenLink()) {
    state.SkipWithError("brimapp does not answer");
    return;
  }
  walk_bench::Request send = [&](const std::string& item) { return conv.RequestData(item); };
  double seconds = 0;
  int64_t read = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    read = walk_bench::Walk(send);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
  }
  if (read != contacts) state.SkipWithError("the walk did not read every contact");
  state.counters["requests/s"] = static_cast<double>(read * 10) / seconds;
  state.counters["x_select"] = seconds / select;
}
BENCHMARK(BM_BareWalk)->ArgName("contacts")->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MatchRun(benchmark::State& state) {
  const int contacts = static_cast<int>(state.range(0));
  const bool writeBack = state.range(1) != 0;
  Bench& bench = Bench::Get();
  bench.Serve(contacts);
  TMainForm& form = bench.Form();
  platform::RecorderSeam& seam = bench.Seam();  // answers the rebuild warning with Yes
  seam.boxes.clear();

  for (int row = TMainForm::kCompany; row <= TMainForm::kPhone; ++row) {
    const bool on = !writeBack || row == TMainForm::kCompany || row == TMainForm::kContact;
    form.DefGrid->SetCell(TMainForm::kCriteriaCol, row, on ? "1" : "0");
    form.DefGrid->SetCell(TMainForm::kSensitivityCol, row, on ? "High" : "");
  }
  // The modal windows of the run: the append dialog's choice, and the chart closed without the report.
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [] {
    if (AppendCodesForm->isVisible()) {
      AppendCodesForm->TblComboBox->setCurrentIndex(TAppendCodesForm::kContact2);
      AppendCodesForm->TblComboBoxChange();
      AppendCodesForm->FldComboBox->setCurrentText("UWEBSITE");
      AppendCodesForm->OkButton->click();
    } else if (GraphForm->isVisible()) {
      GraphForm->CloseButton->click();
    }
  });
  driver.start(5);

  const double select = bench.SelectSeconds(contacts);
  long peak = 0;
  double seconds = 0;
  for (auto _ : state) {
    form.AppendMatchCodes1->setChecked(writeBack);
    ResetPeakResident();
    const auto start = std::chrono::steady_clock::now();
    form.NextButtonClick();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    peak = PeakResidentKiB();
  }
  bool failed = false;
  for (const auto& box : seam.boxes) failed = failed || box.kind == platform::BoxKind::Error;
  if (RecordTotal != contacts || failed)
    state.SkipWithError(("the run did not read every contact: " + std::to_string(RecordTotal)).c_str());
  state.counters["contacts_per_second"] =
      benchmark::Counter(static_cast<double>(RecordTotal) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  if (select > 0) state.counters["x_select"] = seconds / select;
}

BENCHMARK(BM_MatchRun)
    ->ArgNames({"contacts", "write_back"})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The run at 1,000,000 contacts, write-back off: its database takes minutes to fill and the run
// tens of seconds, so it runs only when asked for with --large (select it alone with
// --benchmark_filter='/contacts:1000000/').
void RegisterLargeRun() {
  benchmark::RegisterBenchmark("BM_MatchRun", BM_MatchRun)
      ->ArgNames({"contacts", "write_back"})
      ->Args({1000000, 0})
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) != "--large") continue;
    RegisterLargeRun();
    for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
    --argc, --i;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Bench::Close();
  return 0;
}
