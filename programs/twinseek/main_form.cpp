/*
 * Main wizard window of the matcher: a stacked pair of pages (a drawn cover and a grid of match
 * criteria) above a bar of Help, Back, Next and Close buttons, plus File, Options and Help menus.
 * The constructor builds the pages, the bar and the menus, fixes the window size, and then runs
 * FormCreate, which shows the splash, works out the program's folders and loads the match library,
 * flagging termination if loading fails. Next and Back move between the two pages and swap Next's
 * caption and picture; on the criteria page Next starts a match instead. Closing is refused while
 * a match runs; otherwise it unloads the library and quits the application.
 */
#include "main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "button_picture.h"
#include "data_grid.h"
#include "filter_editor.h"
#include "folders.h"
#include "help.h"
#include "load_form.h"
#include "match_run.h"
#include "match.h"
#include "seam.h"
#include "window_place.h"
#include "twinseek_state.h"

namespace twinseek {

// Global pointer to the main window; the destructor clears it only while it still points at that
// window.
TMainForm* MainForm = nullptr;

namespace {

// Size of the client area, which stays fixed; the window itself is then locked to its size hint in
// the constructor.
constexpr int kClientWidth = 334;
constexpr int kClientHeight = 300;
constexpr int kButtonBarHeight = 41;
constexpr int kButtonWidth = 77;
constexpr int kButtonHeight = 37;

// Shown when QZLoadMatchLibrary returns anything but zero.
const char* const kLibraryMissing = "Required Kestrix for Brimlode - Match libraries were not found.";
const char* const kLabel4Text =
    "Please check the fields that will be used by Kestrix - Match to identify duplicate contacts, then press "
    "the 'Start' button to begin processing. ";

void ShowError(const std::string& text) {
  platform::Seam::Current().MessageBox(platform::BoxKind::Error, text, platform::ButtonOk);
}

// The cover picture: two contact cards, the second a near copy of the first, under a lens.
QPixmap CoverPicture() {
  // A 220 by 160 white picture: the second card, at (80, 62), overlaps the first at (18, 18), and
  // the lens of radius 20 at (136, 44) has its handle running down and right from (150, 58).
  QPixmap picture(220, 160);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  auto card = [&p](QPointF at, QColor band) {
    const QRectF r(at, QSizeF(120, 76));
    p.setPen(QPen(QColor(90, 90, 110), 1.5));
    p.setBrush(QColor(250, 250, 245));
    p.drawRoundedRect(r, 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRect(QRectF(r.left() + 1, r.top() + 10, r.width() - 2, 8));
    p.setBrush(QColor(170, 170, 185));
    p.drawEllipse(QRectF(r.left() + 10, r.top() + 28, 26, 30));
    // Three text bars per card, 62, 48 and 34 pixels long, 11 pixels apart.
    for (int i = 0; i < 3; ++i) p.drawRect(QRectF(r.left() + 46, r.top() + 30 + 11 * i, 62 - 14 * i, 5));
  };
  card({18, 18}, QColor(60, 120, 200));
  card({80, 62}, QColor(200, 90, 60));
  p.setPen(QPen(QColor(40, 40, 40), 6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(150, 58), QPointF(176, 84));
  p.setPen(QPen(QColor(40, 40, 40), 3));
  p.setBrush(QColor(200, 230, 255, 120));
  p.drawEllipse(QPointF(136, 44), 20, 20);
  return picture;
}

// Flat tool buttons of a fixed 77 by 37 size with a 20-pixel picture beside the caption, used for
// every bar button.
QToolButton* SpeedButton(const char* name, const QString& caption, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(caption);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setFixedSize(kButtonWidth, kButtonHeight);
  button->setIconSize(QSize(20, 20));
  return button;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName("MainForm");
  setWindowTitle("Kestrix for Brimlode - Match ");
  // The link is only set up here; CancelButtonClick closes it and RetrieveUserDefFields talks
  // through it.
  DdeClientConv.SetLink("BRIMLODE", "DATA");
  DdeClientConv.ServiceApplication = "brimapp";

  auto* client = new QWidget(this);
  client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client);
  // These calls create PageControl and BottomPanel, so they must come before the layout that adds
  // both.
  BuildPages();
  BuildButtonBar();
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(PageControl, 1);
  layout->addWidget(BottomPanel);
  BuildMenus();
  // The QMainWindow's own layout, which includes the menu bar, is locked to its size hint, so
  // BuildMenus has to run before this line.
  this->layout()->setSizeConstraint(QLayout::SetFixedSize);

  // Runs last because it sets NextButton's picture and needs the finished window as the splash's
  // parent.
  FormCreate();
}

TMainForm::~TMainForm() {
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::BuildPages() {
  PageControl = new QStackedWidget;
  PageControl->setObjectName("PageControl");

  CoverTab = new QWidget;
  CoverTab->setObjectName("CoverTab");
  CoverPanel = new QFrame;
  CoverPanel->setObjectName("CoverPanel");
  CoverPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  CoverPanel->setAutoFillBackground(true);
  QPalette white = CoverPanel->palette();
  white.setColor(QPalette::Window, Qt::white);
  CoverPanel->setPalette(white);
  Image1 = new QLabel;
  Image1->setObjectName("Image1");
  Image1->setPixmap(CoverPicture());
  Image1->setAlignment(Qt::AlignCenter);
  (new QVBoxLayout(CoverPanel))->addWidget(Image1);
  auto* coverLayout = new QVBoxLayout(CoverTab);
  coverLayout->setContentsMargins(6, 6, 6, 6);
  coverLayout->addWidget(CoverPanel);

  MatchTab = new QWidget;
  MatchTab->setObjectName("MatchTab");
  Label4 = new QLabel(kLabel4Text);
  Label4->setObjectName("Label4");
  Label4->setWordWrap(true);
  GroupBox1 = new QGroupBox("Match Criteria");
  GroupBox1->setObjectName("GroupBox1");
  // Three columns, 99, 51 and 74 pixels wide, over seven rows; the drop-down's empty choice stands
  // for no sensitivity.
  DefGrid = new platform::DataGrid(
      {{"Column", 99, platform::CellKind::Text, {}, true},
       {"Criteria", 51, platform::CellKind::Check, {}, false},
       {"Sensitivity", 74, platform::CellKind::DropDown, {"", "High", "Medium", "Low"}, false}},
      7);
  DefGrid->setObjectName("DefGrid");
  const char* labels[] = {"Company", "Contact", "Address", "City", "State", "Postal Code", "Phone"};
  // Rows kCompany through kPhone take the seven labels in order, each row reading the label one
  // place before its own number.
  for (int row = kCompany; row <= kPhone; ++row) DefGrid->SetCell(kLabelCol, row, labels[row - 1]);
  // Sized to the whole grid with both scroll bars off, so every row and column shows without
  // scrolling.
  DefGrid->setFixedSize(DefGrid->FullSize());
  DefGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  DefGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(DefGrid, &platform::DataGrid::CellEdit, this, &TMainForm::DefGridCellEdit);
  auto* groupLayout = new QHBoxLayout(GroupBox1);
  groupLayout->addWidget(DefGrid, 0, Qt::AlignCenter);
  auto* matchLayout = new QVBoxLayout(MatchTab);
  matchLayout->setContentsMargins(8, 6, 8, 4);
  matchLayout->addWidget(Label4);
  matchLayout->addWidget(GroupBox1, 1);

  PageControl->addWidget(CoverTab);
  PageControl->addWidget(MatchTab);
  // The cover page comes first, which is why BuildButtonBar starts with Back disabled.
  PageControl->setCurrentWidget(CoverTab);
}

void TMainForm::BuildButtonBar() {
  BottomPanel = new QFrame;
  BottomPanel->setObjectName("BottomPanel");
  BottomPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  BottomPanel->setFixedHeight(kButtonBarHeight);
  HelpButton = SpeedButton("HelpButton", "Help", BottomPanel);
  BackButton = SpeedButton("BackButton", "Back", BottomPanel);
  NextButton = SpeedButton("NextButton", "Next", BottomPanel);
  CancelButton = SpeedButton("CancelButton", "Close", BottomPanel);
  HelpButton->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
  BackButton->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
  CancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  NextButton->setLayoutDirection(Qt::RightToLeft);  // the picture stands right of the caption
  BackButton->setEnabled(false);

  auto* layout = new QHBoxLayout(BottomPanel);
  layout->setContentsMargins(4, 1, 4, 1);
  layout->setSpacing(0);
  layout->addWidget(HelpButton);
  // The two stretches keep Help at the left, Back and Next together in the middle and Close at the
  // right.
  layout->addStretch();
  layout->addWidget(BackButton);
  layout->addWidget(NextButton);
  layout->addStretch();
  layout->addWidget(CancelButton);

  connect(HelpButton, &QToolButton::clicked, this, &TMainForm::HelpButtonClick);
  connect(BackButton, &QToolButton::clicked, this, &TMainForm::BackButtonClick);
  connect(NextButton, &QToolButton::clicked, this, &TMainForm::NextButtonClick);
  connect(CancelButton, &QToolButton::clicked, this, &TMainForm::CancelButtonClick);
}

void TMainForm::BuildMenus() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName("MainMenu1");
  auto item = [this](QMenu* menu, const char* name, const QString& caption, void (TMainForm::*handler)()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    // A null handler leaves the action with no connected slot.
    if (handler != nullptr) connect(action, &QAction::triggered, this, handler);
    return action;
  };

  File1 = MainMenu1->addMenu("&File");
  File1->setObjectName("File1");
  OpenExistingReport1 = item(File1, "OpenExistingReport1", "&Open Existing Report", &TMainForm::OpenExistingReport1Click);
  N1 = File1->addSeparator();
  N1->setObjectName("N1");
  Exit1 = item(File1, "Exit1", "&Exit", &TMainForm::Exit1Click);

  // The two switches are checkable items: choosing one turns its check mark over.
  Options1 = MainMenu1->addMenu("O&ptions");
  Options1->setObjectName("Options1");
  AppendMatchCodes1 = item(Options1, "AppendMatchCodes1", "&Append Match Codes", nullptr);
  AppendMatchCodes1->setCheckable(true);
  // By default match codes are not appended and the graphical analysis is on.
  AppendMatchCodes1->setChecked(false);
  N2 = Options1->addSeparator();
  N2->setObjectName("N2");
  GraphicalAnalysis1 = item(Options1, "GraphicalAnalysis1", "&Graphical Analysis", nullptr);
  GraphicalAnalysis1->setCheckable(true);
  GraphicalAnalysis1->setChecked(true);
  BrimlodeFilter1 = item(Options1, "BrimlodeFilter1", "Brimlode Filter...", &TMainForm::BrimlodeFilter1Click);

  Help1 = MainMenu1->addMenu("&Help");
  Help1->setObjectName("Help1");
  HelpTopics1 = item(Help1, "HelpTopics1", "Help &Topics", &TMainForm::HelpTopics1Click);
  ContactVelmora1 = item(Help1, "ContactVelmora1", "&Contact Velmora", &TMainForm::ContactVelmora1Click);
}

void TMainForm::FormCreate() {
  // Although the splash is parented to this window, its splash-screen flag gives it a window of
  // its own.
  splash_ = new TLoadForm(this);
  splash_->ShowNow();

  ProgramFolder = common::ProgramFolder();
  const std::string root = common::RootFolder(ProgramFolder);
  LibFolder = common::WorkingFolder(root, "Lib", ProgramFolder);
  HelpFolder = common::WorkingFolder(root, "Help", ProgramFolder);
  TempFolder = common::WorkingFolder(root, "Temp", ProgramFolder);
  // The temporary folder also serves as the initial working directory; tab and double quote are
  // the starting field separator and quote character.
  WorkDir = TempFolder;
  Separator = '\t';
  QuoteChar = '"';

  // The forward button's first picture; a missing file only leaves the button without one.
  NextButton->setIcon(platform::LoadButtonPicture(ProgramFolder + kArrowPicture));

  splash_->Label1->setText("Building Intelligence...");
  if (QZLoadMatchLibrary(LibFolder.c_str()) != 0) {
    platform::Seam::Current().Beep();
    ShowError(kLibraryMissing);
    // The program block creates its other windows and then ends instead of running.
    terminateRequested_ = true;
  }
  // The splash is hidden whether the library loaded or not.
  splash_->hide();
}

// Called only from closeEvent, after the running-match check.
void TMainForm::FormClose() { QZUnLoadMatchLibrary(); }

void TMainForm::showEvent(QShowEvent* event) {
  // Centres the window each time it is shown, not only the first time.
  platform::CentreOnScreen(*this);
  QMainWindow::showEvent(event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (MatchRunning()) {
    // While a match runs, the close is ignored and the window stays open.
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
  QCoreApplication::quit();  // closing the main window ends the program
}

bool TMainForm::LoadNextButtonPicture(const char* fileName) {
  const std::string path = ProgramFolder + fileName;
  const QPixmap picture = platform::LoadButtonPicture(path);
  // On failure the error names the full path and the button keeps whatever picture it had.
  if (picture.isNull()) {
    ShowError("Cannot open file \"" + path + "\".");
    return false;
  }
  NextButton->setIcon(picture);
  return true;
}

void TMainForm::NextButtonClick() {
  // The criteria page is tested first, so one click on the cover only moves to the criteria page
  // and does not also start a match; the second test sees the page as it stands after any match
  // run.
  if (PageControl->currentWidget() == MatchTab) MatchButtonClick();
  if (PageControl->currentWidget() == CoverTab) {
    PageControl->setCurrentWidget(MatchTab);
    BackButton->setEnabled(true);
    NextButton->setText("Start");
    LoadNextButtonPicture(kTrafficPicture);
  }
}

void TMainForm::BackButtonClick() {
  if (PageControl->currentWidget() != MatchTab) return;
  PageControl->setCurrentWidget(CoverTab);
  NextButton->setText("Next");
  // Back is disabled only once the arrow picture has loaded; the caption has already changed back
  // to Next either way.
  if (!LoadNextButtonPicture(kArrowPicture)) return;
  BackButton->setEnabled(false);
}

void TMainForm::CancelButtonClick() {
  DdeClientConv.CloseLink();
  close();
}

void TMainForm::Exit1Click() { CancelButtonClick(); }

void TMainForm::ShowHelpAt(const std::string& topic) { common::OpenHelp(HelpFolder, ProgramFolder, kHelpFile, topic); }

void TMainForm::HelpButtonClick() { ShowHelpAt({}); }
void TMainForm::HelpTopics1Click() { ShowHelpAt({}); }
void TMainForm::ContactVelmora1Click() { ShowHelpAt(kHelpContactTopic); }

// On a checkable action trigger() flips the check mark, just as choosing the menu item does.
void TMainForm::AppendMatchCodes1Click() { AppendMatchCodes1->trigger(); }
void TMainForm::GraphicalAnalysis1Click() { GraphicalAnalysis1->trigger(); }

void TMainForm::BrimlodeFilter1Click() {
  // Does nothing until common::Form1 exists.
  if (common::Form1 != nullptr) common::BrimlodeFilter1Click(*common::Form1);
}

// Reads through the link into UserDefFields and passes back the called function's result
// unchanged.
int TMainForm::RetrieveUserDefFields() { return ::RetrieveUserDefFields(DdeClientConv, UserDefFields); }

void TMainForm::DefGridCellEdit(int dataCol, int dataRow, bool byUser) {
  // Only edits the user makes are mirrored into the other cell.
  if (!byUser) return;
  // Ticking Criteria sets Sensitivity to "High" and clearing it empties Sensitivity; choosing the
  // empty sensitivity clears Criteria to "0" and choosing High, Medium or Low sets it to "1".
  if (dataCol == kCriteriaCol)
    DefGrid->SetCell(kSensitivityCol, dataRow, DefGrid->Cell(kCriteriaCol, dataRow) == "1" ? "High" : "");
  else if (dataCol == kSensitivityCol)
    DefGrid->SetCell(kCriteriaCol, dataRow, DefGrid->Cell(kSensitivityCol, dataRow).isEmpty() ? "0" : "1");
}

}  // namespace twinseek
