#include "command_interpreter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "damaged_file.h"
#include "test_database.h"

namespace brimlode {
namespace {

using testing::Put;

constexpr ConversationId kOne = 1;
constexpr ConversationId kTwo = 2;

// Five contacts in record order; their account numbers put them in another order.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = testing::OpenNew(folder_);
    Put(*db_, "CONTACT1", {{"ACCOUNTNO", "A300"}, {"CONTACT", "Ann Lee"}, {"CITY", "Boston"}, {"STATE", "MA"}});
    Put(*db_, "CONTACT1", {{"ACCOUNTNO", "A100"}, {"CONTACT", "Bob Stone"}, {"CITY", "Bostonia"}, {"STATE", "CA"}});
    Put(*db_, "CONTACT1", {{"ACCOUNTNO", "A500"}, {"CONTACT", "Cy Young"}, {"CITY", "Boston"}, {"STATE", "MA"}});
    Put(*db_, "CONTACT1", {{"ACCOUNTNO", "A200"}, {"CONTACT", "Di Ross"}, {"CITY", "Denver"}, {"STATE", "CO"}});
    Put(*db_, "CONTACT1", {{"ACCOUNTNO", "A400"}, {"CONTACT", "Ed Wu"}, {"CITY", "boston"}, {"STATE", "MA"}});
    Put(*db_, "CONTACT2", {{"ACCOUNTNO", "A200"}, {"UREGION", "West"}});
    Put(*db_, "CONTACT2", {{"ACCOUNTNO", "A100"}, {"UREGION", "East"}});
    server_ = std::make_unique<CommandInterpreter>(*db_);
  }

  std::optional<std::string> Send(const std::string& item, ConversationId conv = kOne) {
    return server_->Handle(conv, item);
  }
  std::string OpenCursor(const std::string& table, ConversationId conv = kOne) {
    std::optional<std::string> handle = Send("[OPEN(" + table + ")]", conv);
    EXPECT_TRUE(handle) << table;
    return handle.value_or("");
  }
  // The walk of every reader: optional filter and order, the first record, then reads of one
  // field and next-record moves until a move answers "3".
  std::vector<std::string> Walk(const std::string& table, const std::string& field, const std::string& filter = "",
                                const std::string& order = "") {
    std::string h = OpenCursor(table);
    Send("[FILTER(" + h + ",\"" + filter + "\")]");
    if (!order.empty()) {
      EXPECT_EQ(Send("[MOVE(" + h + ",SETORDER," + order + ")]"), "1");
    }
    std::vector<std::string> values;
    std::optional<std::string> move = Send("[MOVE(" + h + ",TOP)]");
    while (move == "1") {
      values.push_back(Send("[READ(" + h + "," + field + ")]").value_or("<nothing>"));
      move = Send("[MOVE(" + h + ",SKIP)]");
    }
    EXPECT_EQ(move, "3");
    EXPECT_EQ(Send("[CLOSE(" + h + ")]"), "1");
    return values;
  }

  testing::TempFolder folder_;
  std::unique_ptr<ContactDatabase> db_;
  std::unique_ptr<CommandInterpreter> server_;
};

using Values = std::vector<std::string>;

TEST_F(CommandTest, WalksInRecordOrderOrByAccountNumber) {
  EXPECT_EQ(Walk("Contact1", "CONTACT"), (Values{"Ann Lee", "Bob Stone", "Cy Young", "Di Ross", "Ed Wu"}));
  EXPECT_EQ(Walk("CONTACT1", "contact", "", "CONTACC"),
            (Values{"Bob Stone", "Di Ross", "Ann Lee", "Ed Wu", "Cy Young"}));
  EXPECT_EQ(Walk("Contact2", "UREGION", "", "contact2"), (Values{"East", "West"}));
  EXPECT_EQ(Walk("CONTHIST", "REF"), Values{});
}

TEST_F(CommandTest, WalksWithFilter) {
  // The memo example: two lines joined by one blank.
  EXPECT_EQ(Walk("CONTACT1", "CONTACT", "CITY='Boston' .AND. STATE='MA'"), (Values{"Ann Lee", "Cy Young"}));
  // The prefix rule of '=' takes Bostonia too; == does not.
  EXPECT_EQ(Walk("CONTACT1", "CONTACT", "CITY='Boston'"), (Values{"Ann Lee", "Bob Stone", "Cy Young"}));
  EXPECT_EQ(Walk("CONTACT1", "CONTACT", "CITY=='Boston'"), (Values{"Ann Lee", "Cy Young"}));
  EXPECT_EQ(Walk("CONTACT1", "CONTACT", "UPPER(CITY)=='BOSTON' .AND. .NOT. 'Cy' $ CONTACT", "CONTACC"),
            (Values{"Ann Lee", "Ed Wu"}));
  // Blanks only, like an empty memo: no filter.
  EXPECT_EQ(Walk("CONTACT1", "CONTACT", " ").size(), 5u);
}

