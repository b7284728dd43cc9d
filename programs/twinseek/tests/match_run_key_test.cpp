// The record line and the match key of one contact: cuts by sensitivity, the criteria in grid
// order, the cleaning of fields, and the blank key.
#include <gtest/gtest.h>

#include <string>

#include "match.h"
#include "match_key.h"
#include "saved_report.h"

namespace twinseek {
namespace {

class MatchKeyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(QZLoadMatchLibrary(KIT_DIR "/Lib/"), 0); }
  static void TearDownTestSuite() { QZUnLoadMatchLibrary(); }

  static Criteria Only(CriterionRow row, const char* sensitivity = "High") {
    Criteria criteria;
    criteria[row] = {true, sensitivity};
    return criteria;
  }
  static std::string KeyOf(const Criteria& criteria, const ContactFields& contact) {
    return MatchKeyOf(criteria, contact, RecordFieldsOf(contact));
  }
  static std::string Code(int (*generate)(const char*, char*), const char* text) {
    char code[16] = {};
    generate(text, code);
    return code;
  }
};

TEST(TruncateMatchCodeTest, CutsEachKindBySensitivity) {
  const std::string code = "ABCDEFGHIJKLMNO";
  struct Case {
    const char* sensitivity;
    CodeKind kind;
    const char* part;
  } cases[] = {
      {"High", CodeKind::FullName, "ABCDEFGHIJKLMNO"},  {"High", CodeKind::Other, "ABCDEFGHIJKLMNO"},
      {"Medium", CodeKind::FullName, "ABCDGHI"},         {"Low", CodeKind::FullName, "ABCG"},
      {"Medium", CodeKind::FullAddress, "ABCFGHJKL"},    {"Low", CodeKind::FullAddress, "ABFGJK"},
      {"Medium", CodeKind::Phone, "ABCDEFGHIJ"},         {"Low", CodeKind::Phone, "ABCDEFG"},
      {"Medium", CodeKind::Other, "ABCDEFG"},            {"Low", CodeKind::Other, "ABCDE"},
      // A typed sensitivity the grid does not offer keeps the whole code, so the key never
      // outgrows the length the append dialog checked.
      {"medium", CodeKind::Phone, "ABCDEFGHIJKLMNO"},    {"", CodeKind::Other, "ABCDEFGHIJKLMNO"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TruncateMatchCode(code, c.sensitivity, c.kind), c.part) << c.sensitivity << " " << static_cast<int>(c.kind);
}

TEST(MatchKeyHelpersTest, BlankKeysAndCleaning) {
  EXPECT_TRUE(IsBlankMatchKey(""));
  EXPECT_TRUE(IsBlankMatchKey("$$$$$$$$$$$$$$$"));
  EXPECT_FALSE(IsBlankMatchKey("$$$$$$$$$$$$$$$A"));
  EXPECT_FALSE(IsBlankMatchKey(" "));

  EXPECT_EQ(CleanField(" \t Acme\tInc\r\n "), "Acme Inc");
  std::string bytes("a\x01\x1f\x7f\xe9", 5);
  BlankControlChars(bytes);
  EXPECT_EQ(bytes, std::string("a  \x7f\xe9", 5));  // only bytes 0 to 31 change
  EXPECT_TRUE(CharInString(',', "a,b"));
  EXPECT_FALSE(CharInString(',', "ab"));
}

TEST(MatchKeyHelpersTest, CaptionsAndLengthFollowTheCriteria) {
  Criteria criteria;
  criteria[kCompanyRow].on = true;
  criteria[kPostalCodeRow].on = true;
  EXPECT_EQ(MatchCodeLenOf(criteria), 20);
  const auto captions = ColumnCaptionsOf(criteria);
  EXPECT_EQ(HeaderLineOf(captions, '\t'), "COMPANY*\tCONTACT\tADDRESS\tCITY\tSTATE & ZIP*\tPHONE1");
  criteria = {};
  criteria[kStateRow].on = true;
  EXPECT_EQ(ColumnCaptionsOf(criteria)[4], "STATE & ZIP*");
  for (auto& c : criteria) c.on = true;
  EXPECT_EQ(MatchCodeLenOf(criteria), 6 * 15 + 5);
}

TEST(RecordLineTest, FieldsAreJoinedCleanedAndQuoted) {
  struct Case {
    const char *address1, *address2, *state, *zip, *address, *stateZip;
  } cases[] = {
      {"12 Main St", "", "MA", "", "12 Main St", "MA"},
      {"", "Suite 4", "", "02134", "Suite 4", "02134"},
      {" 12 Main St ", "Suite 4", " MA ", " 02134 ", "12 Main St Suite 4", "MA, 02134"},
      {"", "", "", "", "", ""},
      {"1\t2", "x", "M\tA", "021\r34", "1 2 x", "M A, 021 34"},
  };
  for (const Case& c : cases) {
    ContactFields contact;
    contact.address1 = c.address1;
    contact.address2 = c.address2;
    contact.state = c.state;
    contact.zip = c.zip;
    const RecordFields fields = RecordFieldsOf(contact);
    EXPECT_EQ(fields[2], c.address) << c.address1 << "|" << c.address2;
    EXPECT_EQ(fields[4], c.stateZip) << c.state << "|" << c.zip;
  }

  ContactFields contact{"Acme, Inc", "\tJo Smith ", "1 Elm", "", "Boston", "MA", "02134", "617"};
  const RecordFields fields = RecordFieldsOf(contact);
  EXPECT_EQ(RecordLineOf(fields, '\t', '"'), "Acme, Inc\tJo Smith\t1 Elm\tBoston\tMA, 02134\t617\t");
  // With a saved report's comma as the separator, fields holding it are enclosed in the quote.
  EXPECT_EQ(RecordLineOf(fields, ',', '\''), "'Acme, Inc',Jo Smith,1 Elm,Boston,'MA, 02134',617,");
}

TEST(RecordLineTest, AFieldBeginningWithTheQuoteReadsBackInItsOwnColumn) {
  // A nickname in quotes at the start of a field: left bare, the report reader would take the
  // following separators for quoted ones and run the rest of the line into one column.
  ContactFields contact{"\"Bud's\" Diner", "\"Bud\" Smith", "1 Elm", "", "Boston", "MA", "02134", "617"};
  const std::string line = RecordLineOf(RecordFieldsOf(contact), '\t', '"');
  DetailFieldArray fields{"stale", "stale", "stale", "stale", "stale", "stale"};
  SplitReportLine(line.substr(0, line.size() - 1), fields, '\t', '"');
  EXPECT_EQ(fields, (DetailFieldArray{"Bud's Diner", "Bud Smith", "1 Elm", "Boston", "MA, 02134", "617"})) << line;
}

TEST_F(MatchKeyTest, PostalCodeAloneGivesItsFirstFiveCharacters) {
  struct Case {
    const char *zip, *key;
  } cases[] = {{"02134-1234", "02134"}, {" 123 ", "123"}, {"", ""}, {"02\t134", "02 13"}};
  for (const Case& c : cases) {
    ContactFields contact;
    contact.zip = c.zip;
    EXPECT_EQ(KeyOf(Only(kPostalCodeRow), contact), c.key) << c.zip;
  }
}

TEST_F(MatchKeyTest, StateIsAlwaysWholeAndCleaned) {
  ContactFields contact;
  contact.state = " MA ";
  const std::string whole = Code(QZGenStateMatchCode, "MA");
  EXPECT_EQ(KeyOf(Only(kStateRow, "Low"), contact), whole);
  EXPECT_EQ(whole.size(), 15u);
  // A control character inside the state never reaches the key, where it could split a bucket line.
  contact.state = "M\tA";
  EXPECT_EQ(KeyOf(Only(kStateRow), contact).find_first_of("\t\r\n"), std::string::npos);
}

TEST_F(MatchKeyTest, CriteriaJoinInGridOrderEachCutBySensitivity) {
  ContactFields contact{"Acme Widgets", "John Smith", "12 Main St", "", "Boston", "MA", "02134-9999", "(617) 555-0123"};
  const std::string phone = Code(QZGenPhoneMatchCode, "(617) 555-0123");
  EXPECT_EQ(KeyOf(Only(kPhoneRow, "Medium"), contact), phone.substr(0, 10));
  EXPECT_EQ(KeyOf(Only(kPhoneRow, "Low"), contact), phone.substr(0, 7));

  Criteria criteria;
  criteria[kPhoneRow] = {true, "High"};
  criteria[kPostalCodeRow] = {true, ""};
  criteria[kCompanyRow] = {true, "Low"};
  criteria[kContactRow] = {true, "Medium"};
  const std::string org = Code(QZGenOrgMatchCode, "Acme Widgets");
  const std::string name = Code(QZGenNameMatchCode, "John Smith");
  EXPECT_EQ(KeyOf(criteria, contact),
            org.substr(0, 5) + name.substr(0, 4) + name.substr(6, 3) + "02134" + phone);

  // A contact without data gives a blank key.
  EXPECT_TRUE(IsBlankMatchKey(KeyOf(Only(kCompanyRow), ContactFields{})));
}

}  // namespace
}  // namespace twinseek
