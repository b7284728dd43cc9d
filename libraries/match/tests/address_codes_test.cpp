// The address match code and its steps, on small tables written by the test (so each case shows
// the vocabulary it depends on), and the kit's own address vocabulary on real address variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "address_codes.h"
#include "generators.h"
#include "match_tables.h"
#include "simple_test_tables.h"
#include "tables/text_routines.h"

namespace {

using match_test::CodeText;
using match_test::Entries;

std::string AddrCode(const char* line) {
  char out[16];
  match::GenAddrMatchCode(line, out);
  return CodeText(out);
}

std::string ParsedCode(const char* number, const char* street, const char* unit) {
  char out[16];
  match::GenParsedAddrMatchCode(number, street, unit, out);
  return CodeText(out);
}

struct Parts {
  std::string number, street, unit;
  bool operator==(const Parts&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Parts& p) {
  return os << "{'" << p.number << "', '" << p.street << "', '" << p.unit << "'}";
}

Parts Parse(const char* line) {
  char number[tables::kWorkText], street[tables::kWorkText], unit[tables::kWorkText];
  match::ParseAddressLine(line, number, street, unit);
  return {number, street, unit};
}

template <void (*Step)(char*)>
std::string Apply(const char* text) {
  char work[tables::kWorkText];
  tables::CopyBounded(work, text, tables::kWorkText - 1);
  Step(work);
  return work;
}
void Phrases(char* text) { match::StandardizeAddressPhrases(text); }

// A table with its entries sorted, as the loader expects them.
void WriteSorted(const match_test::TableFolder& folder, const std::string& name, Entries entries) {
  std::sort(entries.begin(), entries.end());
  folder.Write(name, entries);
}

// Fixture vocabulary: a few street types and directions, unit designators, phrases, protected
// words and street-word replacements. No address rules unless a test writes them.
class AddressTables : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteSorted(folder_, "lexkb25", {{"AVE", "AVE"}, {"AVENUE", "AVE"}, {"BLVD", "BLVD"}, {"N", "N"},
                                     {"NORTH", "N"}, {"NORTH EAST", "NE"}, {"PARK", "PARK"}, {"ST", "ST"},
                                     {"STREET", "ST"}});
    WriteSorted(folder_, "lexkb2", {{"#", "#"}, {"APT", "APT"}, {"STE", "STE"}, {"SUITE", "STE"}, {"UNIT", "UNIT"}});
    WriteSorted(folder_, "lexkb5", {{"ONE WORLD TRADE CTR", "285 FULTON ST"}, {"P O BOX", "PO BOX"},
                                    {"POST OFFICE BOX", "PO BOX"}, {"RURAL ROUTE", "RR"}});
    WriteSorted(folder_, "lexkb24", {{"MOUNT", "MT"}, {"MT", "MT"}, {"PARK", "PARK"}});
    WriteSorted(folder_, "grpkb2", {{"FIRST", "1ST"}, {"NORTH", "N"}});
    Load();
  }
  void TearDown() override { match::Tables().UnloadTables(); }

  void Load() { ASSERT_EQ(match::LoadMatchTables(folder_.Folder().c_str()), 0); }
  void WriteRules(Entries rules) {
    WriteSorted(folder_, "lexkb4", std::move(rules));
    Load();
  }

  match_test::TableFolder folder_;
};

