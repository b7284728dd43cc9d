// Whole match runs of the real main window, offscreen, against a real brimapp on a fresh
// database: the keys, the working report, the write-back, the filter, and every way a run can
// fail part-way, with no bucket file left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStackedWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <QToolButton>
#include <filesystem>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "append_codes_form.h"
#include "brimlode_test_support.h"
#include "contact_rows.h"
#include "damaged_file.h"
#include "data_grid.h"
#include "filter_editor.h"
#include "graph_form.h"
#include "kit_fixture.h"
#include "main_form.h"
#include "match.h"
#include "match_key.h"
#include "match_run.h"
#include "preview_form.h"
#include "recorder_seam.h"
#include "report_display.h"
#include "report_form.h"
#include "run_hold.h"
#include "transport.h"
#include "twinseek_state.h"
#include "twinseek_windows.h"

namespace twinseek {
namespace {

namespace fs = std::filesystem;
using Row = std::map<std::string, std::string>;

using platform::EventHook;

// The recorder, noting each box that came while the run's progress window was on screen.
class RunSeam : public platform::RecorderSeam {
 public:
  platform::Button MessageBox(platform::BoxKind kind, const std::string& text, int buttons,
                              const std::string& caption) override {
    if (ProgressForm != nullptr && ProgressForm->isVisible()) boxesOverProgress.push_back(text);
    return RecorderSeam::MessageBox(kind, text, buttons, caption);
  }
  std::vector<std::string> boxesOverProgress;
};

class MatchRunTest : public KitFixture {
 protected:
  void SetUp() override {
    KitFixture::SetUp();
    // The failure tests act on the paint of a particular count: every count is painted here.
    pacing_ = common::PaintPacer::interval;
    common::PaintPacer::interval = std::chrono::milliseconds(0);
    brimapp_ = std::string(KIT_DIR) + "/bin/brimapp";
    if (!fs::exists(brimapp_)) GTEST_SKIP() << "brimapp is not built";
    ASSERT_TRUE(runtime_.isValid());
    setenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit().constData(), 1);
    db_ = runtime_.filePath("contacts.db").toStdString();
    MakeKit({"Lib", "Help", "Temp"});
    fs::current_path(bin_);
    temp_ = root_ + "Temp/";
  }
  void TearDown() override {
    StopServer();
    form_.reset();
    ForgetProgramWindows();
    UserDefCount = 0;
    common::PaintPacer::interval = pacing_;
    KitFixture::TearDown();
  }

  // The database: CONTACT1 rows, and the CONTACT2 rows of those whose account is in contact2.
  void WriteContacts(const std::vector<Row>& contact1, const std::vector<Row>& contact2 = {},
                     const std::vector<Row>& dictionary = {}) {
    testing_support::InsertRows(db_, "CONTACT1", contact1);
    testing_support::InsertRows(db_, "CONTACT2", contact2);
    testing_support::InsertRows(db_, "CONTUDEF", dictionary);
  }
  // The value of one field of every row of a table, by account number.
  std::map<std::string, std::string> FieldByAccount(const char* tableName, const char* field) {
    return testing_support::FieldByAccount(db_, tableName, field);
  }

  // Fills the database with `count` sample contacts before the server starts.
  void FillSampleContacts(int count) {
    ASSERT_EQ(QProcess::execute(QString::fromStdString(brimapp_), {"--db", QString::fromStdString(db_), "--sample",
                                                                    QString::number(count), "--fill-only"}),
              0);
  }
  // Starts brimapp with its socket in the socket folder of `runtime` (by default the test's own).
  void StartServer(const QStringList& extra = {}, const QString& runtime = {}) {
    const QString folder = runtime.isEmpty() ? runtime_.path() : runtime;
    const fs::path socket = (folder + "/dde/BRIMLODE.DATA").toStdString();
    fs::remove(socket);  // a killed server's socket stays
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", folder);
    server_.setProcessEnvironment(environment);
    server_.start(QString::fromStdString(brimapp_), QStringList{"--db", QString::fromStdString(db_)} + extra);
    ASSERT_TRUE(server_.waitForStarted());
    for (int i = 0; i < 200 && !fs::exists(socket); ++i) QThread::msleep(50);
    ASSERT_TRUE(fs::exists(socket));
  }
  void StopServer() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.kill();
    server_.waitForFinished(3000);
  }

  // The main window and the windows the program block creates, on the criteria page.
  TMainForm& Form() {
    if (!form_) {
      form_ = std::make_unique<TMainForm>();
      TMainForm* form = form_.get();
      MainForm = form;
      GraphForm = new TGraphForm(form);
      ReportForm = new TReportForm(form);
      PreviewForm = new TPreviewForm(form);
      ProgressForm = CreateProgressForm(form);
      AppendCodesForm = new TAppendCodesForm(UserFieldsListed, form);
      common::Form1 = new common::TForm1(form);
      form->DdeClientConv.ServiceApplication = "/nonexistent/brimapp";  // never start a server of its own
      form->GraphicalAnalysis1->setChecked(false);
      form->NextButtonClick();  // the cover page's Next: to the criteria page
    }
    return *form_;
  }
  void Tick(TMainForm::Row row, const char* sensitivity = "High") {
    Form().DefGrid->SetCell(TMainForm::kCriteriaCol, row, "1");
    Form().DefGrid->SetCell(TMainForm::kSensitivityCol, row, sensitivity);
  }
  void WriteBackTo(int table, const char* field) {
    Form().AppendMatchCodes1->setChecked(true);
    appendTable_ = table;
    appendField_ = field;
  }

