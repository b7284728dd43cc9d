// Standardization runs against a real brimapp on a temporary database: the values read back
// from the database, the counts, the refused writes and every way a run can end early.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "brimlode_test_support.h"
#include "contact_rows.h"
#include "change.h"
#include "scheme_file.h"
#include "standardize_run.h"

namespace normwell {
namespace {

namespace fs = std::filesystem;
using testing_support::Brimapp;
using Row = testing_support::ContactRow;

// Records what the run shows.
struct RecordingView : StandardizeView {
  // These fields record every call the run makes on the view. The tests read them afterward to
  // check the status words, the progress counts and whether the window opened and closed.
  std::vector<std::string> statuses;
  std::vector<long> progress;
  bool shown = false, meter = false, closed = false;
  std::function<void(long)> onProgress;
  void Status(const std::string& word) override { statuses.push_back(word); }
  void ProgressShown(bool meterVisible) override {
    shown = true;
    meter = meterVisible;
  }
  // onProgress lets a test act partway through a run, for example killing the server when the
  // count reaches 20.
  void Progress(long read, std::optional<int>) override {
    progress.push_back(read);
    if (onProgress) onProgress(read);
  }
  void ProgressClosed() override { closed = true; }
};

class StandardizeRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Brimapp::Built()) GTEST_SKIP() << "brimapp is not built";
    char pattern[] = "/tmp/schemes-XXXXXX";
    // mkdtemp gives each test a scheme folder of its own. The trailing slash is needed because
    // Scheme appends the file name directly.
    schemes_ = std::string(mkdtemp(pattern)) + "/";
    server_ = std::make_unique<Brimapp>();
  }
  void TearDown() override {
    // The link is closed before the server is destroyed, and the scheme folder is removed last.
    conv_.CloseLink();
    server_.reset();
    fs::remove_all(schemes_);
  }

  void Insert(const char* tableName, const std::vector<Row>& rows) {
    testing_support::InsertRows(server_->Database(), tableName, rows);
  }
  std::map<std::string, std::string> Values(const char* tableName, const char* field) {
    return testing_support::FieldByAccount(server_->Database(), tableName, field);
  }
  void Scheme(const std::string& name, const std::vector<SchemeEntry>& entries) {
    std::string error;
    ASSERT_TRUE(WriteSchemeFile(schemes_ + name + QZ_SCHEME_EXTENSION, entries, &error)) << error;
  }
  StandardizeOutcome Run(const std::string& table, const std::string& field, char mode, const std::string& scheme,
                         const std::string& filter = "\"\"") {
    // The scheme name is the mode letter followed by the field part, so 'P' and "ADDRESS" give
    // "PADDRESS", which names the file that Scheme writes. The default filter, a quoted empty
    // string, reads every record (4 of 4 in the address test).
    return RunStandardization(conv_, {table, field, schemes_, std::string(1, mode) + scheme, mode, filter}, view_);
  }

  std::string schemes_;
  std::unique_ptr<Brimapp> server_;
  dde::TDdeClientConv conv_;
  RecordingView view_;
};

TEST_F(StandardizeRunTest, AddressLineIsReadAndWrittenByTheAddressSchemeAndRemovalWritesOneBlank) {
  Insert("CONTACT1", {{{"ACCOUNTNO", "A1"}, {"ADDRESS2", "  Suite 5 "}, {"ADDRESS1", "Suite 5"}},
                      {{"ACCOUNTNO", "A2"}, {"ADDRESS2", "PO BOX"}},
                      {{"ACCOUNTNO", "A3"}, {"ADDRESS2", "Other"}},
                      {{"ACCOUNTNO", "A4"}, {"ADDRESS2", "Say \"hi\"), [x]"}}});
  Scheme("PADDRESS", {{"Suite 5", "STE 5"}, {"PO BOX", "//Remove"}, {"Say \"hi\"), [x]", "Q \"a\",b)]"}});

  // A1's value carries spaces on both sides and still matches "Suite 5". A1, A2 and A4 match an
  // entry, and A3 does not, so 4 records are read and 3 standardizations are counted.
  const StandardizeOutcome out = Run("CONTACT1", "ADDRESS2", 'P', "ADDRESS");
  EXPECT_EQ(out.end, StandardizeEnd::Complete);
  EXPECT_EQ(out.recordsRead, 4);
  EXPECT_EQ(out.total, 3);
  EXPECT_EQ(StandardizeSummary(out), "3 standardizations occurred.");
  const auto values = Values("CONTACT1", "ADDRESS2");
  EXPECT_EQ(values.at("A1"), "STE 5");
  EXPECT_EQ(values.at("A2"), " ");  // brimapp keeps the one blank
  EXPECT_EQ(values.at("A3"), "Other");
  EXPECT_EQ(values.at("A4"), "Q \"a\",b)]");  // written unescaped, read to the last quote
  EXPECT_EQ(Values("CONTACT1", "ADDRESS1").at("A1"), "Suite 5");  // only the current field
  EXPECT_EQ(view_.statuses.back(), "Processing Complete");
  EXPECT_TRUE(view_.shown && view_.meter && view_.closed);
  // A complete run closes the conversation.
  EXPECT_FALSE(conv_.IsOpen());
}

