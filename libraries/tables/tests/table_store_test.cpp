/*
 * Tests table loading and lookup end to end. A fixture writes scrambled table files into a
 * temporary folder and loads them into a TableSet that reads with ReadTableEntry. The tests then
 * check lookup codes, line-end handling, slot use and list loading. Other tests build slots in
 * memory and compare each indexed slot with a copy stripped of its search aid, so the hash and
 * head shortcuts must find exactly what plain binary search finds.
 */
#include "tables/table_store.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tables/scramble.h"

using namespace tables;
namespace fs = std::filesystem;

namespace {

class TableStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs apart. The folder ends in a slash because the path is
    // folder, name and extension joined with nothing between them.
    dir_ = fs::temp_directory_path() / ("tables_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    folder_ = dir_.string() + "/";
    set_.AllocateTableSlots(4);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a table file: the count line as given, then each line scrambled, followed by `end`.
  void Write(const std::string& name, const std::string& count, const std::vector<std::string>& lines,
             const PairTable& pairs = MatchCharPairs, const std::string& end = "\r\n",
             const std::string& ext = ".dat") {
    std::ofstream out(dir_ / (name + ext), std::ios::binary);
    if (count != "<none>") out << count << "\r\n";
    for (const std::string& line : lines) {
      std::string s = line;
      // Scrambled with the table the reader later applies. Since every pair swaps both ways, the
      // reader recovers the plain line.
      ApplyPairs(pairs, s.data(), s.size());
      out << s << end;
    }
  }

  fs::path dir_;
  std::string folder_;
  TableSet set_{".dat", ReadTableEntry};
};

}  // namespace

TEST_F(TableStoreTest, LoadsLooksUpAndReplaces) {
  // With KeyValue, lines alternate key and value, so six lines give three entries: DOCTOR to DR,
  // MISTER to MR and MRS to MRS. The keys ascend strictly, so the slot gets its hash.
  Write("lexkb7", "3", {"DOCTOR", "DR", "MISTER", "MR", "MRS", "MRS"});
  ASSERT_EQ(set_.LoadTable(folder_.c_str(), "lexkb7", KeyValue), 0);
  EXPECT_EQ(set_.SlotsInUse(), 1);
  EXPECT_EQ(set_.FindInTable("DOCTOR", "lexkb7"), 0);
  // Results are entry positions: MRS is the third entry, so its index is 2.
  EXPECT_EQ(set_.FindInTable("MRS", "lexkb7"), 2);
  EXPECT_EQ(set_.FindInTable("MISS", "lexkb7"), kNotFound);
  EXPECT_EQ(set_.FindInTable("DOCTOR", "lexkb8"), kNoSuchTable);

  char text[256] = "MISTER";
  EXPECT_EQ(set_.ReplaceFromTable(text, "lexkb7"), 0);
  EXPECT_STREQ(text, "MR");
  char other[256] = "SIR";
  EXPECT_EQ(set_.ReplaceFromTable(other, "lexkb7"), 1);
  EXPECT_STREQ(other, "SIR");
  EXPECT_EQ(set_.ReplaceFromTable(other, "nope"), kNoSuchTable);

  char rule[256];
  // A found key writes its value, while a missing key and a missing table both write the fallback
  // text.
  LookupInto(set_, "DOCTOR", "lexkb7", "No Rule", rule);
  EXPECT_STREQ(rule, "DR");
  LookupInto(set_, "X", "lexkb7", "No Rule", rule);
  EXPECT_STREQ(rule, "No Rule");
  LookupInto(set_, "DOCTOR", "missing", "%", rule);
  EXPECT_STREQ(rule, "%");
}

