// Standardizing values by a loaded scheme, in phrase mode and element mode.
#include <cstring>
#include <string>

#include "scheme_fixture.h"
#include "scheme_store.h"

using change_test::SchemeFolder;

namespace {

class StandardizeTest : public SchemeFolder {
 protected:
  void SetUp() override {
    SchemeFolder::SetUp();
    WriteScheme("EADDRESS1", {{"ST", "STREET"}, {"N MAIN", "NORTH MAIN"}, {"APT", "//Remove"}, {"AVE", "AVE"}});
    WriteScheme("PCOMPANY", {{"ACME CORP", "ACME CORPORATION"}, {"OLD NAME", "//REMOVE"},
                             {"WIDE", "  MIDDLE  OF  ROAD  "}, {"ACME", "ACME"}});
    QZAllocateMemory(2);
    ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "EADDRESS1"), 0);
    ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PCOMPANY"), 0);
  }

  // Runs QZStandardizeScheme in a guarded buffer and checks that it stays inside its 255 bytes.
  std::string Run(const char* mode, const char* scheme, const char* text, int* count) {
    char buffer[QZ_SCHEME_RESULT_SIZE + 16];
    std::memset(buffer, '#', sizeof buffer);
    *count = -1;
    EXPECT_EQ(QZStandardizeScheme(mode, scheme, text, buffer, count), 0);
    for (size_t i = QZ_SCHEME_RESULT_SIZE; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << "written past 255 bytes";
    EXPECT_NE(std::memchr(buffer, '\0', QZ_SCHEME_RESULT_SIZE), nullptr);
    return buffer;
  }
};

std::string Padded(const std::string& text) { return text + std::string(254 - text.size(), ' '); }

}  // namespace

TEST_F(StandardizeTest, ElementAndPhraseExamples) {
  struct Case {
    const char* mode;
    const char* scheme;
    const char* text;
    std::string out;
    int count;
  } cases[] = {
      {"E", "EADDRESS1", "123 N MAIN ST", Padded("123 NORTH MAIN STREET"), 2},
      {"E", "EADDRESS1", "12  MAIN   AVE", Padded("12 MAIN AVE"), 0},  // AVE -> AVE changes nothing
      {"E", "EADDRESS1", "MAIN ST APT 4", Padded("MAIN STREET 4"), 2},  // the removal counts
      {"E", "EADDRESS1", "APT", Padded(""), 1},
      {"E", "EADDRESS1", "  N  MAIN  ", Padded("NORTH MAIN"), 1},     // words joined by one blank
      {"E", "EADDRESS1", "st", Padded("st"), 0},                        // letter case counts
      {"P", "PCOMPANY", "  ACME CORP  ", Padded("ACME CORPORATION"), 1},
      {"P", "PCOMPANY", "ACME  CORP", "ACME  CORP", 0},                 // not found: trimmed, unpadded
      {"P", "PCOMPANY", "acme corp", "acme corp", 0},
      {"P", "PCOMPANY", "OLD NAME", Padded(""), 1},                     // //REMOVE removes too
      {"P", "PCOMPANY", "WIDE", Padded("MIDDLE  OF  ROAD"), 1},         // Standard trimmed, inner blanks kept
      {"P", "PCOMPANY", "ACME", "ACME", 0},                             // identity entry is not found
      {"Phrase", "PCOMPANY", "ACME CORP", Padded("ACME CORPORATION"), 1},
      // A mode that does not begin with P is element mode; the phrase scheme's keys still match.
      {"X", "PCOMPANY", "ACME CORP LTD", Padded("ACME CORPORATION LTD"), 1},
      // A scheme that is not loaded changes nothing.
      {"P", "PNOTHERE", " A  B ", "A  B", 0},
      {"E", "ENOTHERE", " A  B ", Padded("A B"), 0},
      {"E", nullptr, "A", Padded("A"), 0},
      // Nothing to standardize.
      {"E", "EADDRESS1", "", "", 0},
      {"P", "PCOMPANY", "    ", "", 0},
      {"E", "EADDRESS1", nullptr, "", 0},
      {nullptr, "EADDRESS1", "MAIN ST", Padded("MAIN STREET"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode ? c.mode : "NULL") + " '" + (c.text ? c.text : "NULL") + "'");
    int count = 0;
    EXPECT_EQ(Run(c.mode, c.scheme, c.text, &count), c.out);
    EXPECT_EQ(count, c.count);
  }
}