TEST_F(CommandTest, RefusedFilterSelectsNothingUntilReplaced) {
  std::string h = OpenCursor("CONTACT1");
  for (const char* bad : {"CITY='Boston", "NOSUCHFIELD='x'", "CITY", "CITY='a' .AND.", "CITY = 1"}) {
    std::optional<std::string> answer = Send("[FILTER(" + h + ",\"" + bad + "\")]");
    ASSERT_TRUE(answer) << bad;
    EXPECT_NE(*answer, "1") << bad;
    EXPECT_EQ(Send("[MOVE(" + h + ",TOP)]"), "3") << bad;
    EXPECT_EQ(Send("[READ(" + h + ",CONTACT)]"), "") << bad;
    EXPECT_EQ(Send("[MOVE(" + h + ",SKIP)]"), "3") << bad;
    EXPECT_EQ(Send("[REPLACE(" + h + ",CONTACT,\"x\")]"), "0") << bad;
  }
  EXPECT_EQ(Send("[FILTER(" + h + ",\"\")]"), "1");
  EXPECT_EQ(Send("[MOVE(" + h + ",TOP)]"), "1");
  EXPECT_EQ(Send("[READ(" + h + ",CONTACT)]"), "Ann Lee");

  // A refused filter stops a walk already under way.
  ASSERT_NE(Send("[FILTER(" + h + ",\"CITY='Boston\")]"), "1");
  EXPECT_EQ(Send("[READ(" + h + ",CONTACT)]"), "");
  EXPECT_EQ(Send("[MOVE(" + h + ",SKIP)]"), "3");
  EXPECT_EQ(Send("[REPLACE(" + h + ",CONTACT,\"x\")]"), "0");
}

TEST_F(CommandTest, RecordCountIsOfTheWholeTableLastOpened) {
  EXPECT_EQ(Send("[EXPR(\"reccount()\")]"), std::nullopt);  // nothing opened yet
  std::string h = OpenCursor("CONTACT1");
  Send("[FILTER(" + h + ",\"STATE='CO'\")]");
  EXPECT_EQ(Send("[EXPR(\"reccount()\")]"), "5");
  OpenCursor("CONTACT2");
  EXPECT_EQ(Send("[EXPR(\"RECCOUNT()\")]"), "2");
  OpenCursor("Contudef");
  EXPECT_EQ(Send("[EXPR(\"reccount()\")]"), "0");
  EXPECT_EQ(Send("[EXPR(\"recno()\")]"), std::nullopt);
}

TEST_F(CommandTest, MalformedAndUnknownCommandsAreAnsweredWithNothing) {
  std::string h = OpenCursor("CONTACT1");
  Send("[MOVE(" + h + ",TOP)]");
  const std::string items[] = {
      "",
      "OPEN(CONTACT1)",
      "[OPEN(CONTACT1)",
      "[OPEN(CONTACT1]",
      "[OPEN CONTACT1]",
      "[OPEN(CONTACT9)]",
      "[OPEN(CONTACT1 )]",
      "[OPEN(CONTACT1)] ",
      "[DELETE(" + h + ")]",
      "[READ(" + h + ",NOSUCH)]",
      "[READ(" + h + ")]",
      "[READ(99,CONTACT)]",
      "[READ(,CONTACT)]",
      "[READ(" + h + "x,CONTACT)]",
      "[MOVE(" + h + ",BOTTOM)]",
      "[MOVE(" + h + ",SETORDER,CONTACT2)]",  // the order of the other table
      "[MOVE(" + h + ",SEEK,\"A100\")]",      // no order set yet
      "[REPLACE(" + h + ",CONTACT,x)]",
      "[REPLACE(" + h + ",CONTACT,\"x)]",
      "[REPLACE(" + h + ",NOSUCH,\"x\")]",
      "[CLOSE(" + h + ",1)]",
      "[EXPR(reccount())]",
  };
  for (const std::string& item : items) EXPECT_EQ(Send(item), std::nullopt) << item;
  // The cursor is still there and unchanged.
  EXPECT_EQ(Send("[READ(" + h + ",CONTACT)]"), "Ann Lee");
}

