// The whole match run, as the forward button starts it: a real main window offscreen, a real
// brimapp serving sample contacts, the record loop, the buckets, the search and the hand-over to
// the display (whose chart is closed at once, so no preview is laid out).
//
// Arguments: contacts, write-back (0 off with all seven criteria; 1 on, Company and Contact into
// CONTACT2's UWEBSITE, since no field holds the 95 characters of a key of all seven criteria).
// Counters: contacts per second, and the peak resident memory of the run (the high-water mark
// is reset before each run), which must not grow with the number of contacts.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "append_codes_form.h"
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
    static Bench bench;
    return bench;
  }

  // Serves a database of `contacts` sample contacts, filled on first use.
  void Serve(int contacts) {
    if (served_ == contacts) return;
    StopServer();
    const std::string db = root_ + "contacts" + std::to_string(contacts) + ".db";
    if (!fs::exists(db)) Spawn({"--db", db, "--sample", std::to_string(contacts), "--fill-only"}, true);
    const std::string socket = root_ + "run/dde/BRIMLODE.DATA";
    fs::remove(socket);
    server_ = Spawn({"--db", db}, false);
    for (int i = 0; i < 500 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    served_ = contacts;
  }

  TMainForm& Form() { return *form_; }
  platform::RecorderSeam& Seam() { return seam_; }

  ~Bench() {
    StopServer();
    delete form_;
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root_);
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

  pid_t Spawn(const std::vector<std::string>& args, bool wait) { return SpawnBrimapp(args, wait, KIT_DIR); }
  void StopServer() {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
    server_ = 0;
  }

  platform::RecorderSeam seam_;  // no box of the program ever waits for a person here
  std::string root_;
  pid_t server_ = 0;
  int served_ = 0;
  TMainForm* form_ = nullptr;
};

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

  long peak = 0;
  for (auto _ : state) {
    form.AppendMatchCodes1->setChecked(writeBack);
    ResetPeakResident();
    form.NextButtonClick();
    peak = PeakResidentKiB();
  }
  bool failed = false;
  for (const auto& box : seam.boxes) failed = failed || box.kind == platform::BoxKind::Error;
  if (RecordTotal != contacts || failed)
    state.SkipWithError(("the run did not read every contact: " + std::to_string(RecordTotal)).c_str());
  state.counters["contacts_per_second"] =
      benchmark::Counter(static_cast<double>(RecordTotal) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

BENCHMARK(BM_MatchRun)
    ->ArgNames({"contacts", "write_back"})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
