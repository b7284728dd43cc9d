// The name parser on small in-memory vocabularies, with the table names the standardizer uses, so
// nothing here depends on the match library's store or the kit's tables.
#include "nameparser/name_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using nameparser::kMatchParse;
using nameparser::kStandardizeParse;
using nameparser::NameTables;
using nameparser::ParseName;
using nameparser::ParseOptions;

using Entries = std::vector<std::pair<std::string, std::string>>;

void AddTable(tables::TableSet& set, const char* name, Entries entries) {
  std::sort(entries.begin(), entries.end());
  tables::TableSlot* slot = set.TakeNextSlot();
  ASSERT_NE(slot, nullptr);
  std::snprintf(slot->name, sizeof slot->name, "%s", name);
  for (auto& [key, value] : entries) slot->entries.push_back({key, value});
  slot->count = static_cast<int32_t>(slot->entries.size());
}

Entries Keys(std::initializer_list<const char*> keys) {
  Entries e;
  for (const char* k : keys) e.emplace_back(k, "");
  return e;
}

const std::string kLongSuffixA(127, 'A');
const std::string kLongSuffixB(126, 'B');

// Six parts, each in a buffer of exactly 255 bytes followed by a guard that must stay untouched.
struct Parts {
  struct Buffer {
    char text[nameparser::kPartSize];
    char guard[8];
  };
  Buffer b[6];
  Parts() {
    for (Buffer& x : b) {
      std::memset(x.text, 'x', sizeof x.text);
      std::memset(x.guard, 'G', sizeof x.guard);
    }
  }
  bool GuardsIntact() const {
    for (const Buffer& x : b)
      for (char g : x.guard)
        if (g != 'G') return false;
    return true;
  }
  std::string prefix() const { return b[0].text; }
  std::string first() const { return b[1].text; }
  std::string middle() const { return b[2].text; }
  std::string last() const { return b[3].text; }
  std::string suffix() const { return b[4].text; }
  std::string appendage() const { return b[5].text; }
  std::string All() const {
    return "P[" + prefix() + "] F[" + first() + "] M[" + middle() + "] L[" + last() + "] X[" + suffix() +
           "] N[" + appendage() + "]";
  }
};

class NameParserTest : public ::testing::Test {
 protected:
  // Loads the name tables; the rule table only with the rules given.
  void Load(const Entries& rules, bool withRuleTable) {
    set_.AllocateTableSlots(8);
    AddTable(set_, "LEXKB7", {{"DR", "DR"}, {"MR", "MR"}, {"MRS", "MRS"}, {"HIS ROYAL HIGHNESS", "HRH"}});
    AddTable(set_, "LEXKB8",
             {{"JR", "JR"}, {"SR", "SR"}, {"III", "III"}, {"THE THIRD", "III"}, {kLongSuffixA, "A"},
              {kLongSuffixB, "B"}});
    AddTable(set_, "LEXKB9", {{"MD", "MD"}, {"PHD", "PHD"}, {"US ARMY", "USA"}, {"CERTIFIED PUBLIC ACCOUNTANT", "CPA"}});
    AddTable(set_, "LEXKB10", Keys({"ADAM", "ANA", "ANN", "JOHN", "MARIA", "MARY"}));
    AddTable(set_, "LEXKB11", Keys({"LEE"}));
    AddTable(set_, "LEXKB12", Keys({"CRUZ", "DYKE", "JONES", "LEE", "SMITH", "SOTO", "SR"}));
    if (withRuleTable) AddTable(set_, "LEXKB6", rules);
  }

  Parts Parse(const char* text, const ParseOptions& options = kMatchParse) {
    Parts p;
    ParseName(text, p.b[0].text, p.b[1].text, p.b[2].text, p.b[3].text, p.b[4].text, p.b[5].text, names_, options);
    EXPECT_TRUE(p.GuardsIntact()) << text;
    return p;
  }

  tables::TableSet set_{".DAT", tables::ReadMergeCryptEntry};
  NameTables names_{&set_, "LEXKB6", "LEXKB7", "LEXKB8", "LEXKB9", "LEXKB10", "LEXKB11", "LEXKB12"};
};

struct Case {
  const char* text;
  const char* expected;  // Parts::All()
};