TEST(AddressPredicates, HouseNumberFractionAndMilitaryBox) {
  struct Case {
    const char* word;
    bool house, fraction;
  };
  const Case cases[] = {
      {"123", true, false},   {"12-B", true, false}, {"#5", true, false},   {"3D", true, false},
      {"3RD", false, false},  {"10TH", false, false}, {"21ST", false, false}, {"2ND", false, false},
      {"MAIN", false, false}, {"RD", false, false},  {"1/2", true, true},   {"/", false, true},
      {"1/2A", true, false},  {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(match::IsHouseNumber(c.word), c.house) << c.word;
    EXPECT_EQ(match::IsFraction(c.word), c.fraction) << c.word;
  }
  for (const char* w : {"CMR", "PSC", "UNIT"}) EXPECT_TRUE(match::IsMilitaryBoxWord(w)) << w;
  for (const char* w : {"BOX", "UNITS", "psc", ""}) EXPECT_FALSE(match::IsMilitaryBoxWord(w)) << w;
}

TEST_F(AddressTables, ParseWithoutARulePlacesWordsByClass) {
  struct Case {
    const char* line;
    Parts parts;
  };
  const Case cases[] = {
      {"123 MAIN ST", {"123", "MAIN ST", ""}},
      {"123 1/2 MAIN ST", {"123 1/2", "MAIN ST", ""}},
      {"3RD AVE", {"", "3RD AVE", ""}},                      // an ordinal is no house number
      {"12-B ELM ST", {"12-B", "ELM ST", ""}},
      {"123 MAIN ST #5", {"123", "MAIN ST #5", ""}},         // '#5' has a digit: a number word
      {"123 MAIN ST #A 5 B", {"123", "MAIN ST", "#A 5 B"}},  // '#A' opens the unit
      {"123 MAIN ST APT 4", {"123", "MAIN ST", "APT 4"}},
      {"123 MAIN ST, (REAR)_X", {"123", "MAIN ST REAR X", ""}},
      {"123 MAIN 1/2 ST", {"123", "MAIN 1/2 ST", ""}},      // a fraction after the street is street
      {"", {"", "", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.line), c.parts) << c.line;
}

TEST_F(AddressTables, ParseByRulePlacesWordsByRuleLetter) {
  WriteRules({{"NUUN", "NTTT"},       // '#4' after the street is the unit, '45' stays in it
              {"NUUAN", "NTTAA"},
              {"UNUN", "TNTN"},       // military and rural boxes
              {"ANUN", "TNTN"},
              {"NUUU", "NTX"},        // a letter that is no placement drops the word
              {"NNUU", "N"},          // a rule shorter than the line
              {"NUUUUUUUUUUUUUUUUUUUU", "NAAAAAAAAAAAAAAAAAAAA"}});
  struct Case {
    const char* line;
    Parts parts;
  };
  const Case cases[] = {
      {"123 MAIN ST #4", {"123", "MAIN ST", "#4"}},
      {"123 COUNTY RD 45", {"123", "COUNTY RD 45", ""}},
      {"123 MAIN ST APT 4", {"123", "MAIN ST", "APT 4"}},
      {"PSC 1234 BOX 56", {"56", "PSC 1234 BOX", ""}},
      {"UNIT 2020 BOX 123", {"123", "UNIT 2020 BOX", ""}},
      {"RR 2 BOX 15", {"2", "RR BOX 15", ""}},
      {"123 MAIN ST EXTRA", {"123", "MAIN", ""}},
      // Words past the rule's end are dropped, but a fraction always counts as number.
      {"123 1/2 MAIN ST", {"123 1/2", "", ""}},
      // 21 words: more than a pattern holds, so the line takes the placement without a rule.
      {"1 A B C D E F G H I J K L M N O P Q R S T", {"1", "A B C D E F G H I J K L M N O P Q R S T", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.line), c.parts) << c.line;
}

TEST_F(AddressTables, RulesAreNeverReadPastTheirEnd) {
  // Two words, an empty rule and a one-letter rule: every word past the end is dropped.
  WriteRules({{"NU", ""}, {"UN", "T"}});
  EXPECT_EQ(Parse("123 MAIN"), (Parts{"", "", ""}));
  EXPECT_EQ(Parse("MAIN 123"), (Parts{"", "MAIN", ""}));
  EXPECT_EQ(Parse("PSC 123"), (Parts{"", "PSC 123", ""}));  // the military adjustment gives 123 a T
}

TEST_F(AddressTables, PhrasesReplaceOneStreetPhraseRightToLeftLongestFirst) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"ONE WORLD TRADE CTR", "285 FULTON ST"},  // the whole line, replaced before splitting
      {"POST OFFICE BOX 12", "PO BOX 12"},       // the longest phrase wins
      {"NORTH MAIN STREET", "NORTH MAIN ST"},    // only the rightmost street phrase is replaced
      {"123 NORTH MAIN STREET SUITE 4", "123 NORTH MAIN ST STE 4"},
      // Protected words and unit designators are still replaced after the street phrase.
      {"MOUNT VERNON AVENUE SUITE 5", "MT VERNON AVE STE 5"},
      {"  RURAL   ROUTE  ", "RR"},
      {"ELM ST NORTH EAST", "ELM ST NE"},        // NORTH is a key and also begins a longer one
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Apply<Phrases>(c.text), c.expected) << c.text;

  std::string longLine;
  for (int i = 1; i <= 31; ++i) longLine += "W" + std::to_string(i) + " ";
  const std::string result = Apply<Phrases>(longLine.c_str());
  EXPECT_NE(result.find("W30"), std::string::npos);
  EXPECT_EQ(result.find("W31"), std::string::npos);  // words after the 30th are dropped
}