  // Presses "Start" and answers the modal windows the run opens on the way: the append dialog
  // (the chosen table and field, or Cancel) and the preview, whose working report is kept in
  // report_ before the preview is closed without saving.
  void Start() {
    TMainForm& form = Form();
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (common::RunHold::Active() && !AppendCodesForm->isVisible()) return;  // the run holds the windows
      if (AppendCodesForm->isVisible()) {
        if (appendTable_ < 0) {
          AppendCodesForm->CancelButton->click();
          return;
        }
        AppendCodesForm->TblComboBox->setCurrentIndex(appendTable_);
        AppendCodesForm->TblComboBoxChange();
        AppendCodesForm->FldComboBox->setCurrentText(QString::fromStdString(appendField_));
        AppendCodesForm->OkButton->click();
      } else if (GraphForm->isVisible()) {
        GraphForm->ShowRepButton->click();
      } else if (PreviewForm->isVisible()) {
        report_ = ReadFile(WorkDir + kWorkingReportName);
        reportStatus_ = fs::symlink_status(WorkDir + kWorkingReportName);
        seam.answers.push_back(platform::ButtonNo);  // do not save the working report
        PreviewForm->CloseButton->click();
      }
    });
    driver.start(10);
    form.NextButtonClick();
  }

  // Presses "Start" with `atSearch` run once, at the first paint of the progress window after the
  // search has begun (the header written, no bucket file read yet); true when it ran.
  bool StartWithSearchHook(std::function<void()> atSearch) {
    Form();
    bool ran = false;
    EventHook hook(QEvent::Paint, [&] {
      if (ran || ProgressForm->Caption() != "Searching for duplicates") return;
      ran = true;
      atSearch();
    });
    ProgressForm->installEventFilter(&hook);
    ProgressForm->show();  // exposed before the run, so that its repaints paint at once
    EXPECT_TRUE(QTest::qWaitForWindowExposed(ProgressForm));
    Start();
    ProgressForm->removeEventFilter(&hook);
    return ran;
  }

  std::vector<std::string> BucketFilesLeft() const {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp_))
      if (entry.path().filename().string().rfind("merge", 0) == 0) left.push_back(entry.path().filename());
    return left;
  }
  // The texts the run showed, without the preview's question whether to save the report.
  std::vector<std::string> Told() const {
    std::vector<std::string> texts;
    for (const std::string& text : seam.Texts())
      if (text.rfind("Would you like to save the report", 0) != 0) texts.push_back(text);
    return texts;
  }
  std::string Last() const { return Told().empty() ? std::string() : Told().back(); }
  // However the run ended, its progress window is gone, and it went before any box of the run.
  void ExpectProgressWindowGone() {
    EXPECT_FALSE(ProgressForm->isVisible());
    EXPECT_EQ(seam.boxesOverProgress, std::vector<std::string>{});
    seam.boxesOverProgress.clear();
  }

  QTemporaryDir runtime_;
  QProcess server_;
  std::string brimapp_, db_, temp_;
  std::chrono::milliseconds pacing_{};
  RunSeam seam;
  std::unique_ptr<TMainForm> form_;
  int appendTable_ = -1;
  std::string appendField_;
  std::string report_;
  fs::file_status reportStatus_;  // the working report as the preview found it
};

