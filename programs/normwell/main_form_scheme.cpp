// Tables and the analysis wizard, the scheme editor and the standardization run.
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>
#include <chrono>

#include "brimlode_commands.h"
#include "filter_editor.h"
#include "main_form.h"
#include "normwell_windows.h"
#include "progress_form.h"
#include "scheme_file.h"
#include "seam.h"
#include "standardize_run.h"
#include "table_fields.h"
#include "tables/cp1252.h"
#include "virtual_list_box.h"
#include "wizard_form.h"

namespace normwell {

namespace {

using platform::BoxKind;
using platform::Seam;

// The scheme, the field names and the edits' values are kept as CP1252 bytes, while the Qt widgets
// hold Unicode text, so every crossing between them goes through this pair.
QString FromCp1252(const std::string& text) { return QString::fromStdString(tables::Cp1252ToUtf8(text)); }
std::string ToCp1252(const QString& text) {
  std::string out;
  tables::Utf8ToCp1252(text.toStdString(), out);
  return out;
}

// Only an OK button is offered, so the result of the box is not read.
void ShowBox(BoxKind kind, const std::string& text) { Seam::Current().MessageBox(kind, text, platform::ButtonOk); }

// Draws the scheme grid's cells through the main window's draw handler.
class SchemeGridDelegate : public QStyledItemDelegate {
 public:
  // Parented to the grid, so the grid owns the delegate and deletes it.
  SchemeGridDelegate(TMainForm* form) : QStyledItemDelegate(form->SchemeStringGrid), form_(form) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Qt rows count from 0 while the scheme counts rows from 1, so Qt row 0 is drawn as scheme row
    // 1.
    form_->SchemeStringGridDrawCell(index.column(), index.row() + 1, *painter, option.rect,
                                    option.state.testFlag(QStyle::State_Selected));
  }

