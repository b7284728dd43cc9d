// Normwell's main window. On the left the current field, the data analysis and its permutation
// list with the Auto Add box; on the right the scheme editor (the Data and Standard edits, the
// scheme grid) and the standardization run; the status bar shows hints in its first panel and
// status words in its second.
//
// Creating the window starts the program (folders, "pref.dat", the cluster-key library, the
// field list); the first activation builds the scheme paths and loads the first field's scheme;
// closing the window saves the scheme (asking first when it cannot be saved), writes "pref.dat"
// and unloads the library.
//
// The handlers live in several files beside this one: main_form.cpp (start-up, close, menus,
// help), analysis_run.cpp (the data analysis and the permutation list), main_form_scheme.cpp
// (tables, scheme editor, standardization run, wizard).
#pragma once

#include <QMainWindow>
#include <optional>
#include <string>
#include <vector>

#include "TDdeClientConv.h"
#include "analysis_engine.h"
#include "run_hold.h"
#include "scheme_table.h"
#include "user_fields.h"

class QAction;
class QColor;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPainter;
class QPushButton;
class QRect;
class QStatusBar;
class QTableWidget;

namespace common {
class TProgressForm;
}
namespace platform {
class VirtualListBox;
}

namespace normwell {

// One entry of SchemePaths: a field of the current table (the address lines as "ADDRESS") and the
// folder of its scheme files.
struct schemepathtype {
  std::string FieldName;
  std::string Folder;
};

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  static constexpr int kSchemePathCapacity = 5000;
  static constexpr const char* kNoSaveField = "QZ_NOSAVE";

  // Start-up, activation, field switch, close. A switch of field, mode or table happens only
  // once the scheme in the grid is saved; when the save fails the field list, the ticks and the
  // grid stay as they were. FormClose returns false when the scheme could not be saved and the
  // user chose to keep the window open (nothing else is done then).
  void FormCreate();
  void FormActivate();
  void FieldsComboBoxChange();
  bool FormClose();
  // Shows the long part of the hint under the pointer in status panel 0.
  void DoHint(const QString& hint);

  // Menu items that carry a tick do not turn it over themselves: each handler sets the ticks.

  // File and Help menus.
  void Exit1Click();
  void HelpTopics1Click();
  void GettingStarted1Click();
  void About1Click();
  void BrimlodeFilter1Click();

  // The data analysis and the permutation list (analysis_run.cpp).
  void DataAnalysisButtonClick();
  void PerformDataAnalysis1Click();
  void PhraseMode1Click();
  void ElementMode1Click();
  void Alphabetical1Click();
  void ByOccurrence1Click();
  void SmartClustering1Click();
  std::string VirtualListboxGetItem(int index) const;
  void VirtualListboxGetItemColor(int index, QColor& textColour, QColor& backgroundColour) const;
  bool VirtualListboxIsSelected(int index) const;
  void VirtualListboxSelect(int index, bool selected);
  void VirtualListboxDblClick();

  // Tables and the analysis wizard (main_form_scheme.cpp).
  void Contact11Click();
  void Contact21Click();
  void ContSupp1Click();
  void ContHist1Click();
  void UseWizard1Click();
  // Normwell's listing of the user-defined fields, on DdeClientConv2: the number listed into
  // UserDefFields, or -1 after its message.
  int RetrieveUserDefFields();

  // The scheme editor (main_form_scheme.cpp).
  void LoadScheme();
  // False when the scheme could not be saved (the box has been shown). A scheme whose entries
  // are those loaded or saved last is not written: its file stays as it stands.
  bool SaveScheme();
  void SortSchemeGrid();
  bool IsInScheme(const std::string& value) const;
  void AddButtonClick();
  void DeleteButtonClick();
  void AddtoSchemeButtonClick();
  void AddToScheme1Click();
  void CompareAnalysisToScheme1Click();
  void ConfirmDelete1Click();
  // The grid draws a cell (column, row of the Part's numbering: 0 is the header row).
  void SchemeStringGridDrawCell(int col, int row, QPainter& painter, const QRect& rect, bool selected);
  // The grid is about to select a cell; returns whether it may.
  bool SchemeStringGridSelectCell(int col, int row);
  void DataEditChange();
  void VirtualSelectStandardChange();

  // The standardization run (main_form_scheme.cpp).
  void StandardizeButtonClick();
  void PerformStandardization1Click();

  // Status panel 1 (status words) and panel 0 (hints), as Windows-1252 text.
  void SetStatusWord(const std::string& word);
  std::string StatusWord() const;
  std::string HintText() const;
  // Repaints the status bar at once (a run shows its status word before a long step).
  void RepaintStatusBar();
  // Empties FieldsComboBox and adds the fields; the list is sorted, whatever the order given.
  // No item is made current by this.
  void FillFieldsComboBox(const std::vector<std::string>& fields);
  // The text of the current item of FieldsComboBox, "" when the list is empty.
  std::string CurrentField() const;
  // 'P' while Phrase Mode is ticked, else 'E'.
  char ModeLetter() const;

  // True while a run is under way: the progress window lets the window system's events through,
  // and a close request among them must wait until the run has ended. Runs hold a RunUnderWay.
  bool RunInProgress = false;
  class RunUnderWay {
   public:
    explicit RunUnderWay(TMainForm& form) : form_(form) { form_.RunInProgress = true; }
    ~RunUnderWay() {
      hold_.reset();  // the input made during the run is dropped while the run is still under way
      form_.RunInProgress = false;
    }
    RunUnderWay(const RunUnderWay&) = delete;
    RunUnderWay& operator=(const RunUnderWay&) = delete;