// A file-size limit stands in for a full disk: writes past it fail as they would on one.
void LimitFileSize(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

Row Contact(const char* account, const char* company, const char* contact, const char* phone,
            const char* state = "MA", const char* zip = "02134") {
  return {{"ACCOUNTNO", account}, {"COMPANY", company}, {"CONTACT", contact}, {"ADDRESS1", "12 Main St"},
          {"CITY", "Boston"},     {"STATE", state},     {"ZIP", zip},         {"PHONE1", phone}};
}

TEST_F(MatchRunTest, DuplicatesLandInTheWorkingReportWithTheirCounts) {
  WriteContacts({Contact("A1", "Acme Widgets", "John Smith", "617-555-0100"),
                 Contact("B1", "Brimley Foods", "Ann Lee", "508-555-0199"),
                 Contact("A2", "Acme Widgets", "Jon Smith", "(617) 555-0100"),
                 Contact("C1", "Corvid Tools", "Max Roe", "413-555-0111"),
                 Contact("B2", "Brimley Foods", "Ann Lee", "508 555 0199"),
                 Contact("Z1", "", "Nobody", ""),
                 Contact("B3", "Brimley Foods", "A. Lee", "(508) 555-0199")});
  StartServer();
  Tick(TMainForm::kCompany);
  Tick(TMainForm::kPhone, "Medium");
  Start();

  EXPECT_EQ(Told(), std::vector<std::string>{});  // nothing went wrong, nothing to tell
  EXPECT_EQ(RecordTotal, 7);
  EXPECT_EQ(MatchFinder().GroupCount(), 2);
  EXPECT_EQ(MatchFinder().DuplicateCount(), 5);
  EXPECT_EQ(HeaderLine, "COMPANY*\tCONTACT\tADDRESS\tCITY\tSTATE & ZIP\tPHONE1*");
  ASSERT_FALSE(report_.empty());
  std::vector<std::string> lines;
  std::istringstream in(report_);
  for (std::string line; std::getline(in, line);) {
    ASSERT_FALSE(line.empty() || line.back() != '\r') << "every line ends in CR LF";
    lines.push_back(line.substr(0, line.size() - 1));
  }
  ASSERT_EQ(lines.size(), 1u + 2 + 1 + 3 + 1) << report_;
  EXPECT_EQ(lines[0], HeaderLine);
  const std::string groupSep(6, '\t');
  EXPECT_EQ(std::count(lines.begin(), lines.end(), groupSep), 2);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Acme Widgets\tJon Smith\t12 Main St\tBoston\tMA, 02134\t(617) 555-0100"),
            lines.end());
  for (const std::string& line : lines) EXPECT_EQ(line.find("Nobody"), std::string::npos) << "blank keys are not bucketed";
  EXPECT_EQ(BucketFilesLeft(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(WorkDir + kWorkingReportName)) << "the display deletes the working report it showed";
  EXPECT_FALSE(Form().DdeClientConv.IsOpen());
  EXPECT_FALSE(seam.busy);
  ExpectProgressWindowGone();
}

TEST_F(MatchRunTest, WriteBackStoresEveryKeyInTheChosenField) {
  struct Case {
    int table;
    const char* tableName;
    const char* field;
  } cases[] = {{TAppendCodesForm::kContact1, "CONTACT1", "KEY2"}, {TAppendCodesForm::kContact2, "CONTACT2", "UMATCHKEY"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::vector<Row> contact1 = {Contact("A1", "Acme", "Jo", "1", "MA", "02134-9999"),
                                 Contact("A2", "Acme", "Jo", "1", "MA", " 123 "),
                                 Contact("A3", "Acme", "Jo", "1", "MA", "")};
    std::vector<Row> contact2;
    for (Row& row : contact1) {
      row["KEY2"] = "OLD";
      contact2.push_back({{"ACCOUNTNO", row["ACCOUNTNO"]}, {"UMATCHKEY", "OLD"}});
    }
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db_ + suffix);
    WriteContacts(contact1, contact2, {{{"FIELD_NAME", "UMATCHKEY"}, {"FIELD_TYPE", "C"}, {"FIELD_LEN", "20"}}});
    StartServer();
    Tick(TMainForm::kPostalCode);
    WriteBackTo(c.table, c.field);
    seam.boxes.clear();
    Start();
    StopServer();

    EXPECT_EQ(seam.Texts(), (std::vector<std::string>{kRebuildWarning, "Processing Complete. No duplicate records were identified."}));
    // A blank key (no postal code) is written back as it is: empty.
    EXPECT_EQ(FieldByAccount(c.tableName, c.field),
              (std::map<std::string, std::string>{{"A1", "02134"}, {"A2", "123"}, {"A3", ""}}));
    EXPECT_TRUE(Form().AppendMatchCodes1->isChecked());
  }
}

TEST_F(MatchRunTest, TheWriteBackFieldGoesToBrimlodeInWindows1252) {
  // Brimlode lists "UMÄRK" in Windows-1252; the dialog shows it as "UMÄRK"; the replace must name
  // the field as Brimlode does. CONTACT2 has no such column, so Brimlode stores nothing and the
  // message names the field that was sent.
  WriteContacts({Contact("A1", "Acme", "Jo", "1"), Contact("A2", "Acme", "Jo", "1")},
                {{{"ACCOUNTNO", "A1"}}, {{"ACCOUNTNO", "A2"}}},
                {{{"FIELD_NAME", "UM\xC4RK"}, {"FIELD_TYPE", "C"}, {"FIELD_LEN", "20"}}});
  StartServer();
  Tick(TMainForm::kCompany);
  WriteBackTo(TAppendCodesForm::kContact2, "UM\xC3\x84RK");
  Start();
  const std::vector<std::string> told = Told();
  EXPECT_NE(std::find(told.begin(), told.end(), NotAppendedMessage(2, "UM\xC4RK")), told.end());
}

TEST_F(MatchRunTest, AContactMissingFromContact2EndsTheRunAndTheUserIsTold) {
  WriteContacts({Contact("A1", "Acme", "Jo", "1"), Contact("A2", "Acme", "Jo", "1"), Contact("A3", "Acme", "Jo", "1")},
                {{{"ACCOUNTNO", "A1"}, {"UMATCHKEY", "OLD"}}, {{"ACCOUNTNO", "A3"}, {"UMATCHKEY", "OLD"}}},
                {{{"FIELD_NAME", "UMATCHKEY"}, {"FIELD_TYPE", "C"}, {"FIELD_LEN", "20"}}});
  StartServer();
  Tick(TMainForm::kCompany);
  WriteBackTo(TAppendCodesForm::kContact2, "UMATCHKEY");
  Start();

  const auto keys = FieldByAccount("CONTACT2", "UMATCHKEY");
  EXPECT_NE(keys.at("A1"), "OLD");
  EXPECT_EQ(keys.at("A3"), "OLD") << "no contact after the one not found is read";
  EXPECT_EQ(RecordTotal, 2);
  EXPECT_EQ(MatchFinder().GroupCount(), 1);  // A1 and A2: the contacts read so far
  const std::vector<std::string> texts = Told();
  EXPECT_NE(std::find(texts.begin(), texts.end(), SeekStoppedMessage("A2", "CONTACT2", 2)), texts.end());
}

TEST_F(MatchRunTest, AWriteBrimlodeRefusesIsReported) {
  // The dictionary claims more room than the field has, so every 15-character key is refused.
  WriteContacts({Contact("A1", "Acme", "Jo", "1"), Contact("A2", "Brim", "Jo", "1")},
                {{{"ACCOUNTNO", "A1"}}, {{"ACCOUNTNO", "A2"}}},
                {{{"FIELD_NAME", "UCREDITLIM"}, {"FIELD_TYPE", "C"}, {"FIELD_LEN", "20"}}});
  StartServer();
  Tick(TMainForm::kCompany);
  WriteBackTo(TAppendCodesForm::kContact2, "UCREDITLIM");
  Start();

  EXPECT_EQ(RecordTotal, 2);
  const std::vector<std::string> texts = Told();
  EXPECT_NE(std::find(texts.begin(), texts.end(), NotAppendedMessage(2, "UCREDITLIM")), texts.end());
  EXPECT_EQ(FieldByAccount("CONTACT2", "UCREDITLIM"), (std::map<std::string, std::string>{{"A1", ""}, {"A2", ""}}));
}

TEST_F(MatchRunTest, CancelInTheAppendDialogThenYesRunsWithoutWriteBack) {
  WriteContacts({Contact("A1", "Acme", "Jo", "1"), Contact("A2", "Acme", "Jo", "1")});
  StartServer();
  Tick(TMainForm::kCompany);
  WriteBackTo(-1, "");
  Start();
  EXPECT_FALSE(Form().AppendMatchCodes1->isChecked());
  EXPECT_EQ(MatchFinder().GroupCount(), 1);
  EXPECT_EQ(FieldByAccount("CONTACT1", "KEY1"), (std::map<std::string, std::string>{{"A1", ""}, {"A2", ""}}));
}

TEST_F(MatchRunTest, TheFilterLimitsTheRunAndAFilterPassingNoneGivesNoContact) {
  WriteContacts({Contact("A1", "Acme", "Jo", "1", "MA"), Contact("A2", "Acme", "Jo", "1", "NY"),
                 Contact("A3", "Acme", "Jo", "1", "MA"), Contact("A4", "Acme", "Jo", "1", "NY")});
  StartServer();
  Tick(TMainForm::kCompany);
  Form();
  common::Form1->Memo1->setPlainText("STATE=\"NY\"");
  Start();
  EXPECT_EQ(RecordTotal, 2);
  EXPECT_EQ(MatchFinder().DuplicateCount(), 2);
  EXPECT_EQ(report_.find("MA, 02134"), std::string::npos);
  EXPECT_NE(report_.find("NY, 02134"), std::string::npos);

  // No contact passes: no phantom contact is bucketed or written back.
  common::Form1->Memo1->setPlainText("STATE='ZZ'");
  WriteBackTo(TAppendCodesForm::kContact1, "KEY3");
  seam.boxes.clear();
  Start();
  EXPECT_EQ(RecordTotal, 0);
  EXPECT_EQ(Last(), "Processing Complete. No duplicate records were identified.");
  EXPECT_EQ(ReadFile(WorkDir + kWorkingReportName), HeaderLine + "\r\n");
  for (const auto& [account, key] : FieldByAccount("CONTACT1", "KEY3")) EXPECT_EQ(key, "") << account;
}

TEST_F(MatchRunTest, AFilterBrimlodeCannotUseEndsTheRunSayingSo) {
  WriteContacts({Contact("A1", "Acme", "Jo", "1", "MA"), Contact("A2", "Acme", "Jo", "1", "MA")});
  StartServer();
  Tick(TMainForm::kCompany);
  TMainForm& form = Form();
  WriteBackTo(TAppendCodesForm::kContact1, "KEY3");
  common::Form1->Memo1->setPlainText("CITTY='Boston'");
  Start();
  // After the write-back warning, only the refusal is told: never "no duplicates".
  const std::vector<std::string> told = Told();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], kRebuildWarning);
  EXPECT_EQ(told[1].rfind("Brimlode could not use the filter (", 0), 0u) << told[1];
  EXPECT_NE(told[1].find("CITTY"), std::string::npos) << "the reason names the unknown field: " << told[1];
  EXPECT_GE(seam.beeps, 1);
  EXPECT_FALSE(PreviewForm->isVisible());
  EXPECT_FALSE(fs::exists(temp_ + kWorkingReportName));
  EXPECT_EQ(BucketFilesLeft(), std::vector<std::string>{});
  EXPECT_FALSE(form.DdeClientConv.IsOpen());
  EXPECT_FALSE(seam.busy);
  ExpectProgressWindowGone();
  for (const auto& [account, key] : FieldByAccount("CONTACT1", "KEY3")) EXPECT_EQ(key, "") << account;
}

