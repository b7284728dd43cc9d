/*
 * Drives libstandardize through its C exports against throw-away folders of table files. Each
 * folder holds all 16 files, scrambled as the store reads them. The fixture unloads after each
 * test so the process-wide store starts empty. The cases cover the fallback to prepared text, load
 * failure codes, the 30-word lookup limit, the 254-character output limit, longest-phrase address
 * matching, date and phone layouts, name rebuilding, and the shipped kit tables under KIT_DIR.
 */
#include "standardize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tables/scramble.h"

namespace fs = std::filesystem;

namespace {

// These are the same 16 names as the library's load list. Every one is written, so a load fails
// only when a test removes a file.
const char* const kTables[] = {"LEXKB13", "LEXKB7",  "LEXKB8",  "LEXKB9",  "LEXKB4",  "LEXKB6",
                               "LEXKB2",  "LEXKB3",  "LEXKB15", "LEXKB12", "LEXKB10", "LEXKB17",
                               "LEXKB11", "LEXKB5",  "LEXKB14", "LEXKB1"};

using Entries = std::vector<std::pair<std::string, std::string>>;

// A folder with all 16 table files; those given here hold their entries, the rest none.
class TableFolder {
 public:
  // The process id and a shared counter make each folder unique, so two folders in one test, as in
  // CustomTriesTheWholeTextFirst, never collide. Tables the test does not name are still written,
  // with a count of 0.
  explicit TableFolder(const std::map<std::string, Entries>& content) {
    dir_ = fs::temp_directory_path() / ("standardize_test_" + std::to_string(::getpid()) + "_" + std::to_string(next_++));
    fs::create_directories(dir_);
    for (const char* name : kTables) {
      auto it = content.find(name);
      // The five key-only tables get no value lines, matching the KeyOnly rows of the library's
      // load list.
      Write(name, it == content.end() ? Entries{} : it->second, name == std::string("LEXKB2") ||
                                                                    name == std::string("LEXKB1") ||
                                                                    name == std::string("LEXKB10") ||
                                                                    name == std::string("LEXKB11") ||
                                                                    name == std::string("LEXKB12"));
    }
  }
  ~TableFolder() { fs::remove_all(dir_); }
  std::string Folder() const { return dir_.string() + "/"; }
  void Remove(const char* name) { fs::remove(dir_ / (std::string(name) + ".DAT")); }

 private:
  void Write(const std::string& name, Entries entries, bool keyOnly) {
    // Entries are sorted by key before writing, so a test can list them in any order.
    std::sort(entries.begin(), entries.end());
    std::ofstream out(dir_ / (name + ".DAT"), std::ios::binary);
    out << entries.size() << "\r\n";
    auto put = [&](std::string s) {
      // Each line is scrambled in place over its whole length with the merge pair table before it
      // goes out; this is the form the store's entry reader takes.
      tables::ApplyPairs(tables::MergeCharPairs, s.data(), s.size());
      out << s << "\r\n";
    };
    for (auto& [k, v] : entries) {
      put(k);
      if (!keyOnly) put(v);
    }
  }
  fs::path dir_;
  // The counter is shared by all instances for the life of the test process.
  static inline int next_ = 0;
};

// Out is filled with '#' first, so an empty result shows the export really wrote a terminator, and
// the length check enforces the 254-character limit on every call.
std::string Call(int (*f)(const char*, char*), const char* text) {
  char out[512];
  std::fill(std::begin(out), std::end(out), '#');
  f(text, out);
  EXPECT_LE(std::string(out).size(), 254u);
  return out;
}

class StandardizeTest : public ::testing::Test {
 protected:
  // Unloading after each fixture test keeps tables from one test out of the next. The date and
  // phone tests use no tables and no fixture.
  void TearDown() override { QZUnLoadStandardsLibrary(); }
};

}  // namespace

