// Name match codes: the phrase pass, the code layout, and the codes the kit's vocabulary gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "generators.h"
#include "match_tables.h"
#include "name_codes.h"
#include "simple_test_tables.h"
#include "tables/scramble.h"
#include "tables/text_routines.h"

namespace {

using match_test::Entries;
using match_test::TableFolder;

// A finished code decoded back to its whole 15-character code text.
std::string Unscrambled(const char* code) {
  std::string text(code);
  tables::ScrambleText(code, text.data());
  return text;
}

// A 16-byte code buffer followed by a guard that must stay untouched.
struct CodeBuffer {
  char code[16];
  char guard[8];
  CodeBuffer() {
    std::memset(code, 'x', sizeof code);
    std::memset(guard, 'G', sizeof guard);
  }
  bool GuardIntact() const { return std::all_of(std::begin(guard), std::end(guard), [](char g) { return g == 'G'; }); }
};

std::string NameCode(const char* text) {
  CodeBuffer b;
  match::GenNameMatchCode(text, b.code);
  EXPECT_TRUE(b.GuardIntact());
  EXPECT_EQ(std::strlen(b.code), 15u);
  return b.code;
}

std::string ParsedCode(const char* first, const char* middle, const char* last) {
  CodeBuffer b;
  match::GenParsedNameMatchCode(first, middle, last, b.code);
  EXPECT_TRUE(b.GuardIntact());
  return b.code;
}

Entries Sorted(Entries e) {
  std::sort(e.begin(), e.end());
  return e;
}

// A small vocabulary written as table files and loaded through the library's own loader.
class NameCodeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("lexkb7", Sorted({{"DOCTOR", "DR"}, {"DR", "DR"}, {"DR.", "DR"}, {"THE HONORABLE", "HON"}, {"HON", "HON"}}));
    folder_.Write("lexkb8", Sorted({{"JR", "JR"}, {"JR.", "JR"}, {"JUNIOR", "JR"}, {"LONG", std::string(200, 'Y')}}));
    folder_.Write("lexkb9", Sorted({{"MD", "MD"}, {"PH D", "PHD"}, {"PHD", "PHD"}}));
    folder_.WriteKeys("lexkb10", {"BILL", "JOHN", "MARY", "WILLIAM"});
    folder_.WriteKeys("lexkb12", {"DOCTOR DOOLITTLE", "SMITH"});
    folder_.Write("lexkb17", Sorted({{"BILL", "WILLIAM"}, {"WILLIAM", "WILLIAM"}, {"MARY", "MARY"}, {"JO", "J"}}));
    ASSERT_EQ(match::LoadMatchTables(folder_.Folder().c_str()), 0);
  }
  void TearDown() override { match::Tables().UnloadTables(); }

  static std::string Phrases(const char* text) {
    char buffer[tables::kWorkText + 8];
    std::memset(buffer, 'G', sizeof buffer);
    tables::CopyBounded(buffer, text, tables::kWorkText - 1);
    match::StandardizeNamePhrases(buffer);
    EXPECT_TRUE(std::all_of(buffer + tables::kWorkText, buffer + sizeof buffer, [](char g) { return g == 'G'; }));
    return buffer;
  }

  TableFolder folder_;
};

TEST_F(NameCodeFixture, PhrasePassReplacesTheLongestKnownTermsAndKeepsKnownNames) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"THE HONORABLE JOHN SMITH JUNIOR PH D", "HON JOHN SMITH JR PHD"},
      {"  DR.   JOHN  SMITH JR.  ", "DR JOHN SMITH JR"},
      // A known multi-word name stays whole: its first word is not taken for a title.
      {"JOHN DOCTOR DOOLITTLE", "JOHN DOCTOR DOOLITTLE"},
      {"DOCTOR JOHN SMITH", "DR JOHN SMITH"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Phrases(c.text), c.expected) << c.text;
  // Words after the 30th are dropped.
  std::string text;
  for (int i = 0; i < 31; ++i) text += (i == 0 ? "" : " ") + std::to_string(i);
  const std::string result = Phrases(text.c_str());
  EXPECT_EQ(result.substr(result.rfind(' ') + 1), "29");
}

TEST_F(NameCodeFixture, PhrasePassNeverGrowsPastTheWorkText) {
  // Each LONG becomes 200 characters: the result is cut at 254.
  const std::string result = Phrases("LONG LONG LONG");
  EXPECT_EQ(result.size(), 254u);
  EXPECT_EQ(result.substr(0, 201), std::string(200, 'Y') + " ");
}

