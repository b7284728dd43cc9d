/*
 * Builds and runs the program's main window: the constructor lays out the two panels, the status
 * bar and the menus, wires each control and menu item to its handler, and then performs start-up
 * (folders, preferences, cluster library, field list). Activation, reported through the overridden
 * event handler, builds the scheme paths once and loads the first field's scheme. A field switch
 * saves the old scheme first and puts the combo box back if that fails. Closing is refused while a
 * run holds RunInProgress; otherwise it saves the scheme, closes the link, writes the preference
 * file and unloads the library. Hints reach status panel 0 through intercepted status-tip events.
 */
#include "main_form.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "about_form.h"
#include "filter_editor.h"
#include "folders.h"
#include "grouptag.h"
#include "help.h"
#include "normwell_files.h"
#include "private_files.h"
#include "normwell_windows.h"
#include "safe_file.h"
#include "scheme_file.h"
#include "seam.h"
#include "text_file.h"
#include "virtual_list_box.h"
#include "window_text.h"

namespace normwell {

// Not assigned by the constructor; the code that creates the main window stores it here.
TMainForm* MainForm = nullptr;
// FormCreate sets this true again, so each start-up of the window marks the wizard lists as
// unfilled.
bool WizardListsPending = true;

namespace {

// Starting window size in pixels, applied before centring. The left panel's width is fixed, so any
// extra width goes to the right panel, which has stretch 1.
constexpr int kWidth = 648;
constexpr int kHeight = 512;
constexpr int kLeftWidth = 330;

// The 25 fields of CONTACT1 in the order they are added; the list shows them sorted.
const std::vector<std::string> kContact1Fields = {
    "COMPANY", "CONTACT", "LASTNAME", "DEPARTMENT", "TITLE",    "SECR",    "EXT1",    "EXT2",    "EXT3",
    "EXT4",    "ADDRESS1", "ADDRESS2", "ADDRESS3",  "CITY",     "STATE",   "ZIP",     "COUNTRY", "DEAR",
    "SOURCE",  "KEY1",    "KEY2",     "KEY3",       "KEY4",     "KEY5",    "MERGECODES"};

using platform::FromCp1252;
using platform::ToCp1252;

// "short|long": the short part becomes the tool tip, the long part the status tip.
template <class Target>
void SetHint(Target* target, const char* hint) {
  // Example: with "Data Analysis|Analyze current field" the bar is at index 13. The tool tip
  // becomes "Data Analysis" and the status tip the text after the bar. A hint without a bar gives
  // -1; left(-1) and mid(0) both return the whole text, so both tips get all of it.
  const QString text = QString::fromLatin1(hint);
  const int bar = text.indexOf('|');
  target->setToolTip(text.left(bar));
  target->setStatusTip(text.mid(bar + 1));
}

// The button is created without a parent and gets one when a layout takes it. The icon comes from
// the owner's current style, so it follows the platform's look.
QPushButton* GlyphButton(const char* name, const char* caption, QStyle::StandardPixmap glyph, QWidget* owner) {
  auto* button = new QPushButton(QString::fromLatin1(caption));
  button->setObjectName(name);
  button->setIcon(owner->style()->standardIcon(glyph));
  return button;
}

QLabel* Label(const char* name, const char* caption) {
  auto* label = new QLabel(QString::fromLatin1(caption));
  label->setObjectName(name);
  return label;
}

}  // namespace

// Order matters. BuildPanels creates the controls and BuildMenus the ticked items that FormCreate
// and later handlers read (ModeLetter reads PhraseMode1), so FormCreate runs last. Both DDE
// conversations get the same service and topic.
TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent), SchemePaths(kSchemePathCapacity), Analysis(&QZGenSzClusterMatchCode) {
  setObjectName("MainForm");
  setWindowTitle("Kestrix for Brimlode - Standardization");
  DdeClientConv1.SetLink("BRIMLODE", "DATA");
  DdeClientConv2.SetLink("BRIMLODE", "DATA");
  BuildPanels();
  BuildMenus();
  resize(kWidth, kHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  FormCreate();
}

TMainForm::~TMainForm() {
  // Cleared only when the pointer names this window, so destroying any other TMainForm leaves the
  // registered one in place.
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::BuildPanels() {
  // The central widget holds one horizontal layout with no margins or spacing: the fixed-width
  // left panel and the stretching right panel.
  auto* client = new QWidget(this);
  setCentralWidget(client);

  LeftPanel = new QFrame;
  LeftPanel->setObjectName("LeftPanel");
  LeftPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  LeftPanel->setFixedWidth(kLeftWidth);
  RightPanel = new QFrame;
  RightPanel->setObjectName("RightPanel");
  RightPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);

  FieldsLabel = Label("FieldsLabel", "Current Field:");
  FieldsComboBox = new QComboBox;
  FieldsComboBox->setObjectName("FieldsComboBox");
  FieldsComboBox->setMaxVisibleItems(16);
  SetHint(FieldsComboBox, "Working Field|Field that will be analyzed and/or standardized");
  DataAnalysisButton = GlyphButton("DataAnalysisButton", "Perform Data Analysis", QStyle::SP_FileDialogContentsView, this);
  SetHint(DataAnalysisButton, "Data Analysis|Analyze current field for permutations");
  ResultsLabel = Label("ResultsLabel", "Data Analysis Results:");
  VirtualListbox = new platform::VirtualListBox;
  VirtualListbox->setObjectName("VirtualListbox");
  // A fixed-pitch font keeps the padded header and the permutation lines in columns. The style
  // hint lets Qt fall back to another monospace family when this one is absent.
  QFont fixed("Liberation Mono");
  fixed.setStyleHint(QFont::Monospace);
  fixed.setPointSize(8);
  VirtualListbox->setFont(fixed);
  // "Permutation" filled to 35 characters, the bar, a blank and "Count".
  VirtualListbox->SetHeader(QString("Permutation").leftJustified(35, ' ') + "| Count");

  AutoAddGroupBox = new QGroupBox("Auto Add");
  AutoAddGroupBox->setObjectName("AutoAddGroupBox");
  AddtoSchemeButton = new QPushButton("Add To Scheme");
  AddtoSchemeButton->setObjectName("AddtoSchemeButton");
  AddtoSchemeButton->setEnabled(false);
  SetHint(AddtoSchemeButton, "Add Selected To Scheme|Add all selected permutations to current scheme");
  WithLabel = Label("WithLabel", "with");
  VirtualSelectStandard = new QLineEdit;
  VirtualSelectStandard->setObjectName("VirtualSelectStandard");
  // The button, the word "with" and the standard edit share one row; only the edit stretches.
  auto* autoAdd = new QHBoxLayout(AutoAddGroupBox);
  autoAdd->addWidget(AddtoSchemeButton);
  autoAdd->addWidget(WithLabel);
  autoAdd->addWidget(VirtualSelectStandard, 1);

  auto* left = new QVBoxLayout(LeftPanel);
  left->setContentsMargins(8, 6, 8, 6);
  left->addWidget(FieldsLabel);
  auto* fieldRow = new QHBoxLayout;
  fieldRow->addWidget(FieldsComboBox, 1);
  fieldRow->addWidget(DataAnalysisButton);
  left->addLayout(fieldRow);
  left->addWidget(ResultsLabel);
  left->addWidget(VirtualListbox, 1);
  left->addWidget(AutoAddGroupBox);

  DataLabel = Label("DataLabel", "Data:");
  DataEdit = new QLineEdit;
  DataEdit->setObjectName("DataEdit");
  StandardLabel = Label("StandardLabel", "Standard:");
  StandardEdit = new QLineEdit;
  StandardEdit->setObjectName("StandardEdit");
  AddButton = GlyphButton("AddButton", "    Add", QStyle::SP_DialogApplyButton, this);
  AddButton->setEnabled(false);
  SetHint(AddButton, "Add An Entry|Add the data value to the standardization scheme");
  DeleteButton = GlyphButton("DeleteButton", "Delete", QStyle::SP_TrashIcon, this);
  DeleteButton->setEnabled(false);
  SetHint(DeleteButton, "Delete An Entry|Delete the selected entry from the standardization scheme");
  // The grid starts with one row. NoEditTriggers blocks typing into cells, so entries change only
  // through the Data and Standard edits and the Add and Delete buttons. SelectRows with
  // ContiguousSelection lets one block of whole rows be selected.
  SchemeStringGrid = new QTableWidget(1, 2);
  SchemeStringGrid->setObjectName("SchemeStringGrid");
  SchemeStringGrid->setColumnWidth(0, 152);
  SchemeStringGrid->setColumnWidth(1, 150);
  SchemeStringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  SchemeStringGrid->verticalHeader()->setVisible(false);
  SchemeStringGrid->verticalHeader()->setDefaultSectionSize(20);
  SchemeStringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  SchemeStringGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  SchemeStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StandardizeButton = GlyphButton("StandardizeButton", "Perform Standardization", QStyle::SP_DialogSaveButton, this);
  StandardizeButton->setEnabled(false);
  SetHint(StandardizeButton, "Standardize|Standardize current field as prescribed in scheme");

  auto* right = new QVBoxLayout(RightPanel);
  right->setContentsMargins(8, 6, 8, 6);
  auto* edits = new QGridLayout;
  edits->addWidget(DataLabel, 0, 0);
  edits->addWidget(DataEdit, 0, 1);
  edits->addWidget(StandardLabel, 1, 0);
  edits->addWidget(StandardEdit, 1, 1);
  right->addLayout(edits);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AddButton);
  buttons->addWidget(DeleteButton);
  right->addLayout(buttons);
  right->addWidget(SchemeStringGrid, 1);
  right->addWidget(StandardizeButton);

  auto* layout = new QHBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(LeftPanel);
  layout->addWidget(RightPanel, 1);

  // statusBar() creates the bar on its first call. Panel 0 is 400 pixels wide and takes hints.
  // Panel 1 stretches and takes status words.
  StatusBar = statusBar();
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  StatusPanel0 = new QLabel;
  StatusPanel0->setObjectName("StatusPanel0");
  StatusPanel0->setFixedWidth(400);
  StatusPanel0->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusPanel1 = new QLabel;
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusBar->addWidget(StatusPanel0);
  StatusBar->addWidget(StatusPanel1, 1);

  // activated fires only when the user picks an item, not on setCurrentIndex. The revert in
  // FieldsComboBoxChange and the selections made at start-up therefore never re-enter the handler.
  // textChanged on the two edits fires on programmatic changes as well.
  connect(FieldsComboBox, &QComboBox::activated, this, [this] { FieldsComboBoxChange(); });
  connect(DataAnalysisButton, &QPushButton::clicked, this, &TMainForm::DataAnalysisButtonClick);
  connect(AddtoSchemeButton, &QPushButton::clicked, this, &TMainForm::AddtoSchemeButtonClick);
  connect(AddButton, &QPushButton::clicked, this, &TMainForm::AddButtonClick);
  connect(DeleteButton, &QPushButton::clicked, this, &TMainForm::DeleteButtonClick);
  connect(StandardizeButton, &QPushButton::clicked, this, &TMainForm::StandardizeButtonClick);
  connect(DataEdit, &QLineEdit::textChanged, this, [this] { DataEditChange(); });
  connect(VirtualSelectStandard, &QLineEdit::textChanged, this, [this] { VirtualSelectStandardChange(); });

  // The list box holds no items of its own. It calls back by index for text, colours and selection
  // state, and reports selection changes and double clicks to the form.
  VirtualListbox->OnGetItem = [this](int index) { return VirtualListboxGetItem(index); };
  VirtualListbox->OnGetItemColor = [this](int index, QColor& text, QColor& background) {
    VirtualListboxGetItemColor(index, text, background);
  };
  VirtualListbox->OnIsSelected = [this](int index) { return VirtualListboxIsSelected(index); };
  VirtualListbox->OnSelect = [this](int index, bool selected) { VirtualListboxSelect(index, selected); };
  VirtualListbox->OnDblClick = [this] { VirtualListboxDblClick(); };
  ConnectSchemeGrid();
}

