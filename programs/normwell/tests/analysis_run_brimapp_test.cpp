// The data analysis against a real brimapp on a temporary database: both modes, each sort, Smart
// Clustering, the filter, the list's handlers, and every way the run can fail.
#include <signal.h>

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest/QTest>
#include <QLabel>
#include <atomic>
#include <filesystem>
#include <optional>
#include <functional>
#include <map>

#include "brimlode_test_support.h"
#include "contact_database.h"
#include "filter_editor.h"
#include "normwell_fixture.h"
#include "normwell_windows.h"
#include "progress_form.h"
#include "virtual_list_box.h"

namespace normwell {
namespace {

namespace fs = std::filesystem;

using platform::EventHook;

class AnalysisRunTest : public NormwellFormsFixture {
 protected:
  void SetUp() override {
    NormwellFormsFixture::SetUp();
    if (!testing_support::Brimapp::Built()) GTEST_SKIP() << "brimapp is not built";
    MakeKit({"Help", "Schemes", "Temp"});
    MakeForms();
  }
  void TearDown() override {
    server_.reset();
    NormwellFormsFixture::TearDown();
  }

  void WriteCompanies(const std::vector<std::string>& companies, const char* field = "COMPANY") {
    std::string error;
    auto db = brimlode::ContactDatabase::Open(server_->Database(), &error);
    ASSERT_TRUE(db) << error;
    const brimlode::TableDef* table = brimlode::FindTable("CONTACT1");
    int n = 0;
    for (const std::string& company : companies)
      db->Insert(*table, {{brimlode::FindField(*table, "ACCOUNTNO"), "A" + std::to_string(++n)},
                          {brimlode::FindField(*table, field), company},
                          {brimlode::FindField(*table, "CITY"), n % 2 ? "Boston" : "Salem"}});
  }

  // A real brimapp on an empty database of its own; the tests write their contacts into it.
  void StartServer() { server_ = std::make_unique<testing_support::Brimapp>(); }

  TMainForm& StartOn(const char* field) {
    TMainForm& form = Start();
    form.FieldsComboBox->setCurrentIndex(form.FieldsComboBox->findText(field));
    return form;
  }

  std::vector<std::string> Lines(TMainForm& form) {
    std::vector<std::string> lines;
    for (int k = 0; k < form.VirtualListbox->NumItems(); ++k) lines.push_back(form.VirtualListboxGetItem(k));
    return lines;
  }
  static std::string Line(const std::string& value, int count) {
    std::string v = value.substr(0, 36);
    v.resize(36, ' ');
    return v + " " + std::to_string(count);
  }
  // The run ended as every run must: progress window closed, normal cursor, no spill file left.
  void ExpectCleanEnd() {
    EXPECT_FALSE(ProgressForm->isVisible());
    EXPECT_FALSE(seam_.busy);
    for (const auto& e : fs::directory_iterator(root_ + "Temp/")) ADD_FAILURE() << "left behind: " << e.path();
  }