TEST_F(CommandTest, HandlesBelongToTheirConversation) {
  std::string h = OpenCursor("CONTACT1", kOne);
  EXPECT_EQ(Send("[MOVE(" + h + ",TOP)]", kTwo), std::nullopt);
  EXPECT_EQ(Send("[CLOSE(" + h + ")]", kOne), "1");
  EXPECT_EQ(Send("[MOVE(" + h + ",TOP)]", kOne), std::nullopt);
  // Ended conversations lose their cursors.
  h = OpenCursor("CONTACT1", kOne);
  server_->EndConversation(kOne);
  EXPECT_EQ(Send("[MOVE(" + h + ",TOP)]", kOne), std::nullopt);
}

TEST_F(CommandTest, TooManyCursorsAreRefused) {
  for (size_t i = 0; i < CommandInterpreter::kMaxCursorsPerConversation; ++i) OpenCursor("CONTACT1");
  EXPECT_EQ(Send("[OPEN(CONTACT1)]"), std::nullopt);
  EXPECT_TRUE(Send("[OPEN(CONTACT1)]", kTwo));
}

// The snapshots of all conversations together hold a bounded number of rows: a move that would
// need more is answered with nothing, and closed cursors and ended conversations give theirs back.
TEST_F(CommandTest, SnapshotsTogetherHoldABoundedNumberOfRows) {
  server_ = std::make_unique<CommandInterpreter>(*db_, 8);
  std::string a = OpenCursor("CONTACT1");
  EXPECT_EQ(Send("[MOVE(" + a + ",TOP)]"), "1");  // five rows
  std::string b = OpenCursor("CONTACT1", kTwo);
  EXPECT_EQ(Send("[MOVE(" + b + ",TOP)]", kTwo), std::nullopt);
  EXPECT_EQ(Send("[MOVE(" + b + ",SKIP)]", kTwo), std::nullopt);
  Send("[FILTER(" + b + ",\"STATE='MA'\")]", kTwo);
  EXPECT_EQ(Send("[MOVE(" + b + ",TOP)]", kTwo), "1");  // three more fit
  EXPECT_EQ(Send("[CLOSE(" + a + ")]"), "1");

  // No room for a seek's index: the seek still finds its contact.
  std::string c = OpenCursor("CONTACT1");
  EXPECT_EQ(Send("[MOVE(" + c + ",SETORDER,CONTACC)]"), "1");
  EXPECT_EQ(Send("[MOVE(" + c + ",SEEK,\"A400\")]"), "1");
  EXPECT_EQ(Send("[READ(" + c + ",CONTACT)]"), "Ed Wu");
  EXPECT_EQ(Send("[MOVE(" + c + ",SEEK,\"A450\")]"), "3");

  server_->EndConversation(kOne);
  server_->EndConversation(kTwo);
  EXPECT_EQ(Walk("CONTACT1", "CONTACT"), (Values{"Ann Lee", "Bob Stone", "Cy Young", "Di Ross", "Ed Wu"}));
}

TEST_F(CommandTest, SeekFindsByAccountNumberAndMissesLeaveNoRecord) {
  std::string h = OpenCursor("Contact1");
  EXPECT_EQ(Send("[MOVE(" + h + ",SETORDER,CONTACC)]"), "1");
  EXPECT_EQ(Send("[MOVE(" + h + ",SEEK,\"A400\")]"), "1");
  EXPECT_EQ(Send("[READ(" + h + ",CONTACT)]"), "Ed Wu");
  EXPECT_EQ(Send("[MOVE(" + h + ",SKIP)]"), "1");  // the next in account order
  EXPECT_EQ(Send("[READ(" + h + ",CONTACT)]"), "Cy Young");
  EXPECT_EQ(Send("[MOVE(" + h + ",SEEK,\"A4\")]"), "3");  // no prefix match
  EXPECT_EQ(Send("[READ(" + h + ",CONTACT)]"), "");
  EXPECT_EQ(Send("[REPLACE(" + h + ",KEY1,\"X\")]"), "0");

  std::string h2 = OpenCursor("Contact2");
  EXPECT_EQ(Send("[MOVE(" + h2 + ",SETORDER,CONTACT2)]"), "1");
  EXPECT_EQ(Send("[MOVE(" + h2 + ",SEEK,\"A200\")]"), "1");
  EXPECT_EQ(Send("[READ(" + h2 + ",UREGION)]"), "West");
  EXPECT_EQ(Send("[MOVE(" + h2 + ",SEEK,\"A300\")]"), "3");
}

