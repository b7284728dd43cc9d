// The organization, cluster, text, city, state and phone generators, on small tables written by
// the test (so each case shows the vocabulary it depends on) and on the kit's own tables.
#include <gtest/gtest.h>

#include <string>

#include "generators.h"
#include "match_tables.h"
#include "simple_test_tables.h"

namespace {

using match_test::CodeText;
using GenFn = void (*)(const char*, char*);

std::string Code(GenFn gen, const char* text) {
  char out[16];
  gen(text, out);
  return CodeText(out);
}

class SimpleGenerators : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.WriteKeys("lexkb16", {"CO", "INC", "THE"});
    std::string longValue;
    for (int i = 0; i < 50; ++i) longValue += "BDFGJ";
    folder_.Write("grpkb2", {{"BROTHERS", "BROS"}, {"LONGWORD", longValue}, {"MANUFACTURING", "MFG"}});
    folder_.WriteKeys("grpkb1", {"OF", "THE"});
    folder_.Write("lexkb14", {{"FORT", "FT"}, {"SAINT", "ST"}});
    folder_.Write("lexkb15", {{"LONG", "ABCDEFGHIJKLMNOPQ"}, {"NEW YORK", "NY"}, {"NY", "NY"}});
    ASSERT_EQ(match::LoadMatchTables(folder_.Folder().c_str()), 0);
  }
  void TearDown() override { match::Tables().UnloadTables(); }

  match_test::TableFolder folder_;
};

TEST_F(SimpleGenerators, OrganizationDropsNoiseWordsUnlessThatLeavesNothing) {
  EXPECT_EQ(Code(match::GenOrgMatchCode, "Acme, Inc."), "AKM");
  EXPECT_EQ(Code(match::GenOrgMatchCode, "The ACME Co"), "AKM");
  // Every word a noise word: all of them, marked and not rewritten, make the code.
  EXPECT_EQ(Code(match::GenOrgMatchCode, "INC CO"), "^NC^");
  // Replacement, then phonetic rewriting: BROTHERS -> BROS, JACKSON -> JAXXSON.
  EXPECT_EQ(Code(match::GenOrgMatchCode, "Jackson Brothers"), Code(match::GenOrgMatchCode, "JACKSON BROS."));
  EXPECT_EQ(Code(match::GenOrgMatchCode, "Jackson Brothers"), "JXSNBRS");
}

TEST_F(SimpleGenerators, OrganizationClusterSqueezesWithoutRewriting) {
  EXPECT_EQ(Code(match::GenOrgClusterCode, "Acme Inc"), "ACME");
  // Doubled letters squeezed, vowels kept, no phonetic rewriting (CK stays).
  EXPECT_EQ(Code(match::GenOrgClusterCode, "Bookkeeping Brothers"), "BOKEPINGBROS");
  EXPECT_EQ(Code(match::GenOrgClusterCode, "Jackson Manufacturing Co"), "JACKSONMFG");
  EXPECT_EQ(Code(match::GenOrgClusterCode, "INC CO"), "^NC^O");
  // A letter repeated across a word boundary is squeezed too.
  EXPECT_EQ(Code(match::GenOrgClusterCode, "ALL LIGHT"), "ALIGHT");
}

TEST_F(SimpleGenerators, TextDropsNoiseWordsAndReplacesTheRest) {
  EXPECT_EQ(Code(match::GenTextMatchCode, "The Bank of Commerce"), "BNKMRS");
  EXPECT_EQ(Code(match::GenTextMatchCode, "Smith Brothers"), Code(match::GenTextMatchCode, "smith bros"));
  EXPECT_EQ(Code(match::GenTextMatchCode, "THE OF THE"), "");
}

TEST_F(SimpleGenerators, CityWordsCodeAsOneForm) {
  EXPECT_EQ(Code(match::GenCityMatchCode, "Saint Paul"), "STPWL");
  EXPECT_EQ(Code(match::GenCityMatchCode, "St. Paul"), "STPWL");
  EXPECT_EQ(Code(match::GenCityMatchCode, "Fort Worth"), Code(match::GenCityMatchCode, "FT WORTH"));
}

TEST_F(SimpleGenerators, StateNamesGiveTheirCodeAndOtherTextsAreSkeletons) {
  EXPECT_EQ(Code(match::GenStateMatchCode, "New York"), "NY");
  EXPECT_EQ(Code(match::GenStateMatchCode, "  new    york "), "NY");
  EXPECT_EQ(Code(match::GenStateMatchCode, "N.Y."), "NY");
  // A table value is the code text unchanged, cut to 15.
  EXPECT_EQ(Code(match::GenStateMatchCode, "long"), "ABCDEFGHIJKLMNO");
  // Not a key: coded like a city, but without the city table (SAINT stays SAINT).
  EXPECT_EQ(Code(match::GenStateMatchCode, "Saint Louis"), "SNTLS");
  // The whole text must be a key; one of its words is not enough.
  EXPECT_EQ(Code(match::GenStateMatchCode, "NY NY"), "NN");  // the skeleton of NYNY
}

// Replacements can make the joined words far longer than the input; the code is still one code.
TEST_F(SimpleGenerators, WordsLengthenedByReplacementStillGiveOneCode) {
  const char* text = "longword longword longword longword";
  EXPECT_EQ(Code(match::GenOrgMatchCode, text), "BDFGJBDFGJBDFGJ");
  EXPECT_EQ(Code(match::GenOrgClusterCode, text), "BDFGJBDFGJBDFGJ");
  EXPECT_EQ(Code(match::GenTextMatchCode, text), "BDFGJBDFGJBDFGJ");
}

