// The main window offscreen: start-up and the folder rule, the library-missing ending, page
// moves, the criteria grid's coupling, the menu switches, help and closing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "data_grid.h"
#include "filter_editor.h"
#include "graph_form.h"
#include "load_form.h"
#include "kit_fixture.h"
#include "main_form.h"
#include "match_run.h"
#include "preview_form.h"
#include "report_form.h"
#include "recorder_seam.h"
#include "test_application.h"
#include "twinseek_state.h"
#include "twinseek_windows.h"

namespace twinseek {
namespace {

namespace fs = std::filesystem;

// Records the current folder at each help call as well.
class HelpRecorder : public platform::RecorderSeam {
 public:
  // The folder is stored with a trailing slash so that it compares equal to the folder strings,
  // which all end in "/".
  void ShowHelp(const std::string& file, const std::string& topic) override {
    RecorderSeam::ShowHelp(file, topic);
    foldersAtHelp.push_back(fs::current_path().string() + "/");
  }
  std::vector<std::string> foldersAtHelp;
};

class MainFormTest : public KitFixture {
 protected:
  // The current folder is set to bin_ before the window is built, as when the program starts. The
  // folders the constructor sets, such as ProgramFolder, are then checked against bin_.
  std::unique_ptr<TMainForm> Start() {
    fs::current_path(bin_);
    auto form = std::make_unique<TMainForm>();
    return form;
  }
  HelpRecorder seam;
};

TEST_F(MainFormTest, StartsWithTheKitsFoldersAndTheWindowAsDesigned) {
  MakeKit({"Lib", "Help", "Temp"});
  auto form = Start();
  EXPECT_TRUE(seam.boxes.empty());
  EXPECT_FALSE(form->TerminateRequested());
  // Every folder global ends in a slash. WorkDir starts out equal to TempFolder.
  EXPECT_EQ(ProgramFolder, bin_);
  EXPECT_EQ(LibFolder, root_ + "Lib/");
  EXPECT_EQ(HelpFolder, root_ + "Help/");
  EXPECT_EQ(TempFolder, root_ + "Temp/");
  EXPECT_EQ(WorkDir, TempFolder);
  EXPECT_EQ(Separator, '\t');
  EXPECT_EQ(QuoteChar, '"');

  EXPECT_EQ(form->windowTitle(), "Kestrix for Brimlode - Match ");
  EXPECT_EQ(form->centralWidget()->size(), QSize(334, 300));
  EXPECT_EQ(form->PageControl->currentWidget(), form->CoverTab);
  EXPECT_FALSE(form->BackButton->isEnabled());
  EXPECT_EQ(form->NextButton->text(), "Next");
  EXPECT_FALSE(form->AppendMatchCodes1->isChecked());
  EXPECT_TRUE(form->GraphicalAnalysis1->isChecked());
  const char* labels[] = {"Company", "Contact", "Address", "City", "State", "Postal Code", "Phone"};
  // Rows 1 to 7 of the criteria grid carry the labels in column 1, an unticked "0" in column 2 and
  // an empty sensitivity in column 3; labels[row - 1] maps row 1 to "Company".
  for (int row = 1; row <= 7; ++row) {
    EXPECT_EQ(form->DefGrid->Cell(1, row).toStdString(), labels[row - 1]);
    EXPECT_EQ(form->DefGrid->Cell(2, row), "0");
    EXPECT_EQ(form->DefGrid->Cell(3, row), "");
  }
  QStringList entries;
  // The sensitivity drop-down's first entry is empty, which stands for no sensitivity chosen.
  for (int i = 0; i < form->DefGrid->DropDown(3, 1)->count(); ++i) entries << form->DefGrid->DropDown(3, 1)->itemText(i);
  EXPECT_EQ(entries, (QStringList{"", "High", "Medium", "Low"}));
}

// Only Lib exists: Help and Temp fall back to the program folder, and so does WorkDir, which
// follows TempFolder.
TEST_F(MainFormTest, MissingWorkingFoldersFallBackToTheProgramFolder) {
  MakeKit({"Lib"});
  auto form = Start();
  EXPECT_FALSE(form->TerminateRequested());
  EXPECT_EQ(LibFolder, root_ + "Lib/");
  EXPECT_EQ(HelpFolder, bin_);
  EXPECT_EQ(TempFolder, bin_);
  EXPECT_EQ(WorkDir, bin_);
}

TEST_F(MainFormTest, WithoutTheTablesTheProgramBeepsShowsTheMessageAndEnds) {
  MakeKit({"Help", "Temp"});  // no Lib: the tables are looked for in bin/, where there are none
  auto form = Start();
  // Lib falls back to bin_ like the other folders. Finding no tables there ends the program with
  // one beep and one error box with an OK button.
  EXPECT_EQ(LibFolder, bin_);
  EXPECT_TRUE(form->TerminateRequested());
  EXPECT_EQ(seam.beeps, 1);
  ASSERT_EQ(seam.boxes.size(), 1u);
  EXPECT_EQ(seam.boxes[0].kind, platform::BoxKind::Error);
  EXPECT_EQ(seam.boxes[0].text, "Required Kestrix for Brimlode - Match libraries were not found.");
  EXPECT_EQ(seam.boxes[0].buttons, platform::ButtonOk);
}

TEST_F(MainFormTest, NextAndBackMoveBetweenThePages) {
  MakeKit({"Lib", "Help", "Temp"});
  auto form = Start();
  form->NextButton->click();
  EXPECT_EQ(form->PageControl->currentWidget(), form->MatchTab);
  EXPECT_TRUE(form->BackButton->isEnabled());
  EXPECT_EQ(form->NextButton->text(), "Start");
  // On the criteria page, Next reads "Start" and carries a picture.
  EXPECT_FALSE(form->NextButton->icon().isNull());

  // "Start" runs the match, which finds no server here; the criteria page stays.
  QTemporaryDir runtime;
  // An empty runtime folder holds no server socket, and the service path below names no program.
  // Start can therefore neither reach nor launch a server and shows only kLinkErrorMessage.
  setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
  form->DdeClientConv.ServiceApplication = "/nonexistent/brimapp";
  form->NextButton->click();
  EXPECT_EQ(form->PageControl->currentWidget(), form->MatchTab);
  EXPECT_EQ(form->NextButton->text(), "Start");
  EXPECT_EQ(seam.Texts(), std::vector<std::string>{kLinkErrorMessage});
  // The boxes are cleared so that the check at the end counts only what Back produces.
  seam.boxes.clear();

  form->BackButton->click();
  EXPECT_EQ(form->PageControl->currentWidget(), form->CoverTab);
  EXPECT_EQ(form->NextButton->text(), "Next");
  EXPECT_FALSE(form->BackButton->isEnabled());
  form->BackButtonClick();  // does nothing on the cover page
  EXPECT_EQ(form->PageControl->currentWidget(), form->CoverTab);
  EXPECT_TRUE(seam.boxes.empty());
}

TEST_F(MainFormTest, AMissingPictureIsReportedAndLeavesThePageChangeMade) {
  MakeKit({"Lib", "Help", "Temp"});
  auto form = Start();
  form->NextButtonClick();
  // The picture is removed after the move to the criteria page, so only the Back step's load
  // fails.
  fs::remove(bin_ + "arrow4r.bmp");
  form->BackButtonClick();
  ASSERT_EQ(seam.boxes.size(), 1u);
  EXPECT_EQ(seam.boxes[0].text, "Cannot open file \"" + bin_ + "arrow4r.bmp\".");
  EXPECT_EQ(form->PageControl->currentWidget(), form->CoverTab);
  EXPECT_EQ(form->NextButton->text(), "Next");
  // The page and the button text still change, but the step after the picture load is skipped, so
  // Back stays enabled on the cover page.
  EXPECT_TRUE(form->BackButton->isEnabled());  // the step after the load is skipped
  form->BackButtonClick();                     // and pressing it on the cover page does nothing
  EXPECT_EQ(seam.boxes.size(), 1u);

  // With the Next step's picture also missing, a second box appears, yet the page still moves to
  // the criteria page and the text becomes "Start".
  fs::remove(bin_ + "traffic.bmp");
  form->NextButtonClick();
  ASSERT_EQ(seam.boxes.size(), 2u);
  EXPECT_EQ(form->PageControl->currentWidget(), form->MatchTab);
  EXPECT_EQ(form->NextButton->text(), "Start");
}

TEST_F(MainFormTest, TickingAndChoosingSensitivitiesKeepTheColumnsInStep) {
  MakeKit({"Lib", "Help", "Temp"});
  auto form = Start();
  platform::DataGrid& grid = *form->DefGrid;
  // The assertion requires the box to be in the opposite state before the click, so each tick
  // really turns it over.
  auto tick = [&](int row, bool on) {
    ASSERT_NE(grid.Cell(2, row) == "1", on);
    grid.CheckBox(2, row)->click();
  };
  // findText("") finds the empty first entry, so choosing "" clears the sensitivity.
  auto choose = [&](int row, const QString& entry) {
    QComboBox* combo = grid.DropDown(3, row);
    combo->setCurrentIndex(combo->findText(entry));
  };

  // Ticking a row sets its sensitivity to "High", and choosing a sensitivity ticks the row.
  // Unticking empties the sensitivity, and choosing the empty entry unticks the row.
  tick(1, true);
  EXPECT_EQ(grid.Cell(3, 1), "High");
  choose(1, "Medium");
  EXPECT_EQ(grid.Cell(2, 1), "1");
  EXPECT_EQ(grid.Cell(3, 1), "Medium");
  tick(1, false);
  EXPECT_EQ(grid.Cell(3, 1), "");

  choose(4, "Low");
  EXPECT_EQ(grid.Cell(2, 4), "1");
  EXPECT_EQ(grid.Cell(3, 4), "Low");
  choose(4, "");
  EXPECT_EQ(grid.Cell(2, 4), "0");

  // Ticking again starts at "High", whatever was chosen before; other rows are untouched.
  choose(7, "Low");
  tick(7, false);
  tick(7, true);
  EXPECT_EQ(grid.Cell(3, 7), "High");
  // Rows 2, 3, 5 and 6 were never touched, so they keep their starting values.
  for (int row : {2, 3, 5, 6}) {
    EXPECT_EQ(grid.Cell(2, row), "0") << row;
    EXPECT_EQ(grid.Cell(3, row), "") << row;
  }
}

TEST_F(MainFormTest, TheMenuSwitchesTurnOver) {
  MakeKit({"Lib", "Help", "Temp"});
  auto form = Start();
  // Triggering the action and calling its handler directly each turn the switch over once; the
  // other switch keeps its own state.
  form->AppendMatchCodes1->trigger();
  EXPECT_TRUE(form->AppendMatchCodes1->isChecked());
  form->AppendMatchCodes1Click();
  EXPECT_FALSE(form->AppendMatchCodes1->isChecked());
  form->GraphicalAnalysis1->trigger();
  EXPECT_FALSE(form->GraphicalAnalysis1->isChecked());
  form->GraphicalAnalysis1Click();
  EXPECT_TRUE(form->GraphicalAnalysis1->isChecked());
  EXPECT_FALSE(form->AppendMatchCodes1->isChecked());
}

TEST_F(MainFormTest, HelpOpensInTheHelpFolderAndReturnsToTheProgramFolder) {
  MakeKit({"Lib", "Help", "Temp"});
  auto form = Start();
  form->HelpButton->click();
  form->HelpTopics1->trigger();
  form->ContactVelmora1->trigger();
  using Call = std::pair<std::string, std::string>;
  // Both the help button and the topics entry open the file with no topic; the contact entry opens
  // it at "Scribble60".
  EXPECT_EQ(seam.helpCalls, (std::vector<Call>{{"raVirur.html", ""}, {"raVirur.html", ""}, {"raVirur.html", "Scribble60"}}));
  // During each of the three calls the current folder is the Help folder. Afterwards the program
  // folder is current again.
  EXPECT_EQ(seam.foldersAtHelp, std::vector<std::string>(3, root_ + "Help/"));
  EXPECT_EQ(fs::current_path().string() + "/", bin_);
  EXPECT_TRUE(seam.boxes.empty());

  // The help file is there, with the topic's anchor.
  EXPECT_NE(ReadFile(HelpFolder + "raVirur.html").find("name=\"Scribble60\""), std::string::npos);
}

TEST_F(MainFormTest, AHelpFolderRemovedAfterStartIsReported) {
  MakeKit({"Lib", "Help", "Temp"});
  auto form = Start();
  // Help is removed after start-up, when HelpFolder has already been fixed to it. The change of
  // folder then fails: a box appears, no help call is made, and the current folder stays bin_.
  fs::remove_all(root_ + "Help");
  form->HelpTopics1Click();
  EXPECT_TRUE(seam.helpCalls.empty());
  ASSERT_EQ(seam.boxes.size(), 1u);
  EXPECT_EQ(seam.boxes[0].text, "Cannot change the current folder to \"" + root_ + "Help/\".");
  EXPECT_EQ(fs::current_path().string() + "/", bin_);
}

TEST_F(MainFormTest, ATempFolderOthersMayWriteOrAnotherUserOwnsIsNotUsed) {
  MakeKit({"Lib", "Help"});
  const fs::path shared = base_ / "shared";
  const std::string temp = root_ + "Temp";
  // Giving a folder to another owner needs root, so that case runs only when the test runs as
  // root.
  const bool root = ::geteuid() == 0;
  const struct {
    const char* name;
    fs::perms mode;
    bool otherOwner;  // root only: given to the user nobody
    bool linked;      // Temp is a link to the folder
  } refused[] = {
      {"Temp at 0777", fs::perms::all, false, false},
      {"Temp writable by the group", fs::perms(0770), false, false},
      {"Temp of another user", fs::perms::owner_all, true, false},
      {"a link to a folder at 0777, as /tmp without its sticky bit", fs::perms::all, false, true},
  };
  // Each case builds its Temp, then builds a fresh window and drops it at once; only the folder
  // globals it set are checked. Both paths are removed afterwards so that the next case starts
  // without a Temp.
  for (const auto& c : refused) {
    if (c.otherOwner && !root) continue;
    SCOPED_TRACE(c.name);
    const fs::path folder = c.linked ? shared : fs::path(temp);
    fs::create_directory(folder);
    fs::permissions(folder, c.mode);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(folder.c_str(), 65534, -1), 0);
    }
    // In the linked case Temp is a symbolic link and the permissions were set on the folder it
    // points to, so the folder the link points to is the one refused.
    if (c.linked) fs::create_directory_symlink(shared, temp);
    Start();
    EXPECT_EQ(TempFolder, bin_);
    EXPECT_EQ(WorkDir, bin_);
    fs::remove_all(temp);
    fs::remove_all(shared);
  }
  // A link to a folder only its owner may use is accepted. TempFolder keeps the link's own path
  // with a slash, not the folder it points to.
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::owner_all);
  fs::create_directory_symlink(shared, temp);
  Start();
  EXPECT_EQ(TempFolder, temp + "/") << "a link to a folder of the user's own is used";
}