  std::unique_ptr<testing_support::Brimapp> server_;
};

TEST_F(AnalysisRunTest, PhraseModeInEachOrder) {
  StartServer();
  WriteCompanies({"Zeta", "alpha", "ACME", "Acme", "ACME", "", "10", "9", "First Bank", "The First Bank", "1st Bank"});
  TMainForm& form = StartOn("COMPANY");

  form.SmartClustering1->setChecked(false);
  form.DataAnalysisButtonClick();
  EXPECT_EQ(Lines(form), (std::vector<std::string>{Line("", 1), Line("10", 1), Line("1st Bank", 1), Line("9", 1),
                                                   Line("ACME", 2), Line("Acme", 1), Line("First Bank", 1),
                                                   Line("The First Bank", 1), Line("Zeta", 1), Line("alpha", 1)}));
  EXPECT_EQ(form.StatusWord(), "Processing Complete");
  EXPECT_TRUE(seam_.boxes.empty());
  ExpectCleanEnd();

  form.ByOccurrence1->trigger();
  EXPECT_TRUE(form.ByOccurrence1->isChecked());
  EXPECT_FALSE(form.Alphabetical1->isChecked());
  EXPECT_EQ(Lines(form)[0], Line("ACME", 2));
  EXPECT_EQ(form.StatusWord(), "Sorted By Occurrence");

  // A run with Smart Clustering shows cluster order, also after By Occurrence and back.
  form.Alphabetical1->trigger();
  form.SmartClustering1->trigger();
  EXPECT_TRUE(form.SmartClustering1->isChecked());
  form.DataAnalysisButtonClick();
  auto keysInOrder = [&form] {
    std::vector<std::string> keys;
    for (int k = 1; k < form.Analysis.MergedNext(); ++k) keys.push_back(form.Analysis.TallyEntry(k).key);
    return std::is_sorted(keys.begin(), keys.end());
  };
  EXPECT_TRUE(keysInOrder());
  form.ByOccurrence1->trigger();
  form.Alphabetical1->trigger();
  EXPECT_EQ(form.Analysis.SortMode, AnalysisEngine::kByKey);
  EXPECT_TRUE(keysInOrder());
  EXPECT_EQ(form.StatusWord(), "Sorted Alphabetically");

  // A run started By Occurrence sorts by value when switched to Alphabetical.
  form.ByOccurrence1->trigger();
  form.DataAnalysisButtonClick();
  form.Alphabetical1->trigger();
  EXPECT_EQ(Lines(form)[1], Line("10", 1));
  ExpectCleanEnd();
}

TEST_F(AnalysisRunTest, ElementModeSplitsWordsIntoFiftySlots) {
  std::string fiftyTwo;
  for (int w = 1; w <= 52; ++w) fiftyTwo += (w > 1 ? " " : "") + std::string("w") + std::to_string(w);
  StartServer();
  WriteCompanies({"A  B", "", fiftyTwo, "tab\tword"});
  TMainForm& form = StartOn("COMPANY");
  form.ElementMode1->trigger();
  EXPECT_TRUE(form.ElementMode1->isChecked());
  EXPECT_FALSE(form.PhraseMode1->isChecked());
  form.SmartClustering1->trigger();  // off
  form.DataAnalysisButtonClick();
  std::map<std::string, int> counted;
  for (int k = 1; k < form.Analysis.MergedNext(); ++k)
    counted[form.Analysis.TallyEntry(k).value] = form.Analysis.TallyEntry(k).count;
  EXPECT_EQ(counted["A"], 1);
  EXPECT_EQ(counted["B"], 1);
  EXPECT_EQ(counted[""], 1);
  EXPECT_EQ(counted["tab\tword"], 1);
  EXPECT_EQ(counted.count("w49"), 1u);
  EXPECT_EQ(counted.count("w50"), 0u);
  EXPECT_EQ(counted.count("w51"), 0u);
  EXPECT_EQ(counted.count("w52"), 1u);
  EXPECT_EQ(form.Analysis.MergedNext() - 1, 2 + 1 + 1 + 50);
}

TEST_F(AnalysisRunTest, TheFilterLimitsTheRecordsAndTheListHandlersFollowTheEngine) {
  StartServer();
  WriteCompanies({"Boston Co", "Salem Co", "Boston Co", "Salem Co", std::string(40, 'Q')});
  TMainForm& form = StartOn("COMPANY");
  common::Form1->Memo1->setPlainText("CITY = 'Boston'");
  form.DataAnalysisButtonClick();
  EXPECT_EQ(Lines(form), (std::vector<std::string>{Line("Boston Co", 2), Line(std::string(40, 'Q'), 1)}));

  // Selection and double-click.
  form.VirtualListbox->ClickLine(0, Qt::NoModifier);
  form.VirtualListbox->ClickLine(1, Qt::ControlModifier);
  EXPECT_TRUE(form.VirtualListboxIsSelected(0) && form.VirtualListboxIsSelected(1));
  form.VirtualListbox->SelectAll(false);
  EXPECT_FALSE(form.VirtualListboxIsSelected(0) || form.VirtualListboxIsSelected(1));
  form.VirtualListbox->DoubleClickLine(1);
  EXPECT_EQ(form.VirtualSelectStandard->text().toStdString(), std::string(40, 'Q'));
  form.Analysis.SetUnaccounted(1, true);
  QColor text, background(Qt::white);
  form.VirtualListboxGetItemColor(1, text, background);
  EXPECT_EQ(text, QColor(255, 0, 0));
  EXPECT_EQ(background, QColor(Qt::white));
  form.VirtualListboxGetItemColor(0, text, background);
  EXPECT_EQ(text, QColor(Qt::black));

  // A second run: nothing of the first is selected or red.
  form.VirtualListbox->SelectAll(true);
  form.DataAnalysisButtonClick();
  EXPECT_FALSE(form.VirtualListboxIsSelected(0));
  EXPECT_FALSE(form.Analysis.Unaccounted(1));
}

TEST_F(AnalysisRunTest, NoRecordGivesNoPermutations) {
  StartServer();
  WriteCompanies({});
  TMainForm& form = StartOn("COMPANY");
  form.DataAnalysisButtonClick();
  EXPECT_EQ(seam_.Texts(), std::vector<std::string>{"No permutations found."});
  EXPECT_EQ(seam_.boxes[0].kind, platform::BoxKind::Information);
  EXPECT_EQ(form.VirtualListbox->NumItems(), 0);
  EXPECT_EQ(form.StatusWord(), "Processing Complete");
  ExpectCleanEnd();
}

TEST_F(AnalysisRunTest, FailuresEndWithTheirMessageAndStatusWord) {
  // No server.
  {
    TMainForm& form = StartOn("COMPANY");
    form.DataAnalysisButtonClick();
    EXPECT_EQ(seam_.Texts(), std::vector<std::string>{"Could not establish DDE link. Be sure Brimlode is running."});
    EXPECT_EQ(form.StatusWord(), "DDE Link Failed");
    ExpectCleanEnd();
  }
  StartServer();
  WriteCompanies(std::vector<std::string>(60, "Same Co"));
  // A table the server does not know: the count answers nothing, which is no number.
  {
    seam_.boxes.clear();
    TMainForm& form = StartOn("COMPANY");
    form.TableName = "NOSUCH";
    form.DataAnalysisButtonClick();
    EXPECT_EQ(seam_.Texts(), std::vector<std::string>{"'' is not a valid integer value"});
    EXPECT_EQ(form.StatusWord(), "Database Access Error");
    ExpectCleanEnd();
  }
  // A filter the server cannot use.
  {
    seam_.boxes.clear();
    TMainForm& form = StartOn("COMPANY");
    common::Form1->Memo1->setPlainText("NOSUCHFIELD = 'x'");
    form.DataAnalysisButtonClick();
    common::Form1->Memo1->setPlainText("");
    ASSERT_EQ(seam_.boxes.size(), 1u);
    EXPECT_NE(seam_.boxes[0].text.find("Brimlode could not use the filter"), std::string::npos) << seam_.boxes[0].text;
    EXPECT_EQ(form.StatusWord(), "Filter Refused");
    EXPECT_EQ(form.VirtualListbox->NumItems(), 0);
    ExpectCleanEnd();
  }
  // The Temp folder cannot take a spill file.
  {
    std::vector<std::string> many;
    for (int i = 0; i < 6000; ++i) many.push_back("Co " + std::to_string(i));
    WriteCompanies(many);
    seam_.boxes.clear();
    TMainForm& form = StartOn("COMPANY");
    WriteFile(bin_ + "notafolder", "x");
    form.Analysis.SetTempFolder(bin_ + "notafolder/");
    form.DataAnalysisButtonClick();
    EXPECT_EQ(seam_.Texts(), std::vector<std::string>{"Error writing required temporary files. Possible cause: disk full."});
    EXPECT_EQ(form.StatusWord(), "Error Writing Temporary Files");
    EXPECT_EQ(form.VirtualListbox->NumItems(), 0);
    ExpectCleanEnd();
  }
  // The server dies in the middle of the walk, after spill files were written, just before a
  // record is read. Enough contacts that the walk outlasts several progress paints, however fast
  // the conversation is.
  {
    std::vector<std::string> more;
    for (int i = 6000; i < 60000; ++i) more.push_back("Co " + std::to_string(i));
    WriteCompanies(more);
    seam_.boxes.clear();
    TMainForm& form = StartOn("COMPANY");
    bool closedMidRun = false, triedClose = false;
    int killedAt = 0;
    EventHook hook(QEvent::Paint, [&] {
      const int count = ProgressForm->CountText().toInt();
      if (count >= 1000 && !triedClose) {
        triedClose = true;
        closedMidRun = form.close();  // refused while running
      }
      if (count >= 2600 && killedAt == 0) {  // past the first spill file
        killedAt = count;
        server_->Kill(SIGKILL);
      }
    });
    ProgressForm->SetCount(0);  // not the count the run before left, painted when the window shows
    ProgressForm->installEventFilter(&hook);
    ProgressForm->show();  // exposed before the run, so that its repaints paint at once
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ProgressForm));
    form.DataAnalysisButtonClick();
    ProgressForm->removeEventFilter(&hook);
    EXPECT_TRUE(triedClose);
    EXPECT_FALSE(closedMidRun);
    EXPECT_FALSE(form.RunInProgress);
    EXPECT_EQ(seam_.Texts(), std::vector<std::string>{
                                 "A contact could not be read from Brimlode.\n\nBrimlode no longer answers: it did not "
                                 "answer in time, or the connection was lost.\n\nThe analysis stopped at record " +
                                 std::to_string(killedAt) + "; no permutation list was made."});
    EXPECT_EQ(form.StatusWord(), "Brimlode Access Error");
    EXPECT_EQ(form.VirtualListbox->NumItems(), 0);
    ExpectCleanEnd();
  }
}