void TMainForm::BuildMenus() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName("MainMenu1");
  // isCheckable is tested when the action fires, not when it is wired, because tick makes items
  // checkable only after item has created them.
  auto item = [this](QMenu* menu, const char* name, const char* caption, void (TMainForm::*handler)(),
                     const char* hint) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(name);
    // A checkable item would turn its own tick over before its handler runs; the handlers set
    // the ticks themselves, so the item's own turn is undone first.
    if (handler != nullptr)
      connect(action, &QAction::triggered, this, [this, action, handler] {
        if (action->isCheckable()) action->setChecked(!action->isChecked());
        (this->*handler)();
      });
    if (hint != nullptr) SetHint(action, hint);
    return action;
  };
  auto submenu = [](QMenu* parent, const char* name, const char* caption) {
    QMenu* menu = parent->addMenu(QString::fromLatin1(caption));
    menu->setObjectName(name);
    return menu;
  };
  // Sets the start ticks: Phrase Mode, Alphabetical and Contact1 on, their partners off, and Smart
  // Clustering and Confirm Delete on.
  auto tick = [](QAction* action, bool on) {
    action->setCheckable(true);
    action->setChecked(on);
  };

  File1 = MainMenu1->addMenu("&File");
  File1->setObjectName("File1");
  Exit1 = item(File1, "Exit1", "E&xit", &TMainForm::Exit1Click, "Close|Close Application");

  Options1 = MainMenu1->addMenu("&Options");
  Options1->setObjectName("Options1");
  ChangeMode1 = submenu(Options1, "ChangeMode1", "Change &Mode");
  PhraseMode1 = item(ChangeMode1, "PhraseMode1", "Phrase Mode", &TMainForm::PhraseMode1Click,
                     "Phrase Mode|Analyze as full field");
  ElementMode1 = item(ChangeMode1, "ElementMode1", "Element Mode", &TMainForm::ElementMode1Click,
                      "Element Mode|Analyze each element within field");
  tick(PhraseMode1, true);
  tick(ElementMode1, false);
  SortMode1 = submenu(Options1, "SortMode1", "Sort Mode");
  Alphabetical1 = item(SortMode1, "Alphabetical1", "Alphabetical", &TMainForm::Alphabetical1Click,
                       "Alphabetical|Sort analysis results alphabetically");
  ByOccurrence1 = item(SortMode1, "ByOccurrence1", "By Occurrence", &TMainForm::ByOccurrence1Click,
                       "By Occurrence|Sort analysis results by occurrence frequency");
  tick(Alphabetical1, true);
  tick(ByOccurrence1, false);
  Processing1 = submenu(Options1, "Processing1", "&Processing");
  CompareAnalysisToScheme1 = item(Processing1, "CompareAnalysisToScheme1", "Compare Analysis To Scheme",
                                  &TMainForm::CompareAnalysisToScheme1Click,
                                  "Compare To Scheme|Determine unaccounted for permutations");
  // Function keys: F4 compares the analysis to the scheme, F5 adds to the scheme, and F6 to F9
  // switch between the four tables.
  CompareAnalysisToScheme1->setShortcut(Qt::Key_F4);
  TableSelection1 = submenu(Processing1, "TableSelection1", "Table Selection");
  Contact11 = item(TableSelection1, "Contact11", "Contact1", &TMainForm::Contact11Click,
                   "Contact1.dbf|Switch to the Contact1 table");
  Contact21 = item(TableSelection1, "Contact21", "Contact2", &TMainForm::Contact21Click,
                   "Contact2.dbf|Switch to the Contact2 table");
  ContSupp1 = item(TableSelection1, "ContSupp1", "ContSupp", &TMainForm::ContSupp1Click,
                   "ContSupp.dbf|Switch to the ContSupp table");
  ContHist1 = item(TableSelection1, "ContHist1", "ContHist", &TMainForm::ContHist1Click,
                   "ContHist.dbf|Switch to the ContHist table");
  Contact11->setShortcut(Qt::Key_F6);
  Contact21->setShortcut(Qt::Key_F7);
  ContSupp1->setShortcut(Qt::Key_F8);
  ContHist1->setShortcut(Qt::Key_F9);
  tick(Contact11, true);
  tick(Contact21, false);
  tick(ContSupp1, false);
  tick(ContHist1, false);
  AddToScheme1 = item(Processing1, "AddToScheme1", "Add To Scheme", &TMainForm::AddToScheme1Click,
                      "Add To Scheme|Add selected permutations to scheme");
  AddToScheme1->setShortcut(Qt::Key_F5);
  // Add To Scheme and Perform Standardization start disabled, like their matching buttons.
  AddToScheme1->setEnabled(false);
  N1 = Processing1->addSeparator();
  N1->setObjectName("N1");
  PerformDataAnalysis1 = item(Processing1, "PerformDataAnalysis1", "Perform Data Analysis",
                              &TMainForm::PerformDataAnalysis1Click, "Data Analysis|Analyze current field for permutations");
  PerformStandardization1 = item(Processing1, "PerformStandardization1", "Perform Standardization",
                                 &TMainForm::PerformStandardization1Click,
                                 "Standardize|Standardize current field as prescribed in scheme");
  PerformStandardization1->setEnabled(false);
  SmartClustering1 = item(Options1, "SmartClustering1", "Smart Clustering", &TMainForm::SmartClustering1Click, nullptr);
  tick(SmartClustering1, true);
  ConfirmDelete1 = item(Options1, "ConfirmDelete1", "Confirm Delete", &TMainForm::ConfirmDelete1Click,
                        "Confirm Delete Message|Require confirmation when deleting entries from scheme");
  tick(ConfirmDelete1, true);
  BrimlodeFilter1 = item(Options1, "BrimlodeFilter1", "Brimlode Filter...", &TMainForm::BrimlodeFilter1Click, nullptr);

  Help1 = MainMenu1->addMenu("&Help");
  Help1->setObjectName("Help1");
  HelpTopics1 = item(Help1, "HelpTopics1", "&Help Topics...", &TMainForm::HelpTopics1Click, "Help Topics|Display help topics");
  UseWizard1 = item(Help1, "UseWizard1", "Use Wizard...", &TMainForm::UseWizard1Click, nullptr);
  GettingStarted1 = item(Help1, "GettingStarted1", "&Getting Started...", &TMainForm::GettingStarted1Click,
                         "Getting Started|Display sequence of steps for operation");
  About1 = item(Help1, "About1", "&About...", &TMainForm::About1Click, "About|Version information about the application");
}