TEST_F(StandardizeTest, TableStandardizers) {
  TableFolder folder({{"LEXKB7", {{"DR.", "DR"}}},
                      {"LEXKB14", {{"FT", "FORT"}, {"ST", "SAINT"}}},
                      {"LEXKB15", {{"NEW YORK", "NY"}}},
                      {"LEXKB3", {{"NY", "NEW YORK"}}},
                      {"LEXKB8", {{"JUNIOR", "JR"}}},
                      {"LEXKB9", {{"M.D.", "MD"}}}});
  ASSERT_EQ(QZLoadStandardsLibrary(folder.Folder().c_str()), 0);
  // Prefix looks up only the whole text, so "doctor  of", which is no key, comes back just
  // prepared. City replaces each word, so "ft   worth" gives FORT and WORTH.
  const struct { int (*f)(const char*, char*); const char* in; const char* out; } cases[] = {
      {QZStandardizePrefix, "  dr.  ", "DR"},
      {QZStandardizePrefix, "doctor  of", "DOCTOR OF"},
      {QZStandardizeCity, "ft   worth", "FORT WORTH"},
      {QZStandardizeCity, "st louis", "SAINT LOUIS"},
      {QZStandardizeState2Letter, "new   york", "NY"},
      {QZStandardizeStateWhole, "ny", "NEW YORK"},
      {QZStandardizeSuffix, "junior", "JR"},
      {QZStandardizeNameAppendage, "m.d.", "MD"},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.f, c.in), c.out) << c.in;
  // NULL, empty and blank inputs all give "", because Prepare clears out and reports nothing to
  // standardize.
  for (auto f : {QZStandardizePrefix, QZStandardizeCity, QZStandardizeCustom, QZStandardizeAddress,
                 QZStandardizeName, QZStandardizeState2Letter})
    for (const char* in : {static_cast<const char*>(nullptr), "", "   "}) EXPECT_EQ(Call(f, in), "");
}

TEST_F(StandardizeTest, CustomTriesTheWholeTextFirst) {
  {
    // "a  b" joins to "A B", which is a key, so the whole-text lookup gives Y and the single words
    // are never tried.
    TableFolder folder({{"LEXKB13", {{"AB", "X"}, {"A B", "Y"}}}});
    ASSERT_EQ(QZLoadStandardsLibrary(folder.Folder().c_str()), 0);
    EXPECT_EQ(Call(QZStandardizeCustom, "a  b"), "Y");
  }
  // "AB B" is no key, so each word is looked up on its own: AB becomes X and B becomes Z, giving
  // "X Z".
  TableFolder folder({{"LEXKB13", {{"AB", "X"}, {"B", "Z"}}}});
  ASSERT_EQ(QZLoadStandardsLibrary(folder.Folder().c_str()), 0);
  EXPECT_EQ(Call(QZStandardizeCustom, "ab b"), "X Z");
}

// Nothing is loaded here, so the lookups find nothing and the text is only trimmed, upper-cased
// and single-blanked.
TEST_F(StandardizeTest, WithoutTablesTheTextComesBackPrepared) {
  EXPECT_EQ(Call(QZStandardizeCity, " st   louis "), "ST LOUIS");
  EXPECT_EQ(Call(QZStandardizeCustom, "a  b"), "A B");
  char out[16] = "ABC";
  EXPECT_EQ(QZStandardizeCountry("anything", out), 0);
  EXPECT_STREQ(out, "ABC");
}

TEST_F(StandardizeTest, LoadFailureCodesAndSecondLoad) {
  // This folder keeps all its files, for the successful double load at the end.
  TableFolder folder({});
  const struct { const char* missing; int code; } cases[] = {
      {"LEXKB13", -160}, {"LEXKB2", -105}, {"LEXKB17", -180}, {"LEXKB1", -100}, {"LEXKB3", -110}};
  for (const auto& c : cases) {
    // Each partial folder lacks exactly one file, so the code returned must be that file's own
    // code from the load list.
    TableFolder partial({});
    partial.Remove(c.missing);
    EXPECT_EQ(QZLoadStandardsLibrary(partial.Folder().c_str()), c.code) << c.missing;
    QZUnLoadStandardsLibrary();
  }
  // With no usable folder the first listed table, LEXKB13, is the first that cannot be opened,
  // giving -160.
  EXPECT_EQ(QZLoadStandardsLibrary(""), -160);
  EXPECT_EQ(QZLoadStandardsLibrary(nullptr), -160);
  EXPECT_EQ(QZLoadStandardsLibrary(folder.Folder().c_str()), 0);
  EXPECT_EQ(QZLoadStandardsLibrary(folder.Folder().c_str()), 0);  // on top of the first
  EXPECT_EQ(QZUnLoadStandardsLibrary(), 0);
  EXPECT_EQ(QZUnLoadStandardsLibrary(), 0);
}