TEST_F(CommandTest, SeekHonoursTheFilter) {
  std::string h = OpenCursor("CONTACT1");
  Send("[FILTER(" + h + ",\"STATE='MA'\")]");
  Send("[MOVE(" + h + ",SETORDER,CONTACC)]");
  EXPECT_EQ(Send("[MOVE(" + h + ",SEEK,\"A300\")]"), "1");
  EXPECT_EQ(Send("[MOVE(" + h + ",SEEK,\"A200\")]"), "3");
}

TEST_F(CommandTest, ReplaceStoresTheWholeQuotedValue) {
  std::string h = OpenCursor("CONTACT1");
  Send("[MOVE(" + h + ",TOP)]");
  const std::string values[] = {"He said \"hi\"", "A)]B", "Smith, Jones", "\"", "[OPEN(CONTACT1)]", "",
                                "Caf\xE9 M\xFCller"};
  for (const std::string& value : values) {
    EXPECT_EQ(Send("[REPLACE(" + h + ",COMPANY,\"" + value + "\")]"), "1") << value;
    EXPECT_EQ(Send("[READ(" + h + ",COMPANY)]"), value);
  }
  // Another cursor sees the committed value.
  std::string other = OpenCursor("CONTACT1", kTwo);
  Send("[MOVE(" + other + ",TOP)]", kTwo);
  EXPECT_EQ(Send("[READ(" + other + ",COMPANY)]", kTwo), "Caf\xE9 M\xFCller");
}

TEST_F(CommandTest, ReplaceRefusesWhatCannotBeWritten) {
  std::string h = OpenCursor("CONTACT1");
  EXPECT_EQ(Send("[REPLACE(" + h + ",KEY1,\"X\")]"), "0");  // never moved: no current record
  Send("[MOVE(" + h + ",TOP)]");
  EXPECT_EQ(Send("[REPLACE(" + h + ",KEY1,\"" + std::string(21, 'K') + "\")]"), "0");  // KEY1 holds 20
  EXPECT_EQ(Send("[READ(" + h + ",KEY1)]"), "");
  EXPECT_EQ(Send("[REPLACE(" + h + ",KEY1,\"" + std::string(20, 'K') + "\")]"), "1");
  while (Send("[MOVE(" + h + ",SKIP)]") == "1") {
  }
  EXPECT_EQ(Send("[REPLACE(" + h + ",KEY1,\"X\")]"), "0");  // past the last record
}

TEST_F(CommandTest, LocksHoldBetweenConversationsUntilUnlockCloseOrEnd) {
  std::string a = OpenCursor("CONTACT1", kOne);
  std::string b = OpenCursor("CONTACT1", kTwo);
  Send("[MOVE(" + a + ",TOP)]", kOne);
  Send("[MOVE(" + b + ",TOP)]", kTwo);
  auto replaceB = [&] { return Send("[REPLACE(" + b + ",KEY2,\"from B\")]", kTwo); };

  EXPECT_EQ(Send("[REPLACE(" + a + ",KEY2,\"from A\")]", kOne), "1");
  EXPECT_EQ(replaceB(), "0");
  EXPECT_EQ(Send("[READ(" + b + ",KEY2)]", kTwo), "from A");
  EXPECT_EQ(Send("[UNLOCK(" + a + ")]", kOne), "1");
  EXPECT_EQ(replaceB(), "1");
  EXPECT_EQ(Send("[REPLACE(" + a + ",KEY2,\"again A\")]", kOne), "0");  // now B holds it
  EXPECT_EQ(Send("[CLOSE(" + b + ")]", kTwo), "1");
  EXPECT_EQ(Send("[REPLACE(" + a + ",KEY2,\"again A\")]", kOne), "1");

  b = OpenCursor("CONTACT1", kTwo);
  Send("[MOVE(" + b + ",TOP)]", kTwo);
  EXPECT_EQ(replaceB(), "0");
  server_->EndConversation(kOne);
  EXPECT_EQ(replaceB(), "1");
  // Another record is not locked.
  Send("[MOVE(" + b + ",SKIP)]", kTwo);
  EXPECT_EQ(replaceB(), "1");
}