// A server that answers from a script: the record count and the open as given, 25 records.
class ScriptedServer {
 public:
  ScriptedServer(std::optional<std::string> open, std::string count) : open_(std::move(open)), count_(std::move(count)) {}

 private:
  std::optional<std::string> Answer(const std::string& item) {
    if (item.rfind("[OPEN(", 0) == 0) return open_;
    if (item == commands::kRecordCount) return count_;
    if (item.rfind("[FILTER(", 0) == 0) return commands::kDone;
    if (item == commands::MoveTop("7")) return std::string("1");
    if (item == commands::MoveSkip("7")) return std::string(++skips_ >= 25 ? "3" : "1");
    if (item.rfind("[READ(", 0) == 0) return "value " + std::to_string(skips_ % 3);
    if (item == commands::Close("7")) return std::string("1");
    return std::nullopt;
  }
  std::optional<std::string> open_;
  std::string count_;
  std::atomic<int> skips_{0};
  testing_support::ServerOnThread server_{[this](const std::string& item) { return Answer(item); }};
};

TEST_F(AnalysisRunTest, TheRecordCountDecidesTheMeterOrEndsTheRun) {
  {
    ScriptedServer server("7", "0");  // records, but a count of 0: no meter, the counter still moves
    TMainForm& form = StartOn("COMPANY");
    form.DataAnalysisButtonClick();
    EXPECT_FALSE(ProgressForm->MeterShown());
    EXPECT_EQ(ProgressForm->CountText(), "25");
    EXPECT_EQ(form.VirtualListbox->NumItems(), 3);
    EXPECT_EQ(form.StatusWord(), "Processing Complete");
    EXPECT_TRUE(seam_.boxes.empty());
  }
  {
    ScriptedServer server("7", "12a");
    TMainForm& form = StartOn("COMPANY");
    form.DataAnalysisButtonClick();
    EXPECT_EQ(seam_.Texts(), std::vector<std::string>{"'12a' is not a valid integer value"});
    EXPECT_EQ(form.StatusWord(), "Database Access Error");
    ExpectCleanEnd();
  }
  {
    seam_.boxes.clear();
    // The open answers nothing while the conversation goes on: Brimlode runs and cannot read the table.
    ScriptedServer server(std::nullopt, "25");
    TMainForm& form = StartOn("COMPANY");
    form.DataAnalysisButtonClick();
    EXPECT_EQ(seam_.Texts(), std::vector<std::string>{
                                 "The table CONTACT1 could not be read from Brimlode.\n\nBrimlode answered with "
                                 "nothing; its error output says why (a damaged database, for example)."});
    EXPECT_EQ(form.StatusWord(), "Brimlode Access Error");
    EXPECT_EQ(form.VirtualListbox->NumItems(), 0);
    ExpectCleanEnd();
  }
}