   private:
    TMainForm& form_;
    std::optional<common::RunHold> hold_{std::in_place};  // what the user clicks or types is dropped
  };

  // Program-wide state (folders end in '/').
  std::string ProgramFolder;
  std::string HelpFolder;
  std::string SchemesFolder;
  std::string TempFolder;
  std::string TableName = "CONTACT1";
  bool SchemePathsReady = false;
  bool ShowWizardAtStart = false;

  // The scheme editor's state: the field whose scheme the grid holds, its entry count and the
  // scheme paths of the current table (entry 1 of the Part's numbering is SchemePaths[0]).
  std::string SchemeField = kNoSaveField;
  int SchemeCount = 0;
  std::vector<schemepathtype> SchemePaths;
  // The entries of the scheme grid, and whether they are the whole scheme file: a scheme file
  // that was not read whole (cut short, or holding lines the library reads otherwise) is never
  // replaced by the grid.
  SchemeTable Scheme;
  bool SchemeReadWhole = true;
  // The item of FieldsComboBox whose scheme the grid holds (a refused field switch goes back to it).
  int SchemeFieldIndex = -1;

  // The user-defined fields of the last CONTACT2 listing: entries 1 to UserDefCount.
  UserDefTable UserDefFields;
  int UserDefCount = 0;

  // The analysis: the tally, the display lines and the per-line flags.
  AnalysisEngine Analysis;

  // Controls, named as the window's design names them.
  QFrame* LeftPanel;
  QFrame* RightPanel;
  QLabel* FieldsLabel;  // "Current Field:"
  QComboBox* FieldsComboBox;
  QPushButton* DataAnalysisButton;
  QLabel* ResultsLabel;  // "Data Analysis Results:"
  platform::VirtualListBox* VirtualListbox;
  QGroupBox* AutoAddGroupBox;  // "Auto Add"
  QPushButton* AddtoSchemeButton;
  QLabel* WithLabel;  // "with"
  QLineEdit* VirtualSelectStandard;
  QLabel* DataLabel;  // "Data:"
  QLineEdit* DataEdit;
  QLabel* StandardLabel;  // "Standard:"
  QLineEdit* StandardEdit;
  QPushButton* AddButton;
  QPushButton* DeleteButton;
  // Two columns; the header row is the table's horizontal header, so grid row r (r >= 1) is
  // table row r - 1.
  QTableWidget* SchemeStringGrid;
  QPushButton* StandardizeButton;
  QStatusBar* StatusBar;
  QLabel* StatusPanel0;
  QLabel* StatusPanel1;
  dde::TDdeClientConv DdeClientConv1;  // the analysis and standardization runs
  dde::TDdeClientConv DdeClientConv2;  // the user-field listing only

  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* Exit1;
  QMenu* Options1;
  QMenu* ChangeMode1;
  QAction* PhraseMode1;
  QAction* ElementMode1;
  QMenu* SortMode1;
  QAction* Alphabetical1;
  QAction* ByOccurrence1;
  QMenu* Processing1;
  QAction* CompareAnalysisToScheme1;
  QMenu* TableSelection1;
  QAction* Contact11;
  QAction* Contact21;
  QAction* ContSupp1;
  QAction* ContHist1;
  QAction* AddToScheme1;
  QAction* N1;
  QAction* PerformDataAnalysis1;
  QAction* PerformStandardization1;
  QAction* SmartClustering1;
  QAction* ConfirmDelete1;
  QAction* BrimlodeFilter1;
  QMenu* Help1;
  QAction* HelpTopics1;
  QAction* UseWizard1;
  QAction* GettingStarted1;
  QAction* About1;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BuildPanels();
  void BuildMenus();
  void ShowHelpAt(const std::string& topic);
  void ReadPreferences();
  void WritePreferences();
  // The progress window of the runs (created on first use when the program block has not).
  common::TProgressForm& Progress();
  // Sorts the analysis for display from the program folder and repaints the list.
  void RebuildList();
  void SwitchMode(bool phrase);
  void SwitchSort(bool alphabetical);
  // The table switches' common steps (main_form_scheme.cpp).
  // The table switch; `fields` is the table's field list when the caller has fetched it already.
  // False, with nothing switched, when the scheme of the old field could not be saved.
  bool SwitchTable(QAction* item, const std::string& table,
                   std::optional<std::vector<std::string>> fields = std::nullopt);
  // The fields the main window offers for a table; for CONTACT2 the user-field listing, which
  // shows its own messages when it fails (the list is then empty).
  std::vector<std::string> FieldsOfTable(const std::string& table);
  // Connects the scheme grid's drawing and selection to their handlers (main_form_scheme.cpp).
  void ConnectSchemeGrid();
  // SaveScheme without its box: false with the text of the box in `failure`.
  bool StoreScheme(std::string& failure);
  // The scheme file of SchemeField in the current mode, nothing when it has none.
  std::optional<std::string> SchemeFilePath() const;
  // Shows the scheme entries in the grid and enables the controls that depend on them.
  void ShowSchemeGrid();
  // The length of the current field as the field list gave it (CONTACT2's user-defined fields),
  // nothing when the list gives none.
  std::optional<int> CurrentFieldLength() const;
};

// The analysis wizard's lists have not been filled yet (set at start-up).
extern bool WizardListsPending;

// The program's main window, created first by the program block.
extern TMainForm* MainForm;

}  // namespace normwell