TEST_F(CommandTest, WritesThroughAnotherCursorDoNotDisturbAWalk) {
  std::string walker = OpenCursor("CONTACT1");
  std::string writer = OpenCursor("CONTACT1");
  Send("[FILTER(" + walker + ",\"CITY=='Boston'\")]");
  ASSERT_EQ(Send("[MOVE(" + walker + ",TOP)]"), "1");
  // Move Cy Young (the walk's second record) away from Boston before the walk gets there.
  Send("[MOVE(" + writer + ",TOP)]");
  Send("[MOVE(" + writer + ",SKIP)]");
  Send("[MOVE(" + writer + ",SKIP)]");
  ASSERT_EQ(Send("[REPLACE(" + writer + ",CITY,\"Denver\")]"), "1");
  EXPECT_EQ(Send("[MOVE(" + walker + ",SKIP)]"), "1");
  EXPECT_EQ(Send("[READ(" + walker + ",CONTACT)]"), "Cy Young");
  EXPECT_EQ(Send("[READ(" + walker + ",CITY)]"), "Denver");  // current value
  EXPECT_EQ(Send("[MOVE(" + walker + ",SKIP)]"), "3");
  // A new first-record move takes a new snapshot.
  EXPECT_EQ(Walk("CONTACT1", "CONTACT", "CITY=='Boston'"), Values{"Ann Lee"});
}

// The dictionary holds whatever was typed into it; the listing decides what to use.
TEST_F(CommandTest, DictionaryAnswersItsRowsAsStored) {
  EXPECT_EQ(Walk("Contudef", "FIELD_NAME"), Values{});
  std::string h = OpenCursor("Contudef");
  EXPECT_EQ(Send("[MOVE(" + h + ",TOP)]"), "3");
  EXPECT_EQ(Send("[READ(" + h + ",FIELD_NAME)]"), "");  // the listing's first pass reads empty texts

  Put(*db_, "CONTUDEF", {{"FIELD_NAME", "UREGION"}, {"FIELD_TYPE", "C"}, {"FIELD_LEN", "20"}});
  Put(*db_, "CONTUDEF", {{"FIELD_NAME", "uregion2"}, {"FIELD_TYPE", "C"}, {"FIELD_LEN", "20"}});
  Put(*db_, "CONTUDEF", {{"FIELD_NAME", "UCREDITLIM"}, {"FIELD_TYPE", "N"}, {"FIELD_LEN", "10"}});
  Put(*db_, "CONTUDEF", {{"FIELD_NAME", " USALESREP"}, {"FIELD_TYPE", " C "}, {"FIELD_LEN", " 20"}});
  Put(*db_, "CONTUDEF", {{"FIELD_NAME", "UWEBSITE"}, {"FIELD_TYPE", "C"}, {"FIELD_LEN", "abc"}});
  EXPECT_EQ(Walk("CONTUDEF", "FIELD_NAME"), (Values{"UREGION", "uregion2", "UCREDITLIM", " USALESREP", "UWEBSITE"}));
  EXPECT_EQ(Walk("CONTUDEF", "FIELD_TYPE"), (Values{"C", "C", "N", " C ", "C"}));
  EXPECT_EQ(Walk("CONTUDEF", "FIELD_LEN"), (Values{"20", "20", "10", " 20", "abc"}));
}

// A conversation standing on a row (its read kept open between reads) sees another
// conversation's committed write at its next read.
TEST_F(CommandTest, AWriteIsSeenByAnotherConversationStandingOnTheRow) {
  std::string reader = OpenCursor("CONTACT1", kOne);
  std::string writer = OpenCursor("CONTACT1", kTwo);
  Send("[MOVE(" + reader + ",TOP)]", kOne);
  Send("[MOVE(" + writer + ",TOP)]", kTwo);
  EXPECT_EQ(Send("[READ(" + reader + ",CITY)]", kOne), "Boston");
  ASSERT_EQ(Send("[REPLACE(" + writer + ",CITY,\"Salem\")]", kTwo), "1");
  EXPECT_EQ(Send("[READ(" + reader + ",CITY)]", kOne), "Salem");
  EXPECT_EQ(Send("[READ(" + reader + ",CONTACT)]", kOne), "Ann Lee");
  // And a write of the test's own connection, outside every conversation.
  Put(*db_, "CONTACT1", {{"ACCOUNTNO", "A600"}, {"CONTACT", "Flo Hart"}});
  EXPECT_EQ(Send("[EXPR(\"reccount()\")]", kOne), "6");
}