 private:
  TMainForm* form_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tables and the wizard

void TMainForm::Contact11Click() { SwitchTable(Contact11, kContact1); }
void TMainForm::Contact21Click() { SwitchTable(Contact21, kContact2); }
void TMainForm::ContSupp1Click() { SwitchTable(ContSupp1, kContSupp); }
void TMainForm::ContHist1Click() { SwitchTable(ContHist1, kContHist); }

// Contact2 gets its user-defined fields added after the fixed ones, and they are fetched anew on
// each call. UserDefFields is read from index 1 through the returned count, so a count of 0 or
// below adds nothing.
std::vector<std::string> TMainForm::FieldsOfTable(const std::string& table) {
  std::vector<std::string> fields = TableFields(table);
  if (table == kContact2) {
    const int count = RetrieveUserDefFields();
    for (int n = 1; n <= count; ++n) fields.push_back(UserDefFields[n].Name);
  }
  return fields;
}

// The current scheme is saved before anything changes. The menu then ticks just the chosen table.
// A field list the caller has already fetched can be passed in, so the user-defined fields are not
// retrieved a second time.
bool TMainForm::SwitchTable(QAction* item, const std::string& table, std::optional<std::vector<std::string>> fields) {
  if (!SaveScheme()) return false;  // the table, its tick and the field list stay as they were
  for (QAction* each : {Contact11, Contact21, ContSupp1, ContHist1}) each->setChecked(each == item);
  TableName = table;
  if (!fields) fields = FieldsOfTable(table);
  FillFieldsComboBox(*fields);
  SchemePathsReady = false;
  FormActivate();
  // An empty field list leaves SchemeField as it was.
  if (FieldsComboBox->count() > 0) SchemeField = CurrentField();
  return true;
}

// The retrieval reports its progress words to the status bar. A negative count is kept as the
// return value, but UserDefCount is clamped to 0 so the loops over UserDefFields run zero times.
int TMainForm::RetrieveUserDefFields() {
  const int count = RetrieveUserDefFieldsOnOwnLink(DdeClientConv2, UserDefFields, [this](const std::string& word) {
    SetStatusWord(word);
    RepaintStatusBar();
  });
  UserDefCount = std::max(count, 0);
  return count;
}

// Only a Contact2 user-defined field has a length. The first entry whose name matches and whose
// Len is positive wins, so a fixed field or a Len of 0 gives no length.
std::optional<int> TMainForm::CurrentFieldLength() const {
  if (TableName != kContact2) return std::nullopt;
  const std::string field = CurrentField();
  for (int n = 1; n <= UserDefCount; ++n)
    if (UserDefFields[n].Name == field && UserDefFields[n].Len > 0) return UserDefFields[n].Len;
  return std::nullopt;
}

// The wizard is created on first use, and its lists are filled only on the first showing while the
// pending flag is set.
void TMainForm::UseWizard1Click() {
  if (WizardForm == nullptr) WizardForm = new TWizardForm(this);
  TWizardForm& wizard = *WizardForm;
  if (WizardListsPending) {
    wizard.FillListsForFirstShowing();
    WizardListsPending = false;
  }
  // Changing the wizard's checkbox updates the start-up preference at once, whether or not Start
  // is chosen.
  wizard.ShowWizardChanged = [this](bool on) { ShowWizardAtStart = on; };
  wizard.PrepareShowing();
  wizard.exec();
  if (!wizard.StartChosen) return;

  const std::string field = wizard.ChosenField();
  if (field.empty()) {
    ShowBox(BoxKind::Warning, "No field was chosen in the wizard, so no data analysis was started.");
    return;
  }
  QAction* const items[] = {Contact11, Contact21, ContSupp1, ContHist1};
  const int tableIndex = wizard.ChosenTableIndex();
  // The index must fall within the four entries of the items array.
  if (tableIndex < 0 || tableIndex > 3) return;
  // The main window is switched only to a field it can read, so a refused Start leaves it as it was.
  const std::string& table = TWizardForm::Tables()[static_cast<size_t>(tableIndex)];
  std::vector<std::string> fields = FieldsOfTable(table);
  if (std::find(fields.begin(), fields.end(), field) == fields.end()) {
    ShowBox(BoxKind::Warning, "The field " + field + " of " + table +
                                  " is not one that Normwell can analyze and standardize, so no data analysis "
                                  "was started. Choose a field of the Current Field list.");
    return;
  }
  // A scheme that cannot be saved keeps the main window where it is; the box has said why.
  if (!SwitchTable(items[tableIndex], table, std::move(fields))) return;
  // The combo holds converted text, so the CP1252 field name is converted before the exact,
  // case-sensitive search.
  FieldsComboBox->setCurrentIndex(
      FieldsComboBox->findText(FromCp1252(field), Qt::MatchExactly | Qt::MatchCaseSensitive));
  // This saves the scheme that SwitchTable had just selected. If the save fails, the combo returns
  // to the index recorded when that scheme was loaded.
  if (!SaveScheme()) {
    FieldsComboBox->setCurrentIndex(SchemeFieldIndex);
    return;
  }
  // The wizard always runs phrase mode with alphabetical sorting; only smart clustering follows
  // the wizard's choice.
  SmartClustering1->setChecked(wizard.SmartClusteringChosen());
  PhraseMode1->setChecked(true);
  ElementMode1->setChecked(false);
  SchemeField = CurrentField();
  LoadScheme();
  ByOccurrence1->setChecked(false);
  Alphabetical1->setChecked(true);
  Analysis.SortMode = AnalysisEngine::kByValue;
  DataAnalysisButtonClick();
}

// ---------------------------------------------------------------------------------------------
// The scheme editor

void TMainForm::ConnectSchemeGrid() {
  // Qt's 0-based current row is passed on as a 1-based scheme row.
  SchemeStringGrid->setItemDelegate(new SchemeGridDelegate(this));
  connect(SchemeStringGrid, &QTableWidget::currentCellChanged, this,
          [this](int row, int col, int, int) { SchemeStringGridSelectCell(col, row + 1); });
}

// The entries are searched from the last, so a later entry for the same field wins over an earlier
// one, and entries with an empty field are skipped. SchemeFileName also gives no path for a field
// name that contains a slash, a backslash, a NUL or "..".
std::optional<std::string> TMainForm::SchemeFilePath() const {
  for (auto entry = SchemePaths.rbegin(); entry != SchemePaths.rend(); ++entry)
    if (!entry->FieldName.empty() && entry->FieldName == SchemeField)
      return SchemeFileName(entry->Folder, SchemeField, ModeLetter());
  return std::nullopt;
}

// The grid always has at least one row. When there are no entries, that row is blank, and Delete
// and Standardize are disabled. Cells are created only when missing and are reused afterwards.
void TMainForm::ShowSchemeGrid() {
  SchemeCount = Scheme.Count();
  SchemeStringGrid->setRowCount(std::max(SchemeCount, 1));
  for (int row = 1; row <= std::max(SchemeCount, 1); ++row)
    for (int col = 0; col < 2; ++col) {
      const std::string text = row <= SchemeCount ? (col == 0 ? Scheme.Row(row).Data : Scheme.Row(row).Standard) : "";
      QTableWidgetItem* cell = SchemeStringGrid->item(row - 1, col);
      if (cell == nullptr) SchemeStringGrid->setItem(row - 1, col, cell = new QTableWidgetItem);
      cell->setText(FromCp1252(text));
    }
  const bool any = SchemeCount > 0;
  // Delete also needs a current row, since it acts on the current row or the selection.
  DeleteButton->setEnabled(any && SchemeStringGrid->currentRow() >= 0);
  StandardizeButton->setEnabled(any);
  PerformStandardization1->setEnabled(any);
  SchemeStringGrid->viewport()->update();
}

// The scheme, the grid and the analysis list are emptied first, so a missing, unnamed or
// unreadable file leaves an empty scheme. SchemeFieldOf maps ADDRESS1 to ADDRESS3 onto the one
// ADDRESS scheme.
void TMainForm::LoadScheme() {
  platform::BusyCursor busy;
  SetStatusWord("Loading Standards");
  RepaintStatusBar();
  SchemeField = SchemeFieldOf(SchemeField);
  const std::optional<std::string> path = SchemeFilePath();
  Scheme.Clear();
  SchemeReadWhole = true;
  // Recorded so that a failed save in the wizard can put the combo back on this field.
  SchemeFieldIndex = FieldsComboBox->currentIndex();
  ShowSchemeGrid();
  VirtualListbox->SetNumItems(0);
  VirtualListbox->Repaint();
  if (!path) return;
  const SchemeFileRead read = ReadSchemeFile(*path);
  if (!read.exists) return;
  // A partial read still fills the grid, but SchemeReadWhole turns false, which stops StoreScheme
  // and StandardizeButtonClick from using the file.
  Scheme.Assign(read.entries);
  ShowSchemeGrid();
  if (!read.whole) {
    SchemeReadWhole = false;
    ShowBox(BoxKind::Error, "The standardization scheme " + *path + " could not be read whole: " + read.error +
                                ". The grid shows the entries read before that point; the scheme will not be saved "
                                "until its file can be read whole, so the file stays as it is.");
    return;
  }
  SetStatusWord("Ready");
  DataEdit->clear();
  StandardEdit->clear();
}

// Returns true with nothing written for kNoSaveField, when there is no path, or when the scheme is
// unchanged. The failure text is set only when the result is false.
bool TMainForm::StoreScheme(std::string& failure) {
  if (SchemeField == kNoSaveField) return true;
  platform::BusyCursor busy;
  SetStatusWord("Saving Standards");
  RepaintStatusBar();
  SchemeField = SchemeFieldOf(SchemeField);
  const std::optional<std::string> path = SchemeFilePath();
  // Unchanged entries leave the file as it stands, whatever its line ends or its permissions.
  if (!path || !Scheme.Changed()) return true;
  std::string error;
  if (!SchemeReadWhole) {
    failure = "The standardization scheme of " + SchemeField +
              " was not read whole when it was loaded, so the changes made to it are not saved: the scheme file "
              "stays as it is, and the changes stay in the grid. Undo them to leave this scheme.";
  } else if (WriteSchemeFile(*path, Scheme.Entries(), &error)) {
    // Marks the entries as stored, so the next save of the same entries returns early.
    Scheme.MarkStored();
    return true;
  } else {
    failure = "Error saving standardization scheme contents. " + error + ".";
  }
  SetStatusWord("Scheme Save Failed");
  return false;
}

// Callers stop switching tables or fields, or starting a run, when this returns false.
bool TMainForm::SaveScheme() {
  std::string failure;
  if (StoreScheme(failure)) return true;
  ShowBox(BoxKind::Error, failure);
  return false;
}

void TMainForm::SortSchemeGrid() {
  Scheme.Sort();
  ShowSchemeGrid();
}

bool TMainForm::IsInScheme(const std::string& value) const { return Scheme.IsInScheme(value); }

// Both texts are trimmed and written back, so the edits show exactly what is stored. Only the
// first problem found is reported.
void TMainForm::AddButtonClick() {
  const std::string data = commands::Trim(ToCp1252(DataEdit->text()));
  const std::string standard = commands::Trim(ToCp1252(StandardEdit->text()));
  DataEdit->setText(FromCp1252(data));
  StandardEdit->setText(FromCp1252(standard));
  if (data.empty()) return;  // the button is enabled only for a Data that is not blank
  for (const auto& problem : {SchemeTextProblem("Data", data), SchemeTextProblem("Standard", standard)})
    if (problem) {
      ShowBox(BoxKind::Error, *problem);
      SetStatusWord("Add Failed");
      return;
    }
  const std::vector<int> present = Scheme.RowsWithData(data);
  // Every row that already holds this Data is scrolled to and reported with its own box. Scrolling
  // happens only when the grid can scroll.
  for (int row : present) {
    if (SchemeStringGrid->verticalScrollBar()->maximum() > 0)
      SchemeStringGrid->scrollToItem(SchemeStringGrid->item(row - 1, 0), QAbstractItemView::PositionAtTop);
    Seam::Current().Beep();
    ShowBox(BoxKind::Error, "Data Already Exists.");
    SetStatusWord("Add Failed");
  }
  if (!present.empty()) return;
  Scheme.AddOne(data, standard);
  ShowSchemeGrid();
  SetStatusWord("Add Successful");
}

// Only the first selected range is used, falling back to the current row, and both ends are
// converted to 1-based rows. For example, Qt rows 3 to 7 of a five-entry scheme become rows 4 to
// 8, which clamp to rows 4 to 5 and lead to "Delete these 2 entries?".
void TMainForm::DeleteButtonClick() {
  if (Scheme.Count() == 0) return;
  int top = SchemeStringGrid->currentRow() + 1, bottom = top;
  const QList<QTableWidgetSelectionRange> ranges = SchemeStringGrid->selectedRanges();
  if (!ranges.isEmpty()) {
    top = ranges.first().topRow() + 1;
    bottom = ranges.first().bottomRow() + 1;
  }
  top = std::max(top, 1);
  bottom = std::min(std::max(bottom, top), Scheme.Count());
  if (top > bottom) return;
  if (ConfirmDelete1->isChecked()) {
    const std::string question =
        top < bottom ? "Delete these " + std::to_string(bottom - top + 1) + " entries?"
                     : "Delete: " + Scheme.Row(top).Data + " --> " + Scheme.Row(top).Standard + "?";
    if (Seam::Current().MessageBox(BoxKind::Confirmation, question, platform::ButtonYes | platform::ButtonNo) !=
        platform::ButtonYes) {
      // Repaints so the unchanged selection is drawn again after the box closes.
      SchemeStringGrid->viewport()->update();
      SetStatusWord("Delete Canceled");
      return;
    }
  }
  Scheme.DeleteRows(top, bottom);
  ShowSchemeGrid();
  SchemeStringGrid->setFocus();
  if (Scheme.Count() == 0) DeleteButton->setEnabled(false);
  SetStatusWord("Delete Successful");
}

// List lines count from 0, while tally entries count from 1, hence line + 1. The selection is
// cleared in every case after an Add, even when some values were refused or in conflict.
void TMainForm::AddtoSchemeButtonClick() {
  const std::string standard = commands::Trim(ToCp1252(VirtualSelectStandard->text()));
  if (auto problem = SchemeTextProblem("Standard", standard)) {
    ShowBox(BoxKind::Error, *problem);
    SetStatusWord("Add Failed");
    return;
  }
  std::vector<std::string> selected;
  for (int line = 0; line < VirtualListbox->NumItems(); ++line)
    if (Analysis.Selected(line)) selected.push_back(Analysis.TallyEntry(line + 1).value);
  const BulkAddResult result = Scheme.AddMany(selected, standard);
  if (result.added > 0) {
    ShowSchemeGrid();
    SetStatusWord("Add Successful");
  }
  if (!result.conflicts.empty()) {
    SetStatusWord("Conflict During Add");
    ShowBox(BoxKind::Warning, result.ConflictMessage());
  }
  if (result.blankSelected) ShowBox(BoxKind::Warning, "The blank value could not be added to the current scheme.");
  if (!result.refused.empty()) ShowBox(BoxKind::Warning, result.RefusedMessage());
  Analysis.ClearSelected();
  // The flag comes from AddMany's result, so it still holds after ClearSelected.
  if (!result.anySelected) {
    ShowBox(BoxKind::Error, "No entries have been selected.");
    SetStatusWord("No Entries Selected");
  }
  VirtualListbox->Repaint();
}

void TMainForm::AddToScheme1Click() { AddtoSchemeButtonClick(); }

// The old marks are cleared first, so an empty scheme leaves no line marked. Values that are blank
// after trimming are never marked.
void TMainForm::CompareAnalysisToScheme1Click() {
  if (VirtualListbox->NumItems() == 0) {
    ShowBox(BoxKind::Error, "No analysis results to compare.");
    return;
  }
  Analysis.ClearUnaccounted();
  if (Scheme.Count() == 0) {
    ShowBox(BoxKind::Error, "No scheme entries to compare.");
    VirtualListbox->Repaint();
    return;
  }
  platform::BusyCursor busy;
  for (int line = 0; line < VirtualListbox->NumItems(); ++line) {
    const std::string& value = Analysis.TallyEntry(line + 1).value;
    if (!IsInScheme(value) && !commands::Trim(value).empty()) Analysis.SetUnaccounted(line, true);
  }
  VirtualListbox->Repaint();
}

// The tick is flipped by hand on each click.
void TMainForm::ConfirmDelete1Click() { ConfirmDelete1->setChecked(!ConfirmDelete1->isChecked()); }

// A row beyond SchemeCount, such as the blank row of an empty scheme, is never highlighted. Each
// paint also sets the buttons from SchemeCount.
void TMainForm::SchemeStringGridDrawCell(int col, int row, QPainter& painter, const QRect& rect, bool selected) {
  const QPalette& palette = SchemeStringGrid->palette();
  const bool highlighted = selected && row <= SchemeCount;
  painter.fillRect(rect, highlighted ? palette.highlight() : palette.base());
  painter.setPen(highlighted ? palette.highlightedText().color() : palette.text().color());
  if (const QTableWidgetItem* cell = SchemeStringGrid->item(row - 1, col))
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, cell->text());
  DeleteButton->setEnabled(SchemeCount > 0);
  StandardizeButton->setEnabled(SchemeCount > 0);
  PerformStandardization1->setEnabled(SchemeCount > 0);
}

// Any cell may be selected; this only enables Delete when the scheme has entries.
bool TMainForm::SchemeStringGridSelectCell(int, int) {
  if (SchemeCount > 0) DeleteButton->setEnabled(true);
  return true;
}

// Add needs a non-blank Data and at least one field in the combo.
void TMainForm::DataEditChange() {
  AddButton->setEnabled(!commands::Trim(ToCp1252(DataEdit->text())).empty() && FieldsComboBox->count() > 0);
}

// The button and the menu item both follow whether the Standard text is blank.
void TMainForm::VirtualSelectStandardChange() {
  const bool any = !commands::Trim(ToCp1252(VirtualSelectStandard->text())).empty();
  AddtoSchemeButton->setEnabled(any);
  AddToScheme1->setEnabled(any);
}

// ---------------------------------------------------------------------------------------------
// The standardization run

namespace {

// Shows the run in the progress window and the status bar.
class FormStandardizeView : public StandardizeView {
 public:
  FormStandardizeView(TMainForm& form, common::TProgressForm& progress) : form_(form), progress_(&progress) {}
  void Status(const std::string& word) override {
    form_.SetStatusWord(word);
    form_.RepaintStatusBar();
  }
  void ProgressShown(bool meterVisible) override {
    progress_->SetPercent(0);
    progress_->ShowMeter(meterVisible);
    progress_->SetCount(0);
    progress_->SetCaption("Standardizing Data...");
    progress_->show();
    progress_->Repaint();
    form_.repaint();
  }
  // The count is updated on every call and the percent only when one is given, while the pacer
  // limits how often the windows are repainted.
  void Progress(long recordsRead, std::optional<int> percent) override {
    progress_->SetCount(recordsRead);
    if (percent) progress_->SetPercent(*percent);
    if (pacer_.Due()) {
      progress_->Repaint();
      form_.repaint();
    }
  }
  void ProgressClosed() override {
    progress_->Repaint();
    progress_->hide();
  }