TEST_F(AddressTables, StreetWordsAndStreetTypes) {
  EXPECT_EQ(Apply<match::StandardizeStreetWords>("NORTH  FIRST   ST"), "N 1ST ST");

  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"MAIN ST", "MAIN"},
      {"MARTIN LUTHER KING BLVD", "MARTINLUTHERKING"},
      {"N MAIN ST", "NMAIN"},         // the first word stays when a later one went
      {"MAIN ST N", "MAIN"},
      {"AVE N", "AVE"},
      {"NORTH AVE", "NORTH"},
      {"ST", "ST"},                   // a single word is left alone
      {"ELM APT", "ELM"},             // unit designators go too
      {"CENTRAL PARK", "CENTRALPARK"},  // PARK is protected
      {"ELM  OAK", "ELMOAK"},
  };
  for (const Case& c : cases) EXPECT_EQ(Apply<match::RemoveStreetTypes>(c.text), c.expected) << c.text;
}

TEST_F(AddressTables, AddressCodeLayout) {
  // House number (1-5), street skeleton (6-10), unit (11-14), a blank (15); trailing blanks cut.
  struct Case {
    const char* line;
    const char* code;
  };
  const Case cases[] = {
      {"123 Main St", "123  MN"},
      {"123 1/2 MAIN ST", "12312MN"},
      {"12-B ELM ST", "12   ELM"},
      {"123456 ELM ST", "12345ELM"},
      {"3RD AVE", "     3RD"},
      {"MARTIN LUTHER KING BLVD", "     MRTNL"},
      {"123 MAIN ST #5", "123  MN5"},
      {"123 Main St Apt 4B", "123  MN   4B"},
      {"123 MAIN ST # A-2", "123  MN   A2"},
      {"123 MAIN ST SUITE 12345", "123  MN   1234"},
      {"Post Office Box 12", "12   PBX"},
      {"P.O. BOX 12", "12   PBX"},
      {"P O BOX 12", "12   PBX"},
      {"#A", "          A"},
  };
  for (const Case& c : cases) EXPECT_EQ(AddrCode(c.line), c.code) << c.line;
}

TEST_F(AddressTables, NothingToCodeGivesTheEmptyMatchCode) {
  char out[16];
  for (const char* line : {static_cast<const char*>(nullptr), "", "    ", "...", "APT"}) {
    std::memset(out, 'x', sizeof out);
    match::GenAddrMatchCode(line, out);
    EXPECT_STREQ(out, tables::kEmptyMatchCode) << (line ? line : "NULL");
  }
  match::GenParsedAddrMatchCode(nullptr, nullptr, nullptr, out);
  EXPECT_STREQ(out, tables::kEmptyMatchCode);
  match::GenParsedAddrMatchCode("", " . ", nullptr, out);
  EXPECT_STREQ(out, tables::kEmptyMatchCode);
  match::GenAddrMatchCode("123 MAIN ST", nullptr);  // no output buffer: nothing written
}

TEST_F(AddressTables, ParsedCodeCodesEachPartOnItsOwn) {
  EXPECT_EQ(ParsedCode("123", nullptr, nullptr), "123");
  EXPECT_EQ(ParsedCode(nullptr, "North Main Street", nullptr), "     NMN");
  EXPECT_EQ(ParsedCode("", "Main St.", "Suite 200"), "     MN   200");
  EXPECT_EQ(ParsedCode("No. 7", "", "Apt. #3-C"), "7         3C");
}