TEST_F(NameParserTest, PlacesWordsByClassWithoutRuleTable) {
  Load({}, false);
  const Case cases[] = {
      {"SMITH, JOHN", "P[] F[JOHN] M[] L[SMITH] X[] N[]"},
      {"  JOHN   SMITH  ", "P[] F[JOHN] M[] L[SMITH] X[] N[]"},
      {"AB, CD", "P[] F[CD] M[] L[AB] X[] N[]"},
      {"A, BC", "P[] F[A,] M[] L[BC] X[] N[]"},
      {"JOHN", "P[] F[JOHN] M[] L[] X[] N[]"},
      {"JOHN ADAM SMITH", "P[] F[JOHN] M[ADAM] L[SMITH] X[] N[]"},
      // The middle name moves into the empty last name.
      {"JOHN SMITH JR", "P[] F[JOHN] M[] L[SMITH] X[JR] N[]"},
      {"DR MR JOHN SMITH", "P[DR] F[JOHN] M[] L[SMITH] X[] N[MR]"},
      {"MARY ANN LEE JONES SMITH", "P[] F[MARY] M[ANN] L[LEE JONES SMITH] X[] N[]"},
      {"JOHN ADAM SMITH SR", "P[] F[JOHN] M[ADAM] L[SMITH] X[SR] N[]"},
      {"JOHN SMITH MD PHD", "P[] F[JOHN] M[] L[SMITH] X[] N[MD PHD]"},
      {"", "P[] F[] M[] L[] X[] N[]"},
      {"   ", "P[] F[] M[] L[] X[] N[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text).All(), c.expected) << c.text;
}

TEST_F(NameParserTest, JoinsSurnameParticlesAndMultiWordTerms) {
  Load({}, false);
  const Case cases[] = {
      {"JOHN VAN DYKE", "P[] F[JOHN] M[] L[VAN DYKE] X[] N[]"},
      {"VAN DYKE", "P[] F[VAN] M[] L[DYKE] X[] N[]"},  // fewer than three words: no join
      {"JOHN ST. JOHN", "P[] F[JOHN] M[] L[ST. JOHN] X[] N[]"},
      // A particle before a suffix stays a word of its own.
      {"JOHN VAN JR", "P[] F[JOHN] M[] L[VAN] X[JR] N[]"},
      {"MARIA DE LA CRUZ", "P[] F[MARIA] M[] L[DE LA CRUZ] X[] N[]"},
      {"MARIA DE CRUZ", "P[] F[MARIA] M[DE] L[CRUZ] X[] N[]"},  // three words: DE joins nothing
      {"ANA DE SOTO JR", "P[] F[ANA] M[] L[DE SOTO] X[JR] N[]"},
      {"HIS ROYAL HIGHNESS", "P[HIS ROYAL HIGHNESS] F[] M[] L[] X[] N[]"},
      {"JOHN SMITH THE THIRD", "P[] F[JOHN] M[] L[SMITH] X[THE THIRD] N[]"},
      {"JOHN SMITH US ARMY", "P[] F[JOHN] M[] L[SMITH] X[] N[US ARMY]"},
      {"JOHN SMITH CERTIFIED PUBLIC ACCOUNTANT", "P[] F[JOHN] M[] L[SMITH] X[] N[CERTIFIED PUBLIC ACCOUNTANT]"},
      // A hyphen before an appendage becomes a blank; other hyphens stay.
      {"MARY SMITH-JONES-MD", "P[] F[MARY] M[] L[SMITH-JONES] X[] N[MD]"},
      {"MARY SMITH-JONES", "P[] F[MARY] M[] L[SMITH-JONES] X[] N[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text).All(), c.expected) << c.text;
}

TEST_F(NameParserTest, HyphenBeforeAppendageWhenJrIsAnAppendage) {
  set_.AllocateTableSlots(1);
  AddTable(set_, "LEXKB9", {{"JR", "JR"}});
  EXPECT_EQ(Parse("SMITH-JONES-JR").All(), "P[] F[SMITH-JONES] M[] L[] X[] N[JR]");
}

TEST_F(NameParserTest, PlacesWordsByRule) {
  Load({{"PGLX", "PFLX"},   // DR JOHN SMITH JR
        {"GGL", "F-L"},     // a letter that names no part drops the word
        {"GL", "LF"},       // the rule, not the order, decides
        {"GUL", "FML"},
        {"UGL", "FLL"},     // a later word with the same letter replaces an earlier one
        {"GGGL", "FM"}},    // words past the rule's end are dropped
       true);
  const Case cases[] = {
      {"DR JOHN SMITH JR", "P[DR] F[JOHN] M[] L[SMITH] X[JR] N[]"},
      {"JOHN ADAM SMITH", "P[] F[JOHN] M[] L[SMITH] X[] N[]"},
      {"JOHN SMITH", "P[] F[SMITH] M[] L[JOHN] X[] N[]"},
      {"J. ADAM SMITH", "P[] F[J.] M[] L[SMITH] X[] N[]"},
      {"JOHN ADAM MARY SMITH", "P[] F[JOHN] M[] L[ADAM] X[] N[]"},  // then exchanged
      // No rule for GU: placed by class.
      {"JOHN XAVIER", "P[] F[JOHN] M[] L[XAVIER] X[] N[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text).All(), c.expected) << c.text;
}

// The last name is judged without the blank the placement by class leaves after it, so a trailing
// initial gives way to the middle name whether a rule placed the words or not.
TEST_F(NameParserTest, InitialInLastNameGivesWayToMiddleNameByRule) {
  Load({{"GLU", "FML"}}, true);
  EXPECT_EQ(Parse("JOHN SMITH B.").All(), "P[] F[JOHN] M[B.] L[SMITH] X[] N[]");
  EXPECT_EQ(Parse("JOHN SMITH B").All(), "P[] F[JOHN] M[B] L[SMITH] X[] N[]");
}

TEST_F(NameParserTest, InitialInLastNameGivesWayWithoutRuleTable) {
  Load({}, false);
  const Case cases[] = {
      {"JOHN SMITH B.", "P[] F[JOHN] M[B.] L[SMITH] X[] N[]"},
      {"JOHN SMITH B", "P[] F[JOHN] M[B] L[SMITH] X[] N[]"},
      {"JOHN SMITH BO", "P[] F[JOHN] M[SMITH] L[BO] X[] N[]"},  // two letters without a period: a name
      {"JOHN A B", "P[] F[JOHN] M[A] L[B] X[] N[]"},           // a one-letter middle name stays
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text).All(), c.expected) << c.text;
}

TEST_F(NameParserTest, StandardizerSwitches) {
  Load({}, false);
  // Turned at the last comma, and no exchange of middle and last name.
  EXPECT_EQ(Parse("SMITH, JOHN, JR", kStandardizeParse).All(), "P[] F[SMITH,] M[] L[JOHN] X[JR] N[]");
  EXPECT_EQ(Parse("SMITH, JOHN, JR").All(), "P[] F[JOHN,] M[] L[SMITH] X[JR] N[]");
  EXPECT_EQ(Parse("JOHN SMITH JR", kStandardizeParse).All(), "P[] F[JOHN] M[SMITH] L[] X[JR] N[]");
  // SR is a suffix and a last name: after a last name it stays a suffix, except in the standardizer.
  EXPECT_EQ(Parse("JOHN SMITH SR").All(), "P[] F[JOHN] M[] L[SMITH] X[SR] N[]");
  EXPECT_EQ(Parse("JOHN SMITH SR", kStandardizeParse).All(), "P[] F[JOHN] M[SMITH] L[SR] X[] N[]");
  EXPECT_EQ(Parse("SR SMITH").All(), "P[] F[SMITH] M[] L[] X[SR] N[]");
  // A suffix word that the last-name class overrode still goes to the suffix once the last name is set.
  EXPECT_EQ(Parse("JOHN ADAM SMITH SR", kStandardizeParse).All(), "P[] F[JOHN] M[ADAM] L[SMITH] X[SR] N[]");
  // Each switch on its own.
  ParseOptions lastComma = kMatchParse;
  lastComma.turnAtLastComma = true;
  EXPECT_EQ(Parse("SMITH, JOHN, JR", lastComma).All(), "P[] F[SMITH,] M[] L[JOHN] X[JR] N[]");
  ParseOptions noExchange = kMatchParse;
  noExchange.exchangeMiddleAndLast = false;
  EXPECT_EQ(Parse("JOHN SMITH JR", noExchange).All(), "P[] F[JOHN] M[SMITH] L[] X[JR] N[]");
}

TEST_F(NameParserTest, WordAndPatternLimits) {
  std::string pattern20(20, 'U'), pattern21(21, 'U');
  Load({{pattern20, std::string(19, '-') + "L"}, {pattern21, std::string(21, 'L')}}, true);
  auto words = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += std::string(text.empty() ? "" : " ") + "W" + std::to_string(i);
    return text;
  };
  // Twenty words take their rule; twenty-one have no rule and are placed by class.
  EXPECT_EQ(Parse(words(20).c_str()).All(), "P[] F[] M[] L[W19] X[] N[]");
  std::string rest;
  for (int i = 2; i < 21; ++i) rest += std::string(rest.empty() ? "" : " ") + "W" + std::to_string(i);
  EXPECT_EQ(Parse(words(21).c_str()).All(), "P[] F[W0] M[W1] L[" + rest + "] X[] N[]");
  // Words after the 30th are ignored.
  std::string upTo30;
  for (int i = 2; i < 30; ++i) upTo30 += std::string(upTo30.empty() ? "" : " ") + "W" + std::to_string(i);
  EXPECT_EQ(Parse(words(35).c_str()).last(), upTo30);
}

TEST_F(NameParserTest, LongInputNeverPassesThePartBuffers) {
  Load({}, false);
  // 254 characters whose two words both go to the suffix, each followed by a blank while placed.
  const std::string text = kLongSuffixA + " " + kLongSuffixB;
  ASSERT_EQ(text.size(), 254u);
  Parts p = Parse(text.c_str());
  EXPECT_EQ(p.suffix(), text);
  // Longer input is read up to its 254th character.
  const std::string longer(400, 'Q');
  EXPECT_EQ(Parse(longer.c_str()).first(), std::string(254, 'Q'));
}

TEST_F(NameParserTest, NullTextAndMissingTables) {
  Parts p = Parse(nullptr);
  EXPECT_EQ(p.All(), "P[] F[] M[] L[] X[] N[]");
  NameTables none{};
  Parts q;
  ParseName("DR JOHN SMITH", q.b[0].text, q.b[1].text, q.b[2].text, q.b[3].text, q.b[4].text, q.b[5].text, none);
  EXPECT_EQ(q.All(), "P[] F[DR] M[JOHN] L[SMITH] X[] N[]");
}

}  // namespace