// Start-up order matters. Changing to the program folder first makes ReadPreferences' relative
// file name resolve there. A failed change is ignored, and the read then looks in whatever folder
// is current. The analysis gets its temp folder before any run can start.
void TMainForm::FormCreate() {
  SchemePathsReady = false;
  WizardListsPending = true;
  TableName = "CONTACT1";
  ProgramFolder = common::ProgramFolder();
  std::error_code error;
  std::filesystem::current_path(ProgramFolder, error);
  ReadPreferences();
  QZLoadSzClusterLibrary(ProgramFolder.c_str());
  const std::string root = common::RootFolder(ProgramFolder);
  HelpFolder = common::WorkingFolder(root, "Help", ProgramFolder);
  SchemesFolder = common::WorkingFolder(root, "Schemes", ProgramFolder);
  TempFolder = common::PrivateTempFolder(common::WorkingFolder(root, "Temp", ProgramFolder), ProgramFolder);
  Analysis.SetTempFolder(TempFolder);
  SchemeCount = 0;
  SchemeStringGrid->setHorizontalHeaderLabels({"Data", "Standard"});
  // FillFieldsComboBox leaves no item current, so the first sorted field is chosen here; the tally
  // starts empty.
  FillFieldsComboBox(kContact1Fields);
  FieldsComboBox->setCurrentIndex(0);
  Analysis.ClearTally();
}