TEST_F(MainFormTest, NoWindowOfTheProgramBlockLiesOverTheMainWindow) {
  MakeKit({"Lib", "Help", "Temp"});
  fs::current_path(bin_);
  CreateProgramWindows();
  // CreateProgramWindows set MainForm; the unique_ptr takes ownership so that the window and the
  // windows it owns are deleted at the end of the test.
  std::unique_ptr<TMainForm> owner(MainForm);  // deleting it deletes the windows it owns
  MainForm->show();
  // Centred on the screen.
  const QPoint offCentre = MainForm->geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
  // Up to 6 pixels off the screen centre, summed over x and y, counts as centred.
  EXPECT_LE(offCentre.manhattanLength(), 6) << offCentre.x() << "," << offCentre.y();
  for (QWidget* window : std::initializer_list<QWidget*>{GraphForm, ReportForm, PreviewForm, ProgressForm, LoadForm,
                                                          AppendCodesForm, common::Form1}) {
    EXPECT_TRUE(window->isWindow()) << window->objectName().toStdString();
    EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
  }
  // Every point of the menu bar reaches the menu bar: nothing hidden or transparent lies on it.
  QMenuBar* bar = MainForm->menuBar();
  // Points are sampled every 4 pixels along the middle of the bar. childAt must return the bar or
  // one of its children, or else a hidden or transparent window is lying over it.
  for (int x = 0; x < bar->width(); x += 4) {
    const QPoint point = bar->mapTo(MainForm, QPoint(x, bar->height() / 2));
    QWidget* hit = MainForm->childAt(point);
    ASSERT_TRUE(hit == bar || bar->isAncestorOf(hit)) << "at x " << x << ": " << (hit ? hit->metaObject()->className() : "nothing");
  }
  // The window is deleted first and the globals are cleared after, so that no global is left
  // pointing at a deleted window.
  owner.reset();
  ForgetProgramWindows();
}

TEST_F(MainFormTest, CloseAndExitCloseTheWindow) {
  MakeKit({"Lib", "Help", "Temp"});
  // A new window is built for each way of closing. Either way the window ends up hidden and the
  // conversation closed.
  for (bool useMenu : {false, true}) {
    auto form = Start();
    form->show();
    if (useMenu)
      form->Exit1->trigger();
    else
      form->CancelButton->click();
    EXPECT_FALSE(form->isVisible()) << useMenu;
    EXPECT_FALSE(form->DdeClientConv.IsOpen());
  }
}

}  // namespace
}  // namespace twinseek