// A conversation that ends standing on a row, in the middle of a walk, leaves its connection to
// the next conversation: that one sees every write made since, and none of the old cursors.
TEST_F(CommandTest, TheNextConversationSeesWhatTheEndedOneWouldNotHave) {
  std::string walker = OpenCursor("CONTACT1", kOne);
  Send("[MOVE(" + walker + ",TOP)]", kOne);
  EXPECT_EQ(Send("[READ(" + walker + ",CITY)]", kOne), "Boston");
  server_->EndConversation(kOne);
  Put(*db_, "CONTACT1", {{"ACCOUNTNO", "A600"}, {"CONTACT", "Flo Hart"}});
  EXPECT_EQ(Send("[READ(" + walker + ",CITY)]", kTwo), std::nullopt);
  EXPECT_EQ(Send("[EXPR(\"reccount()\")]", kTwo), std::nullopt);  // no table opened yet
  OpenCursor("CONTACT1", kTwo);
  EXPECT_EQ(Send("[EXPR(\"reccount()\")]", kTwo), "6");
  EXPECT_EQ(Walk("CONTACT1", "CONTACT").back(), "Flo Hart");
}

// A conversation that read a record and then waits keeps no checkpoint from having the log start
// over: the read it keeps open between requests is let go of from outside, the log stays within
// its bound, and the conversation's next read sees what was written meanwhile. Telling it that it
// paused changes nothing.
TEST_F(CommandTest, AWaitingConversationDoesNotHoldTheLogBack) {
  const std::string log = folder_.path() + "/contacts.db-wal";
  const int fill = static_cast<int>(ContactDatabase::kLogBytes / 4096);  // replaces of a page each
  std::string reader = OpenCursor("CONTACT1", kOne);
  std::string writer = OpenCursor("CONTACT1", kTwo);
  Send("[MOVE(" + reader + ",TOP)]", kOne);
  EXPECT_EQ(Send("[READ(" + reader + ",CITY)]", kOne), "Boston");
  Send("[MOVE(" + writer + ",TOP)]", kTwo);
  int replaces = 0;
  auto replace = [&](int count) {
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(Send("[REPLACE(" + writer + ",KEY4,\"" + std::to_string(replaces++) + "\")]", kTwo), "1");
  };
  replace(fill * 5 / 2);
  // Held back, the log would hold every replace; it starts over while the writes go on.
  EXPECT_LT(std::filesystem::file_size(log), 2 * ContactDatabase::kLogBytes);
  EXPECT_EQ(Send("[READ(" + reader + ",KEY4)]", kOne), std::to_string(replaces - 1));

  server_->Idle(kOne);
  server_->Idle(9);  // no such conversation
  ASSERT_EQ(Send("[REPLACE(" + writer + ",CITY,\"Salem\")]", kTwo), "1");
  EXPECT_EQ(Send("[READ(" + reader + ",CITY)]", kOne), "Salem");
}

// A database file put in place of the served one while a connection waits for the next
// conversation is what that conversation gets, as it would with a connection of its own.
TEST_F(CommandTest, TheNextConversationOpensAFilePutInTheOldOnesPlace) {
  EXPECT_EQ(Walk("CONTACT1", "CONTACT").size(), 5u);
  server_->EndConversation(kOne);
  {
    testing::TempFolder other;
    std::unique_ptr<ContactDatabase> replacement = testing::OpenNew(other);
    Put(*replacement, "CONTACT1", {{"ACCOUNTNO", "B100"}, {"CONTACT", "Gus Mayer"}});
    replacement.reset();
    // The served file and its journal files go aside, as a user restoring a backup would.
    for (const char* suffix : {"", "-wal", "-shm"})
      std::filesystem::rename(folder_.path() + "/contacts.db" + suffix, folder_.path() + "/old.db" + suffix);
    std::filesystem::rename(other.path() + "/contacts.db", folder_.path() + "/contacts.db");
  }
  EXPECT_EQ(Walk("CONTACT1", "CONTACT"), Values{"Gus Mayer"});
}

