// Cluster keys, the cleaner and phonetic rules behind them, the loads and the scrambler export.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cluster_key.h"
#include "grouptag.h"
#include "tables/scramble.h"

using namespace grouptag;
namespace fs = std::filesystem;

namespace {

class ClusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("grouptag_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    folder_ = dir_.string() + "/";
  }
  void TearDown() override {
    QZUnLoadSzClusterLibrary();
    fs::remove_all(dir_);
  }

  // Writes a table file as the vocabulary writer does: a count line, then every line
  // scrambled with the merge pairs, each ending in CR LF.
  void WriteTable(const char* file, const std::vector<std::string>& lines, int count) {
    std::ofstream out(dir_ / file, std::ios::binary);
    out << count << "\r\n";
    for (std::string line : lines) {
      tables::ApplyPairs(tables::MergeCharPairs, line.data(), line.size());
      out << line << "\r\n";
    }
  }

  // The noise-word set that the key examples assume, and no replacements.
  void LoadExampleTables() {
    WriteTable(QZ_CLUSTER_NOISE_TABLE, {"A", "B", "C", "CO", "INC", "J", "R", "THE"}, 8);
    WriteTable(QZ_CLUSTER_REPLACE_TABLE, {}, 0);
    ASSERT_EQ(QZLoadSzClusterLibrary(folder_.c_str()), 0);
  }

  fs::path dir_;
  std::string folder_;
};

// The key of text, checked to be exactly 15 characters and a terminator in a guarded buffer.
std::string Key(const char* text) {
  char out[QZ_CLUSTER_KEY_SIZE + 8];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(QZGenSzClusterMatchCode(text, out), 0);
  for (size_t i = QZ_CLUSTER_KEY_SIZE; i < sizeof out; ++i) EXPECT_EQ(out[i], '#') << "written past 16 bytes";
  EXPECT_EQ(std::strlen(out), 15u);
  return out;
}

std::string Padded(const std::string& key) { return key + std::string(15 - key.size(), ' '); }

}  // namespace

TEST_F(ClusterTest, KeyExamples) {
  LoadExampleTables();
  struct Case {
    const char* text;
    std::string key;
  } cases[] = {
      {"Smith", Padded("SSMTH")},
      {"Smythe", Padded("SSMYTH")},
      {"Anderson", Padded("ANDRSN")},
      {"Anna", Padded("AN")},
      {"Schmidt", Padded("SSHMDT")},       // SCH at the start becomes SHH
      {"McDonald", Padded("MMCDNLD")},     // a C before D stays C
      {"Zebra Co", Padded("ZSBR")},        // first character before Z becomes S; CO dropped
      {"O'Neil & Sons", Padded("O'NLSNS")},
      {"J R R Tolkien", Padded("JJRTLKN")},  // the initial before a longer word is dropped
      {"A B C", Padded("ABC")},
      {"The A Team", Padded("TTM")},
      {"Inc.", Padded("")},                // every word a noise word
      {"--&--", "ZZZZZZZZZZZZZZZ"},
      {"   ", "$$$$$$$$$$$$$$$"},
      {"", "$$$$$$$$$$$$$$$"},
      {nullptr, "$$$$$$$$$$$$$$$"},
      {"\t", "ZZZZZZZZZZZZZZZ"},            // a control character is blanked by the cleaner
      {"  smith  ", Padded("SSMTH")},
      {"Anderssen Andersen Anderson", "ANDRSNNDRSNNDRS"},  // cut after 15
      {"Phillips Knack", Padded("PFLPSNK")},   // doubled letters squeeze across words
      {"M\xFCller", Padded("MM\xFCLR")},   // high bytes pass unchanged and are no vowels
      {"Co A", Padded("A")},                 // a last noise initial stays; its vowel is squeezed
      {"X Co", Padded("XX")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "NULL");
    EXPECT_EQ(Key(c.text), c.key);
  }
}

TEST_F(ClusterTest, LongInputIsReadToItsFirst254Characters) {
  LoadExampleTables();
  std::string text = "SMITH" + std::string(249, ' ') + "JONES";  // JONES starts at 255
  EXPECT_EQ(Key(text.c_str()), Padded("SSMTH"));
  EXPECT_EQ(Key(std::string(5000, 'B').c_str()), Padded("BB"));
}