TEST_F(StandardizeTest, LongestRunWinsAndReplacementsDoNotFeedLookups) {
  WriteScheme("ELONG", {{"A", "X"}, {"A B", "A B C"}, {"A B C", "Q"}, {"C", "D"}, {"B", "A"}});
  QZAllocateMemory(1);
  ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "ELONG"), 0);
  int count = 0;
  // At A the longest changing run is A B C; nothing is looked up again in its Standard.
  EXPECT_EQ(Run("E", "ELONG", "A B C C", &count), Padded("Q D"));
  EXPECT_EQ(count, 2);
  // A B -> A B C is appended unchanged, and B -> A does not make a new A.
  EXPECT_EQ(Run("E", "ELONG", "A B B", &count), Padded("A B C A"));
  EXPECT_EQ(count, 2);
}

TEST_F(StandardizeTest, DuplicateKeysGiveTheLookupsEntry) {
  // Both modes take, among equal keys, the entry that the lookup meets.
  WriteScheme("EDUP", {{"ST", "SAINT"}, {"ST", "STREET"}, {"ST", "STATE"}, {"MAIN ST", "MAIN STREET"},
                       {"ST LOUIS", "SAINT LOUIS"}, {"STE", "SUITE"},
                       {"ST\tX", "TABBED"}, {"ST\x01", "LOW"}});  // these sort between ST and ST LOUIS
  QZAllocateMemory(1);
  ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "EDUP"), 0);
  char looked[QZ_SCHEME_RESULT_SIZE] = "ST";
  ASSERT_EQ(change::LookupScheme(looked, "EDUP"), 0);
  int count = 0;
  EXPECT_EQ(Run("E", "EDUP", "ST", &count), Padded(looked));
  EXPECT_EQ(Run("E", "EDUP", "1 ST LOUIS ST STE", &count), Padded(std::string("1 SAINT LOUIS ") + looked + " SUITE"));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Run("P", "EDUP", "ST", &count), Padded(looked));
  EXPECT_EQ(Run("E", "EDUP", "ST\tX ST LOUIS", &count), Padded("TABBED SAINT LOUIS"));
  EXPECT_EQ(count, 2);
}

TEST_F(StandardizeTest, OutputNeverPassesItsBuffer) {
  // Standards far longer than the output, in both modes; the input is cut at 254 characters.
  const std::string huge(1000, 'L');
  WriteScheme("EGROW", {{"W", huge}, {"V", "VERY LONG STANDARD TEXT"}});
  WriteScheme("PGROW", {{std::string(254, 'K'), huge}});
  QZAllocateMemory(2);
  ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "EGROW"), 0);
  ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PGROW"), 0);
  int count = 0;
  EXPECT_EQ(Run("E", "EGROW", "W W W", &count), huge.substr(0, 254));
  EXPECT_EQ(count, 3);
  std::string many;
  for (int i = 0; i < 30; ++i) many += "V ";
  EXPECT_EQ(Run("E", "EGROW", many.c_str(), &count).size(), 254u);
  EXPECT_EQ(count, 30);
  // Only the first 254 characters of a value are read: the key matches the cut value.
  EXPECT_EQ(Run("P", "PGROW", (std::string(254, 'K') + "TAIL").c_str(), &count), huge.substr(0, 254));
  EXPECT_EQ(count, 1);

  char text[QZ_SCHEME_RESULT_SIZE] = "W";
  EXPECT_EQ(change::LookupScheme(text, "EGROW"), 0);
  EXPECT_EQ(std::string(text), huge.substr(0, 254));
}

