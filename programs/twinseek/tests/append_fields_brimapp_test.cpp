// The append dialog's CONTACT2 list filled from a real brimapp's field dictionary, through the
// main window's conversation and listing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QComboBox>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>

#include "append_codes_form.h"
#include "kit_fixture.h"
#include "main_form.h"
#include "recorder_seam.h"
#include "twinseek_state.h"
#include "twinseek_windows.h"

namespace twinseek {
namespace {

class BrimappTest : public KitFixture {
 protected:
  void SetUp() override {
    KitFixture::SetUp();
    // The server binary is looked for in the kit's bin folder; without it the whole test is
    // skipped rather than failed.
    const std::string brimapp = std::string(KIT_DIR) + "/bin/brimapp";
    if (!std::filesystem::exists(brimapp)) GTEST_SKIP() << "brimapp is not built";
    ASSERT_TRUE(runtime_.isValid());
    // The client and the server both put the service socket under this folder. The loop below
    // waits for it at dde/BRIMLODE.DATA inside the test's own temporary folder.
    setenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit().constData(), 1);
    const QString db = runtime_.filePath("contacts.db");
    // A first run with --fill-only writes 20 sample contacts into the database and ends. It must
    // return 0 before the serving instance is started on the same file.
    ASSERT_EQ(QProcess::execute(QString::fromStdString(brimapp), {"--db", db, "--sample", "20", "--fill-only"}), 0);
    server_.start(QString::fromStdString(brimapp), {"--db", db});
    ASSERT_TRUE(server_.waitForStarted());
    const std::filesystem::path socket = runtime_.filePath("dde/BRIMLODE.DATA").toStdString();
    // Polls every 50 ms, up to 100 times (about five seconds), for the server's socket to appear.
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) QThread::msleep(50);
    ASSERT_TRUE(std::filesystem::exists(socket));
  }
  void TearDown() override {
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();
      // A server that ignores the terminate request within 3 seconds is killed; the second wait
      // reaps it either way.
      if (!server_.waitForFinished(3000)) server_.kill();
      server_.waitForFinished(3000);
    }
    // These globals are set by the test body; zeroing them keeps the next test from starting with
    // this test's field count and code length.
    UserDefCount = 0;
    MatchCodeLen = 0;
    KitFixture::TearDown();
  }

  QTemporaryDir runtime_;
  QProcess server_;
  platform::RecorderSeam seam;
};

TEST_F(BrimappTest, Contact2ListsTheDictionarysCharacterFieldsAndChecksTheirLengths) {
  MakeKit({"Lib", "Help", "Temp"});
  std::filesystem::current_path(bin_);
  TMainForm form;
  ASSERT_TRUE(form.DdeClientConv.SetLink("BRIMLODE", "DATA"));
  ASSERT_TRUE(form.DdeClientConv.OpenLink());
  // The count read from the dictionary over the open link goes into the global. The dialog is then
  // built from UserFieldsListed.
  UserDefCount = form.RetrieveUserDefFields();
  EXPECT_TRUE(form.DdeClientConv.IsOpen());

  TAppendCodesForm dialog(UserFieldsListed);
  // Choosing the CONTACT2 table fills the field list from the dictionary; the first entry is
  // selected.
  dialog.TblComboBox->setCurrentIndex(TAppendCodesForm::kContact2);
  QStringList names;
  for (int i = 0; i < dialog.FldComboBox->count(); ++i) names << dialog.FldComboBox->itemText(i);
  // The numeric and date fields of the dictionary are not offered.
  EXPECT_EQ(names, (QStringList{"UINDUSTRY", "UREGION", "USALESREP", "UREFERRAL", "UMATCHKEY", "UWEBSITE"}));
  EXPECT_EQ(dialog.FldComboBox->currentIndex(), 0);

  // With a 30-character match code, a 20-character field is refused: the box shows
  // TooShortMessage(30) and the dialog stays open. A field of exactly 30 characters is accepted.
  MatchCodeLen = 30;
  dialog.FldComboBox->setCurrentIndex(names.indexOf("UREGION"));  // 20 characters
  dialog.show();
  dialog.OkButton->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(seam.Texts(), std::vector<std::string>{TAppendCodesForm::TooShortMessage(30)});
  dialog.FldComboBox->setCurrentIndex(names.indexOf("UREFERRAL"));  // 30 characters
  dialog.OkButton->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.FldComboBox->currentText(), "UREFERRAL");
  form.DdeClientConv.CloseLink();
}

}  // namespace
}  // namespace twinseek
