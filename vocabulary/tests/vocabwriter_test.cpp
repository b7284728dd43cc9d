#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tables/table_store.h"

namespace fs = std::filesystem;

namespace {

class VocabWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vocabwriter_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the writer on `source`; returns its exit status and what it said.
  int Write(const std::string& source, const std::string& flags, std::string* said = nullptr) {
    std::ofstream(dir_ / "src.txt", std::ios::binary) << source;
    const fs::path err = dir_ / "err.txt";
    const std::string cmd = std::string(VOCABWRITER) + " " + flags + " --out " + (dir_ / "out.dat").string() + " " +
                            (dir_ / "src.txt").string() + " 2>" + err.string();
    const int status = std::system(cmd.c_str());
    if (said != nullptr) {
      std::stringstream s;
      s << std::ifstream(err).rdbuf();
      *said = s.str();
    }
    return status;
  }

  fs::path dir_;
};

}  // namespace

TEST_F(VocabWriterTest, WritesSortedScrambledTablesThatTheStoreReadsBack) {
  ASSERT_EQ(Write("ZULU\tZ\n## a comment\n\nALPHA\tA\n\xc3\x89" "COLE\tE\nAL\t\n", "--pairs match --mode keyvalue"), 0);
  std::stringstream raw;
  raw << std::ifstream(dir_ / "out.dat", std::ios::binary).rdbuf();
  EXPECT_EQ(raw.str().substr(0, 3), "4\r\n");
  EXPECT_EQ(raw.str().find("ALPHA"), std::string::npos);  // scrambled

  tables::TableSet set(".dat", tables::ReadTableEntry);
  set.AllocateTableSlots(1);
  ASSERT_EQ(set.LoadTable((dir_.string() + "/").c_str(), "out", tables::KeyValue), 0);
  const auto& e = set.Slot(0).entries;
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].key, "AL");
  EXPECT_EQ(e[0].value, "");
  EXPECT_EQ(e[1].key, "ALPHA");
  EXPECT_EQ(e[2].key, "ZULU");
  EXPECT_EQ(e[3].key, "\xc9" "COLE");  // byte 201 sorts after Z
}

TEST_F(VocabWriterTest, GroupsMapEveryVariantToTheFirstWord) {
  ASSERT_EQ(Write("ST|STREET|STR\nAVE|AVENUE|AV\n", "--pairs merge --mode keyvalue --groups"), 0);
  tables::TableSet set(".dat", tables::ReadMergeCryptEntry);
  set.AllocateTableSlots(1);
  ASSERT_EQ(set.LoadTable((dir_.string() + "/").c_str(), "out", tables::KeyValue), 0);
  char text[256] = "STREET";
  EXPECT_EQ(set.ReplaceFromTable(text, "out"), 0);
  EXPECT_STREQ(text, "ST");
  EXPECT_EQ(set.Slot(0).count, 6);
}

TEST_F(VocabWriterTest, KeysTakesTheKeysOfAKeyValueList) {
  ASSERT_EQ(Write("APT\tAPT\nSUITE\tSTE\n", "--pairs merge --mode keyonly --keys"), 0);
  tables::TableSet set(".dat", tables::ReadMergeCryptEntry);
  set.AllocateTableSlots(1);
  ASSERT_EQ(set.LoadTable((dir_.string() + "/").c_str(), "out", tables::KeyOnly), 0);
  EXPECT_EQ(set.FindInTable("SUITE", "out"), 1);
  EXPECT_EQ(set.Slot(0).entries[1].value, "");
}

TEST_F(VocabWriterTest, RefusesWhatTheStoreCouldNotReadBack) {
  const struct { const char* source; const char* flags; const char* says; } cases[] = {
      {"A\nB\nA\n", "--mode keyonly", "src.txt:3: duplicate key 'A' (also at "},
      {"A\tX\nB\n", "--mode keyvalue", "src.txt:2: expected KEY<TAB>VALUE"},
      {"\tX\n", "--mode keyvalue", "src.txt:1: empty key"},
      {"A\tB\n", "--mode keyonly", "src.txt:1: a key-only list holds no TAB"},
      {"\xe4\xb8\xad\n", "--mode keyonly", "src.txt:1: key"},
      {"A\rB\n", "--mode keyonly", "line-end"},
      {"ST|STREET\nSTREET|ST\n", "--mode keyvalue --groups", "duplicate key"},
  };
  for (const auto& c : cases) {
    std::string said;
    EXPECT_NE(Write(c.source, std::string("--pairs match ") + c.flags, &said), 0) << c.source;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
  std::string said;
  EXPECT_NE(Write(std::string(253, 'K') + "\n", "--pairs match --mode keyonly", &said), 0);
  EXPECT_NE(said.find("253 bytes"), std::string::npos) << said;
}