TEST_F(NameCodeFixture, CodeLayout) {
  // Last-name skeleton in 1-6, first-name code in 7-10, blanks in 11-15.
  EXPECT_EQ(Unscrambled(NameCode("john smith").c_str()), "SMTH  JHN      ");
  // A first name of the code table is coded by its value, cut to 4, without phonetic rewriting.
  EXPECT_EQ(Unscrambled(NameCode("Bill Smith").c_str()), "SMTH  WILL     ");
  EXPECT_EQ(Unscrambled(ParsedCode("JO", nullptr, "SMITH").c_str()), "SMTH  J        ");
  // An empty last name: six blanks, then the first-name code.
  EXPECT_EQ(Unscrambled(ParsedCode("MARY", nullptr, "").c_str()), "      MARY     ");
  // An empty first name that the table does not know: four blanks.
  EXPECT_EQ(Unscrambled(ParsedCode("", nullptr, "SMITH").c_str()), "SMTH           ");
  EXPECT_EQ(Unscrambled(ParsedCode(nullptr, nullptr, "o'smith").c_str()), "OSMTH          ");
}

TEST_F(NameCodeFixture, ParsedCodeReadsOnlyTheFirstWordOfTheFirstNameAndNeverTheMiddleName) {
  EXPECT_EQ(ParsedCode("MARY ANN", nullptr, "SMITH"), ParsedCode("MARY", nullptr, "SMITH"));
  EXPECT_EQ(ParsedCode("JOHN", "ADAM", "SMITH"), ParsedCode("JOHN", "ZED", "SMITH"));
  EXPECT_EQ(ParsedCode("JOHN", "ADAM", "SMITH"), ParsedCode("john", nullptr, "smith"));
}

TEST_F(NameCodeFixture, NothingToCodeGivesTheEmptyMatchCode) {
  for (const char* text : {static_cast<const char*>(nullptr), "", "   ", "...", ","})
    EXPECT_EQ(NameCode(text), tables::kEmptyMatchCode) << (text ? text : "NULL");
  EXPECT_EQ(ParsedCode(nullptr, nullptr, nullptr), tables::kEmptyMatchCode);
  EXPECT_EQ(ParsedCode(" . ", "X", "  "), tables::kEmptyMatchCode);
  // A NULL output is left alone.
  match::GenNameMatchCode("JOHN SMITH", nullptr);
  match::GenParsedNameMatchCode("JOHN", nullptr, "SMITH", nullptr);
}

TEST_F(NameCodeFixture, LongInputStaysWithinTheCode) {
  const std::string longName = std::string(300, 'A') + " " + std::string(300, 'B');
  // Cut at 254 characters, the name is one word: a first name.
  EXPECT_EQ(Unscrambled(NameCode(longName.c_str()).c_str()), "      A        ");
  EXPECT_EQ(Unscrambled(ParsedCode(longName.c_str(), longName.c_str(), longName.c_str()).c_str()), "A     A        ");
  // Standard forms that lengthen the text are cut, never written past the work texts.
  EXPECT_EQ(NameCode("JOHN SMITH LONG LONG LONG LONG").size(), 15u);
}

TEST(NameCodeWithoutTables, EveryFirstNameIsCodedByItsSkeleton) {
  match::Tables().UnloadTables();
  EXPECT_EQ(Unscrambled(NameCode("BILL SMITH").c_str()), "SMTH  BL       ");
  EXPECT_EQ(Unscrambled(NameCode("SMITH, JOHN").c_str()), "SMTH  JHN      ");
  // No title is known either: DR. is taken for the first name.
  EXPECT_EQ(Unscrambled(NameCode("DR. BILL SMITH").c_str()), "SMTH  DR       ");
}

// A single word runs through prefix, then suffix, then appendage, each step on what the step before
// left. Here the prefix standard BETA is also an appendage key, and the word ALPHA itself is one.
TEST(NameCodeChain, EachStepLooksUpWhatTheStepBeforeLeft) {
  TableFolder folder;
  folder.Write("lexkb7", Sorted({{"ALPHA", "BETA"}, {"KAPPA", "LAMBDA"}}));
  folder.Write("lexkb8", Sorted({{"EPSILON", "BETA"}, {"LAMBDA", "MU"}}));
  folder.Write("lexkb9", Sorted({{"ALPHA", "DELTA"}, {"BETA", "GAMMA"}, {"EPSILON", "ZETA"}, {"KAPPA", "DELTA"}}));
  ASSERT_EQ(match::LoadMatchTables(folder.Folder().c_str()), 0);
  const struct {
    const char* word;
    const char* expected;
  } cases[] = {
      {"ALPHA", "GAMMA"},    // prefix, then the appendage of the prefix standard
      {"KAPPA", "MU"},       // prefix, then suffix; the appendage of KAPPA plays no part
      {"EPSILON", "GAMMA"},  // suffix, then the appendage of the suffix standard
      {"BETA", "GAMMA"},     // appendage alone
      {"OMEGA", "OMEGA"},
  };
  for (const auto& c : cases) {
    char text[tables::kWorkText];
    tables::CopyBounded(text, c.word, tables::kWorkText - 1);
    match::StandardizeNamePhrases(text);
    EXPECT_STREQ(text, c.expected) << c.word;
  }
  match::Tables().UnloadTables();
}

