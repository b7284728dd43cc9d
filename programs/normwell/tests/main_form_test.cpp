// Normwell's main window: start-up, the folders, "pref.dat", the field list, hints, help, close.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QStatusTipEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "normwell_fixture.h"
#include "virtual_list_box.h"

namespace normwell {
namespace {

namespace fs = std::filesystem;

TEST_F(NormwellFixture, StartsWithTheFoldersOfTheKitAndTheFirstFieldCurrent) {
  MakeKit({"Help", "Schemes", "Temp"});
  TMainForm& form = Start();
  EXPECT_EQ(form.ProgramFolder, bin_);
  EXPECT_EQ(form.HelpFolder, root_ + "Help/");
  EXPECT_EQ(form.SchemesFolder, root_ + "Schemes/");
  EXPECT_EQ(form.TempFolder, root_ + "Temp/");
  EXPECT_EQ(form.TableName, "CONTACT1");
  ASSERT_EQ(form.FieldsComboBox->count(), 25);
  EXPECT_EQ(form.FieldsComboBox->itemText(0), "ADDRESS1");
  EXPECT_EQ(form.FieldsComboBox->itemText(24), "ZIP");
  EXPECT_EQ(form.CurrentField(), "ADDRESS1");
  EXPECT_EQ(form.StatusWord(), "Ready");
  EXPECT_EQ(form.Analysis.MergedNext(), 1);
}

TEST_F(NormwellFixture, MissingWorkingFoldersFallBackToTheProgramFolder) {
  MakeKit({});
  TMainForm& form = Start();
  EXPECT_EQ(form.HelpFolder, bin_);
  EXPECT_EQ(form.SchemesFolder, bin_);
  EXPECT_EQ(form.TempFolder, bin_);
}

TEST_F(NormwellFixture, PreferenceIsReadAtStartAndWrittenAtClose) {
  MakeKit({});
  struct Case {
    const char* stored;  // nullptr: no file
    bool on;
  };
  for (const Case& c : {Case{nullptr, false}, Case{"WZN\r\nWZY\r\n", true}, Case{"WZY\r\nwzy", false},
                        Case{"WZY", true}}) {
    // Clearing the file first keeps the previous round's close from feeding this round's start.
    fs::remove(bin_ + "pref.dat");
    if (c.stored != nullptr) WriteFile(bin_ + "pref.dat", c.stored);
    TMainForm& form = Start();
    // These cases show that the last line decides, and only an exact "WZY" turns the wizard on.
    // "wzy" after "WZY" turns it off. A bare "WZY" without a line end still counts.
    EXPECT_EQ(form.ShowWizardAtStart, c.on) << (c.stored ? c.stored : "no file");
    form.close();
    // Close always rewrites the whole file as one CRLF-ended line, whatever was read.
    EXPECT_EQ(ReadFile(bin_ + "pref.dat"), c.on ? "WZY\r\n" : "WZN\r\n");
    EXPECT_EQ(form.StatusWord(), "Closing Link");
  }
}

TEST_F(NormwellFixture, PreferenceIsNeverWrittenThroughALinkAtItsName) {
  MakeKit({});
  const std::string elsewhere = (base_ / "elsewhere").string();
  WriteFile(elsewhere, "keep\n");
  // A symbolic link at "pref.dat" points to a file outside the kit, whose text must survive the
  // close.
  fs::create_symlink(elsewhere, bin_ + "pref.dat");
  Start().close();
  EXPECT_EQ(ReadFile(elsewhere), "keep\n");
  // Close replaces the link itself with a regular file rather than following it.
  EXPECT_FALSE(fs::is_symlink(bin_ + "pref.dat"));
  EXPECT_EQ(ReadFile(bin_ + "pref.dat"), "WZN\r\n");
}

// Only a regular file at "pref.dat" is read: anything else is no preference, and the start never
// waits on it. Close replaces what it can with the file and leaves a folder alone.
TEST_F(NormwellFixture, SomethingOtherThanAFileAtThePreferenceIsNoPreference) {
  MakeKit({});
  const std::string pref = bin_ + "pref.dat", fifoElsewhere = (base_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifoElsewhere.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* after;  // what close leaves at the name; nullptr: the folder stays
  };
  const Case cases[] = {
      {"missing", [] {}, "WZN\r\n"},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(pref.c_str(), 0600), 0); }, "WZN\r\n"},
      {"link to a FIFO", [&] { fs::create_symlink(fifoElsewhere, pref); }, "WZN\r\n"},
      {"folder",
       [&] {
         fs::create_directory(pref);
         WriteFile(pref + "/WZY", "WZY\r\n");
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all also clears the folder the last case leaves, so each case starts from an empty
    // name.
    fs::remove_all(pref);
    c.make();
    // A start that waited on a FIFO would wait here for ever; a writer that comes much later
    // releases it, so that the fault shows as a failure.
    std::mutex mutex;
    std::condition_variable startedSignal;
    bool started = false, released = false;
    // The watchdog waits up to 60 seconds for Start to return. If that times out, opening each
    // FIFO for writing with O_NONBLOCK succeeds only where a reader is blocked on it. That
    // unblocks the reader and sets released, so a hang ends as a failure at the check below.
    std::thread watchdog([&] {
      std::unique_lock lock(mutex);
      // The predicate covers a notify that arrives before the wait begins, and spurious wake-ups.
      if (startedSignal.wait_for(lock, std::chrono::seconds(60), [&] { return started; })) return;
      for (const std::string& fifo : {fifoElsewhere, pref}) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // succeeds only while someone reads
        released = released || fd >= 0;
        if (fd >= 0) ::close(fd);
      }
    });
    TMainForm& form = Start();
    {
      // The flag is set under the mutex so the watchdog's predicate reads it consistently.
      std::lock_guard lock(mutex);
      started = true;
    }
    startedSignal.notify_one();
    watchdog.join();
    EXPECT_FALSE(released);
    form.show();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.ShowWizardAtStart);
    EXPECT_EQ(form.StatusWord(), "Ready");