TEST(PhoneMatchCode, AnchorsOnTheFirstFourDigitGroup) {
  struct Case {
    const char* phone;
    const char* code;
  };
  const Case cases[] = {
      {"(800) 555-1234", "1234555800"},
      {"555-1234 EXT 12", "123455512"},    // EXT leaves the third group open for 12
      {"1-800-555-0199", "1800555199"},    // the leading zero goes: no group of four
      {"800.555.1234", "1234555800"},      // a period between digits separates groups
      {"312.555.0142", "312555142"},
      {"Tel. 555-1234.", "1234555"},       // other periods are removed
      {"0800 1234", "1234800"},
      {"1234 5678", "12345678"},           // the first group of four is the anchor
      {"+1 (416) 555-0000 x 0 7", "14165557"},  // all-zero groups stay open
      {"N/A", ""},
      {"ext", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Code(match::GenPhoneMatchCode, c.phone), c.code) << c.phone;
}

TEST(PhoneMatchCode, StopsAfterThirtyGroups) {
  std::string phone;
  for (int i = 0; i < 30; ++i) phone += "9 ";
  phone += "1234";  // a 31st group would be the anchor; it is never read
  EXPECT_EQ(Code(match::GenPhoneMatchCode, phone.c_str()), "999999999999999");
}

// With no table loaded, no noise word is recognised and nothing is replaced.
TEST(SimpleGeneratorsUnloaded, CodeEveryWord) {
  match::Tables().UnloadTables();
  EXPECT_EQ(Code(match::GenOrgMatchCode, "ACME INC"), "AKMNK");
  EXPECT_EQ(Code(match::GenOrgClusterCode, "ACME INC"), "ACMEINC");
  EXPECT_EQ(Code(match::GenTextMatchCode, "THE BANK"), "THBNK");
  EXPECT_EQ(Code(match::GenCityMatchCode, "SAINT PAUL"), "SNTPWL");
  EXPECT_EQ(Code(match::GenStateMatchCode, "NEW YORK"), "NWRK");
}

TEST(SimpleGeneratorsInput, NothingToCodeGivesTheEmptyMatchCode) {
  const GenFn gens[] = {match::GenOrgMatchCode,  match::GenOrgClusterCode, match::GenTextMatchCode,
                        match::GenCityMatchCode, match::GenStateMatchCode,  match::GenPhoneMatchCode};
  for (GenFn gen : gens) {
    for (const char* input : {static_cast<const char*>(nullptr), "", "   ", "...", "'.'"}) {
      char out[16] = "xxxxxxxxxxxxxxx";
      gen(input, out);
      EXPECT_STREQ(out, "$$$$$$$$$$$$$$$") << (input ? input : "NULL");
    }
    gen("ACME", nullptr);  // no output buffer: nothing written, no crash
  }
}

// Realistic variants on the vocabulary the kit ships.
class KitVocabulary : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(match::LoadMatchTables(KIT_DIR "/Lib/"), 0); }
  void TearDown() override { match::Tables().UnloadTables(); }
};

TEST_F(KitVocabulary, VariantsOfOneValueShareACode) {
  struct Case {
    GenFn gen;
    const char* a;
    const char* b;
  };
  const Case cases[] = {
      {match::GenOrgMatchCode, "Acme Manufacturing Company, Inc.", "ACME MFG CO"},
      {match::GenOrgMatchCode, "The Jackson Brothers Corporation", "Jackson Bros. Corp"},
      {match::GenOrgMatchCode, "Smith & Associates, L.L.C.", "Smith and Assoc LLC"},
      {match::GenOrgMatchCode, "International Business Systems Ltd.", "Intl. Business Sys."},
      {match::GenOrgClusterCode, "Acme Manufacturing Company, Inc.", "ACME MFG CO"},
      {match::GenTextMatchCode, "The National Bank of Commerce", "Natl Bank Commerce"},
      {match::GenCityMatchCode, "Saint Paul", "St. Paul"},
      {match::GenCityMatchCode, "Fort Lauderdale", "Ft Lauderdale"},
      {match::GenCityMatchCode, "Mount Pleasant", "Mt. Pleasant"},
      {match::GenCityMatchCode, "North Little Rock", "N. Little Rock"},
      {match::GenStateMatchCode, "California", "Calif."},
      {match::GenStateMatchCode, "New  Hampshire", "N.H."},
      {match::GenStateMatchCode, "West Virginia", "W. Va."},
      {match::GenStateMatchCode, "Qu\xe9" "bec", "QC"},
      {match::GenStateMatchCode, "Newfoundland & Labrador", "Nfld."},
      {match::GenPhoneMatchCode, "(416) 555-1234", "555-1234, 416"},
      {match::GenPhoneMatchCode, "(312) 555-0142", "312.555.0142"},
      {match::GenPhoneMatchCode, "312-555-0142", "312.555.0142"},
      {match::GenPhoneMatchCode, "(312)555-0142", "312 555 0142"},
  };
  for (const Case& c : cases) EXPECT_EQ(Code(c.gen, c.a), Code(c.gen, c.b)) << c.a << " / " << c.b;
}

TEST_F(KitVocabulary, EveryStateAndProvinceCodeIsItsOwnKey) {
  for (const char* code : {"AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID",
                           "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO",
                           "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA",
                           "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY", "PR",
                           "AB", "BC", "MB", "NB", "NL", "NS", "NT", "NU", "ON", "PE", "QC", "SK", "YT"})
    EXPECT_EQ(Code(match::GenStateMatchCode, code), code);
  EXPECT_EQ(Code(match::GenStateMatchCode, "Texas"), "TX");
  EXPECT_EQ(Code(match::GenStateMatchCode, "british columbia"), "BC");
}

}  // namespace