TEST_F(TableStoreTest, KeysCompareAsUnsignedBytes) {
  // With KeyOnly, every line is a key with an empty value. The byte 0xC9 is in no pair, so it
  // passes unscrambled, and as an unsigned byte it sorts after 'Z', so the four keys ascend.
  Write("lexkb1", "4", {"AB", "ABC", "ZED", "\xc9MILE"});
  ASSERT_EQ(set_.LoadTable(folder_.c_str(), "lexkb1", KeyOnly), 0);
  EXPECT_EQ(set_.FindInTable("AB", "lexkb1"), 0);
  EXPECT_EQ(set_.FindInTable("ABC", "lexkb1"), 1);
  EXPECT_EQ(set_.FindInTable("\xc9MILE", "lexkb1"), 3);
  EXPECT_EQ(set_.Slot(0).entries[1].value, "");
}

TEST_F(TableStoreTest, EmptyFileAndMissingFile) {
  Write("empty", "<none>", {});
  EXPECT_EQ(set_.LoadTable(folder_.c_str(), "empty", KeyOnly), kNoCountLine);
  EXPECT_EQ(set_.SlotsInUse(), 0);
  EXPECT_EQ(set_.FindInTable("A", "empty"), kNoSuchTable);
  // An absent file, an empty or null folder and a 36-character name all fail with kCannotOpen
  // before any slot is taken.
  EXPECT_EQ(set_.LoadTable(folder_.c_str(), "absent", KeyOnly), kCannotOpen);
  EXPECT_EQ(set_.LoadTable("", "empty", KeyOnly), kCannotOpen);
  EXPECT_EQ(set_.LoadTable(nullptr, "empty", KeyOnly), kCannotOpen);
  EXPECT_EQ(set_.LoadTable(folder_.c_str(), std::string(36, 'a').c_str(), KeyOnly), kCannotOpen);
}

TEST_F(TableStoreTest, CountZeroTableFindsNothing) {
  // With count zero and no lines, the load succeeds with no entries, so every search misses and a
  // replace returns 1.
  Write("zero", "0", {});
  ASSERT_EQ(set_.LoadTable(folder_.c_str(), "zero", KeyValue), 0);
  EXPECT_EQ(set_.FindInTable("A", "zero"), kNotFound);
  char text[256] = "A";
  EXPECT_EQ(set_.ReplaceFromTable(text, "zero"), 1);
}

TEST_F(TableStoreTest, CountLineNeverDecidesWhatIsWritten) {
  // More entries than declared, a negative count, no number, a huge count: all entries load.
  const std::vector<std::string> keys = {"A", "B", "C", "D", "E"};
  // The count only sizes the first reservation. "-7" and "many" reserve one entry, and the huge
  // count saturates in TextToInt and is capped at 1 << 16 plus one. Every pass still reads all
  // five lines.
  for (const char* count : {"2", "-7", "many", "99999999999999999"}) {
    // Reallocating unloads the previous pass's table, so each pass loads into slot 0 under the
    // same name.
    set_.AllocateTableSlots(1);
    Write("t", count, keys);
    ASSERT_EQ(set_.LoadTable(folder_.c_str(), "t", KeyOnly), 0) << count;
    EXPECT_EQ(set_.Slot(0).count, 5) << count;
    EXPECT_EQ(set_.FindInTable("E", "t"), 4) << count;
  }
}

TEST_F(TableStoreTest, LineEndsAndBlankLines) {
  {
    std::ofstream out(dir_ / "ends.dat", std::ios::binary);
    // "ABC" CR LF; a lone LF (empty key); "B" LF; "CD" with no line end at the end of the file.
    std::string abc = "ABC", b = "B", cd = "CD";
    ApplyPairs(MatchCharPairs, abc.data(), 3);
    ApplyPairs(MatchCharPairs, b.data(), 1);
    ApplyPairs(MatchCharPairs, cd.data(), 2);
    // Traced through the match reader: "ABC" CR LF reads as "ABC" LF and, being longer than 2,
    // loses the LF. The lone LF is one character, so only the second strip removes it, leaving an
    // empty key. "B" LF becomes "B" the same way. "CD" ends the file and keeps both characters.
    out << "4\r\n" << abc << "\r\n\n" << b << "\n" << cd;
  }
  ASSERT_EQ(set_.LoadTable(folder_.c_str(), "ends", KeyOnly), 0);
  const TableSlot& slot = set_.Slot(0);
  ASSERT_EQ(slot.count, 4);
  EXPECT_EQ(slot.entries[0].key, "ABC");
  EXPECT_EQ(slot.entries[1].key, "");
  EXPECT_EQ(slot.entries[2].key, "B");
  EXPECT_EQ(slot.entries[3].key, "CD");

  // A blank line after the last entry is one more (empty) entry; other lookups are unaffected.
  Write("blank", "2", {"A", "B", ""});
  ASSERT_EQ(set_.LoadTable(folder_.c_str(), "blank", KeyOnly), 0);
  EXPECT_EQ(set_.FindSlot("blank")->count, 3);
  EXPECT_EQ(set_.FindInTable("A", "blank"), 0);
  EXPECT_EQ(set_.FindInTable("B", "blank"), 1);
}

