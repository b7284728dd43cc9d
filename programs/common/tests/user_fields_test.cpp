// The listing of user-defined fields, in both programs' variants: against a scripted dictionary
// for the exact command sequence and the failures, and against a real brimapp.
#include <gtest/gtest.h>

#include "brimlode_test_support.h"
#include "recorder_seam.h"
#include "user_fields.h"

namespace {

using testing_support::Brimapp;
using testing_support::FakeDictionaryServer;
using Row = FakeDictionaryServer::Row;

// Points the conversation at the service and topic from commands and opens it. Returns whether a
// server answered.
bool OpenBrimlode(dde::TDdeClientConv& conv) {
  conv.SetLink(commands::kService, commands::kTopic);
  return conv.OpenLink();
}

// The commands one dictionary record costs: three reads and the next-record move.
void ExpectRecordCommands(const std::vector<std::string>& log, size_t at) {
  // Guards the indexed reads, so a short log fails here instead of reading past its end.
  ASSERT_GE(log.size(), at + 4);
  EXPECT_EQ(log[at], "[READ(1,FIELD_NAME)]");
  EXPECT_EQ(log[at + 1], "[READ(1,FIELD_LEN)]");
  EXPECT_EQ(log[at + 2], "[READ(1,FIELD_TYPE)]");
  EXPECT_EQ(log[at + 3], "[MOVE(1,SKIP)]");
}

// Of the seven records, only UCOLOR and USIZE qualify: a capital U first and a type exactly "C"
// once trimmed. Entries start at index 1, and the slot after the last one holds an empty name.
TEST(RetrieveUserDefFields, ListsCharacterFieldsBeginningWithCapitalU) {
  FakeDictionaryServer server({
      {"UCOLOR", "20", "C"},
      {"ulower", "5", "C"},         // lower-case u
      {" USIZE  ", " 8\t", " C "},  // blanks around: listed trimmed
      {"UNUM", "10", "N"},          // not a character field
      {"UTYPE", "5", "c"},          // the type must be exactly "C"
      {"XFIELD", "x", "C"},         // not a U field: its length is never read as a number
      {"", "", ""},
  });
  dde::TDdeClientConv conv;
  ASSERT_TRUE(OpenBrimlode(conv));
  UserDefTable table;
  EXPECT_EQ(RetrieveUserDefFields(conv, table), 2);
  EXPECT_EQ(table[1].Name, "UCOLOR");
  EXPECT_EQ(table[1].Len, 20);
  EXPECT_EQ(table[2].Name, "USIZE");
  EXPECT_EQ(table[2].Len, 8);
  EXPECT_EQ(table[3].Name, "");
  EXPECT_TRUE(conv.IsOpen()) << "Twinseek's listing leaves the conversation open";

  const auto log = server.Log();
  // Open and MOVE(1,TOP), then four commands for each of the seven records, then CLOSE: 2 + 28 + 1
  // = 31 entries.
  ASSERT_EQ(log.size(), 2u + 7 * 4 + 1);
  EXPECT_EQ(log[0], "[Open(Contudef)]");
  EXPECT_EQ(log[1], "[MOVE(1,TOP)]");
  for (size_t r = 0; r < 7; ++r) ExpectRecordCommands(log, 2 + 4 * r);
  EXPECT_EQ(log.back(), "[CLOSE(1)]");
}

TEST(RetrieveUserDefFields, EmptyDictionaryGivesZeroAfterOnePassOfReads) {
  // Even with no records, one pass of three reads and a skip runs before the listing ends. Open,
  // TOP, four commands and CLOSE make 7.
  FakeDictionaryServer server({});
  dde::TDdeClientConv conv;
  ASSERT_TRUE(OpenBrimlode(conv));
  UserDefTable table;
  EXPECT_EQ(RetrieveUserDefFields(conv, table), 0);
  const auto log = server.Log();
  ASSERT_EQ(log.size(), 7u);
  ExpectRecordCommands(log, 2);
  EXPECT_EQ(log.back(), "[CLOSE(1)]");
}

// Each failure returns -1, keeps the entries stored before it and leaves the cursor unclosed. In
// the first case UA is stored, then UB's length "5x" fails, so index 2 stays empty.
TEST(RetrieveUserDefFields, FailuresGiveMinusOneAndKeepWhatWasStored) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    bool openAnswers;
    int skipsBeforeLoss;
    int storedBefore;
  };
  const Case cases[] = {
      {"FIELD_LEN no number", {{"UA", "5", "C"}, {"UB", "5x", "C"}, {"UC", "3", "C"}}, true, -1, 1},
      {"open answered nothing", {{"UA", "5", "C"}}, false, -1, 0},
      {"server lost at a move", {{"UA", "5", "C"}, {"UB", "6", "C"}, {"UC", "7", "C"}}, true, 1, 2},
  };
  for (const Case& c : cases) {
    FakeDictionaryServer server(c.rows);
    // In the lost case one skip is answered, so UA and UB are read and stored before the second
    // skip fails.
    server.openAnswers = c.openAnswers;
    server.skipsBeforeLoss = c.skipsBeforeLoss;
    dde::TDdeClientConv conv;
    ASSERT_TRUE(OpenBrimlode(conv));
    UserDefTable table;
    EXPECT_EQ(RetrieveUserDefFields(conv, table), -1) << c.what;
    for (int n = 1; n <= c.storedBefore; ++n) EXPECT_EQ(table[n].Name, c.rows[n - 1][0]) << c.what;
    EXPECT_EQ(table[c.storedBefore + 1].Name, "") << c.what;
    const auto log = server.Log();
    EXPECT_NE(log.back(), "[CLOSE(1)]") << c.what << ": the cursor stays open";
  }
}