TEST_F(StandardizeTest, WordsAfterTheThirtiethAreKept) {
  TableFolder folder({{"LEXKB14", {{"ST", "SAINT"}}}, {"LEXKB13", {{"B", "Z"}}}});
  ASSERT_EQ(QZLoadStandardsLibrary(folder.Folder().c_str()), 0);
  std::string text, expected;
  for (int i = 1; i <= 33; ++i) {
    // Words are joined by two blanks. Word 31 is "st", which LEXKB14 maps to SAINT, but it lies
    // past the 30th word, so it must stay ST.
    text += (i == 1 ? "" : "  ") + std::string(i == 31 ? "st" : "w" + std::to_string(i));
    expected += (i == 1 ? "" : " ") + std::string(i == 31 ? "ST" : "W" + std::to_string(i));
  }
  // Only the first 30 words take part in the lookups; the rest stays as it stood.
  EXPECT_EQ(Call(QZStandardizeCity, text.c_str()), expected);
  // Address takes the first 30 words through the phrase search and must still append words 31 to
  // 33 as they stood.
  EXPECT_EQ(Call(QZStandardizeAddress, text.c_str()), expected);
  EXPECT_EQ(Call(QZStandardizePrefix, text.c_str()), expected);
}

TEST_F(StandardizeTest, OutputNeverPassesTheLimit) {
  const std::string longValue(200, 'V');
  // Key A maps to 200 V's. City and Custom replace each word, and Address falls back to
  // single-word phrases, so the result is far past 254 characters and is cut.
  TableFolder folder({{"LEXKB14", {{"A", longValue}}}, {"LEXKB13", {{"A", longValue}}}, {"LEXKB5", {{"A", longValue}}}});
  ASSERT_EQ(QZLoadStandardsLibrary(folder.Folder().c_str()), 0);
  // The text holds 33 words, more than the 30 that take part in the lookups.
  const std::string manyA = "a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a";
  for (auto f : {QZStandardizeCity, QZStandardizeCustom, QZStandardizeAddress}) {
    char out[300];
    std::fill(std::begin(out), std::end(out), '#');
    f(manyA.c_str(), out);
    EXPECT_EQ(std::string(out).size(), 254u);
    // The '#' at index 255 proves that no more than 255 bytes were written.
    EXPECT_EQ(out[255], '#');
  }
  char out[300];
  std::fill(std::begin(out), std::end(out), '#');
  // Type 5 keeps a third group longer than two digits whole, so "01/02/" plus 250 nines makes 256
  // characters, cut to 254.
  QZStandardizeDate(5, ("1/2/" + std::string(250, '9')).c_str(), out);
  EXPECT_EQ(std::string(out).size(), 254u);
  EXPECT_EQ(out[255], '#');
}

TEST_F(StandardizeTest, AddressPhrasesLongestFirstAndKeptPhrases) {
  // "12 north  east street" finds no match from "12" onward. From "NORTH", the longest phrase that
  // matches is "NORTH EAST", which becomes NE. "STREET" is then a single word and falls back to
  // ST.
  TableFolder folder({{"LEXKB5", {{"NORTH", "N"}, {"NORTH EAST", "NE"}, {"STREET", "ST"}, {"PO BOX 5", "PO BOX 5"},
                                  {"MOUNT", "MT"}}},
                      {"LEXKB1", {{"MOUNT SAINT HELENS", ""}, {"STREET", ""}}},
                      {"LEXKB14", {{"SAINT", "ST"}}}});
  ASSERT_EQ(QZLoadStandardsLibrary(folder.Folder().c_str()), 0);
  const struct { const char* in; const char* out; } cases[] = {
      {"12 north  east street", "12 NE ST"},
      {"12 north main street", "12 N MAIN ST"},
      {"po box 5", "PO BOX 5"},
      {"1 mount saint helens way", "1 MOUNT ST HELENS WAY"},
      {"street", "ST"},  // a single word is never looked up in the kept list
  };
  for (const auto& c : cases) EXPECT_EQ(Call(QZStandardizeAddress, c.in), c.out) << c.in;
}

