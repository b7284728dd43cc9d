// The analysis wizard: its lists per table, its pages and buttons, and what Start and Close do
// to the main window (Start's analysis against a real brimapp).
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>
#include <functional>

#include "brimlode_test_support.h"
#include "contact_rows.h"
#include "filter_editor.h"
#include "normwell_fixture.h"
#include "normwell_windows.h"
#include "progress_form.h"
#include "virtual_list_box.h"
#include "wizard_form.h"

namespace normwell {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Items(const QComboBox* box) {
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
  return items;
}

class WizardTest : public NormwellFormsFixture {
 protected:
  void SetUp() override {
    NormwellFormsFixture::SetUp();
    MakeKit({"Schemes", "Temp"});
    MakeForms();
  }
  void TearDown() override {
    delete WizardForm;
    WizardForm = nullptr;
    NormwellFormsFixture::TearDown();
  }
  // Opens the wizard from the Help menu; `drive` runs while it is shown.
  void UseWizard(std::function<void(TWizardForm&)> drive) {
    if (WizardForm == nullptr) WizardForm = new TWizardForm(form_.get());
    QTimer::singleShot(0, [drive] {
      ASSERT_TRUE(WizardForm->isVisible());
      drive(*WizardForm);
      if (WizardForm->isVisible()) WizardForm->CloseButton->click();
    });
    form_->UseWizard1->trigger();
  }
  static void ChooseTable(TWizardForm& w, int index) {
    w.TableComboBox->setCurrentIndex(index);
    w.TableComboBoxChange();
  }
  static void WalkToStart(TWizardForm& w) {
    for (int i = 0; i < 4; ++i) QTest::mouseClick(w.NextButton, Qt::LeftButton);
  }
};

TEST_F(WizardTest, FieldListsAndCurrentItemsPerTable) {
  Start();
  UseWizard([](TWizardForm& w) {
    EXPECT_EQ(Items(w.TableComboBox), (std::vector<std::string>{"CONTACT1", "CONTACT2", "CONTSUPP", "CONTHIST"}));
    EXPECT_EQ(w.TableComboBox->currentIndex(), 0);
    EXPECT_EQ(w.FieldsComboBox->count(), 28);
    EXPECT_EQ(w.FieldsComboBox->currentText(), "COMPANY");
    EXPECT_EQ(w.FieldsComboBox->itemText(0), "ADDRESS1");
    EXPECT_EQ(w.FieldsComboBox->findText("PHONE1"), -1);

    ChooseTable(w, 2);
    EXPECT_EQ(Items(w.FieldsComboBox),
              (std::vector<std::string>{"ADDRESS1", "ADDRESS2", "CITY", "CONTACT", "CONTSUPREF", "COUNTRY", "EXT",
                                        "FAX", "PHONE", "STATE", "STATUS", "TITLE", "ZIP"}));
    EXPECT_EQ(w.FieldsComboBox->currentText(), "ADDRESS1");
    ChooseTable(w, 0);
    EXPECT_EQ(w.FieldsComboBox->count(), 32);
    EXPECT_EQ(w.FieldsComboBox->currentText(), "COMPANY");
    ChooseTable(w, 1);
    EXPECT_EQ(w.FieldsComboBox->count(), 19);
    EXPECT_EQ(w.FieldsComboBox->currentText(), "COMMENTS");
    EXPECT_EQ(w.FieldsComboBox->itemText(18), "USERDEF16");
    ChooseTable(w, 3);
    EXPECT_EQ(Items(w.FieldsComboBox), (std::vector<std::string>{"NOTES", "REF", "STATUS"}));
    EXPECT_EQ(w.FieldsComboBox->currentIndex(), -1);
  });
  // The lists, the current items and the choices stay for the next showing, which starts on page 0.
  UseWizard([](TWizardForm& w) {
    EXPECT_EQ(w.TableComboBox->currentText(), "CONTHIST");
    EXPECT_EQ(w.FieldsComboBox->count(), 3);
    EXPECT_EQ(w.WizardNotebook->currentIndex(), 0);
    EXPECT_EQ(w.windowTitle(), "Data Analysis Wizard - STEP 1");
  });
}

TEST_F(WizardTest, PagesCaptionsAndButtons) {
  Start();
  UseWizard([](TWizardForm& w) {
    EXPECT_EQ(w.size(), QSize(416, 295));
    EXPECT_FALSE(w.BackButton->isEnabled());
    EXPECT_TRUE(w.ShowWizardCheckBox->isChecked());
    EXPECT_TRUE(w.SmartClusterYes->isChecked());
    w.BackButtonClick();  // on page 0 nothing happens
    EXPECT_EQ(w.WizardNotebook->currentIndex(), 0);
    const char* steps[] = {"Data Analysis Wizard - STEP 2", "Data Analysis Wizard - STEP 3",
                           "Data Analysis Wizard - STEP 4"};
    for (int page = 1; page <= 3; ++page) {
      QTest::mouseClick(w.NextButton, Qt::LeftButton);
      EXPECT_EQ(w.WizardNotebook->currentIndex(), page);
      EXPECT_EQ(w.windowTitle(), steps[page - 1]);
      EXPECT_TRUE(w.BackButton->isEnabled());
    }
    EXPECT_EQ(w.NextButton->text(), "Start");
    QTest::mouseClick(w.BackButton, Qt::LeftButton);
    EXPECT_EQ(w.WizardNotebook->currentIndex(), 2);
    EXPECT_EQ(w.NextButton->text(), "Next >");
    EXPECT_EQ(w.windowTitle(), "Data Analysis Wizard - STEP 3");
    QTest::mouseClick(w.BackButton, Qt::LeftButton);
    QTest::mouseClick(w.BackButton, Qt::LeftButton);
    EXPECT_FALSE(w.BackButton->isEnabled());
    EXPECT_EQ(w.windowTitle(), "Data Analysis Wizard - STEP 1");
    QTest::mouseClick(w.ShowWizardCheckBox, Qt::LeftButton);
  });
  EXPECT_FALSE(form_->ShowWizardAtStart);
  form_->FormClose();
  EXPECT_EQ(ReadFile(bin_ + "pref.dat"), "WZN\r\n");
  UseWizard([](TWizardForm& w) { EXPECT_FALSE(w.ShowWizardCheckBox->isChecked()); });
}

TEST_F(WizardTest, CloseOnAnyPageLeavesTheMainWindowAsItWas) {
  TMainForm& form = Start();
  form.ContHist1->trigger();
  form.DataEdit->setText("x");
  form.AddButtonClick();
  const std::string status = form.StatusWord();
  for (int page = 0; page < 4; ++page)
    UseWizard([page](TWizardForm& w) {
      ChooseTable(w, 2);
      for (int i = 0; i < page; ++i) w.NextButtonClick();
      QTest::mouseClick(w.CloseButton, Qt::LeftButton);
      EXPECT_FALSE(w.StartChosen);
    });
  EXPECT_EQ(form.TableName, "CONTHIST");
  EXPECT_EQ(form.CurrentField(), "ACTVCODE");
  EXPECT_EQ(form.SchemeCount, 1);
  EXPECT_EQ(form.StatusWord(), status);
  EXPECT_TRUE(seam_.boxes.empty());
}

TEST_F(WizardTest, StartWithAFieldTheMainWindowCannotReadTellsTheUserAndStartsNothing) {
  TMainForm& form = Start();
  form.ContHist1->trigger();
  form.DataEdit->setText("x");
  form.AddButtonClick();
  seam_.boxes.clear();
  // Both warnings come before any table switch: the main window stays as it was.
  auto expectUnchanged = [&form] {
    EXPECT_EQ(form.TableName, "CONTHIST");
    EXPECT_TRUE(form.ContHist1->isChecked());
    EXPECT_FALSE(form.Contact11->isChecked());
    EXPECT_EQ(form.CurrentField(), "ACTVCODE");
    EXPECT_EQ(form.SchemeCount, 1);
  };
  UseWizard([](TWizardForm& w) {
    ChooseTable(w, 3);  // CONTHIST: no field is current
    WalkToStart(w);
  });
  EXPECT_EQ(seam_.Texts(), std::vector<std::string>{"No field was chosen in the wizard, so no data analysis was started."});
  expectUnchanged();

  seam_.boxes.clear();
  UseWizard([](TWizardForm& w) {
    ChooseTable(w, 0);
    w.FieldsComboBox->setCurrentIndex(w.FieldsComboBox->findText("PHONE1"));
    WalkToStart(w);
  });
  EXPECT_EQ(seam_.Texts(), std::vector<std::string>{
                               "The field PHONE1 of CONTACT1 is not one that Normwell can analyze and standardize, "
                               "so no data analysis was started. Choose a field of the Current Field list."});
  expectUnchanged();
  EXPECT_FALSE(form.DdeClientConv1.IsOpen());  // no analysis
}

TEST_F(WizardTest, StartWithTheDefaultsAnalysesCompanyOfContact1InPhraseModeAlphabetically) {
  if (!testing_support::Brimapp::Built()) GTEST_SKIP() << "brimapp is not built";
  setenv("XDG_RUNTIME_DIR", testing_support::socketFolder->folder().c_str(), 1);
  testing_support::Brimapp server;
  testing_support::InsertRows(server.Database(), "CONTACT1", {{{"COMPANY", "Acme"}}, {{"COMPANY", "Beta"}}, {{"COMPANY", "Acme"}}});
  TMainForm& form = Start();
  form.ContSupp1->trigger();
  form.ElementMode1->trigger();
  form.ByOccurrence1->trigger();
  form.SmartClustering1->trigger();  // off
  form.DataEdit->setText("kept");
  form.AddButtonClick();  // in the element scheme of ADDRESS

  UseWizard([](TWizardForm& w) {
    EXPECT_TRUE(w.SmartClusterYes->isChecked());
    WalkToStart(w);
    EXPECT_TRUE(w.StartChosen);
  });
  EXPECT_EQ(form.TableName, "CONTACT1");
  EXPECT_TRUE(form.Contact11->isChecked());
  EXPECT_FALSE(form.ContSupp1->isChecked());
  EXPECT_EQ(form.CurrentField(), "COMPANY");
  EXPECT_EQ(form.SchemeField, "COMPANY");
  EXPECT_TRUE(form.PhraseMode1->isChecked());
  EXPECT_FALSE(form.ElementMode1->isChecked());
  EXPECT_TRUE(form.Alphabetical1->isChecked());
  EXPECT_FALSE(form.ByOccurrence1->isChecked());
  EXPECT_TRUE(form.SmartClustering1->isChecked());
  EXPECT_EQ(form.VirtualListbox->NumItems(), 2);
  EXPECT_EQ(form.Analysis.TallyEntry(1).count + form.Analysis.TallyEntry(2).count, 3);
  EXPECT_EQ(form.StatusWord(), "Processing Complete");
  EXPECT_TRUE(fs::exists(root_ + "Schemes/EADDRESS.sch"));  // the scheme was saved before the switch
}

}  // namespace
}  // namespace normwell