// The kit's vocabulary: what users expect of names in contact data.
class KitNameCodes : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(match::LoadMatchTables(KIT_DIR "/Lib/"), 0); }
  void TearDown() override { match::Tables().UnloadTables(); }
};

TEST_F(KitNameCodes, VariantsOfOneNameShareACode) {
  const std::vector<std::vector<const char*>> sameCode = {
      {"BILL SMITH", "WILLIAM SMITH", "Smith, William", "smith, bill", "Mr. William Smith", "WILL SMITH"},
      {"JOHN SMITH", "Dr. John Smith Jr.", "SMITH, JOHN", "Smith, Dr. John", "Mr. John A. Smith, Jr.",
       "John Smith MD", "John Smith, Ph.D.", "Mr. and Mrs. John Smith", "Johnny Smith", "Rev. Dr. John Smith"},
      {"Robert O'Neil", "Bob ONeil", "O'NEIL, ROBERT", "Rob O'Neil Sr."},
      {"Margaret Van Dyke", "PEGGY VANDYKE", "Maggie Van Dyke"},
      {"Maria de la Cruz", "MARIA DELACRUZ"},
      {"Katherine Johnson", "Kathy Johnson", "Cathy Johnson", "Kate Johnson"},
  };
  for (const auto& group : sameCode)
    for (const char* name : group) EXPECT_EQ(NameCode(name), NameCode(group.front())) << name << " vs " << group.front();
}

TEST_F(KitNameCodes, DifferentPeopleDiffer) {
  // SMITH and SMYTHE share their last-name code; the first-name table tells JOHN from JOAN.
  const std::string john = Unscrambled(NameCode("JOHN SMITH").c_str());
  const std::string joan = Unscrambled(NameCode("JOAN SMYTHE").c_str());
  EXPECT_EQ(john, "SMTH  JOHN     ");
  EXPECT_EQ(joan, "SMTH  JOAN     ");
  EXPECT_NE(john, joan);
  EXPECT_NE(NameCode("CHRISTOPHER LEE"), NameCode("CHRISTINE LEE"));
  EXPECT_NE(NameCode("MARY SMITH"), NameCode("MARIA SMITH"));
  EXPECT_NE(NameCode("JOHN SMITH"), NameCode("JOHN SCHMIDT"));
}

// The hand-kept lists: a standard form must be a key of its own table and have a number of words
// that the parser joins back into one (it looks up what the phrase pass wrote), and no two groups
// of first names may share a code.
TEST(KitNameLists, StandardFormsAreKeysAndFirstNameCodesAreDistinct) {
  auto lines = [](const char* file) {
    std::ifstream in(std::string(SOURCE_DIR) + "/vocabulary/match/" + file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line.rfind("##", 0) != 0) out.push_back(line);
    return out;
  };
  const struct {
    const char* file;
    std::set<size_t> joinedWords;  // besides one word
  } lists[] = {{"prefixes.txt", {3}}, {"suffixes.txt", {2}}, {"appendages.txt", {2, 3}}};
  for (const auto& [file, joinedWords] : lists) {
    std::map<std::string, std::string> table;
    for (const std::string& line : lines(file)) table[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
    ASSERT_FALSE(table.empty()) << file;
    for (const auto& [key, value] : table) {
      EXPECT_EQ(table.count(value), 1u) << file << ": " << key << " -> " << value << " is not a key";
      const size_t words = 1 + static_cast<size_t>(std::count(value.begin(), value.end(), ' '));
      EXPECT_TRUE(words == 1 || joinedWords.count(words)) << file << ": " << value << " would not parse as one term";
    }
  }
  std::map<std::string, std::string> codes;
  for (const std::string& line : lines("first_name_codes.txt")) {
    const std::string name = line.substr(0, line.find('|'));
    const auto [it, added] = codes.emplace(name.substr(0, 4), name);
    EXPECT_TRUE(added) << name << " and " << it->second << " share a code";
  }
}

}  // namespace