TEST_F(TableStoreTest, KeyValueFileEndingAfterAKeyDropsThatKey) {
  // After A and its value 1, key B is read, but no value line follows, so the reader returns 1 and
  // B is never stored.
  Write("kv", "2", {"A", "1", "B"});
  ASSERT_EQ(set_.LoadTable(folder_.c_str(), "kv", KeyValue), 0);
  EXPECT_EQ(set_.Slot(0).count, 1);
}

TEST_F(TableStoreTest, LongLinesAreReadWholeAndReplacementIsBounded) {
  const std::string longKey(600, 'K'), longValue(1000, 'V');
  // The entries are A with 1000 V's, and 600 K's with SHORT. The reader takes each line whole,
  // whatever its length.
  Write("long", "2", {"A", longValue, longKey, "SHORT"});
  ASSERT_EQ(set_.LoadTable(folder_.c_str(), "long", KeyValue), 0);
  ASSERT_EQ(set_.Slot(0).count, 2);
  EXPECT_EQ(set_.Slot(0).entries[1].key, longKey);
  EXPECT_EQ(set_.Slot(0).entries[1].value, "SHORT");
  // The buffer is pre-filled with '#'. The value is cut to kMaxReplaceValue characters plus a NUL,
  // and byte 253 still holding '#' shows nothing was written past them.
  char text[253 + 8];
  std::memset(text, '#', sizeof text);
  std::strcpy(text, "A");
  EXPECT_EQ(set_.ReplaceFromTable(text, "long"), 0);
  EXPECT_EQ(std::string(text), std::string(kMaxReplaceValue, 'V'));
  EXPECT_EQ(text[253], '#');
}

TEST_F(TableStoreTest, SlotsNamesAndUnloading) {
  Write("a", "1", {"FIRST"});
  Write("b", "1", {"SECOND"});
  set_.AllocateTableSlots(2);
  ASSERT_EQ(set_.LoadTable(folder_.c_str(), "a", KeyOnly), 0);
  ASSERT_EQ(set_.LoadTable(folder_.c_str(), "b", KeyOnly), 0);
  EXPECT_EQ(set_.LoadTable(folder_.c_str(), "a", KeyOnly), kNoFreeSlot);
  EXPECT_EQ(set_.SlotsInUse(), 2);

  // Two tables of one name: the first loaded answers.
  Write("b", "1", {"OTHER"});
  // Reallocating unloads both tables. The rewritten b is never loaded, and a takes slots 0 and 1,
  // with FindSlot answering from slot 0.
  set_.AllocateTableSlots(3);
  ASSERT_EQ(set_.LoadTable(folder_.c_str(), "a", KeyOnly), 0);
  ASSERT_EQ(set_.LoadTable(folder_.c_str(), "a", KeyOnly), 0);
  EXPECT_EQ(set_.SlotsInUse(), 2);

  // Unloading twice succeeds both times. It also drops the slots themselves, so the later load
  // fails with kNoFreeSlot.
  EXPECT_EQ(set_.UnloadTables(), 0);
  EXPECT_EQ(set_.UnloadTables(), 0);
  EXPECT_EQ(set_.SlotsInUse(), 0);
  EXPECT_EQ(set_.FindInTable("FIRST", "a"), kNoSuchTable);
  EXPECT_EQ(set_.LoadTable(folder_.c_str(), "a", KeyOnly), kNoFreeSlot);
}