void TMainForm::ReadPreferences() {
  // Only a regular file is read. Opened without waiting and then checked, so that a FIFO at the
  // name (which would wait for a writer), a folder or a device counts as no preference, as a
  // missing file does.
  const int fd = ::open(kPreferenceFile, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  // Once fdopen succeeds, the FILE owns the descriptor and only fclose runs. When the stat check
  // fails or fdopen returns null, the descriptor is closed directly.
  std::FILE* file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    ::close(fd);
    return;
  }
  std::string line;
  bool any = false, last = ShowWizardAtStart;
  // The last line decides: it turns the wizard on only when it equals kWizardOn, and any other
  // text turns it off. An empty file or a read error leaves ShowWizardAtStart as it was.
  while (common::ReadWholeLine(file, line)) {
    any = true;
    last = line == kWizardOn;
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (any && !failed) ShowWizardAtStart = last;
}

void TMainForm::WritePreferences() {
  std::error_code error;
  std::filesystem::current_path(ProgramFolder, error);
  // Written whole or not at all; whatever stands at the name (a link or a FIFO included) is
  // replaced, never written through or waited on. A failure is not reported.
  std::string failure;
  // Writes one line, the on or off marker followed by CR LF, to the full path built from the
  // program folder. The failure text is collected and dropped.
  common::WriteFileWhole(ProgramFolder + kPreferenceFile,
                         std::string(ShowWizardAtStart ? kWizardOn : kWizardOff) + "\r\n", &failure);
}

void TMainForm::FillFieldsComboBox(const std::vector<std::string>& fields) {
  std::vector<std::string> sorted = fields;
  // A sorted list orders its items without regard to letter case.
  std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return FromCp1252(a).compare(FromCp1252(b), Qt::CaseInsensitive) < 0;
  });
  FieldsComboBox->clear();
  for (const std::string& field : sorted) FieldsComboBox->addItem(FromCp1252(field));
  // Adding to an empty combo box makes the first item current, so the index is reset to -1 here
  // and the caller picks the item.
  FieldsComboBox->setCurrentIndex(-1);
}