TEST(StandardizeDate, RewritesByType) {
  // With type 5, "10" is not above 10 and so gets "20", while "11" gets "19". Text after the third
  // group, such as a time, is dropped. With fewer than three groups the text comes back prepared.
  const struct { int type; const char* in; const char* out; } cases[] = {
      {1, "5/6/2005", "05/06/05"}, {2, "5/6/2005", "05-06-05"}, {5, "5/6/2005", "05/06/2005"},
      {6, "5/6/2005", "05-06-2005"}, {3, "05/06/2005", "5/6/05"}, {4, "05/06/2005", "5-6-05"},
      {5, "5/6/98", "05/06/1998"}, {5, "5/6/10", "05/06/2010"}, {5, "5/6/11", "05/06/1911"},
      {5, "5/6/00", "05/06/2000"}, {7, "05.06.98", "5/6/1998"}, {8, "05.06.98", "5-6-1998"},
      {1, "2005-06-05", "2005/06/05"}, {1, "5/6/7", "05/06/7"}, {1, "12/25/2005 10:30", "12/25/05"},
      {1, "jan 5, 2005", "JAN 5, 2005"}, {1, "5/6", "5/6"}, {1, "5/6/", "5/6/"}, {3, "0/5/2005", "/5/05"},
      {9, "5/6/2005", "5/6/2005"}, {0, " x ", "X"},
  };
  for (const auto& c : cases) {
    char out[300];
    EXPECT_EQ(QZStandardizeDate(c.type, c.in, out), 0);
    EXPECT_STREQ(out, c.out) << c.type << " " << c.in;
  }
}

// "1 (800) 555-1212" has eleven digits starting with 1. The 1 is dropped, leaving ten digits in
// the type's layout.
TEST(StandardizePhone, FormatsTenAndSevenDigits) {
  // With type 4 and an empty input the result is 400, because the type check comes before the
  // empty-input return. A five-digit "555-12" gives 400 and leaves the prepared text in out.
  const struct { int type; const char* in; int result; const char* out; } cases[] = {
      {1, "1 (800) 555-1212", 0, "(800)-555-1212"}, {2, "1 (800) 555-1212", 0, "800-555-1212"},
      {3, "1 (800) 555-1212", 0, "800.555.1212"},   {3, "555 1212", 0, "555.1212"},
      {1, "555 1212", 0, "555-1212"},               {2, "0 800 555 1212", 0, "800-555-1212"},
      {1, "555-12", 400, "555-12"},                 {4, "800 555 1212", 400, "800 555 1212"},
      {4, "", 400, ""},                             {1, "", 0, ""},
      // Eleven digits that do not begin with a trunk or country prefix are no phone number.
      {1, "7 800 555 1212", 400, "7 800 555 1212"}, {1, "ext 5", 400, "EXT 5"},
  };
  for (const auto& c : cases) {
    char out[300];
    EXPECT_EQ(QZStandardizePhone(c.type, c.in, out), c.result) << c.in;
    EXPECT_STREQ(out, c.out) << c.type << " " << c.in;
  }
  char out[8] = "x";
  // A NULL input returns 0 with out emptied by Prepare.
  EXPECT_EQ(QZStandardizePhone(1, nullptr, out), 0);
  EXPECT_STREQ(out, "");
}

TEST_F(StandardizeTest, NamesAreParsedAndRebuiltInOrder) {
  // LEXKB10 and LEXKB12 are key-only tables in the parser's table list. The parts come back in the
  // order prefix, first, middle, last, suffix, appendage, so "smith,  john" becomes "JOHN SMITH".
  TableFolder folder({{"LEXKB7", {{"DR.", "DR"}, {"DR", "DR"}}},
                      {"LEXKB8", {{"JR", "JR"}, {"JR.", "JR"}}},
                      {"LEXKB9", {{"PH.D.", "PHD"}, {"PHD", "PHD"}}},
                      {"LEXKB10", {{"JOHN", ""}, {"MARY", ""}}},
                      {"LEXKB12", {{"SMITH", ""}}}});
  ASSERT_EQ(QZLoadStandardsLibrary(folder.Folder().c_str()), 0);
  const struct { const char* in; const char* out; } cases[] = {
      {"smith,  john", "JOHN SMITH"},
      {"john   smith   jr", "JOHN SMITH JR"},
      {"dr.  john smith ph.d.", "DR JOHN SMITH PHD"},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(QZStandardizeName, c.in), c.out) << c.in;
}