TEST_F(StandardizeRunTest, ElementModeCountsEveryReplacementAndTheMeterFollowsEveryTenthRecord) {
  std::vector<Row> rows;
  for (int i = 0; i < 25; ++i)
    rows.push_back({{"ACCOUNTNO", "C" + std::to_string(i)}, {"COMPANY", i == 7 ? "First  Natl Bank Co" : "Plain"}});
  Insert("CONTACT1", rows);
  Scheme("ECOMPANY", {{"Natl", "National"}, {"Co", "Company"}, {"First", "1st"}});

  // One record, "First  Natl Bank Co", takes three word replacements, and each is counted. The
  // double space comes back as a single space.
  const StandardizeOutcome out = Run("CONTACT1", "COMPANY", 'E', "COMPANY");
  EXPECT_EQ(out.total, 3);
  EXPECT_EQ(Values("CONTACT1", "COMPANY").at("C7"), "1st National Bank Company");
  // Progress is reported at every tenth record and once more at the end: 10, 20 and 25 for 25
  // records.
  EXPECT_EQ(view_.progress, (std::vector<long>{10, 20, 25}));
}

TEST_F(StandardizeRunTest, OneReplacementSaysSoInTheSingular) {
  Insert("CONTHIST", {{{"ACCOUNTNO", "H1"}, {"REF", "x"}}, {{"ACCOUNTNO", "H2"}, {"REF", "y"}}});
  Scheme("PREF", {{"x", "X"}});
  const StandardizeOutcome out = Run("CONTHIST", "REF", 'P', "REF");
  EXPECT_EQ(StandardizeSummary(out), "1 standardization occurred.");
}

TEST_F(StandardizeRunTest, AFilterThatPassesNothingReadsNoRecord) {
  Insert("CONTACT1", {{{"ACCOUNTNO", "A1"}, {"CITY", "Boston"}}});
  Scheme("PCITY", {{"Boston", "BOSTON"}});
  // A filter that passes no record still ends Complete. Nothing is read or written.
  const StandardizeOutcome out = Run("CONTACT1", "CITY", 'P', "CITY", "\"CITY='Nowhere'\"");
  EXPECT_EQ(out.end, StandardizeEnd::Complete);
  EXPECT_EQ(out.recordsRead, 0);
  EXPECT_EQ(StandardizeSummary(out), "0 standardizations occurred.");
  EXPECT_EQ(Values("CONTACT1", "CITY").at("A1"), "Boston");
}