std::string TMainForm::CurrentField() const {
  // The index is tested, not the text, because after FillFieldsComboBox no item is current even
  // though the list has items.
  return FieldsComboBox->currentIndex() < 0 ? std::string() : ToCp1252(FieldsComboBox->currentText());
}

char TMainForm::ModeLetter() const { return PhraseMode1->isChecked() ? 'P' : 'E'; }

void TMainForm::FormActivate() {
  // Called on every activation but does its work once, until FormCreate clears the flag again.
  if (SchemePathsReady) return;
  SchemePathsReady = true;
  // Every entry is cleared first so that entries beyond the current field count keep no name from
  // earlier. With more than 5000 fields, only the first 5000 get paths.
  for (schemepathtype& entry : SchemePaths) entry.FieldName.clear();
  const int items = std::min(FieldsComboBox->count(), kSchemePathCapacity);
  for (int i = 0; i < items; ++i) {
    SchemePaths[static_cast<size_t>(i)] = {SchemeFieldOf(ToCp1252(FieldsComboBox->itemText(i))), SchemesFolder};
  }
  SchemeField = kNoSaveField;
  // With no field to choose, no scheme is current and none is saved until one is chosen.
  if (FieldsComboBox->count() > 0) {
    FieldsComboBox->setCurrentIndex(0);
    SchemeField = CurrentField();
  }
  LoadScheme();
  SetStatusWord("Ready");
  AddButton->setEnabled(false);
}

