// Showing reports: the last step of a run, the preview of the report on display and a saved
// report opened from the File menu.
#include "report_display.h"

#include <QAction>
#include <QEventLoop>
#include <QLocale>
#include <QToolButton>
#include <cstdio>
#include <filesystem>

#include "graph_form.h"
#include "main_form.h"
#include "preview_form.h"
#include "report_form.h"
#include "saved_report.h"
#include "seam.h"
#include "text_file.h"
#include "twinseek_state.h"
#include "twinseek_windows.h"

namespace twinseek {

using platform::BoxKind;
using platform::Seam;

namespace {

bool previewOpen = false;

// The share of duplicates in percent, fixed with two decimals in the user's notation. An unknown
// record total (the count command gave no number) gives 0.
std::string Percentage(std::int64_t duplicates, std::int64_t total) {
  const double percent = total > 0 ? static_cast<double>(duplicates) * 100.0 / static_cast<double>(total) : 0.0;
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(percent, 'f', 2).toStdString();
}

// Keeps the main window from starting a run or opening a report while the preview is open, so
// the report on display is never rewritten or replaced under it; restores both on the way out.
class MainWindowLock {
 public:
  explicit MainWindowLock(TMainForm& form)
      : form_(form), next_(form.NextButton->isEnabled()), open_(form.OpenExistingReport1->isEnabled()) {
    form_.NextButton->setEnabled(false);
    form_.OpenExistingReport1->setEnabled(false);
    previewOpen = true;
  }
  ~MainWindowLock() {
    previewOpen = false;
    form_.NextButton->setEnabled(next_);
    form_.OpenExistingReport1->setEnabled(open_);
  }

 private:
  TMainForm& form_;
  bool next_, open_;
};

}  // namespace

bool ReportPreviewOpen() { return previewOpen; }

void PreviewMatchReport(TMainForm& form) {
  if (previewOpen) return;  // one report on display at a time
  MainWindowLock lock(form);
  QEventLoop loop;
  QObject::connect(PreviewForm, &TPreviewForm::PreviewClosed, &loop, &QEventLoop::quit);
  ReportForm->PreviewPages();
  if (PreviewForm->isVisible()) loop.exec();
}

void DisplayMatchReport(TMainForm& form, std::int64_t groupCount, std::int64_t duplicateCount) {
  if (groupCount == 0 && duplicateCount == 0) {
    Seam::Current().MessageBox(BoxKind::Information, "Processing Complete. No duplicate records were identified.",
                               platform::ButtonOk);
    return;
  }
  GraphForm->SetReportChoice(0);
  if (form.GraphicalAnalysis1->isChecked()) {
    GraphForm->FillForRun(duplicateCount, RecordTotal);
    GraphForm->exec();
  }
  if (GraphForm->ReportChoice() == 0) {
    TReportForm& report = *ReportForm;
    report.QRLabel10->caption = std::to_string(groupCount);
    report.QRLabel12->caption = std::to_string(duplicateCount);
    report.QRLabel21->caption = std::to_string(RecordTotal);
    report.QRLabel14->caption = Percentage(duplicateCount, RecordTotal);
    report.QRLabel7->caption = "Contact1";
    platform::report::Label* captions[] = {report.QRLabel1, report.QRLabel2, report.QRLabel3,
                                           report.QRLabel4, report.QRLabel5, report.QRLabel8};
    for (size_t i = 0; i < 6; ++i) captions[i]->caption = ColumnCaptions[i];
    NewReport = true;
    PreviewMatchReport(form);
  }
  const std::string working = WorkDir + kWorkingReportName;
  std::error_code ec;
  if (ReportFile == working && std::filesystem::exists(ReportFile, ec)) std::filesystem::remove(ReportFile, ec);
}

bool EnterTempFolder() {
  std::error_code ec;
  std::filesystem::current_path(TempFolder, ec);
  if (!ec) return true;
  Seam::Current().MessageBox(BoxKind::Error, ec.message() + ".", platform::ButtonOk);
  return false;
}

void TMainForm::OpenExistingReport1Click() {
  if (previewOpen) return;
  if (!EnterTempFolder()) return;
  const auto chosen = Seam::Current().OpenFileName("Open Existing Report", TempFolder, kOpenExistingReportFilter);
  if (!chosen) return;
  ReportFile = *chosen;
  NewReport = false;
  if (!GraphicalAnalysis1->isChecked()) {
    PreviewMatchReport(*this);
    return;
  }
  std::FILE* file = std::fopen(ReportFile.c_str(), "rb");
  if (file == nullptr) {
    Seam::Current().Beep();
    Seam::Current().MessageBox(BoxKind::Error, "Error reading the Report File!", platform::ButtonOk);
    return;
  }
  std::string lines[5];
  for (std::string& line : lines) common::ReadWholeLine(file, line);
  std::fclose(file);
  if (!GraphForm->FillForSavedReport(lines[4], lines[1], lines[2])) return;
  GraphForm->exec();
  if (GraphForm->ReportChoice() == 0) PreviewMatchReport(*this);
}

}  // namespace twinseek