// 300 qualifying records are offered, but the listing stops at the 255th entry (U255, length 255),
// returns kCapacity and still closes the cursor.
TEST(RetrieveUserDefFields, NeverStoresPastThe255thEntry) {
  std::vector<Row> rows;
  for (int i = 1; i <= 300; ++i) rows.push_back({"U" + std::to_string(i), std::to_string(i), "C"});
  FakeDictionaryServer server(rows);
  dde::TDdeClientConv conv;
  ASSERT_TRUE(OpenBrimlode(conv));
  UserDefTable table;
  EXPECT_EQ(RetrieveUserDefFields(conv, table), UserDefTable::kCapacity);
  EXPECT_EQ(table[255].Name, "U255");
  EXPECT_EQ(table[255].Len, 255);
  EXPECT_EQ(server.Log().back(), "[CLOSE(1)]") << "a full table ends the listing cleanly";
}

// busy is set beforehand so the test can see it reset. With no server, the status line shows both
// messages and one OK-only error box appears.
TEST(RetrieveUserDefFieldsOnOwnLink, NoServerShowsTheLinkFailure) {
  platform::RecorderSeam seam;
  seam.busy = true;
  std::vector<std::string> statuses;
  dde::TDdeClientConv conv;
  UserDefTable table;
  EXPECT_EQ(RetrieveUserDefFieldsOnOwnLink(conv, table, [&](const std::string& s) { statuses.push_back(s); }), -1);
  EXPECT_EQ(statuses, (std::vector<std::string>{"Establishing DDE Link", "DDE Link Failed"}));
  ASSERT_EQ(seam.boxes.size(), 1u);
  EXPECT_EQ(seam.boxes[0].kind, platform::BoxKind::Error);
  EXPECT_EQ(seam.boxes[0].text, "Could not establish DDE link. Be sure Brimlode is running.");
  EXPECT_EQ(seam.boxes[0].buttons, platform::ButtonOk);
  EXPECT_FALSE(seam.busy) << "the default cursor is back";
  EXPECT_EQ(table[1].Name, "");
}