void TMainForm::FieldsComboBoxChange() {
  // Saving comes first because the save works on SchemeField, which still names the old field
  // here; setting SchemeField first would tie the old entries to the new field.
  if (!SaveScheme()) {
    FieldsComboBox->setCurrentIndex(SchemeFieldIndex);  // the grid keeps the field it holds
    return;
  }
  SchemeField = CurrentField();
  LoadScheme();
}

bool TMainForm::FormClose() {
  // Entries that cannot be saved are never dropped unseen: the user decides whether to close.
  std::string failure;
  // The save check comes before any other step, so a refusal leaves the link open, the preferences
  // unwritten and the library loaded.
  if (!StoreScheme(failure)) {
    const std::string question = failure + "\n\nClose Normwell anyway? The changes to the scheme will be lost.";
    if (platform::Seam::Current().MessageBox(platform::BoxKind::Confirmation, question,
                                             platform::ButtonYes | platform::ButtonNo) != platform::ButtonYes)
      return false;
  }
  SetStatusWord("Closing Link");
  // Painted at once so that "Closing Link" is visible while the link is being closed.
  RepaintStatusBar();
  DdeClientConv1.CloseLink();
  WritePreferences();
  QZUnLoadSzClusterLibrary();
  return true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // During a run the close request is dropped, not deferred; it has to be made again once the run
  // has ended.
  if (RunInProgress) {
    event->ignore();
    return;
  }
  if (!FormClose()) {
    event->ignore();
    return;
  }
  event->accept();
  // quit() ends the event loop even when other top-level windows are still open.
  QCoreApplication::quit();  // closing the main window ends the program
}