// Reads find their field however it is spelled, in whatever turn the fields are read.
TEST_F(CommandTest, ReadsFindEachFieldHoweverSpelled) {
  std::string h = OpenCursor("CONTACT1");
  Send("[MOVE(" + h + ",TOP)]");
  const std::pair<std::string, std::string> reads[] = {
      {"CONTACT", "Ann Lee"}, {"city", "Boston"}, {"Contact", "Ann Lee"}, {"STATE", "MA"},
      {"CITY", "Boston"},     {"contact", "Ann Lee"}, {"CITY", "Boston"}, {"STATE", "MA"}};
  for (int round = 0; round < 2; ++round)
    for (const auto& [field, value] : reads) EXPECT_EQ(Send("[READ(" + h + "," + field + ")]"), value) << field;
  // More spellings than a cursor remembers.
  for (int mask = 0; mask < 128; ++mask) {
    std::string field = "contact";
    for (size_t i = 0; i < field.size(); ++i)
      if (mask & (1 << i)) field[i] = static_cast<char>(field[i] - 32);
    EXPECT_EQ(Send("[READ(" + h + "," + field + ")]"), "Ann Lee") << field;
    EXPECT_EQ(Send("[READ(" + h + ",City)]"), "Boston");
  }
}

TEST_F(CommandTest, SkipBeforeTopStartsFromTheFirstRecord) {
  std::string h = OpenCursor("CONTACT1");
  EXPECT_EQ(Send("[READ(" + h + ",CONTACT)]"), "");
  EXPECT_EQ(Send("[MOVE(" + h + ",SKIP)]"), "1");
  EXPECT_EQ(Send("[READ(" + h + ",CONTACT)]"), "Bob Stone");
}

// Databases damaged on purpose: every walk, seek and read that meets the damage is answered with
// nothing there (and the error output says what was found), never ended with "3" as though the
// table were shorter, nor given blank records.
class DamagedDatabaseTest : public ::testing::Test {
 protected:
  static constexpr int kContacts = 1000;

  struct Table {
    const char* name;
    const char* order;
    const char* field;   // read by the walk: "Contact i" for the i-th contact in either order
    const char* filter;  // one that every contact passes
  };
  static constexpr Table kTables[] = {{"CONTACT1", "CONTACC", "CONTACT", "CITY='Bos'"},
                                      {"CONTACT2", "CONTACT2", "COMMENTS", "UREGION='Ea'"}};

