/*
 * Defines the window globals, which stay null until CreateProgramWindows fills them, and builds
 * the progress window and the field list that the append dialog reads.
 */
#include "twinseek_windows.h"

#include <algorithm>

#include "filter_editor.h"
#include "graph_form.h"
#include "load_form.h"
#include "main_form.h"
#include "preview_form.h"
#include "report_form.h"
#include "twinseek_state.h"

namespace twinseek {

TGraphForm* GraphForm = nullptr;
TReportForm* ReportForm = nullptr;
TPreviewForm* PreviewForm = nullptr;
TProgressForm* ProgressForm = nullptr;
TLoadForm* LoadForm = nullptr;
TAppendCodesForm* AppendCodesForm = nullptr;

void CreateProgramWindows() {
  MainForm = new TMainForm;
  GraphForm = new TGraphForm(MainForm);
  ReportForm = new TReportForm(MainForm);
  PreviewForm = new TPreviewForm(MainForm);
  ProgressForm = CreateProgressForm(MainForm);
  LoadForm = new TLoadForm(MainForm);
  // The dialog is given the function itself, not its result, so it can read the fields of a later
  // listing; a list taken now would be empty, because UserDefCount is still 0.
  AppendCodesForm = new TAppendCodesForm(UserFieldsListed, MainForm);
  common::Form1 = new common::TForm1(MainForm);
}

TProgressForm* CreateProgressForm(QWidget* parent) {
  return new TProgressForm(parent, {"GroupBox1", "Label3", "Label2", "ProgressBar"});
}

std::vector<UserField> UserFieldsListed() {
  std::vector<UserField> fields;
  // The count is clamped to the table's capacity. Entries are read from 1, so a count of 0 gives
  // an empty list.
  const int count = std::min(UserDefCount, UserDefTable::kCapacity);
  for (int n = 1; n <= count; ++n) fields.push_back({UserDefFields[n].Name, UserDefFields[n].Len});
  return fields;
}

}  // namespace twinseek
