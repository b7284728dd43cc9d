// The whole road of the main window against a real brimapp on a temporary database: analyse a
// field, build its scheme from the permutation list and by hand, compare, switch field, mode and
// table and come back, standardize, and read the records back from the database.
#include <QAction>
#include <QColor>
#include <QEvent>
#include <QtTest/QTest>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <sys/stat.h>
#include <filesystem>
#include <functional>
#include <map>

#include "brimlode_test_support.h"
#include "contact_rows.h"
#include "filter_editor.h"
#include "normwell_fixture.h"
#include "normwell_windows.h"
#include "progress_form.h"
#include "virtual_list_box.h"

namespace normwell {
namespace {

namespace fs = std::filesystem;
using testing_support::Brimapp;
using Row = testing_support::ContactRow;

class StandardizeWindowTest : public NormwellFormsFixture {
 protected:
  void SetUp() override {
    NormwellFormsFixture::SetUp();
    if (!Brimapp::Built()) GTEST_SKIP() << "brimapp is not built";
    setenv("XDG_RUNTIME_DIR", testing_support::socketFolder->folder().c_str(), 1);
    server_ = std::make_unique<Brimapp>();
    MakeKit({"Schemes", "Temp"});
    MakeForms();
  }
  void TearDown() override {
    form_.reset();
    server_.reset();
    NormwellFormsFixture::TearDown();
  }

  void Insert(const char* tableName, const std::vector<Row>& rows) {
    testing_support::InsertRows(server_->Database(), tableName, rows);
  }
  std::map<std::string, std::string> Values(const char* tableName, const char* field) {
    return testing_support::FieldByAccount(server_->Database(), tableName, field);
  }

  int LineOf(const std::string& value) const {
    for (int k = 0; k < form_->VirtualListbox->NumItems(); ++k)
      if (form_->Analysis.TallyEntry(k + 1).value == value) return k;
    return -1;
  }
  std::vector<std::string> GridData() const {
    std::vector<std::string> rows;
    for (int r = 0; r < form_->SchemeCount; ++r) rows.push_back(form_->SchemeStringGrid->item(r, 0)->text().toStdString());
    return rows;
  }
  bool Red(int line) const {
    QColor text, background;
    form_->VirtualListboxGetItemColor(line, text, background);
    return text == QColor(255, 0, 0);
  }

