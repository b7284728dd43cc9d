// Twinseek's main window: a two-page wizard. The cover page shows a picture; the criteria page
// holds the grid in which the user ticks the fields that identify duplicate contacts and picks
// a sensitivity for each. The speed buttons move between the pages and start the match run;
// the menus open saved reports, switch the write-back of match keys and the chart on and off,
// edit the filter, show help and end the program.
//
// Creating the window starts the program (folders, separator, the match library); closing it
// unloads the library and ends the program.
#pragma once

#include <QMainWindow>
#include <string>

#include "TDdeClientConv.h"

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QStackedWidget;
class QToolButton;

namespace platform {
class DataGrid;
}

namespace twinseek {

class TLoadForm;

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // Rows of DefGrid, in the order the match run reads them, and its columns.
  enum Row { kCompany = 1, kContact, kAddress, kCity, kState, kPostalCode, kPhone };
  enum Col { kLabelCol = 1, kCriteriaCol, kSensitivityCol };

  // True when start-up failed and the program is to end as soon as its message loop starts.
  bool TerminateRequested() const { return terminateRequested_; }

  // Start-up and end.
  void FormCreate();
  void FormClose();

  // Handlers.
  void NextButtonClick();
  void BackButtonClick();
  void CancelButtonClick();
  void Exit1Click();
  void HelpButtonClick();
  void HelpTopics1Click();
  void ContactVelmora1Click();
  void AppendMatchCodes1Click();
  void GraphicalAnalysis1Click();
  void BrimlodeFilter1Click();
  void DefGridCellEdit(int dataCol, int dataRow, bool byUser);
  void OpenExistingReport1Click();  // report_display.cpp
  void MatchButtonClick();          // match_run.cpp

  // Lists the user-defined fields into UserDefFields on the open conversation and leaves it
  // open; the number listed, or -1 when the listing failed.
  int RetrieveUserDefFields();

  // Controls, named as the window's design names them.
  QStackedWidget* PageControl;
  QWidget* CoverTab;
  QFrame* CoverPanel;
  QLabel* Image1;
  QWidget* MatchTab;
  QLabel* Label4;
  QGroupBox* GroupBox1;
  platform::DataGrid* DefGrid;
  QFrame* BottomPanel;
  QToolButton* HelpButton;
  QToolButton* BackButton;
  QToolButton* NextButton;
  QToolButton* CancelButton;
  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* OpenExistingReport1;
  QAction* N1;
  QAction* Exit1;
  QMenu* Options1;
  QAction* AppendMatchCodes1;
  QAction* N2;
  QAction* GraphicalAnalysis1;
  QAction* BrimlodeFilter1;
  QMenu* Help1;
  QAction* HelpTopics1;
  QAction* ContactVelmora1;
  dde::TDdeClientConv DdeClientConv;

  // The open dialog for saved reports: its default extension and filter.
  static constexpr const char* kReportExtension = "MRP";

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void BuildPages();
  void BuildButtonBar();
  // Loads a picture of the program folder into the forward button; false, after the error
  // message, when the file cannot be loaded.
  bool LoadNextButtonPicture(const char* fileName);
  // Opens the help file of the Help folder at its contents (empty topic) or at a topic.
  void ShowHelpAt(const std::string& topic);

  TLoadForm* splash_ = nullptr;
  bool terminateRequested_ = false;
  bool libraryLoaded_ = false;
};

// The program's main window, created first by the program block.
extern TMainForm* MainForm;

}  // namespace twinseek