TEST_F(AddressTables, GrowingReplacementsStayWithinTheWorkText) {
  const std::string big(200, 'X');
  WriteSorted(folder_, "lexkb2", {{"Q", big}, {"R", big}});
  WriteSorted(folder_, "lexkb24", {{"K", big}});
  WriteSorted(folder_, "grpkb2", {{"Q", big}, {"R", big}});
  WriteSorted(folder_, "lexkb5", {{"Z", big}});
  Load();

  for (const char* text : {"Q R", "K Q R", "A K B K C"}) {
    char work[tables::kWorkText + 16];
    std::memset(work, '!', sizeof work);
    std::strcpy(work, text);
    match::StandardizeAddressPhrases(work);
    EXPECT_LE(std::strlen(work), tables::kWorkText - 1u) << text;
    EXPECT_EQ(work[tables::kWorkText], '!') << text;

    std::strcpy(work, text);
    match::StandardizeStreetWords(work);
    EXPECT_LE(std::strlen(work), tables::kWorkText - 1u) << text;
    EXPECT_EQ(work[tables::kWorkText], '!') << text;
  }
  // The whole line grows, the parser appends words and blanks: still exactly one code.
  char out[32];
  std::memset(out, '!', sizeof out);
  match::GenAddrMatchCode("12 Q R K Z", out);
  EXPECT_EQ(std::strlen(out), 15u);
  EXPECT_EQ(out[16], '!');
  const std::string longLine(400, '7');
  match::GenAddrMatchCode(longLine.c_str(), out);
  EXPECT_EQ(CodeText(out), "77777");
  match::GenParsedAddrMatchCode(longLine.c_str(), longLine.c_str(), longLine.c_str(), out);
  EXPECT_EQ(CodeText(out), "777777    7777");
}

TEST(AddressUnloaded, CodesWithoutAnyTable) {
  match::Tables().UnloadTables();
  EXPECT_EQ(AddrCode("123 North Main Street Apt 4"), "123  NRTHM");
  EXPECT_EQ(AddrCode("123 MAIN ST #A"), "123  MNST A");
}

// The kit's vocabulary: everyday spellings of one address give one code.
class KitAddressVocabulary : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(match::LoadMatchTables(KIT_DIR "/Lib/"), 0); }
  void TearDown() override { match::Tables().UnloadTables(); }
};

TEST_F(KitAddressVocabulary, SpellingsOfOneAddressShareACode) {
  const std::vector<std::vector<const char*>> groups = {
      {"123 North Main Street Apt 4", "123 N. Main St., #4", "123 N MAIN ST APT 4", "123 N Main St Apt. 4",
       "123 North Main St. Suite 4", "123 N Main St # 4", "123 NORTH MAIN STREET UNIT 4",
       "123 N MAIN ST, APARTMENT 4"},
      {"PO BOX 12", "P.O. Box 12", "P O Box 12", "Post Office Box 12", "POB 12"},
      {"45 First Ave", "45 1st Avenue"},
      {"7 Saint James Pl", "7 St. James Place"},
      {"9 Mount Vernon Hwy", "9 Mt Vernon Highway"},
      {"500 Lake View Dr", "500 Lakeview Drive"},
      {"RR 2 Box 15", "Rural Route 2 Box 15"},
      {"PSC 1234 Box 56", "PSC 1234, Box 56"},
      {"12 County Road 45", "12 County Rd. 45", "12 CR 45"},
  };
  for (const auto& group : groups)
    for (const char* line : group) EXPECT_EQ(AddrCode(line), AddrCode(group[0])) << line << " vs " << group[0];
}