  std::unique_ptr<Brimapp> server_;
};

TEST_F(StandardizeWindowTest, TheWholeRoadFromAnalysisToTheRecordsWritten) {
  Insert("CONTACT1", {{{"ACCOUNTNO", "A1"}, {"COMPANY", "Acme"}, {"ADDRESS1", "1 Main St"}},
                      {{"ACCOUNTNO", "A2"}, {"COMPANY", "ACME Inc"}, {"ADDRESS3", "Ste 4"}},
                      {{"ACCOUNTNO", "A3"}, {"COMPANY", "Acme Inc."}},
                      {{"ACCOUNTNO", "A4"}, {"COMPANY", "Acme, Inc."}},
                      {{"ACCOUNTNO", "A5"}, {"COMPANY", "Beta Co"}},
                      {{"ACCOUNTNO", "A6"}, {"COMPANY", "Gamma"}}});
  TMainForm& form = Start();
  Choose("COMPANY");
  form.SmartClustering1->setChecked(false);
  form.DataAnalysisButtonClick();
  ASSERT_EQ(form.VirtualListbox->NumItems(), 6);

  // Double-click the standard into Auto Add, select the variants and add them.
  form.VirtualListbox->DoubleClickLine(LineOf("Acme, Inc."));
  EXPECT_EQ(form.VirtualSelectStandard->text(), "Acme, Inc.");
  EXPECT_TRUE(form.AddtoSchemeButton->isEnabled());
  form.VirtualListbox->ClickLine(LineOf("ACME Inc"), Qt::NoModifier);
  form.VirtualListbox->ClickLine(LineOf("Acme Inc."), Qt::ControlModifier);
  form.VirtualListbox->ClickLine(LineOf("Acme"), Qt::ControlModifier);
  form.AddtoSchemeButtonClick();
  EXPECT_EQ(form.StatusWord(), "Add Successful");
  EXPECT_EQ(GridData(), (std::vector<std::string>{"Acme", "ACME Inc", "Acme Inc."}));
  EXPECT_FALSE(form.Analysis.Selected(LineOf("Acme")));

  // Single entries: one added, one deleted with the question, one without.
  Add("Beta Co", "Beta Company");
  Add("Gamma", "GAMMA");
  Add("Delta", "DELTA");
  form.SchemeStringGrid->selectRow(4);  // Delta
  form.DeleteButtonClick();
  EXPECT_EQ(seam_.Texts().back(), "Delete: Delta --> DELTA?");
  form.ConfirmDelete1->trigger();
  form.SchemeStringGrid->selectRow(form.SchemeCount - 1);  // Gamma
  form.DeleteButtonClick();
  EXPECT_EQ(GridData(), (std::vector<std::string>{"Acme", "ACME Inc", "Acme Inc.", "Beta Co"}));

  // Compare: the standard itself and Gamma are not in the scheme and show red.
  form.CompareAnalysisToScheme1Click();
  EXPECT_TRUE(Red(LineOf("Acme, Inc.")));
  EXPECT_TRUE(Red(LineOf("Gamma")));
  EXPECT_FALSE(Red(LineOf("Acme")));
  EXPECT_FALSE(Red(LineOf("Beta Co")));

  // Field, mode and table switches come back to the same entries; ADDRESS1 and ADDRESS3 share.
  Choose("ADDRESS1");
  Add("Ste 4", "Suite 4");
  Choose("ADDRESS3");
  EXPECT_EQ(GridData(), std::vector<std::string>{"Ste 4"});
  form.ElementMode1->trigger();
  EXPECT_EQ(form.SchemeCount, 0);
  Add("St", "Street");
  form.PhraseMode1->trigger();
  EXPECT_EQ(GridData(), std::vector<std::string>{"Ste 4"});
  form.ContSupp1->trigger();
  EXPECT_EQ(form.TableName, "CONTSUPP");
  EXPECT_EQ(form.FieldsComboBox->currentText(), "ADDRESS1");
  EXPECT_EQ(GridData(), std::vector<std::string>{"Ste 4"});  // fields of one name share their scheme
  form.Contact11->trigger();
  EXPECT_TRUE(form.Contact11->isChecked());
  EXPECT_FALSE(form.ContSupp1->isChecked());
  Choose("COMPANY");
  EXPECT_EQ(GridData(), (std::vector<std::string>{"Acme", "ACME Inc", "Acme Inc.", "Beta Co"}));

  // Standardize, and read the records back.
  seam_.boxes.clear();
  form.StandardizeButtonClick();
  EXPECT_EQ(seam_.Texts(), std::vector<std::string>{"4 standardizations occurred."});
  EXPECT_EQ(seam_.boxes.back().kind, platform::BoxKind::Information);
  EXPECT_EQ(form.StatusWord(), "Processing Complete");
  EXPECT_FALSE(ProgressForm->isVisible());
  EXPECT_FALSE(seam_.busy);
  const auto company = Values("CONTACT1", "COMPANY");
  EXPECT_EQ(company, (std::map<std::string, std::string>{{"A1", "Acme, Inc."}, {"A2", "Acme, Inc."},
                                                         {"A3", "Acme, Inc."}, {"A4", "Acme, Inc."},
                                                         {"A5", "Beta Company"}, {"A6", "Gamma"}}));
  EXPECT_EQ(GridData().size(), 4u);  // the run leaves the grid as it was

  // ADDRESS3 in element mode: the element scheme of ADDRESS, read and written on ADDRESS3 only.
  Choose("ADDRESS3");
  form.ElementMode1->trigger();
  Add("Ste", "Suite");
  form.PerformStandardization1->trigger();
  EXPECT_EQ(seam_.Texts().back(), "1 standardization occurred.");
  EXPECT_EQ(Values("CONTACT1", "ADDRESS3").at("A2"), "Suite 4");
  EXPECT_EQ(Values("CONTACT1", "ADDRESS1").at("A1"), "1 Main St");
}

TEST_F(StandardizeWindowTest, FailuresShowTheirBoxAndStatusWord) {
  Insert("CONTACT1", {{{"ACCOUNTNO", "A1"}, {"CITY", "bstn"}}});
  TMainForm& form = Start();
  Choose("CITY");
  Add("bstn", "Boston");
  server_.reset();
  form.StandardizeButtonClick();
  EXPECT_EQ(seam_.Texts().back(), "Could not establish DDE link. Be sure Brimlode is running.");
  EXPECT_EQ(form.StatusWord(), "DDE Link Failed");
  EXPECT_FALSE(seam_.busy);

  server_ = std::make_unique<Brimapp>();
  Insert("CONTACT1", {{{"ACCOUNTNO", "A1"}, {"CITY", "bstn"}}});
  common::Form1->Memo1->setPlainText("CITY = ");  // Brimlode cannot use it
  form.StandardizeButtonClick();
  EXPECT_EQ(seam_.Texts().back().rfind("Brimlode could not use the filter", 0), 0u) << seam_.Texts().back();
  EXPECT_EQ(form.StatusWord(), "Database Access Error");
  EXPECT_EQ(Values("CONTACT1", "CITY").at("A1"), "bstn");

  common::Form1->Memo1->setPlainText("CITY = 'bstn'");
  form.StandardizeButtonClick();
  EXPECT_EQ(seam_.Texts().back(), "1 standardization occurred.");
  EXPECT_EQ(Values("CONTACT1", "CITY").at("A1"), "Boston");
}

// A scheme whose standard form is longer than the field: the run completes, and its box is a
// warning that keeps the counts and says why after them. For CONTACT1 the field list gives no
// length, so both reasons Brimlode may have are given; CONTACT2's user-defined fields come with
// the length the field dictionary lists, which tells the reason.
TEST_F(StandardizeWindowTest, AStandardFormLongerThanTheFieldIsToldInAWarning) {
  const std::string longName(45, 'N');
  Insert("CONTACT1", {{{"ACCOUNTNO", "A1"}, {"COMPANY", "Acme"}}, {{"ACCOUNTNO", "A2"}, {"COMPANY", "Beta"}}});
  Insert("CONTUDEF", {{{"FIELD_NAME", "UREGION"}, {"FIELD_TYPE", "C"}, {"FIELD_LEN", "20"}}});
  Insert("CONTACT2", {{{"ACCOUNTNO", "A1"}, {"UREGION", "ne"}}, {{"ACCOUNTNO", "A2"}, {"UREGION", "se"}}});
  TMainForm& form = Start();
  struct Case {
    QAction* table;
    const char* field;
    std::string box;
  } cases[] = {
      {form.Contact11, "COMPANY",
       "1 standardization occurred. 1 record could not be written.\n\nBrimlode did not write the standard form of 1 "
       "record: it may be longer than the COMPANY field holds, or the record may be locked by another user. Account "
       "number A1."},
      {form.Contact21, "UREGION",
       "1 standardization occurred. 1 record could not be written.\n\nThe standard form of 1 record is longer than "
       "the 20 characters that the UREGION field holds. Account number A1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    c.table->trigger();
    Choose(c.field);
    ASSERT_EQ(form.CurrentField(), c.field);
    Add(form.TableName == "CONTACT1" ? "Acme" : "ne", longName);
    Add(form.TableName == "CONTACT1" ? "Beta" : "se", "Fits");
    seam_.boxes.clear();
    form.StandardizeButtonClick();
    ASSERT_EQ(seam_.boxes.size(), 1u);
    EXPECT_EQ(seam_.boxes[0].kind, platform::BoxKind::Warning);
    EXPECT_EQ(seam_.boxes[0].text, c.box);
    EXPECT_EQ(form.StatusWord(), "Processing Complete");
    const auto values = Values(form.TableName.c_str(), c.field);
    EXPECT_EQ(values.at("A2"), "Fits");
    EXPECT_NE(values.at("A1"), longName);
  }
}

// Scheme files as people keep them, through the editor, the library and a run over a real
// brimapp: each file is loaded for CITY, entries may be added, the run is started, and the file and
// the records are read back. A file that the editor did not read whole, or that the user may not
// write, is never saved and no record is touched; every other file is applied. A value holding a
// NUL (A4), and a result that a Standard holding one would cut, are never written: the records
// stay as they are and are counted as not written.
TEST_F(StandardizeWindowTest, SchemeFilesAsPeopleKeepThemAreAppliedOrLeftAsTheyAre) {
  using Records = std::map<std::string, std::string>;
  const Records before = {{"A1", "bstn"}, {"A2", "nyc"}, {"A3", "Salem"}, {"A4", std::string("bstn\0TAIL", 9)}};
  const std::string header = "# Do not edit this file directly";
  auto file = [&](const char* end, std::vector<std::string> lines) {
    std::string text = header + end + std::to_string(lines.size() / 2) + end;
    for (const std::string& line : lines) text += line + end;
    return text;
  };
  const std::string crlf = file("\r\n", {"bstn", "Boston", "nyc", "New York"});
  struct Case {
    const char* name;
    std::string bytes;      // the file as it stands before
    const char* setUp;      // "", "read-only" or "link"
    bool addSalem;          // an entry is added in the editor before the run
    std::string after;      // the file afterwards ("" : unchanged)
    std::string loadFault;  // what the box at load time says, "" for none
    std::string box;        // the last box of the run
    Records changed;        // the records that the run changed
  };
  const std::string refused = "The standardization scheme of CITY was not read whole";
  const std::string nulInA4 =
      "1 record could not be written.\n\nThe value or the standard form of 1 record holds a NUL character, which "
      "would cut the value short, so it was not written. Account number A4.";
  const Case cases[] = {
      {"CR LF", crlf, "", false, "", "", "2 standardizations occurred. " + nulInA4,
       {{"A1", "Boston"}, {"A2", "New York"}}},
      {"LF", file("\n", {"bstn", "Boston", "nyc", "New York"}), "", false, "", "",
       "2 standardizations occurred. " + nulInA4, {{"A1", "Boston"}, {"A2", "New York"}}},
      {"CR alone", file("\r", {"bstn", "Boston", "nyc", "New York"}), "", false, "",
       "line 1 ends in a carriage return alone", refused, {}},
      {"Data line without Standard", crlf + "la\r\n", "", false, "", "line 7 is a Data line", refused, {}},
      {"read-only", crlf, "read-only", true, "", "", "Error saving standardization scheme contents.", {}},
      {"link", crlf, "link", true, file("\r\n", {"bstn", "Boston", "nyc", "New York", "Salem", "SALEM"}), "",
       "3 standardizations occurred. " + nulInA4, {{"A1", "Boston"}, {"A2", "New York"}, {"A3", "SALEM"}}},
      {"NUL in a Standard", file("\r\n", {"bstn", std::string("Bos\0ton", 7), "nyc", "New York"}), "", false, "",
       "",
       "1 standardization occurred. 2 records could not be written.\n\nThe values or the standard forms of 2 records "
       "hold a NUL character, which would cut the values short, so they were not written. Account numbers A1, A4.",
       {{"A2", "New York"}}},
  };

  const std::string schemes = root_ + "Schemes/", name = schemes + "PCITY.sch", kept = root_ + "kept.sch";
  TMainForm& form = Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    server_ = std::make_unique<Brimapp>();
    for (const auto& [account, city] : before) Insert("CONTACT1", {{{"ACCOUNTNO", account}, {"CITY", city}}});
    Choose("ZIP");
    fs::remove(name);
    fs::remove(kept);
    const std::string& path = std::string(c.setUp) == "link" ? kept : name;
    WriteFile(path, c.bytes);
    if (std::string(c.setUp) == "link") {
      fs::create_symlink("../kept.sch", name);
      chmod(kept.c_str(), 0640);
    }
    if (std::string(c.setUp) == "read-only") chmod(name.c_str(), 0444);

    seam_.boxes.clear();
    Choose("CITY");
    const std::string loadBox = seam_.boxes.empty() ? "" : seam_.boxes[0].text;
    EXPECT_EQ(seam_.boxes.size(), c.loadFault.empty() ? 0u : 1u);
    EXPECT_NE(loadBox.find(c.loadFault), std::string::npos) << loadBox;
    if (c.addSalem) Add("Salem", "SALEM");
    form.StandardizeButtonClick();
    EXPECT_EQ(seam_.Texts().back().rfind(c.box, 0), 0u) << seam_.Texts().back();
    if (c.box.find("could not be written") != std::string::npos) {
      EXPECT_EQ(seam_.Texts().back(), c.box);
      EXPECT_EQ(seam_.boxes.back().kind, platform::BoxKind::Warning);
    }
    Choose("ZIP");  // switching away saves the grid again, or refuses again

    EXPECT_EQ(ReadFile(path), c.after.empty() ? c.bytes : c.after);
    if (std::string(c.setUp) == "link") {
      EXPECT_TRUE(fs::is_symlink(name));
      EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    if (std::string(c.setUp) == "read-only") {
      EXPECT_EQ(fs::status(name).permissions(), fs::perms(0444));
      // The switch was refused and the entry kept: once the file can be written, it is saved.
      chmod(name.c_str(), 0644);
      Choose("ZIP");
      EXPECT_EQ(ReadFile(name), file("\r\n", {"bstn", "Boston", "nyc", "New York", "Salem", "SALEM"}));
    }
    Records expected = before;
    for (const auto& [account, value] : c.changed) expected[account] = value;
    EXPECT_EQ(Values("CONTACT1", "CITY"), expected);
  }
}

// Calls a function on every paint of an object.
class PaintHook : public QObject {
 public:
  explicit PaintHook(std::function<void()> action) : action_(std::move(action)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) action_();
    return false;
  }

 private:
  std::function<void()> action_;
};

TEST_F(StandardizeWindowTest, TheServerKilledMidRunEndsTheRunAndTheWindowCannotCloseMeanwhile) {
  std::vector<Row> rows;
  for (int i = 0; i < 3000; ++i) rows.push_back({{"ACCOUNTNO", "K" + std::to_string(10000 + i)}, {"DEAR", "Bob"}});
  Insert("CONTACT1", rows);
  TMainForm& form = Start();
  Choose("DEAR");
  Add("Bob", "Robert");
  bool closedMidRun = true, triedClose = false;
  int killedAt = 0;  // the record about to be read when the server died
  PaintHook hook([&] {
    const int count = ProgressForm->CountText().toInt();
    if (count >= 10 && !triedClose) {
      triedClose = true;
      closedMidRun = form.close();  // refused while the run works
    }
    if (count >= 300 && killedAt == 0) {
      killedAt = count;
      server_->Kill(SIGKILL);
    }
  });
  ProgressForm->installEventFilter(&hook);
  ProgressForm->show();  // exposed before the run, so that its repaints paint at once
  ASSERT_TRUE(QTest::qWaitForWindowExposed(ProgressForm));
  form.StandardizeButtonClick();
  ProgressForm->removeEventFilter(&hook);
  EXPECT_TRUE(triedClose && killedAt > 0);
  EXPECT_FALSE(closedMidRun);
  EXPECT_FALSE(form.RunInProgress);
  EXPECT_EQ(seam_.Texts().back(), "A contact could not be read from Brimlode.\n\nBrimlode no longer answers: it did "
                                  "not answer in time, or the connection was lost.\n\n" +
                                      std::to_string(killedAt - 1) +
                                      " records were standardized before the stop; they stay written.");
  EXPECT_EQ(form.StatusWord(), "Brimlode Access Error");
  EXPECT_FALSE(ProgressForm->isVisible());
  EXPECT_FALSE(seam_.busy);
  int written = 0;
  for (const auto& [account, dear] : Values("CONTACT1", "DEAR")) written += dear == "Robert";
  EXPECT_EQ(written, killedAt - 1);  // what was written stays written
}

}  // namespace
}  // namespace normwell