 private:
  TMainForm& form_;
  common::TProgressForm* progress_;
  common::PaintPacer pacer_;
};

}  // namespace

void TMainForm::StandardizeButtonClick() {
  if (!SaveScheme()) return;  // a scheme that could not be saved is never applied
  if (SchemeField == kNoSaveField) return;
  if (!SchemeFilePath()) {
    SetStatusWord("No Scheme File");
    ShowBox(BoxKind::Error, "The field " + CurrentField() + " has no scheme file, so it cannot be standardized.");
    return;
  }
  if (!SchemeReadWhole) {  // unchanged, so not saved; but the library would read the file otherwise
    SetStatusWord("Scheme Save Failed");
    ShowBox(BoxKind::Error, "The standardization scheme of " + SchemeField +
                                " was not read whole when it was loaded, so it is not applied: the scheme file stays "
                                "as it is. Mend the file, then choose the field again to load it.");
    return;
  }
  RunUnderWay running(*this);
  platform::BusyCursor busy;
  StandardizeRequest request;
  request.table = TableName;
  request.field = CurrentField();
  request.schemesFolder = SchemesFolder;
  request.modeLetter = ModeLetter();
  // For example, the field ADDRESS2 gives the mode letter followed by ADDRESS.
  request.schemeName = std::string(1, request.modeLetter) + SchemeFieldOf(SchemeField);
  // With no filter window, an empty list of lines is passed.
  request.filterExpression =
      commands::FilterExpression(common::Form1 != nullptr ? common::Form1->Lines() : std::vector<std::string>{});
  request.fieldLength = CurrentFieldLength();
  FormStandardizeView view(*this, Progress());
  const StandardizeOutcome outcome = RunStandardization(DdeClientConv1, request, view);

  // The busy cursor is cleared before the box, because the BusyCursor object is still in scope.
  auto fail = [&](const char* status, const std::string& message) {
    Seam::Current().SetBusyCursor(false);
    SetStatusWord(status);
    ShowBox(BoxKind::Error, message);
  };
  switch (outcome.end) {
    case StandardizeEnd::Complete: {
      Seam::Current().SetBusyCursor(false);
      // Records that could not be written make it a warning, saying why after the counts.
      const std::string why = NotWrittenText(request, outcome);
      Seam::Current().MessageBox(why.empty() ? BoxKind::Information : BoxKind::Warning,
                                 StandardizeSummary(outcome) + (why.empty() ? "" : "\n\n" + why), platform::ButtonOk);
      break;
    }
    case StandardizeEnd::LinkFailed:
      fail("DDE Link Failed", commands::LinkFailureText(kLinkFailedMessage, DdeClientConv1));
      break;
    case StandardizeEnd::TableAccess:
      fail("Database Access Error", outcome.message.empty() ? "Could not access the table." : outcome.message);
      break;
    case StandardizeEnd::BrimlodeAccess:
      // After the walk began, the message says what was written before the stop.
      fail("Brimlode Access Error",
           commands::UnreadableTableMessage(TableName, DdeClientConv1,
                                            "Could not access Brimlode. Be sure it is running.", outcome.message));
      break;
    case StandardizeEnd::SchemeNotLoaded:
      fail("Error Initializing Standardization", "Could not load the appropriate standardization scheme.");
      break;
    case StandardizeEnd::WriteFailed:
      fail("Error Writing Updates", outcome.message.empty() ? "Error Writing Updates." : outcome.message);
      break;
    case StandardizeEnd::Unreadable:
      fail("Brimlode Access Error", outcome.message);
      break;
  }
}

// The menu item runs the same checks and the same run as the button.
void TMainForm::PerformStandardization1Click() { StandardizeButtonClick(); }

}  // namespace normwell