TEST_F(StandardizeTest, KitTablesLoadAndStandardize) {
  // KIT_DIR is the shipped kit folder, so the results below depend on the real tables.
  ASSERT_EQ(QZLoadStandardsLibrary(KIT_DIR "/Lib/"), 0);
  EXPECT_EQ(Call(QZStandardizePrefix, "dr."), "DR");
  EXPECT_EQ(Call(QZStandardizeStateWhole, "tx"), "TEXAS");
  EXPECT_EQ(Call(QZStandardizeState2Letter, "texas"), "TX");
  EXPECT_EQ(Call(QZStandardizeCustom, "vp  sales"), "VICE PRESIDENT SALES");
  // Only the prefix, suffix and appendage go through tables, so the middle initial keeps its
  // period.
  EXPECT_EQ(Call(QZStandardizeName, "Dr. John A. Smith Jr."), "DR JOHN A. SMITH JR");
}

// The kit's address, city, state and custom tables: postal standard forms of street types,
// directions and unit designators, written out, abbreviated or with periods, plural or not; state
// names and abbreviations; job titles with or without periods.
TEST_F(StandardizeTest, KitTablesGiveThePostalStandardForms) {
  ASSERT_EQ(QZLoadStandardsLibrary(KIT_DIR "/Lib/"), 0);
  const struct {
    int (*f)(const char*, char*);
    const char* in;
    const char* out;
  } cases[] = {
      {QZStandardizeAddress, "88 north elm street apt 4", "88 N ELM ST APT 4"},
      {QZStandardizeAddress, "5 s. state ave.", "5 S STATE AVE"},
      {QZStandardizeAddress, "1 Northwest Park Boulevard Suite 9", "1 NW PARK BLVD STE 9"},
      {QZStandardizeAddress, "200 North East Broad Street Floor 3", "200 NE BROAD ST FL 3"},
      {QZStandardizeAddress, "200 N.E. Broad St. Fl. 3", "200 NE BROAD ST FL 3"},
      {QZStandardizeAddress, "12 Oak Rd. Apartment 4B", "12 OAK RD APT 4B"},
      {QZStandardizeAddress, "7 w pine lane room 12", "7 W PINE LN RM 12"},
      {QZStandardizeAddress, "40 Elm Pkwy Bldg. 2 Suites 100", "40 ELM PKWY BLDG 2 STE 100"},
      {QZStandardizeAddress, "10 Main St #4", "10 MAIN ST #4"},
      {QZStandardizeAddress, "1 Main St. Apt No. 5", "1 MAIN ST APT NO. 5"},  // a number sign, not North
      {QZStandardizeAddress, "P.O. Box 12", "PO BOX 12"},
      {QZStandardizeAddress, "rural route 2 box 15", "RR 2 BOX 15"},
      {QZStandardizeAddress, "9 Lake View Dr", "9 LAKE VIEW DR"},  // name-like words stay
      {QZStandardizeCity, "n. little rock", "N LITTLE ROCK"},
      {QZStandardizeCity, "st. louis", "ST LOUIS"},
      {QZStandardizeCity, "Fort Worth", "FT WORTH"},
      {QZStandardizeStateWhole, "n.y.", "NEW YORK"},
      {QZStandardizeStateWhole, "Calif.", "CALIFORNIA"},
      {QZStandardizeStateWhole, "Qu\xe9" "bec", "QUEBEC"},
      {QZStandardizeStateWhole, "nfld", "NEWFOUNDLAND AND LABRADOR"},
      {QZStandardizeState2Letter, "N.Y.", "NY"},
      {QZStandardizeState2Letter, "british columbia", "BC"},
      {QZStandardizeCustom, "asst. dir.", "ASSISTANT DIRECTOR"},
      {QZStandardizeCustom, "v.p.", "VICE PRESIDENT"},
      {QZStandardizeCustom, "admin asst", "ADMINISTRATIVE ASSISTANT"},
      {QZStandardizeCustom, "cust svc mgr", "CUSTOMER SERVICE MANAGER"},
  };
  // Each case names its export, so one table's mistake shows up against its own input text.
  for (const auto& c : cases) EXPECT_EQ(Call(c.f, c.in), c.out) << c.in;
}