TEST_F(KitAddressVocabulary, DifferentAddressesKeepDifferentCodes) {
  const std::vector<std::pair<const char*, const char*>> pairs = {
      {"123 N MAIN ST", "125 N MAIN ST"},
      {"123 N MAIN ST APT 4", "123 N MAIN ST APT 5"},
      {"500 Lake View Dr", "500 Lake Shore Dr"},  // VIEW and SHORE are names here, not types
      {"PO BOX 12", "PO BOX 13"},
      {"10 Front St", "10 Elm St"},               // FRONT is a street name, not a unit
  };
  for (const auto& [a, b] : pairs) EXPECT_NE(AddrCode(a), AddrCode(b)) << a << " vs " << b;
  EXPECT_EQ(AddrCode("123 N MAIN ST APT 4"), "123  NMN  4");
  EXPECT_EQ(AddrCode("PO BOX 12"), "12   PBX");
}

// Directions are street words, not street types: a direction stays in the street code whether or
// not a street type follows, written out, abbreviated or with periods, in one word or two.
TEST_F(KitAddressVocabulary, DirectionsStayInTheStreetCode) {
  const std::vector<std::vector<const char*>> groups = {
      {"310 W OAK", "310 West Oak Street", "310 W. Oak St.", "310 WEST OAK ST", "310 W Oak"},
      {"88 NE Elm Ave", "88 Northeast Elm Avenue", "88 North East Elm Ave", "88 N.E. Elm Ave", "88 N E ELM",
       "88 NE Elm"},
      {"5 S State Ave", "5 South State Avenue", "5 So. State Ave", "5 S. STATE"},
      {"12 Oak St N", "12 Oak Street North", "12 OAK N"},
  };
  for (const auto& group : groups)
    for (const char* line : group) EXPECT_EQ(AddrCode(line), AddrCode(group[0])) << line << " vs " << group[0];

  const std::vector<std::pair<const char*, const char*>> different = {
      {"310 W OAK", "310 E OAK"},          {"310 W OAK ST", "310 E OAK ST"}, {"310 W OAK", "310 OAK"},
      {"88 NW ELM AVE", "88 SW ELM AVE"},  {"88 NW ELM AVE", "88 NE ELM AVE"}, {"12 Oak St N", "12 Oak St S"},
  };
  for (const auto& [a, b] : different) EXPECT_NE(AddrCode(a), AddrCode(b)) << a << " vs " << b;
  EXPECT_EQ(AddrCode("310 West Oak Street"), "310  WK");
}

std::string HouseAndStreet(const char* line) {
  std::string code = AddrCode(line);
  code.resize(15, ' ');
  return code.substr(0, 10);
}

// Units in their common spellings give one unit code, and a unit never changes the street code.
TEST_F(KitAddressVocabulary, UnitsCodeAlikeAndLeaveTheStreetAlone) {
  const std::vector<std::vector<const char*>> groups = {
      {"200 Main St Ste 200", "200 Main St Suite 200", "200 Main St #200", "200 Main St, Ste. 200",
       "200 Main St # 200", "200 Main Street, Suite #200", "200 MAIN ST STE 200", "200 Main Ste 200"},
      {"9 Elm Ave Fl 3", "9 Elm Ave Floor 3", "9 Elm Ave Fl. 3", "9 ELM AVE FLR 3"},
      {"12 Oak Rd Apt 4B", "12 Oak Rd Apartment 4B", "12 Oak Rd #4B", "12 Oak Rd Apt. 4B", "12 Oak Rd, Apt 4B"},
      {"1 Park Pl Bldg 2", "1 Park Pl Building 2", "1 Park Pl Bldg. 2"},
      {"7 W Pine Ln Rm 12", "7 West Pine Lane Room 12", "7 W Pine Ln Rm. 12"},
  };
  for (const auto& group : groups) {
    for (const char* line : group) EXPECT_EQ(AddrCode(line), AddrCode(group[0])) << line << " vs " << group[0];
    // The street code (positions 6-10) of the line with its unit is that of the line without it.
    std::string street = group[0];
    street = street.substr(0, street.find_last_of(' '));
    street = street.substr(0, street.find_last_of(' '));
    EXPECT_EQ(HouseAndStreet(group[0]), HouseAndStreet(street.c_str())) << group[0] << " / " << street;
  }
  EXPECT_NE(AddrCode("200 Main St Ste 200"), AddrCode("200 Main St Ste 201"));
  EXPECT_NE(AddrCode("12 Oak Rd Apt 4B"), AddrCode("12 Oak Rd Apt 4C"));
}

}  // namespace
