/*
 * Runs the writer as a shell command on small source lists, then loads its output through a
 * one-slot TableSet to check the order, the scrambling, the reading options and the refusals. A
 * failed run is seen by its nonzero status and by the text it wrote to standard error.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tables/table_store.h"

namespace fs = std::filesystem;

namespace {

class VocabWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs of the suite out of each other's folder.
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
    // The writer's standard error goes to err.txt. std::system returns its status, which is
    // nonzero when the writer failed.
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
  // The comment line and the blank line are skipped, so four entries remain. The two-byte UTF-8
  // letter becomes the single byte 201, and AL keeps an empty value.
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
  // Each line's first word is the value of all three of its words, which gives six keys.
  ASSERT_EQ(Write("ST|STREET|STR\nAVE|AVENUE|AV\n", "--pairs merge --mode keyvalue --groups"), 0);
  tables::TableSet set(".dat", tables::ReadMergeCryptEntry);
  set.AllocateTableSlots(1);
  ASSERT_EQ(set.LoadTable((dir_.string() + "/").c_str(), "out", tables::KeyValue), 0);
  char text[256] = "STREET";
  // ReplaceFromTable rewrites the text in place with the value it finds, and returns 0 here.
  EXPECT_EQ(set.ReplaceFromTable(text, "out"), 0);
  EXPECT_STREQ(text, "ST");
  EXPECT_EQ(set.Slot(0).count, 6);
}

TEST_F(VocabWriterTest, KeysTakesTheKeysOfAKeyValueList) {
  ASSERT_EQ(Write("APT\tAPT\nSUITE\tSTE\n", "--pairs merge --mode keyonly --keys"), 0);
  tables::TableSet set(".dat", tables::ReadMergeCryptEntry);
  set.AllocateTableSlots(1);
  ASSERT_EQ(set.LoadTable((dir_.string() + "/").c_str(), "out", tables::KeyOnly), 0);
  // In sorted order APT is entry 0 and SUITE is entry 1.
  EXPECT_EQ(set.FindInTable("SUITE", "out"), 1);
  EXPECT_EQ(set.Slot(0).entries[1].value, "");
}

TEST_F(VocabWriterTest, RefusesWhatTheStoreCouldNotReadBack) {
  // Each case must fail with a message holding the given text. The cases are a repeated key, a
  // line with no TAB, a leading TAB, a TAB in a key-only list, a character outside Windows-1252, a
  // CR inside a line, and two groups giving ST and STREET different values.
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
  // A 253-byte key is longer than the store can read back, and the message names its size.
  EXPECT_NE(Write(std::string(253, 'K') + "\n", "--pairs match --mode keyonly", &said), 0);
  EXPECT_NE(said.find("253 bytes"), std::string::npos) << said;
}

// Reading options apply to the sources after them: one concept's list can give part of itself to
// a table beside another whole list.
TEST_F(VocabWriterTest, ReadingOptionsShapeTheSourcesAfterThem) {
  std::ofstream(dir_ / "phrases.txt", std::ios::binary) << "POB\tPO BOX\nP O BOX\tPO BOX\n";
  std::ofstream(dir_ / "groups.txt", std::ios::binary) << "N|NORTH|NO\nNE|NORTHEAST|NORTH EAST|N E\nNY|NEW YORK|N Y\n";
  auto entries = [&](const std::string& mode, const std::string& sources) {
    const std::string cmd = std::string(VOCABWRITER) + " --pairs merge --mode " + mode + " --out " +
                            (dir_ / "out.DAT").string() + " " + sources + " 2>/dev/null";
    std::map<std::string, std::string> table;
    // A refused run gives an empty map, which is what the last check expects.
    if (std::system(cmd.c_str()) != 0) return table;
    tables::TableSet set(".DAT", tables::ReadMergeCryptEntry);
    set.AllocateTableSlots(1);
    set.LoadTable((dir_.string() + "/").c_str(), "out", mode == "keyvalue" ? tables::KeyValue : tables::KeyOnly);
    for (const auto& e : set.Slot(0).entries) table[e.key] = e.value;
    return table;
  };
  const std::string phrases = (dir_ / "phrases.txt").string(), groups = (dir_ / "groups.txt").string();
  using Map = std::map<std::string, std::string>;

  // phrases.txt is taken whole. From groups.txt only the keys of two or more words are kept, each
  // valued by its line's first word.
  EXPECT_EQ(entries("keyvalue", phrases + " --groups --only-phrases " + groups),
            (Map{{"POB", "PO BOX"}, {"P O BOX", "PO BOX"}, {"NORTH EAST", "NE"}, {"N E", "NE"}, {"NEW YORK", "NY"},
                 {"N Y", "NY"}}));
  // Only one-word keys are kept, so NORTH EAST, N E, NEW YORK and N Y drop out.
  EXPECT_EQ(entries("keyvalue", "--groups --only-words " + groups),
            (Map{{"N", "N"}, {"NORTH", "N"}, {"NO", "N"}, {"NE", "NE"}, {"NORTHEAST", "NE"}, {"NY", "NY"}}));
  // Period forms: a word of letters, single letters closing up; a listed key keeps its own value.
  std::ofstream(dir_ / "listed.txt", std::ios::binary) << "NO.\t#\n";
  // --with-periods covers all three sources. --value-word 2 makes NORTH, NORTHEAST and NEW YORK
  // the values of the three group lines.
  const Map withPeriods = entries("keyvalue", "--with-periods " + (dir_ / "listed.txt").string() + " " + phrases +
                                                  " --groups --value-word 2 " + groups);
  EXPECT_EQ(withPeriods.at("POB."), "PO BOX");
  EXPECT_EQ(withPeriods.at("P.O. BOX"), "PO BOX");
  EXPECT_EQ(withPeriods.at("N.E."), "NORTHEAST");
  EXPECT_EQ(withPeriods.at("N.Y."), "NEW YORK");
  EXPECT_EQ(withPeriods.at("NE."), "NORTHEAST");
  // NO from the groups would give NO. with the value NORTH, but listed.txt names NO. itself, so
  // its # stays.
  EXPECT_EQ(withPeriods.at("NO."), "#");
  // NORTH EAST has more than one word and no single letter, so it has no period form.
  EXPECT_EQ(withPeriods.count("NORTH EAST."), 0u);
  // --without-periods drops NO., and --keys keeps only the keys.
  EXPECT_EQ(entries("keyonly", "--keys --without-periods " + (dir_ / "listed.txt").string() + " " + phrases),
            (Map{{"POB", ""}, {"P O BOX", ""}}));
  EXPECT_EQ(entries("keyvalue", "--groups --value-word 5 " + groups), Map{}) << "a group without that word";
}