// A read answered with nothing stops the run: no list, a box that says which contact and where
// the run stopped, and the spill file already written is deleted. Only a field the table does not
// have, which no record's read answers, still reads as empty in every record.
TEST_F(AnalysisRunTest, AReadAnsweredWithNothingStopsTheRunUnlessTheTableHasNoSuchField) {
  constexpr int kRecords = 3000;  // more distinct values than the buffer holds
  std::atomic<int> record{0}, unreadable{-1};
  std::atomic<bool> noCompany{false};
  testing_support::ServerOnThread server([&](const std::string& item) -> std::optional<std::string> {
    if (item.rfind("[OPEN(", 0) == 0) return std::string("7");
    if (item == commands::kRecordCount) return std::to_string(kRecords);
    if (item.rfind("[FILTER(", 0) == 0) return std::string(commands::kDone);
    if (item == commands::MoveTop("7")) return std::string((record = 0) < kRecords ? "1" : "3");
    if (item == commands::MoveSkip("7")) return std::string(++record >= kRecords ? "3" : "1");
    if (item == commands::Read("7", "ACCOUNTNO")) return "A" + std::to_string(record);
    if (item == commands::Read("7", "COMPANY")) {
      if (noCompany || record == unreadable) return std::nullopt;
      return "Co " + std::to_string(record);
    }
    if (item == commands::Close("7")) return std::string("1");
    return std::nullopt;
  });
  struct Case {
    const char* name;
    int unreadable;
    bool noCompany;
    std::vector<std::string> boxes;
    const char* status;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"record 2801 unreadable",
       2800,
       false,
       {"A contact could not be read from Brimlode (account number A2800).\n\nBrimlode answered with nothing; its "
        "error output says why (a damaged database, for example).\n\nThe analysis stopped at record 2801; no "
        "permutation list was made."},
       "Brimlode Access Error",
       {}},
      {"a field the table does not have", -1, true, {}, "Processing Complete", {Line("", kRecords)}},
  };
  TMainForm& form = StartOn("COMPANY");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seam_.boxes.clear();
    unreadable = c.unreadable;
    noCompany = c.noCompany;
    form.DataAnalysisButtonClick();
    EXPECT_EQ(seam_.Texts(), c.boxes);
    if (!seam_.boxes.empty()) {
      EXPECT_EQ(seam_.boxes[0].kind, platform::BoxKind::Error);
    }
    EXPECT_EQ(form.StatusWord(), c.status);
    EXPECT_EQ(Lines(form), c.lines);
    ExpectCleanEnd();
  }
}

