// The command texts and the helpers around them, byte for byte.
#include <gtest/gtest.h>

#include "brimlode_commands.h"

namespace {

using namespace commands;

TEST(CommandTexts, EachCommandIsBuiltExactly) {
  const std::pair<std::string, std::string> cases[] = {
      {OpenTable("CONTHIST"), "[OPEN(CONTHIST)]"},
      {kOpenContact1, "[Open(Contact1)]"},
      {kOpenContact2, "[Open(Contact2)]"},
      {kOpenContudef, "[Open(Contudef)]"},
      {kRecordCount, "[EXPR(\"reccount()\")]"},
      {Filter("7", "\"CITY='Boston'\""), "[FILTER(7,\"CITY='Boston'\")]"},
      {SetOrder("7", kOrderContacc), "[MOVE(7,SETORDER,CONTACC)]"},
      {SetOrder("7", kOrderContact2), "[MOVE(7,SETORDER,CONTACT2)]"},
      {MoveTop("7"), "[MOVE(7,TOP)]"},
      {MoveSkip("7"), "[MOVE(7,SKIP)]"},
      {Seek("7", "A1\"x"), "[MOVE(7,SEEK,\"A1\"x\")]"},
      {Read("7", "PHONE1"), "[READ(7,PHONE1)]"},
      {Replace("7", "KEY1", "say \"hi\"),x"), "[REPLACE(7,KEY1,\"say \"hi\"),x\")]"},
      {Unlock("7"), "[UNLOCK(7)]"},
      {Close("7"), "[CLOSE(7)]"},
  };
  for (const auto& [built, expected] : cases) EXPECT_EQ(built, expected);
}

TEST(CommandTexts, FilterExpressionFromMemoLines) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"CITY='Boston'", ".AND. STATE='MA'"}, "\"CITY='Boston' .AND. STATE='MA'\""},
      {{"CITY=\"Boston\""}, "\"CITY='Boston'\""},
      {{}, "\"\""},
      {{""}, "\"\""},
      {{"a ", "", " b"}, "\"a    b\""},  // blanks and empty lines stay as typed
      {{"upper(city)"}, "\"upper(city)\""},
  };
  for (const auto& [lines, expected] : cases) EXPECT_EQ(FilterExpression(lines), expected);
}

TEST(CommandTexts, TrimRemovesBlanksAndControlBytesOnly) {
  EXPECT_EQ(Trim(std::string(" \t\r\n\x01 UNAME\x1f ", 12)), "UNAME");
  EXPECT_EQ(Trim(" a b "), "a b");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0") << "bytes above 32 are text";
  EXPECT_EQ(Trim("   "), "");
}

TEST(CommandTexts, ParseIntegerTakesWholeDecimalsOnly) {
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"35", 35},   {"-4", -4},      {"+7", 7},         {"0", 0},           {"2147483647", 2147483647},
      {"", {}},     {"-", {}},       {"12a", {}},       {"a12", {}},        {"1 2", {}},
      {"3.5", {}},  {"2147483648", {}}, {"99999999999999999999", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseInteger(text), expected) << text;
}

TEST(CommandTexts, AnswerConventions) {
  EXPECT_TRUE(IsNoRecord(std::string("3")));
  EXPECT_FALSE(IsNoRecord(std::string("3 ")));
  EXPECT_FALSE(IsNoRecord(std::nullopt));
  EXPECT_TRUE(ReplaceWritten(std::string("1")));
  EXPECT_TRUE(ReplaceWritten(std::string("")));
  EXPECT_FALSE(ReplaceWritten(std::string("0")));
  EXPECT_FALSE(ReplaceWritten(std::nullopt));
}

// A conversation that is no longer open: the message says the server no longer answers, names the
// contact when its account number is known, and ends with what the run had done.
TEST(CommandTexts, UnreadableContactMessageSaysWhichContactAndWhatWasDone) {
  dde::TDdeClientConv closed;
  EXPECT_EQ(UnreadableContactMessage("A1042", closed, "3 records were written before the stop."),
            "A contact could not be read from Brimlode (account number A1042).\n\n"
            "Brimlode no longer answers: it did not answer in time, or the connection was lost.\n\n"
            "3 records were written before the stop.");
  EXPECT_EQ(UnreadableContactMessage("", closed, ""),
            "A contact could not be read from Brimlode.\n\n"
            "Brimlode no longer answers: it did not answer in time, or the connection was lost.");
}

// A conversation that is no longer open: the caller's own message for a server that has gone,
// then what the run had done. (Brimlode that answers nothing while the conversation goes on is
// told apart by the runs' tests against a real brimapp on a damaged database.)
TEST(CommandTexts, UnreadableTableMessageOfALostServerIsTheCallersMessage) {
  dde::TDdeClientConv closed;
  const std::string lost = "Could not access Brimlode. Be sure it is running.";
  EXPECT_EQ(UnreadableTableMessage("CONTACT1", closed, lost, ""), lost);
  EXPECT_EQ(UnreadableTableMessage("CONTACT1", closed, lost, "2 records were written."),
            lost + "\n\n2 records were written.");
}

}  // namespace