TEST(RetrieveUserDefFieldsOnOwnLink, OpensListsAndClosesItsOwnLink) {
  FakeDictionaryServer server({{"UONE", "12", "C"}});
  platform::RecorderSeam seam;
  std::vector<std::string> statuses;
  dde::TDdeClientConv conv;
  // Although the link is already open, the own-link variant succeeds, lists one field and leaves
  // the conversation closed.
  ASSERT_TRUE(OpenBrimlode(conv));  // left open by an earlier listing that failed
  UserDefTable table;
  EXPECT_EQ(RetrieveUserDefFieldsOnOwnLink(conv, table, [&](const std::string& s) { statuses.push_back(s); }), 1);
  EXPECT_EQ(statuses, (std::vector<std::string>{"Establishing DDE Link", "Link Established"}));
  EXPECT_EQ(table[1].Name, "UONE");
  EXPECT_FALSE(conv.IsOpen());
  EXPECT_TRUE(seam.boxes.empty());

  // No skip is answered, so the failure happens inside the listing and the conversation is left
  // open, unlike after a success.
  server.skipsBeforeLoss = 0;  // the next listing fails inside: its link stays open
  EXPECT_EQ(RetrieveUserDefFieldsOnOwnLink(conv, table, nullptr), -1);
  EXPECT_TRUE(conv.IsOpen());
}

// Against the real server: the sample database's dictionary, then odd records written into it.
TEST(RetrieveUserDefFieldsOnBrimapp, BothVariantsListTheSampleDictionaryAndItsOddRecords) {
  // Skipped when the brimapp program has not been built.
  if (!Brimapp::Built()) GTEST_SKIP() << "brimapp is not built";
  Brimapp brimapp(20);
  dde::TDdeClientConv conv;
  ASSERT_TRUE(OpenBrimlode(conv));
  UserDefTable table;
  const int count = RetrieveUserDefFields(conv, table);
  ASSERT_GE(count, 4) << "the sample dictionary lists user fields";
  for (int n = 1; n <= count; ++n) {
    EXPECT_EQ(table[n].Name[0], 'U');
    EXPECT_GT(table[n].Len, 0);
  }
  UserDefTable again;
  dde::TDdeClientConv own;
  // The own-link variant on a fresh conversation must give the same count and the same last entry.
  EXPECT_EQ(RetrieveUserDefFieldsOnOwnLink(own, again, nullptr), count);
  EXPECT_EQ(again[count].Name, table[count].Name);

  // Rewrite the first records of the dictionary: lower-case u, type not C, blanks around a name.
  const std::string h = conv.RequestData(commands::kOpenContudef).value_or("");
  ASSERT_FALSE(h.empty());
  conv.RequestData(commands::MoveTop(h));
  auto replace = [&](const char* field, const std::string& value) {
    EXPECT_EQ(conv.RequestData(commands::Replace(h, field, value)), "1") << field << "=" << value;
    conv.RequestData(commands::Unlock(h));
  };
  replace("FIELD_NAME", "u" + table[1].Name.substr(1));
  conv.RequestData(commands::MoveSkip(h));
  replace("FIELD_TYPE", "N");
  conv.RequestData(commands::MoveSkip(h));
  replace("FIELD_NAME", " UPADDED ");
  // The first record is now lower-case and the second is of type N, so two fewer are listed. The
  // third, trimmed to UPADDED, comes first with the length listed earlier for table[3].
  EXPECT_EQ(RetrieveUserDefFields(conv, again), count - 2);
  EXPECT_EQ(again[1].Name, "UPADDED") << "blanks around a name are trimmed";
  EXPECT_EQ(again[1].Len, table[3].Len);

  // The fourth record's FIELD_LEN no longer parses as a number, which fails the whole listing.
  conv.RequestData(commands::MoveSkip(h));
  replace("FIELD_LEN", "1x");
  EXPECT_EQ(RetrieveUserDefFields(conv, again), -1) << "a FIELD_LEN that is no number";
}

TEST(RetrieveUserDefFieldsOnBrimapp, EmptyDictionaryGivesZero) {
  if (!Brimapp::Built()) GTEST_SKIP() << "brimapp is not built";
  Brimapp brimapp(0);
  dde::TDdeClientConv conv;
  UserDefTable table;
  // No link is opened beforehand: the own-link variant opens and closes its own, and the empty
  // dictionary gives 0 rather than -1.
  EXPECT_EQ(RetrieveUserDefFieldsOnOwnLink(conv, table, nullptr), 0);
}

}  // namespace