TEST_F(ClusterTest, WithoutTablesNothingIsDroppedOrReplaced) {
  QZUnLoadSzClusterLibrary();
  EXPECT_EQ(Key("The A Team"), Padded("TTHTM"));
  EXPECT_EQ(FindClusterNoiseWord("THE"), -100);
}

TEST_F(ClusterTest, ReplacementsComeBeforeRewriting) {
  WriteTable(QZ_CLUSTER_NOISE_TABLE, {"INC"}, 1);
  WriteTable(QZ_CLUSTER_REPLACE_TABLE, {"BOB", "ROBERT", "INC", "INCORPORATED", "ST", "SAINT", "X", ""}, 4);
  ASSERT_EQ(QZLoadSzClusterLibrary(folder_.c_str()), 0);
  EXPECT_EQ(Key("Bob Smith"), Key("Robert Smith"));
  EXPECT_EQ(Key("Bob Smith"), Padded("RRBRTSMTH"));
  EXPECT_EQ(Key("St Louis Inc"), Padded("SSNTLS"));  // noise words are never replaced
  EXPECT_EQ(Key("X Y"), Padded("YY"));            // a word replaced by "" is gone
  EXPECT_EQ(Key("X"), Padded(""));
}

TEST_F(ClusterTest, LoadResults) {
  // No tables at all, an empty or NULL folder: the noise table's code, nothing loaded.
  EXPECT_EQ(QZLoadSzClusterLibrary(folder_.c_str()), QZ_CLUSTER_NO_NOISE_TABLE);
  EXPECT_EQ(QZLoadSzClusterLibrary(""), QZ_CLUSTER_NO_NOISE_TABLE);
  EXPECT_EQ(QZLoadSzClusterLibrary(nullptr), QZ_CLUSTER_NO_NOISE_TABLE);
  EXPECT_EQ(Tables().SlotsInUse(), 0);

  // The noise table alone: the replacement table's code; the noise words stay loaded.
  WriteTable(QZ_CLUSTER_NOISE_TABLE, {"CO", "THE"}, 2);
  EXPECT_EQ(QZLoadSzClusterLibrary(folder_.c_str()), QZ_CLUSTER_NO_REPLACE_TABLE);
  EXPECT_EQ(FindClusterNoiseWord("THE"), 1);
  EXPECT_EQ(Key("The Zoo"), Padded("ZS"));

  // Both: 0. A second load without an unload starts afresh.
  WriteTable(QZ_CLUSTER_REPLACE_TABLE, {"ZOO", "ZOOLOGICAL"}, 1);
  EXPECT_EQ(QZLoadSzClusterLibrary(folder_.c_str()), 0);
  EXPECT_EQ(QZLoadSzClusterLibrary(folder_.c_str()), 0);
  EXPECT_EQ(Tables().SlotsInUse(), 2);
  EXPECT_EQ(FindClusterNoiseWord("CO"), 0);
  EXPECT_EQ(FindClusterNoiseWord("ZOO"), -1);

  // An empty table file counts as loaded and is simply absent.
  std::ofstream(dir_ / QZ_CLUSTER_NOISE_TABLE, std::ios::binary | std::ios::trunc).close();
  EXPECT_EQ(QZLoadSzClusterLibrary(folder_.c_str()), 0);
  EXPECT_EQ(FindClusterNoiseWord("THE"), -100);
  EXPECT_EQ(Key("The Zoo"), Padded("TTHSLGKL"));

  EXPECT_EQ(QZUnLoadSzClusterLibrary(), 0);
  EXPECT_EQ(QZUnLoadSzClusterLibrary(), 0);
  EXPECT_EQ(Tables().SlotsInUse(), 0);
}

TEST_F(ClusterTest, KitTablesLoadAndClusterVariants) {
  // The tables the build writes beside the programs.
  ASSERT_EQ(QZLoadSzClusterLibrary(KIT_DIR "/bin/"), 0);
  const std::pair<const char*, const char*> same[] = {
      {"Bob Smith", "Robert Smith"},
      {"Acme Manufacturing Co.", "ACME MFG, Inc."},
      {"1st National Bank", "First National Bank"},
      {"123 Main St.", "123 Main Street"},
      {"Smith & Sons, Ltd.", "Smith and Sons Limited"},
  };
  for (const auto& [a, b] : same) EXPECT_EQ(Key(a), Key(b)) << a << " / " << b;
  EXPECT_NE(Key("Smith"), Key("Jones"));
}

