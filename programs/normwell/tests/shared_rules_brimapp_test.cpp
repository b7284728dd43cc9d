// The rules Normwell shares with Twinseek: a click made while the analysis or the standardization
// run holds the window is dropped, never acted on during the run or after it; a Temp folder that
// anyone else may write into, or that another user owns, is not used.
#include <unistd.h>

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <filesystem>
#include <memory>

#include "brimlode_test_support.h"
#include "contact_rows.h"
#include "normwell_fixture.h"
#include "normwell_windows.h"
#include "progress_form.h"

namespace normwell {
namespace {

namespace fs = std::filesystem;
using platform::EventHook;

class SharedRulesTest : public NormwellFormsFixture {
 protected:
  void SetUp() override {
    NormwellFormsFixture::SetUp();
    pacing_ = common::PaintPacer::interval;
    common::PaintPacer::interval = std::chrono::milliseconds(0);  // every count is painted
  }
  void TearDown() override {
    common::PaintPacer::interval = pacing_;
    server_.reset();
    NormwellFormsFixture::TearDown();
  }

  // A real brimapp whose CONTACT1 holds 300 contacts of one company.
  void StartServer() {
    if (!testing_support::Brimapp::Built()) GTEST_SKIP() << "brimapp is not built";
    setenv("XDG_RUNTIME_DIR", testing_support::socketFolder->folder().c_str(), 1);
    server_ = std::make_unique<testing_support::Brimapp>();
    std::vector<testing_support::ContactRow> rows;
    for (int i = 0; i < 300; ++i) rows.push_back({{"ACCOUNTNO", "K" + std::to_string(1000 + i)}, {"COMPANY", "Acme"}});
    testing_support::InsertRows(server_->Database(), "CONTACT1", rows);
  }

  // Runs `run` while a click on `button` is posted at the run's first paint of its progress
  // window; answers how often the button was clicked, by the end of the run and after it.
  int ClicksOnItDuringTheRun(QPushButton* button, const std::function<void()>& run) {
    int clicks = 0;
    const auto counter = QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    bool posted = false;
    EventHook hook(QEvent::Paint, [&] {
      if (!posted) platform::PostClick(button);
      posted = true;
    });
    ProgressForm->installEventFilter(&hook);
    ProgressForm->show();  // exposed before the run, so that its repaints paint at once
    EXPECT_TRUE(QTest::qWaitForWindowExposed(ProgressForm));
    run();
    ProgressForm->removeEventFilter(&hook);
    QCoreApplication::processEvents();  // back in the message loop: nothing is replayed
    QObject::disconnect(counter);
    EXPECT_TRUE(posted);
    return clicks;
  }

  // The main form over a served kit, COMPANY chosen.
  TMainForm& StartOnCompany() {
    MakeKit({"Schemes", "Temp"});
    MakeForms();
    StartServer();
    TMainForm& form = Start();
    form.FieldsComboBox->setCurrentIndex(form.FieldsComboBox->findText("COMPANY"));
    return form;
  }

  std::unique_ptr<testing_support::Brimapp> server_;
  std::chrono::milliseconds pacing_{};
};

TEST_F(SharedRulesTest, ASecondClickOnPerformDataAnalysisDuringTheAnalysisIsDropped) {
  TMainForm& form = StartOnCompany();
  form.show();
  EXPECT_EQ(ClicksOnItDuringTheRun(form.DataAnalysisButton, [&] { form.DataAnalysisButtonClick(); }), 0);
  EXPECT_EQ(form.StatusWord(), "Processing Complete");
  EXPECT_TRUE(seam_.boxes.empty());
}

TEST_F(SharedRulesTest, AClickOnPerformStandardizationDuringTheStandardizationIsDropped) {
  TMainForm& form = StartOnCompany();
  form.FieldsComboBoxChange();
  form.DataEdit->setText("Acme");
  form.StandardEdit->setText("ACME");
  form.AddButtonClick();
  form.show();
  ASSERT_TRUE(form.StandardizeButton->isEnabled());
  EXPECT_EQ(ClicksOnItDuringTheRun(form.StandardizeButton, [&] { form.StandardizeButtonClick(); }), 0);
  EXPECT_EQ(seam_.Texts(), std::vector<std::string>{"300 standardizations occurred."});
}

TEST_F(SharedRulesTest, ATempFolderOthersMayWriteOrAnotherUserOwnsIsNotUsed) {
  MakeKit({"Schemes", "Temp"});
  const std::string temp = root_ + "Temp";
  fs::permissions(temp, fs::perms::all);
  EXPECT_EQ(Start().TempFolder, bin_);
  EXPECT_EQ(form_->Analysis.TempFolder(), bin_);
  if (::geteuid() == 0) {  // only root can give the folder to another user
    fs::permissions(temp, fs::perms::owner_all);
    ASSERT_EQ(::chown(temp.c_str(), 65534, -1), 0);
    EXPECT_EQ(Start().TempFolder, bin_);
    ASSERT_EQ(::chown(temp.c_str(), 0, -1), 0);
  }
  fs::permissions(temp, fs::perms::owner_all);
  EXPECT_EQ(Start().TempFolder, temp + "/");
}

}  // namespace
}  // namespace normwell