TEST_F(StandardizeTest, WordsAfterTheThirtiethAreKept) {
  // The value is written back to the contact, so no word may be lost; only the first 30 words
  // take part in lookups.
  std::string text, expected;
  for (int i = 0; i < 30; ++i) text += "W" + std::to_string(i) + " ";
  expected = text;
  text += "ST  APT   ST";
  expected += "ST APT ST";
  int count = 0;
  EXPECT_EQ(Run("E", "EADDRESS1", ("ST " + text).c_str(), &count), Padded("STREET " + expected));
  EXPECT_EQ(count, 1);
}

TEST_F(StandardizeTest, NullOutputAndCount) {
  int count = 5;
  EXPECT_EQ(QZStandardizeScheme("E", "EADDRESS1", "ST", nullptr, &count), 0);
  EXPECT_EQ(count, 0);
  char out[QZ_SCHEME_RESULT_SIZE];
  EXPECT_EQ(QZStandardizeScheme("E", "EADDRESS1", "ST", out, nullptr), 0);
  EXPECT_EQ(std::string(out), Padded("STREET"));
}

TEST_F(StandardizeTest, LookupSchemeResults) {
  char text[QZ_SCHEME_RESULT_SIZE] = "N MAIN";
  EXPECT_EQ(change::LookupScheme(text, "EADDRESS1"), 0);
  EXPECT_STREQ(text, "NORTH MAIN");
  std::strcpy(text, "APT");
  EXPECT_EQ(change::LookupScheme(text, "EADDRESS1"), 0);
  EXPECT_STREQ(text, "");
  std::strcpy(text, "AVE");
  EXPECT_EQ(change::LookupScheme(text, "EADDRESS1"), 1);
  EXPECT_STREQ(text, "AVE");
  std::strcpy(text, "ROAD");
  EXPECT_EQ(change::LookupScheme(text, "EADDRESS1"), 1);
  EXPECT_EQ(change::LookupScheme(text, "eaddress1"), -100);
  EXPECT_EQ(change::LookupScheme(nullptr, "EADDRESS1"), 1);
}

TEST_F(StandardizeTest, EmptySchemeFindsNothingAndUnloadEndsLookups) {
  WriteRaw("EEMPTY", "");
  QZAllocateMemory(1);
  ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "EEMPTY"), 0);
  int count = 0;
  EXPECT_EQ(Run("E", "EEMPTY", "ST", &count), Padded("ST"));
  EXPECT_EQ(count, 0);
  QZUnLoadSchemeLibraries();
  EXPECT_EQ(Run("E", "EADDRESS1", "ST", &count), Padded("ST"));
  EXPECT_EQ(count, 0);
}

TEST_F(StandardizeTest, SchemeWrittenInTheDocumentedFormatRoundTrips) {
  // Every pair of a file written by the header's rules comes back as its own replacement,
  // whatever its bytes (Windows-1252 letters, punctuation, inner blanks) and order.
  change_test::Pairs pairs = {{"Z\xFCrich", "ZURICH"},     {"st. louis", "SAINT LOUIS"}, {"N.Y.", "NEW YORK"},
                              {"a  b", "A B"},             {"\"Q\"", "//Remove"},         {"Bs As", "Buenos Aires"},
                              {"M\xFCnchen", "Munich"},    {"x", ""}};
  WriteScheme("PCITY", pairs);
  QZAllocateMemory(1);
  ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PCITY"), 0);
  for (const auto& [data, standard] : pairs) {
    SCOPED_TRACE(data);
    int count = 0;
    const std::string expected = standard == QZ_SCHEME_REMOVE ? "" : standard;
    EXPECT_EQ(Run("P", "PCITY", data.c_str(), &count), Padded(expected));
    EXPECT_EQ(count, 1);
  }
}