// More distinct values than the tally holds: the engine's box and a status word of its own, not
// the one of a temporary file that could not be read. Element mode puts 50 distinct words into
// each record, so 20,001 records hold 1,000,050 values.
TEST_F(AnalysisRunTest, MoreDistinctValuesThanTheTallyHoldsEndWithTheirOwnStatusWord) {
  constexpr int kWords = 50, kRecords = AnalysisEngine::kTallyCapacity / kWords + 1;
  std::atomic<int> record{0};
  testing_support::ServerOnThread server([&](const std::string& item) -> std::optional<std::string> {
    if (item.rfind("[OPEN(", 0) == 0) return std::string("7");
    if (item == commands::kRecordCount) return std::to_string(kRecords);
    if (item.rfind("[FILTER(", 0) == 0) return std::string(commands::kDone);
    if (item == commands::MoveTop("7")) return std::string("1");
    if (item == commands::MoveSkip("7")) return std::string(++record >= kRecords ? "3" : "1");
    if (item.rfind("[READ(", 0) == 0) {
      std::string words;
      for (int w = 0; w < kWords; ++w) words += (w > 0 ? " w" : "w") + std::to_string(record * kWords + w);
      return words;
    }
    if (item == commands::Close("7")) return std::string("1");
    return std::nullopt;
  });
  TMainForm& form = StartOn("COMPANY");
  form.ElementMode1->trigger();
  form.DataAnalysisButtonClick();
  EXPECT_EQ(seam_.Texts(),
            std::vector<std::string>{"More than 1,000,000 different values were found. The analysis was stopped."});
  EXPECT_EQ(form.StatusWord(), "Too Many Values");
  EXPECT_EQ(form.VirtualListbox->NumItems(), 0);
  ExpectCleanEnd();
}

}  // namespace
}  // namespace normwell