    form.close();
    if (c.after != nullptr) {
      // symlink_status does not follow links, so a link left at the name fails this check.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pref)));
      EXPECT_EQ(ReadFile(pref), c.after);
    } else {
      EXPECT_TRUE(fs::is_directory(pref));
    }
    EXPECT_EQ(fs::status(fifoElsewhere).type(), fs::file_type::fifo);
    for (const auto& entry : fs::directory_iterator(bin_))  // no temporary file is left behind
      EXPECT_EQ(entry.path().filename().string().rfind(".replace", 0), std::string::npos) << entry.path();
  }
}

TEST_F(NormwellFixture, SchemePathsFollowTheFieldListAndActivationRunsOnce) {
  MakeKit({"Schemes"});
  TMainForm& form = Start();
  EXPECT_TRUE(form.SchemePathsReady);
  // The table holds 5000 entries. The three address lines map to one ADDRESS entry each, CITY
  // follows at index 3, and entries past the 25th field stay blank.
  EXPECT_EQ(form.SchemePaths.size(), 5000u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(form.SchemePaths[static_cast<size_t>(i)].FieldName, "ADDRESS");
  EXPECT_EQ(form.SchemePaths[3].FieldName, "CITY");
  EXPECT_EQ(form.SchemePaths[24].FieldName, "ZIP");
  EXPECT_EQ(form.SchemePaths[24].Folder, root_ + "Schemes/");
  EXPECT_EQ(form.SchemePaths[25].FieldName, "");
  // The scheme field starts with the first field's shared name, not "ADDRESS1".
  EXPECT_EQ(form.SchemeField.rfind("ADDRESS", 0), 0u);

  // Coming back to the window changes nothing once the paths are built.
  form.FieldsComboBox->setCurrentIndex(4);
  form.SetStatusWord("Processing Complete");
  form.FormActivate();
  EXPECT_EQ(form.CurrentField(), "COMPANY");
  EXPECT_EQ(form.StatusWord(), "Processing Complete");
}

TEST_F(NormwellFixture, HintsShowInTheStatusBarAndHelpOpensItsTopics) {
  MakeKit({"Help"});
  TMainForm& form = Start();
  form.show();
  // Sending the button's own status tip stands in for the pointer resting on it. The form shows
  // the tip as its hint.
  QStatusTipEvent tip(form.DataAnalysisButton->statusTip());
  QApplication::sendEvent(form.DataAnalysisButton, &tip);
  EXPECT_EQ(form.HintText(), "Analyze current field for permutations");
  EXPECT_EQ(form.DataAnalysisButton->toolTip(), "Data Analysis");
  // A highlighted menu item shows its hint through the menu bar that opened it.
  form.Exit1->showStatusText(form.MainMenu1);
  EXPECT_EQ(form.HintText(), "Close Application");
  form.ContSupp1->showStatusText(form.MainMenu1);
  EXPECT_EQ(form.HintText(), "Switch to the ContSupp table");

  form.HelpTopics1->trigger();
  form.GettingStarted1->trigger();
  // The seam records each help request as a pair of file and anchor. Help Topics passes no anchor,
  // and Getting Started passes SCRIBBLE20.
  ASSERT_EQ(seam_.helpCalls.size(), 2u);
  EXPECT_EQ(seam_.helpCalls[0], std::make_pair(std::string("nw.html"), std::string()));
  EXPECT_EQ(seam_.helpCalls[1], std::make_pair(std::string("nw.html"), std::string("SCRIBBLE20")));
  // Opening help leaves the current folder at bin/.
  EXPECT_EQ(fs::current_path().string() + "/", bin_);
  // The anchor named by Getting Started is present in the kit's help file.
  EXPECT_NE(ReadFile(root_ + "Help/nw.html").find("name=\"SCRIBBLE20\""), std::string::npos);
}

TEST_F(NormwellFixture, MenusCarryTheirCaptionsShortcutsAndTicks) {
  MakeKit({});
  TMainForm& form = Start();
  QStringList titles;
  for (QAction* a : form.MainMenu1->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Options", "&Help"}));
  EXPECT_EQ(form.CompareAnalysisToScheme1->shortcut(), QKeySequence(Qt::Key_F4));
  EXPECT_EQ(form.AddToScheme1->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(form.ContHist1->shortcut(), QKeySequence(Qt::Key_F9));
  // These options start ticked.
  EXPECT_TRUE(form.PhraseMode1->isChecked() && form.Alphabetical1->isChecked() && form.SmartClustering1->isChecked() &&
              form.ConfirmDelete1->isChecked() && form.Contact11->isChecked());
  // Scheme and standardization commands stay disabled until there is data or a selection to act
  // on.
  EXPECT_FALSE(form.AddToScheme1->isEnabled() || form.PerformStandardization1->isEnabled() ||
               form.AddButton->isEnabled() || form.DeleteButton->isEnabled() ||
               form.AddtoSchemeButton->isEnabled() || form.StandardizeButton->isEnabled());
  // The Add caption keeps its leading spaces exactly.
  EXPECT_EQ(form.AddButton->text(), "    Add");
  EXPECT_EQ(form.VirtualListbox->Header(), "Permutation                        | Count");
  EXPECT_EQ(form.windowTitle(), "Kestrix for Brimlode - Standardization");
  // Choosing Smart Clustering turns its tick over once.
  form.SmartClustering1->trigger();
  EXPECT_FALSE(form.SmartClustering1->isChecked());
}

}  // namespace
}  // namespace normwell