// Brimlode answers "0" alike for a standard form longer than the field and for a record that
// another conversation holds locked. Without the field's length the run gives both reasons; with
// it, it tells them apart. Either way the records are counted apart and the first are named.
TEST_F(StandardizeRunTest, RecordsNotWrittenAreCountedApartWithTheirReasonAndFirstAccounts) {
  // 45 characters exceed both fields, so A1 to A7 are refused. B1 is locked, and only B2 is
  // written: 1 total and 8 refused.
  const std::string longName(45, 'N');  // COMPANY holds 40, UREGION 20
  struct Case {
    const char* table;
    const char* field;
    std::optional<int> length;  // as the field list gives it
    std::string why;
  } cases[] = {
      {"CONTACT1", "COMPANY", std::nullopt,
       "Brimlode did not write the standard forms of 8 records: they may be longer than the COMPANY field holds, "
       "or the records may be locked by another user. Account numbers A1, A2, A3, A4, A5 and 3 more."},
      {"CONTACT2", "UREGION", 20,
       "The standard forms of 7 records are longer than the 20 characters that the UREGION field holds. Account "
       "numbers A1, A2, A3, A4, A5 and 2 more.\n\nBrimlode did not write the standard form of 1 record, though it "
       "fits the UREGION field: the record may be locked by another user. Account number B1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    std::vector<Row> rows;
    for (int i = 1; i <= 7; ++i) rows.push_back({{"ACCOUNTNO", "A" + std::to_string(i)}, {c.field, "Acme"}});
    for (const char* account : {"B1", "B2"}) rows.push_back({{"ACCOUNTNO", account}, {c.field, "Beta"}});
    Insert(c.table, rows);
    Scheme(std::string("P") + c.field, {{"Acme", longName}, {"Beta", "Beta Co"}});
    dde::TDdeClientConv other;  // holds B1 locked: a replace without unlock
    other.SetLink(commands::kService, commands::kTopic);
    ASSERT_TRUE(other.OpenLink());
    const std::string handle = other.RequestData(commands::OpenTable(c.table)).value();
    other.RequestData(commands::MoveTop(handle));
    // The loop steps the other conversation to B1. Its replace without unlock then holds B1 locked
    // through the run.
    while (other.RequestData(commands::Read(handle, "ACCOUNTNO")) != "B1")
      ASSERT_EQ(other.RequestData(commands::MoveSkip(handle)), "1");
    ASSERT_EQ(other.RequestData(commands::Replace(handle, c.field, "Beta")), "1");

    StandardizeRequest request{c.table, c.field, schemes_, std::string("P") + c.field, 'P', "\"\""};
    // The length is given only in the CONTACT2 case. With it, the seven records that are too long
    // are reported apart from the one that is locked.
    request.fieldLength = c.length;
    const StandardizeOutcome out = RunStandardization(conv_, request, view_);
    EXPECT_EQ(out.end, StandardizeEnd::Complete);
    EXPECT_EQ(out.total, 1);
    EXPECT_EQ(out.refused, 8);
    EXPECT_EQ(StandardizeSummary(out), "1 standardization occurred. 8 records could not be written.");
    EXPECT_EQ(NotWrittenText(request, out), c.why);
    const auto values = Values(c.table, c.field);
    EXPECT_EQ(values.at("A1"), "Acme");
    // B1 keeps "Beta", the value that the other conversation wrote back over it.
    EXPECT_EQ(values.at("B1"), "Beta");
    EXPECT_EQ(values.at("B2"), "Beta Co");
  }
}

TEST_F(StandardizeRunTest, ASchemeThatDoesNotLoadEndsTheRunAndTheNextRunLoadsNormally) {
  Insert("CONTACT1", {{{"ACCOUNTNO", "A1"}, {"STATE", "Mass"}}});
  // No PSTATE file exists yet, so the run ends SchemeNotLoaded. The progress window still closes.
  const StandardizeOutcome missing = Run("CONTACT1", "STATE", 'P', "STATE");
  EXPECT_EQ(missing.end, StandardizeEnd::SchemeNotLoaded);
  EXPECT_TRUE(view_.closed);
  EXPECT_TRUE(conv_.IsOpen());  // the conversation stays open on the failure paths

  Scheme("PSTATE", {{"Mass", "MA"}});
  // Once the file is written, the same run loads it and completes, so the failed load left nothing
  // behind that blocks a second try.
  const StandardizeOutcome out = Run("CONTACT1", "STATE", 'P', "STATE");
  EXPECT_EQ(out.end, StandardizeEnd::Complete);
  EXPECT_EQ(out.total, 1);
}

// The server is killed before the 20th record is read: that read gets no answer, and the box says
// that Brimlode no longer answers and how many records were written.
TEST_F(StandardizeRunTest, TheServerKilledMidRunEndsTheRunAndWhatWasWrittenStays) {
  std::vector<Row> rows;
  for (int i = 0; i < 40; ++i) rows.push_back({{"ACCOUNTNO", "K" + std::to_string(100 + i)}, {"DEAR", "Bob"}});
  Insert("CONTACT1", rows);
  Scheme("PDEAR", {{"Bob", "Robert"}});
  // The server is killed when progress reports 20 records read. 19 records were written before
  // that, and the count in the database must equal out.written.
  view_.onProgress = [&](long read) {
    if (read == 20) server_->Kill(SIGKILL);
  };
  const StandardizeOutcome out = Run("CONTACT1", "DEAR", 'P', "DEAR");
  EXPECT_EQ(out.end, StandardizeEnd::Unreadable);
  EXPECT_EQ(out.message,
            "A contact could not be read from Brimlode.\n\nBrimlode no longer answers: it did not answer in time, or "
            "the connection was lost.\n\n19 records were standardized before the stop; they stay written.");
  EXPECT_TRUE(view_.closed);
  EXPECT_EQ(out.written, 19);
  int written = 0;
  for (const auto& [account, dear] : Values("CONTACT1", "DEAR")) written += dear == "Robert";
  EXPECT_EQ(written, out.written);

  // The scheme was unloaded on the way out: a run on a fresh server loads it again.
  view_.onProgress = nullptr;
  // The server is started again and a second run completes: every DEAR field, the 21 left
  // untouched included, becomes "Robert".
  server_->Start();
  EXPECT_EQ(Run("CONTACT1", "DEAR", 'P', "DEAR").end, StandardizeEnd::Complete);
  for (const auto& [account, dear] : Values("CONTACT1", "DEAR")) EXPECT_EQ(dear, "Robert") << account;
}

TEST_F(StandardizeRunTest, NoServerMeansTheLinkFailedAndNothingWasSent) {
  server_.reset();
  Scheme("PCITY", {{"a", "b"}});
  // Without a server the link cannot open. The run ends LinkFailed before any progress window is
  // shown.
  const StandardizeOutcome out = Run("CONTACT1", "CITY", 'P', "CITY");
  EXPECT_EQ(out.end, StandardizeEnd::LinkFailed);
  EXPECT_FALSE(view_.shown);
  server_ = std::make_unique<Brimapp>();
}

}  // namespace
}  // namespace normwell