bool TMainForm::event(QEvent* event) {
  // QMainWindow would show a status tip as a temporary status-bar message over the panels. Taking
  // the event here sends the tip to panel 0 and stops that. On activation the base handler runs
  // first, then FormActivate.
  switch (event->type()) {
    case QEvent::StatusTip:
      DoHint(static_cast<QStatusTipEvent*>(event)->tip());
      return true;
    case QEvent::WindowActivate: {
      const bool handled = QMainWindow::event(event);
      FormActivate();
      return handled;
    }
    default: return QMainWindow::event(event);
  }
}

void TMainForm::DoHint(const QString& hint) { StatusPanel0->setText(hint); }

// The panels hold QString text, converted to and from Windows-1252 on each call, so callers deal
// only in 8-bit strings.
void TMainForm::SetStatusWord(const std::string& word) { StatusPanel1->setText(FromCp1252(word)); }
std::string TMainForm::StatusWord() const { return ToCp1252(StatusPanel1->text()); }
std::string TMainForm::HintText() const { return ToCp1252(StatusPanel0->text()); }
// repaint() paints at once instead of scheduling a paint, so the new status word shows even if no
// event-loop turn comes before a long step.
void TMainForm::RepaintStatusBar() { StatusBar->repaint(); }

void TMainForm::Exit1Click() { close(); }

void TMainForm::ShowHelpAt(const std::string& topic) { common::OpenHelp(HelpFolder, ProgramFolder, kHelpFile, topic); }
// An empty topic is passed for Help Topics; Getting Started passes its own topic.
void TMainForm::HelpTopics1Click() { ShowHelpAt({}); }
void TMainForm::GettingStarted1Click() { ShowHelpAt(kGettingStartedTopic); }

void TMainForm::About1Click() {
  // Shown modally, and only when the about form exists; otherwise the item does nothing.
  if (AboutForm != nullptr) AboutForm->exec();
}

void TMainForm::BrimlodeFilter1Click() {
  // Acts only when common::Form1 exists; the common handler does the work on that form.
  if (common::Form1 != nullptr) common::BrimlodeFilter1Click(*common::Form1);
}

}  // namespace normwell