TEST_F(MatchRunTest, AnEmptyTableGivesNoContact) {
  WriteContacts({});
  StartServer();
  Tick(TMainForm::kPhone);
  Start();
  EXPECT_EQ(RecordTotal, 0);
  EXPECT_EQ(MatchFinder().GroupCount(), 0);
  EXPECT_EQ(seam.Texts(), std::vector<std::string>{"Processing Complete. No duplicate records were identified."});
}

// What the run says when the server is gone at a contact's read: the account number is not
// known, and nothing was made.
std::string LostServerMessage() {
  dde::TDdeClientConv closed;
  return commands::UnreadableContactMessage("", closed, RunStoppedText(false, 0, ""));
}

TEST_F(MatchRunTest, TheServerDyingMidRunEndsWithTheUnreadableContactMessage) {
  FillSampleContacts(300);
  StartServer();
  Tick(TMainForm::kCompany);
  Tick(TMainForm::kCity);
  TMainForm& form = Form();
  EventHook killer(QEvent::Paint, [&] {
    if (ProgressForm->CountText() == "100") StopServer();
  });
  ProgressForm->installEventFilter(&killer);
  ProgressForm->show();  // exposed before the run, so that its repaints paint at once
  ASSERT_TRUE(QTest::qWaitForWindowExposed(ProgressForm));
  Start();

  EXPECT_EQ(server_.state(), QProcess::NotRunning);
  EXPECT_EQ(Last(), LostServerMessage());
  EXPECT_GE(seam.beeps, 1);
  EXPECT_EQ(BucketFilesLeft(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(temp_ + kWorkingReportName)) << "no partial report is left behind";
  EXPECT_FALSE(form.DdeClientConv.IsOpen());
  EXPECT_FALSE(seam.busy);
  ExpectProgressWindowGone();
}

TEST_F(MatchRunTest, AServerThatStopsAnsweringMidRunEndsWithAReadError) {
  FillSampleContacts(300);
  StartServer();
  Tick(TMainForm::kCompany);
  TMainForm& form = Form();
  form.DdeClientConv.RequestTimeout = std::chrono::milliseconds(2000);
  // The server is frozen, not gone: its socket stays open and a request simply gets no answer.
  bool frozen = false;
  EventHook freezer(QEvent::Paint, [&] {
    if (!frozen && ProgressForm->CountText() == "100") frozen = ::kill(server_.processId(), SIGSTOP) == 0;
  });
  ProgressForm->installEventFilter(&freezer);
  ProgressForm->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(ProgressForm));
  Start();
  ::kill(server_.processId(), SIGCONT);

  ASSERT_TRUE(frozen);
  // The signal takes effect a moment after it is sent: the request that meets the frozen server is
  // a read of the contact or the move after it.
  EXPECT_TRUE(Last() == LostServerMessage() || Last() == kReadErrorMessage) << Last();
  EXPECT_GE(seam.beeps, 1);
  EXPECT_EQ(BucketFilesLeft(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(temp_ + kWorkingReportName));
  EXPECT_FALSE(form.DdeClientConv.IsOpen());
  EXPECT_FALSE(seam.busy);
  ExpectProgressWindowGone();
}

TEST_F(MatchRunTest, AFullDiskOrAnUnwritableTempFolderEndsWithTheirMessages) {
  std::vector<Row> contacts;
  for (const char* account : {"A1", "A2", "A3", "A4", "A5"})
    contacts.push_back(Contact(account, "Acme Widgets International", "Jo Smith", "617-555-0100"));
  WriteContacts(contacts);
  StartServer();
  Tick(TMainForm::kCompany);
  const std::string report = temp_ + kWorkingReportName;
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* message;
  } cases[] = {
      {"report cannot be created", [&] { fs::create_directory(report); }, kCreateReportMessage},
      // The header fits; the bucket file of the five contacts does not.
      {"buckets on a full disk", [&] { LimitFileSize(200); }, kCreateTempFileMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(temp_);
    fs::create_directory(temp_);
    c.prepare();
    seam.boxes.clear();
    seam.beeps = 0;
    Start();
    LimitFileSize(RLIM_INFINITY);
    EXPECT_EQ(Last(), c.message);
    EXPECT_GE(seam.beeps, 1);
    EXPECT_EQ(BucketFilesLeft(), std::vector<std::string>{});
    // A working report the run created goes with it; what stood in its way is not touched.
    EXPECT_EQ(fs::exists(fs::symlink_status(report)), c.message == kCreateReportMessage);
    EXPECT_FALSE(seam.busy);
    EXPECT_FALSE(Form().DdeClientConv.IsOpen());
    ExpectProgressWindowGone();
  }
  if (::geteuid() != 0) {  // permissions bind every user but root
    fs::remove_all(temp_);
    fs::create_directory(temp_);
    fs::permissions(temp_, fs::perms::owner_read | fs::perms::owner_exec);
    seam.boxes.clear();
    Start();
    fs::permissions(temp_, fs::perms::owner_all);
    EXPECT_EQ(Last(), kCreateReportMessage);
    ExpectProgressWindowGone();
  }
}

// The disk fills once the search has begun: the finder's box comes after the progress window has
// gone, and nothing of the run is left.
TEST_F(MatchRunTest, AReportThatCannotBeWrittenDuringTheSearchEndsTheRun) {
  std::vector<Row> contacts;
  for (const char* account : {"A1", "A2", "A3", "B1", "B2"})
    contacts.push_back(Contact(account, account[0] == 'A' ? "Acme Widgets" : "Brimley Foods", "Jo Smith", "1"));
  WriteContacts(contacts);
  StartServer();
  Tick(TMainForm::kCompany);
  const bool limited = StartWithSearchHook([] { LimitFileSize(HeaderLine.size() + 2); });  // no group fits
  LimitFileSize(RLIM_INFINITY);

  EXPECT_TRUE(limited);
  EXPECT_EQ(Told(), std::vector<std::string>{kWriteReportMessage});
  EXPECT_GE(seam.beeps, 1);
  EXPECT_EQ(report_, "") << "no report was shown";
  EXPECT_EQ(BucketFilesLeft(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(temp_ + kWorkingReportName));
  EXPECT_FALSE(seam.busy);
  ExpectProgressWindowGone();
}

TEST_F(MatchRunTest, TemporaryFilesArePrivateFreshAndNeverWrittenThroughALink) {
  WriteContacts({Contact("A1", "Acme", "Jo", "1"), Contact("A2", "Acme", "Jo", "1")});
  StartServer();
  Tick(TMainForm::kCompany);
  Form();
  // Links and FIFOs planted where the run writes, the links to a file of someone else's; bucket
  // files a killed run left behind. A FIFO read or written would stall the run.
  const std::string victim = root_ + "victim";
  std::ofstream(victim) << "keep";
  auto plant = [&](int kind, const std::string& at) {
    if (kind == 0) fs::create_symlink(victim, at);
    if (kind == 1) fs::create_hard_link(victim, at);
    if (kind == 2) {
      ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
    }
  };
  plant(1, temp_ + kWorkingReportName);
  for (int n = 1; n <= 15; ++n) plant(n % 3, temp_ + "merge" + std::to_string(n) + ".dat");
  std::ofstream(temp_ + "merge77.dat") << "left by a killed run";
  std::ofstream(temp_ + "merger.dat") << "not a bucket file";
  Start();

  EXPECT_EQ(ReadFile(victim), "keep");
  EXPECT_NE(report_.find("Acme"), std::string::npos);
  EXPECT_EQ(reportStatus_.type(), fs::file_type::regular);
  EXPECT_EQ(reportStatus_.permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(BucketFilesLeft(), std::vector<std::string>{"merger.dat"});
}

TEST_F(MatchRunTest, WhatTheUserClicksDuringTheRunIsDroppedNotActedOnAfterIt) {
  FillSampleContacts(300);
  StartServer();
  Tick(TMainForm::kCompany);
  TMainForm& form = Form();
  form.show();
  int clicks = 0;
  QObject::connect(form.BackButton, &QToolButton::clicked, [&] { ++clicks; });
  bool posted = false;
  EventHook clicker(QEvent::Paint, [&] {
    if (!posted && ProgressForm->CountText() == "100") {
      posted = true;
      platform::PostClick(form.BackButton);  // back to the cover page, were it acted on
    }
  });
  ProgressForm->installEventFilter(&clicker);
  ProgressForm->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(ProgressForm));
  Start();
  ProgressForm->removeEventFilter(&clicker);
  QCoreApplication::processEvents();

  EXPECT_TRUE(posted);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(form.PageControl->currentWidget(), form.MatchTab);
  EXPECT_EQ(RecordTotal, 300);
}

// A server of CONTACT1 (with an empty field dictionary) that answers as brimapp does, except
// that it answers nothing to the requests `silence` names: a verb (READ, SEEK, REPLACE, UNLOCK or
// SKIP, a next-record move) about the contact of an account number, for READ of one field; with
// `stall`, not before it is destroyed, as a server that no longer answers.
class ScriptedServer {
 public:
  struct Silence {
    std::string verb, account, field;
    bool stall = false;
  };

  ScriptedServer(std::vector<Row> contacts, Silence silence)
      : contacts_(std::move(contacts)), silence_(std::move(silence)) {}
  ~ScriptedServer() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    release_.notify_all();
  }

  // The values replaces wrote, by account number and field.
  std::map<std::string, std::string> Written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

 private:
  struct Cursor {
    bool dictionary = false;
    size_t position = 0;
    bool moved = false;  // a first-record move has been made
  };

  const Row* Current(const Cursor& cursor) const {
    return cursor.moved && cursor.position < contacts_.size() ? &contacts_[cursor.position] : nullptr;
  }
  bool Silent(std::unique_lock<std::mutex>& lock, const std::string& verb, const std::string& account,
              const std::string& field) {
    if (verb != silence_.verb || account != silence_.account || (!silence_.field.empty() && field != silence_.field))
      return false;
    if (silence_.stall) release_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
    return true;
  }

  std::optional<std::string> Answer(const std::string& item) {
    std::unique_lock lock(mutex_);
    if (item == commands::kOpenContact1 || item == commands::kOpenContudef) {
      const std::string handle = std::to_string(cursors_.size() + 1);
      cursors_[handle].dictionary = item == commands::kOpenContudef;
      return handle;
    }
    if (item == commands::kRecordCount) return std::to_string(contacts_.size());
    // "[VERB(handle,arg,...)]"
    const size_t open = item.find('(');
    if (item.size() < 4 || open == std::string::npos) return std::nullopt;
    std::string verb = item.substr(1, open - 1);
    std::vector<std::string> args;
    std::stringstream rest(item.substr(open + 1, item.size() - open - 3));
    for (std::string arg; std::getline(rest, arg, ',');) args.push_back(arg);
    if (args.empty() || !cursors_.count(args[0])) return std::nullopt;
    Cursor& cursor = cursors_[args[0]];
    const size_t records = cursor.dictionary ? 0 : contacts_.size();
    auto unquoted = [](const std::string& text) { return text.size() >= 2 ? text.substr(1, text.size() - 2) : text; };
    if (verb == "MOVE" && args.size() >= 2) verb = args[1];
    const Row* current = Current(cursor);
    const std::string account = current != nullptr ? current->at("ACCOUNTNO") : std::string();

    if (verb == "FILTER" || verb == "SETORDER" || verb == "CLOSE") return "1";
    if (verb == "TOP") {
      cursor.moved = true;
      cursor.position = 0;
      return records == 0 ? "3" : "1";
    }
    if (verb == "SKIP") {
      if (Silent(lock, verb, account, "")) return std::nullopt;
      return ++cursor.position >= records ? "3" : "1";
    }
    if (verb == "SEEK" && args.size() == 3) {
      if (Silent(lock, verb, unquoted(args[2]), "")) return std::nullopt;
      for (size_t i = 0; i < contacts_.size(); ++i)
        if (contacts_[i].at("ACCOUNTNO") == unquoted(args[2])) {
          cursor.moved = true;
          cursor.position = i;
          return "1";
        }
      return "3";
    }
    if (verb == "READ" && args.size() == 2) {
      if (cursor.dictionary) return "";
      if (Silent(lock, verb, account, args[1])) return std::nullopt;
      static const std::set<std::string> fields = {"ACCOUNTNO", "COMPANY", "CONTACT", "ADDRESS1", "ADDRESS2",
                                                   "CITY",      "STATE",   "ZIP",     "PHONE1",   "KEY2"};
      if (!fields.count(args[1])) return std::nullopt;
      if (current == nullptr) return "";
      const auto value = current->find(args[1]);
      return value != current->end() ? value->second : std::string();
    }
    if (verb == "REPLACE" && args.size() == 3) {
      if (current == nullptr) return "0";
      if (Silent(lock, verb, account, "")) return std::nullopt;
      written_[account + "." + args[1]] = unquoted(args[2]);
      return "1";
    }
    if (verb == "UNLOCK") return Silent(lock, verb, account, "") ? std::nullopt : std::optional<std::string>("1");
    return std::nullopt;
  }

  const std::vector<Row> contacts_;
  const Silence silence_;
  std::mutex mutex_;
  std::condition_variable release_;
  bool released_ = false;
  std::map<std::string, Cursor> cursors_;
  std::map<std::string, std::string> written_;
  testing_support::ServerOnThread server_{[this](const std::string& item) { return Answer(item); }};
};

// A request that the server answers with nothing in the middle of the run, whether it is a read of
// a contact, a write-back's seek, replace or unlock, or a next-record move, stops the run: an error
// box says which contact could not be read and what had been done, the clean-up follows, and no
// report or "Processing Complete" is shown as if the run were whole. The write-back's keys written
// before the stop stay. Against a scripted server that goes silent at one request, and a real
// brimapp serving a database with one damaged leaf page of CONTACT1.
TEST_F(MatchRunTest, ARequestAnsweredWithNothingStopsTheRunSayingHowFarItGot) {
  const std::string answeredNothing =
      "\n\nBrimlode answered with nothing; its error output says why (a damaged database, for example).\n\n";
  struct Case {
    const char* name;
    ScriptedServer::Silence silence;  // verb empty: the real brimapp on a database with `damage`
    bool writeBack;
    std::string message;                // what the error box says, in full
    std::vector<std::string> keysKept;  // the accounts whose keys were written
    brimlode::testing::Damage damage = brimlode::testing::Damage::kOverwrittenPage;
  } cases[] = {
      {"read of a contact, with write-back",
       {"READ", "A3", "COMPANY"},
       true,
       "A contact could not be read from Brimlode (account number A3)." + answeredNothing +
           "No duplicate report was made. Match codes had been written to the KEY2 field of 2 contacts before the "
           "stop; they stay written.",
       {"A1", "A2"}},
      {"read of a contact, without write-back",
       {"READ", "A2", "CITY"},
       false,
       "A contact could not be read from Brimlode (account number A2)." + answeredNothing +
           "No duplicate report was made.",
       {}},
      {"seek of the write-back",
       {"SEEK", "A2", ""},
       true,
       "A contact could not be read from Brimlode (account number A2)." + answeredNothing +
           RunStoppedText(true, 1, "KEY2"),
       {"A1"}},
      {"replace of the write-back",
       {"REPLACE", "A3", ""},
       true,
       "A contact could not be read from Brimlode (account number A3)." + answeredNothing +
           RunStoppedText(true, 2, "KEY2"),
       {"A1", "A2"}},
      {"unlock of the write-back",
       {"UNLOCK", "A1", ""},
       true,
       "A contact could not be read from Brimlode (account number A1)." + answeredNothing +
           "No duplicate report was made. Match codes had been written to the KEY2 field of 1 contact before the "
           "stop; they stay written.",
       {"A1"}},
      {"next-record move refused",
       {"SKIP", "A2", ""},
       true,
       "A contact could not be read from Brimlode." + answeredNothing + RunStoppedText(true, 2, "KEY2"),
       {"A1", "A2"}},
      // The server no longer answers a move: the read-error message, and how far the write-back got.
      {"next-record move unanswered",
       {"SKIP", "A2", "", true},
       true,
       std::string(kReadErrorMessage) + "\n\n" + RunStoppedText(true, 2, "KEY2"),
       {"A1", "A2"}},
      {"overwritten page", {}, true, "", {}, brimlode::testing::Damage::kOverwrittenPage},
      {"halved leaf", {}, true, "", {}, brimlode::testing::Damage::kHalvedLeaf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seam.boxes.clear();
    seam.beeps = 0;
    Tick(TMainForm::kCompany);
    std::unique_ptr<ScriptedServer> scripted;
    if (!c.silence.verb.empty()) {
      std::vector<Row> contacts;
      for (const char* account : {"A1", "A2", "A3", "A4"}) contacts.push_back(Contact(account, "Acme", "Jo", "1"));
      scripted = std::make_unique<ScriptedServer>(contacts, c.silence);
      if (c.writeBack) WriteBackTo(TAppendCodesForm::kContact1, "KEY2");
    } else {
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(db_ + suffix);
      FillSampleContacts(2000);
      ASSERT_TRUE(brimlode::testing::DamagePage(db_, "CONTACT1", c.damage));
      StartServer();
      WriteBackTo(TAppendCodesForm::kContact2, "UMATCHKEY");
    }
    if (!c.writeBack) Form().AppendMatchCodes1->setChecked(false);
    Form().DdeClientConv.RequestTimeout =
        c.silence.stall ? std::chrono::milliseconds(3000) : dde::TDdeClientConv::kDefaultTimeout;
    Start();
    StopServer();

    const std::vector<std::string> told = Told();
    ASSERT_FALSE(told.empty());
    if (scripted) {
      EXPECT_EQ(told.back(), c.message);
      std::map<std::string, std::string> kept;
      for (const std::string& account : c.keysKept) kept[account + ".KEY2"] = "";
      std::map<std::string, std::string> written = scripted->Written();
      for (auto& [field, key] : written) key.clear();
      EXPECT_EQ(written, kept);
      scripted.reset();
    } else {
      // Where the run stops depends on how far Brimlode walks before it meets the damage; the
      // box says what was kept.
      int kept = 0;
      for (const auto& [account, key] : FieldByAccount("CONTACT2", "UMATCHKEY")) kept += key.empty() ? 0 : 1;
      EXPECT_LT(kept, 2000);
      EXPECT_EQ(told.back().rfind("A contact could not be read from Brimlode", 0), 0u) << told.back();
      EXPECT_TRUE(told.back().ends_with(answeredNothing + RunStoppedText(true, kept, "UMATCHKEY"))) << told.back();
    }
    for (const std::string& text : told) EXPECT_EQ(text.find("Processing Complete"), std::string::npos) << text;
    EXPECT_GE(seam.beeps, 1);
    EXPECT_FALSE(PreviewForm->isVisible());
    EXPECT_FALSE(GraphForm->isVisible());
    EXPECT_EQ(report_, "") << "no report was shown";
    EXPECT_EQ(BucketFilesLeft(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(temp_ + kWorkingReportName));
    EXPECT_FALSE(Form().DdeClientConv.IsOpen());
    EXPECT_FALSE(seam.busy);
    ExpectProgressWindowGone();
  }
}

// Stands on the service's socket between the run and a real brimapp whose socket lies in another
// folder: passes each request on and brings its answer back, up to the request `cut` picks. That
// one is passed on and answered by brimapp, and then the run's connection is closed without the
// answer, as when Brimlode is killed after doing what was asked and before it could say so. The
// run's client keeps to the socket while the relay stands (no shared memory), so that closing the
// connection ends its link.
class CuttingRelay {
 public:
  CuttingRelay(const std::string& upstreamSocket, std::function<bool(const std::string& item)> cut)
      : cut_(std::move(cut)) {
    dde::transport::SetSharingMemory(false);
    std::string error;
    EXPECT_TRUE(dde::transport::EnsureSocketFolder(&error)) << error;
    const std::string path = dde::SocketPath(commands::kService, commands::kTopic);
    ::unlink(path.c_str());
    listen_ = Socket(path, true);
    upstream_ = Socket(upstreamSocket, false);
    EXPECT_TRUE(listen_ >= 0 && upstream_ >= 0 && dde::transport::SendSocketHello(upstream_));
    EXPECT_EQ(::pipe2(wake_, O_CLOEXEC), 0);
    thread_ = std::thread([this] { Serve(); });
  }
  ~CuttingRelay() {
    // Whatever the relay waits for ends now: a connection, the run's next request, brimapp's answer.
    [[maybe_unused]] ssize_t n = ::write(wake_[1], "x", 1);
    if (upstream_ >= 0) ::shutdown(upstream_, SHUT_RDWR);
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      if (downstream_ >= 0) ::shutdown(downstream_, SHUT_RDWR);
    }
    thread_.join();
    for (int fd : {listen_, upstream_, downstream_, wake_[0], wake_[1]})
      if (fd >= 0) ::close(fd);
    dde::transport::SetSharingMemory(true);
  }

  // The replaces whose answer "1" reached the run.
  int Confirmed() {
    std::lock_guard lock(mutex_);
    return confirmed_;
  }
  // What brimapp answered to the request that was cut off; nothing when it answered nothing or
  // none was cut off.
  std::optional<std::string> CutAnswer() {
    std::lock_guard lock(mutex_);
    return cutAnswer_;
  }

 private:
  static int Socket(const std::string& path, bool listening) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto* at = reinterpret_cast<sockaddr*>(&address);
    if (fd >= 0 && (listening ? ::bind(fd, at, sizeof address) == 0 && ::listen(fd, 4) == 0
                              : ::connect(fd, at, sizeof address) == 0))
      return fd;
    if (fd >= 0) ::close(fd);
    return -1;
  }
  static bool Receive(int fd, size_t length, std::string& bytes) {
    if (length > dde::transport::kMaxMessage) return false;
    bytes.resize(length);
    for (size_t have = 0; have < length;) {
      const ssize_t n = ::recv(fd, bytes.data() + have, length - have, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      have += static_cast<size_t>(n);
    }
    return true;
  }
  static bool Send(int fd, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // One conversation: its first message, then request by request.
  void Serve() {
    using namespace dde::transport;
    pollfd ready[] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(ready, 2, -1) <= 0 || ready[1].revents != 0) return;
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    {
      std::lock_guard lock(mutex_);
      downstream_ = fd;
      if (stopping_ && fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
    std::string header, item, answerHeader, answer;
    if (!Receive(fd, kRequestHeader, header) || GetLength(header.data()) != kSocketHello) return;
    for (;;) {
      if (!Receive(fd, kRequestHeader, header) || !Receive(fd, GetLength(header.data()), item)) return;
      if (!Send(upstream_, header + item) || !Receive(upstream_, kAnswerHeader, answerHeader) ||
          !Receive(upstream_, GetLength(answerHeader.data() + 1), answer))
        return;
      const bool text = static_cast<uint8_t>(answerHeader[0]) == kAnswerText;
      const bool cut = cut_(item);
      {
        std::lock_guard lock(mutex_);
        if (cut && text) cutAnswer_ = answer;
        if (!cut && text && answer == commands::kDone && item.starts_with("[REPLACE(")) ++confirmed_;
      }
      if (cut) {
        ::shutdown(fd, SHUT_RDWR);
        return;
      }
      if (!Send(fd, answerHeader + answer)) return;
    }
  }

  std::function<bool(const std::string&)> cut_;
  int listen_ = -1, upstream_ = -1, downstream_ = -1;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  bool stopping_ = false;
  int confirmed_ = 0;
  std::optional<std::string> cutAnswer_;
  std::thread thread_;
};

// The link is lost in the middle of the write-back, as when Brimlode is killed during a run, at
// the fourth contact: Brimlode has done what was asked, and its answer never comes. Lost at the
// replace, that contact's key is in the database unconfirmed: the box names the contact, says its
// write may have been made, and counts the writes Brimlode confirmed. Lost at the seek before the
// replace, no write was under way: the box says the contact could not be read, with the same count.
TEST_F(MatchRunTest, TheLinkLostWhileAWriteAwaitsItsAnswerIsToldAsAWriteThatMayHaveBeenMade) {
  dde::TDdeClientConv closed;
  const std::string done = RunStoppedText(true, 3, "KEY3");
  struct Case {
    const char* name;
    const char* request;  // the fourth request that holds this is cut off
    std::string message;
    int keysWritten;  // the first contacts whose keys the database holds
  } cases[] = {
      {"the replace", "[REPLACE(", WriteCutOffMessage("A4", "KEY3", done), 4},
      {"the seek before the replace", ",SEEK,", commands::UnreadableContactMessage("A4", closed, done), 3},
  };
  const QString upstream = runtime_.filePath("upstream");
  ASSERT_TRUE(fs::create_directory(upstream.toStdString()));
  const char* const accounts[] = {"A1", "A2", "A3", "A4", "A5", "A6"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db_ + suffix);
    std::vector<Row> contacts;
    for (const char* account : accounts) contacts.push_back(Contact(account, "Acme", "Jo", "1"));
    WriteContacts(contacts);
    StartServer({}, upstream);
    Tick(TMainForm::kCompany);
    WriteBackTo(TAppendCodesForm::kContact1, "KEY3");
    seam.boxes.clear();
    seam.beeps = 0;
    {
      int seen = 0;
      CuttingRelay relay((upstream + "/dde/BRIMLODE.DATA").toStdString(), [&](const std::string& item) {
        return item.find(c.request) != std::string::npos && ++seen == 4;
      });
      Start();
      EXPECT_EQ(relay.CutAnswer(), std::optional<std::string>(commands::kDone)) << "brimapp did what was asked";
      EXPECT_EQ(relay.Confirmed(), 3);
    }
    StopServer();

    EXPECT_EQ(Last(), c.message);
    std::map<std::string, bool> keyed, expected;
    for (const auto& [account, key] : FieldByAccount("CONTACT1", "KEY3")) keyed[account] = !key.empty();
    for (int i = 0; i < 6; ++i) expected[accounts[i]] = i < c.keysWritten;
    EXPECT_EQ(keyed, expected);
    EXPECT_GE(seam.beeps, 1);
    EXPECT_EQ(report_, "") << "no report was shown";
    EXPECT_EQ(BucketFilesLeft(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(temp_ + kWorkingReportName));
    EXPECT_FALSE(Form().DdeClientConv.IsOpen());
    EXPECT_FALSE(seam.busy);
    ExpectProgressWindowGone();
  }
}

// During the pause before the search, every bucket file is deleted and a forged duplicate group
// is written at its name: the report holds only what the run wrote.
TEST_F(MatchRunTest, BucketFilesDeletedAndWrittenAnewBeforeTheSearchFeedNothingIn) {
  WriteContacts({Contact("A1", "Acme", "Jo", "1"), Contact("A2", "Acme", "Jo", "1"), Contact("B1", "Brim", "Jo", "1"),
                 Contact("C1", "Corvid", "Jo", "1"), Contact("C2", "Corvid", "Jo", "1")});
  StartServer();
  Tick(TMainForm::kCompany);
  const bool forged = StartWithSearchHook([] {
    for (int n = 1; n <= MatchFinder().BucketFileCount(); ++n) {
      const std::string path = MatchFinder().BucketFilePath(n);
      fs::remove(path);
      std::ofstream(path, std::ios::binary) << "FORGED\t\t\t\t\t\tKEY\r\nFORGED\t\t\t\t\t\tKEY\r\n";
    }
  });

  EXPECT_TRUE(forged);
  EXPECT_EQ(Told(), std::vector<std::string>{});
  EXPECT_EQ(MatchFinder().GroupCount(), 2);
  EXPECT_EQ(MatchFinder().DuplicateCount(), 4);
  EXPECT_NE(report_.find("Corvid"), std::string::npos);
  EXPECT_EQ(report_.find("FORGED"), std::string::npos);
}

TEST_F(MatchRunTest, NoLinkOrNoCriterionOnlyShowsItsMessage) {
  WriteContacts({Contact("A1", "Acme", "Jo", "1")});
  Tick(TMainForm::kCompany);
  Form().DdeClientConv.StartWait = std::chrono::milliseconds(200);
  Start();
  EXPECT_EQ(seam.Texts(), std::vector<std::string>{kLinkErrorMessage});
  EXPECT_EQ(seam.beeps, 0);

  StartServer();
  Form().DefGrid->SetCell(TMainForm::kCriteriaCol, TMainForm::kCompany, "0");
  seam.boxes.clear();
  Start();
  EXPECT_EQ(seam.Texts(), std::vector<std::string>{kNoCriteriaMessage});
  EXPECT_EQ(seam.beeps, 1);
  EXPECT_FALSE(fs::exists(temp_ + kWorkingReportName));
  ExpectProgressWindowGone();
}

}  // namespace
}  // namespace twinseek