  // A whole database of kContacts contacts in CONTACT1 and CONTACT2, in account-number order in
  // both tables, made once and copied for each case; the path of the copy.
  std::string Fresh() {
    const std::string whole = folder_.path() + "/whole.db";
    if (!std::filesystem::exists(whole)) {
      auto db = testing::OpenNew(folder_, "whole.db");
      EXPECT_TRUE(db->Begin());
      for (int i = 0; i < kContacts; ++i) {
        const std::string account = Account(i);
        const std::string contact = "Contact " + std::to_string(i);
        Put(*db, "CONTACT1",
            {{"ACCOUNTNO", account},
             {"CONTACT", contact},
             {"ADDRESS1", std::to_string(i) + " Long Meadow Road"},
             {"CITY", "Boston"}});
        Put(*db, "CONTACT2",
            {{"ACCOUNTNO", account},
             {"COMMENTS", contact},
             {"UWEBSITE", "www.contact-" + std::to_string(i) + ".example"},
             {"UREGION", "East"}});
      }
      EXPECT_TRUE(db->Commit());
    }  // the last connection closed: every page is in the file itself
    const std::string copy = folder_.path() + "/contacts.db";
    for (const char* journal : {"-wal", "-shm", "-journal"}) std::filesystem::remove(copy + journal);
    std::filesystem::copy_file(whole, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
  }
  static std::string Account(int i) { return "A" + std::to_string(1000 + i); }

  void Serve(const std::string& path) {
    std::string error;
    db_ = ContactDatabase::Open(path, &error);
    ASSERT_TRUE(db_) << error;
    server_ = std::make_unique<CommandInterpreter>(*db_);
  }
  std::optional<std::string> Send(const std::string& item) { return server_->Handle(kOne, item); }
  std::string OpenCursor(const Table& table, const std::string& filter, bool ordered) {
    const std::string h = Send("[OPEN(" + std::string(table.name) + ")]").value_or("");
    EXPECT_EQ(Send("[FILTER(" + h + ",\"" + filter + "\")]"), "1");
    if (ordered) {
      EXPECT_EQ(Send("[MOVE(" + h + ",SETORDER," + table.order + ")]"), "1");
    }
    return h;
  }

  // How a walk went: the records read before it ended, and whether it ended with "3".
  struct WalkEnd {
    int records = 0;
    bool endedWithNoMoreRecords = false;
  };
  WalkEnd Walk(const std::string& h, const Table& table) {
    WalkEnd end;
    std::optional<std::string> move = Send("[MOVE(" + h + ",TOP)]");
    for (; move == "1"; move = Send("[MOVE(" + h + ",SKIP)]")) {
      std::optional<std::string> read = Send("[READ(" + h + "," + table.field + ")]");
      if (!read) return end;
      const std::string expected = "Contact " + std::to_string(end.records);
      if (*read != expected) {
        ADD_FAILURE() << "record " << end.records << " read \"" << *read << "\", not \"" << expected << "\"";
        return end;
      }
      ++end.records;
    }
    end.endedWithNoMoreRecords = move == "3";
    return end;
  }

  testing::TempFolder folder_;
  std::unique_ptr<ContactDatabase> db_;
  std::unique_ptr<CommandInterpreter> server_;
};

TEST_F(DamagedDatabaseTest, AWalkOrSeekThatMeetsADamagedLeafIsAnsweredWithNothing) {
  for (const Table& table : kTables)
    for (const bool ofIndex : {false, true})
      for (const testing::Damage damage : {testing::Damage::kOverwrittenPage, testing::Damage::kHalvedLeaf})
        for (const bool ordered : {false, true})
          for (const std::string filter : {"", table.filter}) {
            const std::string btree = std::string(table.name) + (ofIndex ? "_ACCOUNTNO" : "");
            SCOPED_TRACE(btree + ", " + testing::DamageName(damage) + ", " + (ordered ? table.order : "record order") +
                         ", filter " + filter);
            server_.reset();
            db_.reset();
            const std::string path = Fresh();
            ASSERT_TRUE(testing::DamagePage(path, btree, damage));
            Serve(path);

            ::testing::internal::CaptureStderr();
            const WalkEnd end = Walk(OpenCursor(table, filter, ordered), table);
            std::string log = ::testing::internal::GetCapturedStderr();
            EXPECT_FALSE(end.endedWithNoMoreRecords) << "after " << end.records << " records";
            EXPECT_LT(end.records, kContacts);
            EXPECT_NE(log.find("malformed"), std::string::npos) << log;

            if (!ordered) continue;
            // A seek takes the same snapshot first: never "3" for a contact the damage hides.
            ::testing::internal::CaptureStderr();
            const std::string h = OpenCursor(table, filter, true);
            EXPECT_EQ(Send("[MOVE(" + h + ",SEEK,\"" + Account(kContacts / 2) + "\")]"), std::nullopt);
            log = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(log.find("malformed"), std::string::npos) << log;
          }
}

// A row deleted behind its index's back, with another added so that the counts agree: the index
// names a row that is not there. Reading it, seeking it or writing to it is answered with nothing.
TEST_F(DamagedDatabaseTest, ARowMissingBehindItsIndexEntryIsAnsweredWithNothing) {
  const Table& table = kTables[0];
  const std::string path = Fresh();
  const int lost = kContacts / 2;
  ASSERT_TRUE(testing::ChangeBehindIndex(path, "CONTACT1_ACCOUNTNO",
                                         "DELETE FROM CONTACT1 WHERE ACCOUNTNO='" + Account(lost) +
                                             "'; INSERT INTO CONTACT1 (ACCOUNTNO, CONTACT) VALUES ('B1', 'Stray')"));
  Serve(path);

  ::testing::internal::CaptureStderr();
  const std::string walker = OpenCursor(table, "", true);
  const WalkEnd end = Walk(walker, table);
  EXPECT_EQ(end.records, lost);
  EXPECT_FALSE(end.endedWithNoMoreRecords);
  EXPECT_EQ(Send("[REPLACE(" + walker + ",KEY1,\"X\")]"), std::nullopt);

  const std::string seeker = OpenCursor(table, "", true);
  EXPECT_EQ(Send("[MOVE(" + seeker + ",SEEK,\"" + Account(lost) + "\")]"), std::nullopt);
  EXPECT_EQ(Send("[READ(" + seeker + ",CONTACT)]"), "");  // no current record
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("malformed"), std::string::npos) << log;
  EXPECT_NE(log.find("row " + std::to_string(lost + 1)), std::string::npos) << log;

  // The contacts the damage leaves whole are still found and read.
  EXPECT_EQ(Send("[MOVE(" + seeker + ",SEEK,\"" + Account(lost + 1) + "\")]"), "1");
  EXPECT_EQ(Send("[READ(" + seeker + ",CONTACT)]"), "Contact " + std::to_string(lost + 1));
}

}  // namespace
}  // namespace brimlode