TEST(PhoneticRewriteForCluster, Rules) {
  struct Case {
    const char* word;
    const char* rewritten;
  } cases[] = {
      {"PHIL", "FFIL"},     {"ASH", "ACH"},       {"SHAW", "SHAW"},     {"ZOO", "SOO"},
      {"GONZALEZ", "GONSALES"}, {"KNOX", "NNOX"}, {"JACKSON", "JAKKSON"}, {"DICKS", "DIKKS"},
      {"SCHMIDT", "SHHMIDT"}, {"BASCHE", "BACCHE"}, {"LAMB", "LAMM"},   {"CINDY", "SINDY"},
      {"CECIL", "SESIL"},   {"COCA", "KOKA"},     {"CURT", "KURT"},     {"PAUL", "POWL"},
      {"QUINCY", "KWINCY"}, {"MCDONALD", "MCDONALD"}, {"C", "C"},      {"NOAH", "NOAH"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char word[256];
    std::strcpy(word, c.word);
    PhoneticRewriteForCluster(word);
    EXPECT_STREQ(word, c.rewritten) << c.word;
  }
}

TEST(CleanPunctuationForCluster, BlanksInPlaceKeepingLength) {
  char text[64] = "O'NEIL-SMITH & CO. (#1) \x01+`|\xE9";
  CleanPunctuationForCluster(text);
  EXPECT_STREQ(text, "O'NEIL SMITH & CO    1   +`|\xE9");
  std::string longText(300, 'A');
  CleanPunctuationForCluster(longText.data());
  EXPECT_EQ(std::strlen(longText.c_str()), 254u);
}

TEST(QZMergeCrypt, WritesExactlyItsInputAndRestoresIt) {
  char out[32];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(QZMergeCrypt("Hello World 2024", out), 0);
  EXPECT_EQ(std::strlen(out), 16u);
  EXPECT_EQ(out[17], '#');  // 16 characters and the terminator, nothing more
  EXPECT_STRNE(out, "Hello World 2024");
  char back[32];
  QZMergeCrypt(out, back);
  EXPECT_STREQ(back, "Hello World 2024");
  // In place, NULLs, and independence from the key generator.
  char text[] = "abc \xE9\r\n";
  QZMergeCrypt(text, text);
  EXPECT_STREQ(text, "abc~\xE9\r\n");  // lower case, high bytes and line ends stand in no pair
  EXPECT_EQ(QZMergeCrypt(nullptr, out), 0);
  EXPECT_EQ(QZMergeCrypt("A", nullptr), 0);
  EXPECT_EQ(QZGenSzClusterMatchCode("A", nullptr), 0);
}

TEST(ReadMergeCryptEntry, LineEnds) {
  // A CR LF line end reads as a line feed and is removed; a stray CR before it stays.
  const fs::path file = fs::temp_directory_path() / ("grouptag_entry_" + std::to_string(::getpid()));
  std::string key = "KEY", value = "VAL";
  tables::ApplyPairs(tables::MergeCharPairs, key.data(), key.size());
  tables::ApplyPairs(tables::MergeCharPairs, value.data(), value.size());
  std::ofstream(file, std::ios::binary) << key << "\r\n" << value << "\r\r\n" << key;
  std::FILE* f = std::fopen(file.c_str(), "rb");
  tables::LineReader reader(f);
  std::string k, v;
  ASSERT_EQ(tables::ReadMergeCryptEntry(reader, k, v, tables::KeyValue), 0);
  EXPECT_EQ(k, "KEY");
  EXPECT_EQ(v, "VAL\r");
  ASSERT_EQ(tables::ReadMergeCryptEntry(reader, k, v, tables::KeyOnly), 0);
  EXPECT_EQ(k, "KEY");  // the last line without a line end keeps every character
  EXPECT_EQ(v, "");
  EXPECT_EQ(tables::ReadMergeCryptEntry(reader, k, v, tables::KeyOnly), 1);
  std::fclose(f);
  fs::remove(file);
}