TEST_F(TableStoreTest, MergeReaderKeepsAStrayCarriageReturn) {
  // Reads with ReadMergeCryptEntry: files end in .DAT, are decoded with MergeCharPairs, and lose
  // only a final LF.
  TableSet merge(".DAT", ReadMergeCryptEntry);
  merge.AllocateTableSlots(1);
  Write("GrpKB1", "2", {"ABC", "X\r"}, MergeCharPairs, "\r\n", ".DAT");
  // The line X CR, written with a CR LF end, reads as X CR LF, since the reader drops only one CR
  // before the LF. The merge strip then removes the LF and keeps the CR.
  ASSERT_EQ(merge.LoadTable(folder_.c_str(), "GrpKB1", KeyOnly), 0);
  EXPECT_EQ(merge.Slot(0).entries[0].key, "ABC");
  EXPECT_EQ(merge.Slot(0).entries[1].key, "X\r");
  // The match reader removes up to two line-end characters from such a line.
  Write("m", "1", {"X\r"});
  // The match strip removes the LF from the three-character line, then the CR now at its end.
  ASSERT_EQ(set_.LoadTable(folder_.c_str(), "m", KeyOnly), 0);
  EXPECT_EQ(set_.Slot(0).entries[0].key, "X");
}

TEST(TextToInt, FollowsAtoiWithoutOverflow) {
  // Leading whitespace is skipped, one sign is taken, and digits are read up to the first
  // non-digit, so "- 5" gives 0. The magnitude is held at INT_MAX + 1 while reading, which gives
  // INT_MAX for a positive overflow and INT_MIN for a negative one.
  const struct { const char* in; int out; } cases[] = {
      {"42", 42}, {"  \t-17x", -17}, {"+8", 8}, {"", 0}, {"abc", 0}, {"\r\n5", 5}, {"- 5", 0},
      {"2147483647", INT_MAX}, {"99999999999999999999", INT_MAX}, {"-2147483648", INT_MIN},
      {"-99999999999999999999", INT_MIN}, {nullptr, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToInt(c.in), c.out) << (c.in ? c.in : "NULL");
}

namespace {

// Keeps the keys in the given order with empty values and sets the count, but builds no index;
// each test calls IndexSlot itself.
TableSlot SlotOf(std::vector<std::string> keys) {
  TableSlot slot;
  for (std::string& k : keys) slot.entries.push_back({std::move(k), ""});
  slot.count = static_cast<int32_t>(slot.entries.size());
  return slot;
}

// The same slot without its search aid: searched by plain binary search.
TableSlot Unindexed(const TableSlot& slot) {
  TableSlot plain = slot;
  plain.keyHeads.clear();
  plain.keyBuckets.clear();
  return plain;
}

}  // namespace

TEST(ProbeWord, TellsWhetherTheWordIsAKeyAndWhetherAPhraseCanBeginWithIt) {
  // In unsigned byte order, MR comes first, then MR with a control byte, then MR AND MRS (the
  // control byte is below the blank), then MRS. The keys therefore ascend strictly, get a hash,
  // and give the phrase heads MR and THE.
  TableSlot slot = SlotOf({"DR", "MR", std::string("MR\x01X"), "MR AND MRS", "MRS", "THE HON"});
  IndexSlot(slot);
  EXPECT_TRUE(slot.multiWordKeys);
  const struct {
    const char* word;
    int index;
    bool beginsLongerKey;
  } cases[] = {
      {"MR", 1, true},        // a key that also begins a phrase, past a key continued by a control byte
      {"MRS", 4, false},      {"DR", 0, false},       {"MR AND", kNotFound, true},
      {"THE", kNotFound, true}, {"THE HON", 5, false}, {"M", kNotFound, false}, {"", kNotFound, false},
      {"ZZ", kNotFound, false},
  };
  // For MR, the plain path finds index 1, skips the key continued by a control byte, and meets MR
  // AND MRS, whose next byte is a blank. MR AND holds a blank, so even the hashed slot takes the
  // binary search and finds the phrase key at index 3 beginning with it.
  const TableSlot plain = Unindexed(slot);
  for (const auto& c : cases) {
    for (const TableSlot* s : {static_cast<const TableSlot*>(&slot), &plain}) {
      const WordProbe probe = ProbeWord(s, c.word);
      EXPECT_EQ(probe.index, c.index) << c.word;
      EXPECT_EQ(probe.beginsLongerKey, c.beginsLongerKey) << c.word;
    }
  }
  const WordProbe none = ProbeWord(nullptr, "MR");
  EXPECT_EQ(none.index, kNotFound);
  EXPECT_FALSE(none.beginsLongerKey);

  // The first words of the phrase keys; a slot without its search aid may hold any phrase, a
  // missing table none.
  for (const char* head : {"MR", "THE"}) EXPECT_TRUE(BoundTable(&slot).MayBeginPhrase(head)) << head;
  for (const char* head : {"MRS", "M", "DR", "", "THE HON"}) EXPECT_FALSE(BoundTable(&slot).MayBeginPhrase(head)) << head;
  EXPECT_TRUE(BoundTable(&plain).MayBeginPhrase("DR"));
  EXPECT_FALSE(BoundTable().MayBeginPhrase("MR"));
}

TEST(SearchAid, KeysOfEqualHeadsAndLengthsStayApart) {
  // Short keys are confirmed by their length and eight-byte head: a NUL byte inside a key, or a
  // key that another continues, must not pass for another key; a text longer than every key is none.
  using namespace std::literals;
  // The keys ascend strictly, so the hash is built. AB, AB plus one NUL, and AB plus two NULs
  // share one zero-filled head, so only the length in the tag separates them. ABCDEFGH and its
  // nine-byte extension also share a head, and the longer one is confirmed by comparing whole
  // keys.
  TableSlot slot = SlotOf({"AB", "AB\0"s, "AB\0\0"s, "ABCDEFGH", "ABCDEFGH\0"s, "ABCDEFGHI"});
  IndexSlot(slot);
  ASSERT_FALSE(slot.keyBuckets.empty());
  const TableSlot plain = Unindexed(slot);
  const std::string_view words[] = {"AB", "AB\0"sv, "AB\0\0"sv, "AB\0\0\0"sv, "A", "ABCDEFGH", "ABCDEFGH\0"sv,
                                    "ABCDEFGHI", "ABCDEFGHIJ", "ABCDEFG\0"sv, ""};
  for (const std::string_view w : words) {
    EXPECT_EQ(FindInSlot(slot, w), FindInSlot(plain, w)) << w.size();
    EXPECT_EQ(ProbeWord(&slot, w).index, ProbeWord(&plain, w).index) << w.size();
  }
  EXPECT_EQ(FindInSlot(slot, "AB\0"sv), 1);
  // Ten bytes exceed the longest key's nine, so the lookup ends before any bucket is probed.
  EXPECT_EQ(FindInSlot(slot, "ABCDEFGHIJ"), kNotFound);
}

TEST_F(TableStoreTest, ALoadListRecordsTheSlotOfEachLoadedTable) {
  Write("first", "1", {"A", "1"});
  Write("empty", "<none>", {});
  Write("third", "1", {"C", "3"});
  const TableLoad list[] = {{"first", KeyValue, -1}, {"empty", KeyValue, -2}, {"third", KeyValue, -3}};
  // The empty file is not a failure and takes no slot, so third goes into slot 1.
  ASSERT_EQ(LoadTableList(set_, folder_.c_str(), list), 0);
  EXPECT_EQ(set_.Listed(0), set_.FindSlot("first"));
  EXPECT_EQ(set_.Listed(1), nullptr);  // no count line: no slot taken
  EXPECT_EQ(set_.Listed(2), set_.FindSlot("third"));
  EXPECT_NE(set_.Listed(2), nullptr);
  EXPECT_EQ(set_.Listed(3), nullptr);
  EXPECT_EQ(set_.Listed(-1), nullptr);

  // A failed load leaves the tables after it unlisted; an unload forgets every slot.
  const TableLoad failing[] = {{"first", KeyValue, -1}, {"missing", KeyValue, -2}, {"third", KeyValue, -3}};
  // The missing file fails with kCannotOpen, so its failure code -2 is returned at once. The list
  // was reset to nulls first, so only first is recorded.
  EXPECT_EQ(LoadTableList(set_, folder_.c_str(), failing), -2);
  EXPECT_NE(set_.Listed(0), nullptr);
  EXPECT_EQ(set_.Listed(1), nullptr);
  EXPECT_EQ(set_.Listed(2), nullptr);
  set_.UnloadTables();
  EXPECT_EQ(set_.Listed(0), nullptr);
}

TEST(SearchAid, NeverChangesWhatASearchFinds) {
  // Keys sharing their first eight bytes, high bytes, a one-key table (every other word must
  // still end its search), keys out of order and a duplicate key (searched without the hash).
  const std::vector<std::vector<std::string>> tables = {
      {"ABCDEFGH", "ABCDEFGHI", "ABCDEFGHJ", "ABCDEFGI", "B", "\xc9MILE"},
      {"ONLY"},
      {"C", "A", "B"},
      {"A", "B", "B", "C"},
      {},
  };
  // Prefixes and extensions of keys, such as ABCDEFG and ABCDEFGHH, share heads with keys, so they
  // reach the full comparison.
  const char* words[] = {"ABCDEFGH", "ABCDEFGHI", "ABCDEFGHJ", "ABCDEFG", "ABCDEFGHH", "B", "\xc9MILE",
                         "\xc9", "ONLY", "ONL", "ONLYX", "A", "C", "D", ""};
  for (const auto& keys : tables) {
    TableSlot slot = SlotOf(keys);
    IndexSlot(slot);
    EXPECT_TRUE(SlotIndexed(slot));
    EXPECT_FALSE(slot.multiWordKeys);
    const TableSlot plain = Unindexed(slot);
    for (const char* w : words) {
      EXPECT_EQ(FindInSlot(slot, w), FindInSlot(plain, w)) << w;
      EXPECT_EQ(ProbeWord(&slot, w).index, ProbeWord(&plain, w).index) << w;
    }
  }
}

TEST_F(TableStoreTest, LoadedTablesAreIndexedAndBoundTablesReplace) {
  // The keys M D, MD and PHD ascend strictly, since the blank sorts below D. The slot is therefore
  // hashed and has the phrase head M.
  Write("lexkb9", "3", {"M D", "MD", "MD", "MD", "PHD", "PHD"});
  ASSERT_EQ(set_.LoadTable(folder_.c_str(), "lexkb9", KeyValue), 0);
  const TableSlot& slot = *set_.FindSlot("lexkb9");
  EXPECT_TRUE(SlotIndexed(slot));
  EXPECT_TRUE(slot.multiWordKeys);

  const BoundTable table(set_, "lexkb9");
  ASSERT_TRUE(table.Loaded());
  EXPECT_TRUE(table.HoldsPhrases());
  // M holds no blank and is not a key, so the hash path answers: the key is not found, but M
  // begins the phrase M D.
  EXPECT_TRUE(table.Probe("M").beginsLongerKey);
  char text[256] = "M D";
  EXPECT_TRUE(table.Replace(text));
  EXPECT_STREQ(text, "MD");
  // text + 1 is "D", which is not a key, so nothing is replaced.
  EXPECT_FALSE(table.Replace(text + 1));

  // A table that is not loaded, or a store that is missing, finds and replaces nothing.
  for (const BoundTable& absent : {BoundTable(set_, "nope"), BoundTable(static_cast<const TableSet*>(nullptr), "lexkb9")}) {
    EXPECT_FALSE(absent.Loaded());
    EXPECT_FALSE(absent.HoldsPhrases());
    EXPECT_EQ(absent.Find("PHD"), kNotFound);
    EXPECT_FALSE(absent.Replace(text));
    EXPECT_STREQ(text, "MD");
  }
}
