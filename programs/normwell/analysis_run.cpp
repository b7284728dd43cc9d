// The data analysis run, the mode, sort and Smart Clustering menu items, and the permutation
// list's handlers.
#include <QAction>
#include <QColor>
#include <QLineEdit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "brimlode_commands.h"
#include "filter_editor.h"
#include "main_form.h"
#include "normwell_windows.h"
#include "progress_form.h"
#include "seam.h"
#include "standardize_run.h"
#include "values_alongside.h"
#include "virtual_list_box.h"
#include "window_text.h"

namespace normwell {

namespace {

const char* const kAccessFailed = "Could not access Brimlode. Be sure it is running.";

// The words of a trimmed value, split on runs of blanks, into at most 50 words: from the 50th word
// on each word is written into slot 50, so it ends up with the last word. An empty value is one
// empty word.
std::vector<std::string> SplitIntoSlots(std::string_view value) {
  constexpr size_t kSlots = 50;
  std::vector<std::string> words;
  size_t pos = 0;
  do {
    const size_t end = std::min(value.find(' ', pos), value.size());
    std::string word(value.substr(pos, end - pos));
    if (words.size() < kSlots)
      words.push_back(std::move(word));
    else
      words.back() = std::move(word);
    pos = value.find_first_not_of(' ', end);
  } while (pos != std::string_view::npos);
  return words;
}

void ShowBox(platform::BoxKind kind, const std::string& text) {
  platform::Seam::Current().MessageBox(kind, text, platform::ButtonOk);
}

}  // namespace

common::TProgressForm& TMainForm::Progress() {
  if (ProgressForm == nullptr) ProgressForm = new common::TProgressForm(this);
  return *ProgressForm;
}

void TMainForm::DataAnalysisButtonClick() {
  platform::Seam& seam = platform::Seam::Current();
  SetStatusWord("Establishing DDE Link");
  if (!DdeClientConv1.SetLink("BRIMLODE", "DATA") || !DdeClientConv1.OpenLink()) {
    seam.SetBusyCursor(false);
    SetStatusWord("DDE Link Failed");
    ShowBox(platform::BoxKind::Error, commands::LinkFailureText(kLinkFailedMessage, DdeClientConv1));
    return;
  }
  SetStatusWord("Link Established");
  RunUnderWay running(*this);
  platform::BusyCursor busy;
  common::TProgressForm& progress = Progress();
  Analysis.TalliedCount = 0;
  progress.SetPercent(0);
  Analysis.SortMode = ByOccurrence1->isChecked() ? AnalysisEngine::kByCount : AnalysisEngine::kByValue;
  Analysis.SmartClusterActive = Analysis.SortMode == AnalysisEngine::kByValue && SmartClustering1->isChecked();
  Analysis.ClearUnaccounted();
  progress.SetCount(0);
  progress.SetCaption("Analyzing Data...");
  progress.show();
  progress.Repaint();
  SetStatusWord("Processing...");
  repaint();
  Analysis.ResetAnalysis();
  VirtualListbox->SetNumItems(0);

  // Every way out from here closes the progress window and deletes the spill files of the run.
  auto fail = [&](platform::BoxKind kind, const std::string& message, const char* status) {
    Analysis.DiscardSpillFiles();
    Analysis.ClearTally();
    progress.hide();
    if (!message.empty()) ShowBox(kind, message);
    SetStatusWord(status);
  };

  const std::optional<std::string> handleAnswer = DdeClientConv1.RequestData(commands::OpenTable(TableName));
  const std::string handle = handleAnswer.value_or(std::string());
  const std::string countText = DdeClientConv1.RequestData(commands::kRecordCount).value_or(std::string());
  const std::optional<int> recordTotal = commands::ParseInteger(countText);
  if (!recordTotal) {
    fail(platform::BoxKind::Error,
         commands::LinkFailureText("'" + countText + "' is not a valid integer value", DdeClientConv1),
         "Database Access Error");
    return;
  }
  progress.ShowMeter(*recordTotal != 0);
  std::vector<std::string> memo;
  if (common::Form1 != nullptr) memo = common::Form1->Lines();
  const std::optional<std::string> refusal =
      commands::FilterRefusal(DdeClientConv1.RequestData(commands::Filter(handle, commands::FilterExpression(memo))));
  // A filter Brimlode cannot use lets no record through: the run would end with "No permutations
  // found." as if the field were empty. It ends here instead, saying why. (Without a cursor the
  // filter has nothing to apply to; that run ends with the access error below.)
  if (handleAnswer && refusal) {
    fail(platform::BoxKind::Error, commands::FilterRefusedMessage(*refusal), "Filter Refused");
    return;
  }

  const std::string field = CurrentField();
  const bool phraseMode = PhraseMode1->isChecked();
  int recordsRead = 0;
  // The values are counted on a thread beside the walk; the first spill file that cannot be
  // written stops both.
  ValuesAlongside tally([this, phraseMode](std::string_view value) {
    if (phraseMode) return Analysis.TallyValue(value);
    for (const std::string& word : SplitIntoSlots(value))
      if (!Analysis.TallyValue(word)) return false;
    return true;
  });
  common::PaintPacer pacer;
  FieldReader reader(DdeClientConv1, handle, field);
  std::string value;
  bool unreadable = false;
  const commands::WalkEnd end = commands::Walk(DdeClientConv1, handle, true, [&] {
    if (!handleAnswer) return false;  // the open failed: no record is read
    ++recordsRead;
    // The counter and the meter move every 10 records, but nothing shows them between two
    // paints: they are set for the paints only, which saves the labels' work in between.
    if (recordsRead % 10 == 0 && pacer.Due()) {
      progress.SetCount(recordsRead);
      if (*recordTotal > 0)
        progress.SetPercent(static_cast<int>(std::nearbyint(100.0 * recordsRead / *recordTotal)));
      progress.Repaint();
      repaint();
    }
    if (!reader.Read(value)) {
      unreadable = true;
      return false;
    }
    return tally.Give(commands::TrimmedView(value));
  });
  if (!tally.Finish()) {
    ShowBox(platform::BoxKind::Error, Analysis.Error());
    fail(platform::BoxKind::Error, {}, "Error Writing Temporary Files");
    return;
  }
  // A record that cannot be read leaves the count short: no list is made of the rest.
  if (unreadable) {
    fail(platform::BoxKind::Error,
         commands::UnreadableContactMessage(
             reader.AccountNo(), DdeClientConv1,
             "The analysis stopped at record " + std::to_string(recordsRead) + "; no permutation list was made."),
         "Brimlode Access Error");
    return;
  }
  // The open or a move answered nothing: a Brimlode that still answers could not read the table.
  if (!handleAnswer || end == commands::WalkEnd::ServerLost) {
    fail(platform::BoxKind::Error, commands::UnreadableTableMessage(TableName, DdeClientConv1, kAccessFailed, {}),
         "Brimlode Access Error");
    return;
  }

  progress.SetCount(recordsRead);
  progress.SetPercent(100);
  progress.SetCaption("Tabulating...");
  progress.Repaint();
  SetStatusWord("Tabulating...");
  repaint();
  if (Analysis.TalliedCount == 0) {
    ShowBox(platform::BoxKind::Information, "No permutations found.");
    Analysis.ClearTally();
  } else {
    if (!Analysis.MergeSpillFiles()) {
      fail(platform::BoxKind::Error, Analysis.Error(),
           Analysis.TallyWasFull() ? "Too Many Values" : "Error Reading Temporary Files");
      return;
    }
    VirtualListbox->SetNumItems(Analysis.MergedNext() - 1);
    RebuildList();
  }
  DdeClientConv1.RequestData(commands::Close(handle));
  progress.hide();
  SetStatusWord("Closing Link");
  RepaintStatusBar();
  DdeClientConv1.CloseLink();
  SetStatusWord("Processing Complete");
}

void TMainForm::RebuildList() {
  std::error_code error;
  std::filesystem::current_path(ProgramFolder, error);
  Analysis.BuildDisplayList();
  VirtualListbox->Repaint();
}

void TMainForm::PerformDataAnalysis1Click() { DataAnalysisButtonClick(); }

void TMainForm::SwitchMode(bool phrase) {
  if (!SaveScheme()) return;  // the mode, its ticks and the grid stay as they were
  PhraseMode1->setChecked(phrase);
  ElementMode1->setChecked(!phrase);
  SchemeField = CurrentField();
  LoadScheme();
}

void TMainForm::PhraseMode1Click() { SwitchMode(true); }
void TMainForm::ElementMode1Click() { SwitchMode(false); }

void TMainForm::SwitchSort(bool alphabetical) {
  platform::BusyCursor busy;
  Alphabetical1->setChecked(alphabetical);
  ByOccurrence1->setChecked(!alphabetical);
  Analysis.SortMode = alphabetical ? AnalysisEngine::kByValue : AnalysisEngine::kByCount;
  Analysis.ClearUnaccounted();
  if (VirtualListbox->NumItems() > 0) RebuildList();
  VirtualListbox->Repaint();
  SetStatusWord(alphabetical ? "Sorted Alphabetically" : "Sorted By Occurrence");
}

void TMainForm::Alphabetical1Click() { SwitchSort(true); }
void TMainForm::ByOccurrence1Click() { SwitchSort(false); }

void TMainForm::SmartClustering1Click() { SmartClustering1->setChecked(!SmartClustering1->isChecked()); }

std::string TMainForm::VirtualListboxGetItem(int index) const { return Analysis.DisplayLine(index); }

void TMainForm::VirtualListboxGetItemColor(int index, QColor& textColour, QColor&) const {
  textColour = Analysis.Unaccounted(index) ? QColor(255, 0, 0) : QColor(Qt::black);
}

bool TMainForm::VirtualListboxIsSelected(int index) const { return Analysis.Selected(index); }

void TMainForm::VirtualListboxSelect(int index, bool selected) {
  if (index >= 0) {
    Analysis.SetSelected(index, selected);
    return;
  }
  if (!selected) {
    Analysis.ClearSelected();
    return;
  }
  for (int line = 0; line < VirtualListbox->NumItems(); ++line) Analysis.SetSelected(line, true);
}

void TMainForm::VirtualListboxDblClick() {
  const int index = VirtualListbox->ItemIndex();
  if (index < 0 || index + 1 >= Analysis.MergedNext()) return;
  // The whole value, not the cut display text; the edit's change handler then acts.
  VirtualSelectStandard->setText(platform::FromCp1252(Analysis.TallyEntry(index + 1).value));
}

}  // namespace normwell
