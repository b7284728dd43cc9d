// Loading scheme files: the format, the slots and every way a load can fail.
#include <climits>
#include <cstring>
#include <random>
#include <string>

#include "scheme_fixture.h"
#include "scheme_store.h"

using namespace change;
using change_test::Pairs;
using change_test::SchemeFolder;
using tables::TableSlot;

namespace {

class SchemeStoreTest : public SchemeFolder {
 protected:
  const TableSlot* Loaded(const char* name) { return Schemes().FindSlot(name); }

  static std::vector<std::string> Keys(const TableSlot& slot) {
    std::vector<std::string> keys;
    for (int i = 0; i < slot.count; ++i) keys.push_back(slot.entries[static_cast<size_t>(i)].key);
    return keys;
  }
};

}  // namespace

TEST_F(SchemeStoreTest, EditorFileLoadsSortedWithoutLineEnds) {
  WriteScheme("ECITY", {{"NYC", "NEW YORK"}, {"LA", "LOS ANGELES"}, {"SF", "//Remove"}});
  QZAllocateMemory(1);
  ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "ECITY"), 0);
  const TableSlot* slot = Loaded("ECITY");
  ASSERT_NE(slot, nullptr);
  ASSERT_EQ(slot->count, 3);
  EXPECT_EQ(Keys(*slot), (std::vector<std::string>{"LA", "NYC", "SF"}));
  EXPECT_EQ(slot->entries[0].value, "LOS ANGELES");
  EXPECT_EQ(slot->entries[2].value, "//Remove");  // stored as written; applied at lookup
}

TEST_F(SchemeStoreTest, KeysCompareAsUnsignedBytesWithLetterCase) {
  WriteScheme("PNAME", {{"alpha", "1"}, {"Zeta", "2"}, {"\xC9mile", "3"}, {"ZETA", "4"}, {"Zet", "5"}});
  QZAllocateMemory(1);
  ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PNAME"), 0);
  EXPECT_EQ(Keys(*Loaded("PNAME")), (std::vector<std::string>{"ZETA", "Zet", "Zeta", "alpha", "\xC9mile"}));
}

TEST_F(SchemeStoreTest, LastLinesWithoutLineEnds) {
  // A last Standard line without a line end keeps every character.
  WriteRaw("PA", std::string(QZ_SCHEME_HEADER) + "\r\n2\r\nAB\r\nCD\r\nEF\r\nGH");
  // A last Data line without a Standard line is dropped.
  WriteRaw("PB", std::string(QZ_SCHEME_HEADER) + "\r\n2\r\nAB\r\nCD\r\nEF\r\n");
  QZAllocateMemory(2);
  ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PA"), 0);
  ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PB"), 0);
  ASSERT_EQ(Loaded("PA")->count, 2);
  EXPECT_EQ(Loaded("PA")->entries[1].value, "GH");
  ASSERT_EQ(Loaded("PB")->count, 1);
  EXPECT_EQ(Loaded("PB")->entries[0].key, "AB");
  EXPECT_EQ(Loaded("PB")->entries[0].value, "CD");
}

TEST_F(SchemeStoreTest, LinesAreReadWholeHoweverLong) {
  // Long Data and Standard lines never shift the pairs that follow them.
  const std::string longData(600, 'D'), longStandard(400, 'S');
  WriteScheme("ECOMPANY", {{longData, "SHORT"}, {"INC", longStandard}, {"CO", "COMPANY"}});
  QZAllocateMemory(1);
  ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "ECOMPANY"), 0);
  const TableSlot* slot = Loaded("ECOMPANY");
  ASSERT_EQ(slot->count, 3);
  EXPECT_EQ(Keys(*slot), (std::vector<std::string>{"CO", longData, "INC"}));
  EXPECT_EQ(slot->entries[0].value, "COMPANY");
  EXPECT_EQ(slot->entries[1].value, "SHORT");
  EXPECT_EQ(slot->entries[2].value, longStandard);

  // A long header line is one line too.
  WriteRaw("PLONG", std::string(300, '#') + "\r\n1\r\nX\r\nY\r\n");
  QZAllocateMemory(1);
  ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PLONG"), 0);
  ASSERT_EQ(Loaded("PLONG")->count, 1);
  EXPECT_EQ(Loaded("PLONG")->entries[0].value, "Y");
}

TEST_F(SchemeStoreTest, CountLineSetsCapacity) {
  Pairs eighty;
  for (int i = 0; i < 80; ++i) eighty.push_back({"K" + std::to_string(100 + i), "V"});
  Pairs three = {{"A", "1"}, {"B", "2"}, {"C", "3"}};
  Pairs many;
  for (int i = 0; i < 150; ++i) many.push_back({"K" + std::to_string(1000 + i), "V"});
  struct Case {
    const char* count;
    const Pairs* pairs;
    int loaded;
  } cases[] = {
      {"0", &eighty, 80},      // 0 means 100
      {"5", &three, 3},        // fewer pairs than declared
      {"", &three, 3},         // no number: 100
      {"many", &many, 100},    // no number, more pairs than 100: the first 100 are kept
      {"-7", &many, 100},      // negative: 100
      {"2", &three, 2},        // more pairs than declared: the first ones are kept
      {"2147483647", &three, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    WriteScheme("PX", *c.pairs, c.count);
    QZAllocateMemory(1);
    ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PX"), 0);
    EXPECT_EQ(Loaded("PX")->count, c.loaded);
    EXPECT_EQ(Loaded("PX")->entries[0].key, c.pairs->front().first);
  }
  // Pairs past the capacity never reach the slot.
  WriteScheme("PX", three, "2");
  QZAllocateMemory(1);
  ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PX"), 0);
  EXPECT_EQ(Keys(*Loaded("PX")), (std::vector<std::string>{"A", "B"}));
}

TEST_F(SchemeStoreTest, TooFewLinesLoadsNothingButSucceeds) {
  WriteRaw("PEMPTY", "");
  WriteRaw("PHEAD", std::string(QZ_SCHEME_HEADER) + "\r\n");
  WriteRaw("PCOUNT", std::string(QZ_SCHEME_HEADER) + "\r\n3\r\n");
  QZAllocateMemory(3);
  EXPECT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PEMPTY"), 0);
  EXPECT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PHEAD"), 0);
  EXPECT_EQ(Schemes().SlotsInUse(), 0);  // no slot taken
  EXPECT_EQ(Loaded("PEMPTY"), nullptr);
  // A header and a count line with no pairs is an empty scheme that takes its slot.
  EXPECT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PCOUNT"), 0);
  ASSERT_NE(Loaded("PCOUNT"), nullptr);
  EXPECT_EQ(Loaded("PCOUNT")->count, 0);
}

TEST_F(SchemeStoreTest, LoadFailures) {
  WriteScheme("PCOMPANY", {{"ACME CORP", "ACME CORPORATION"}});
  WriteScheme("ECOMPANY", {{"CORP", "CORPORATION"}});
  const std::string name39(39, 'N'), name40(40, 'N');
  WriteScheme(name39, {{"A", "B"}});
  WriteScheme(name40, {{"A", "B"}});

  QZAllocateMemory(3);
  EXPECT_EQ(QZLoadSchemeLibrary("", "PCOMPANY"), QZ_SCHEME_NOT_LOADED);
  EXPECT_EQ(QZLoadSchemeLibrary(nullptr, "PCOMPANY"), QZ_SCHEME_NOT_LOADED);
  EXPECT_EQ(QZLoadSchemeLibrary(folder_.c_str(), nullptr), QZ_SCHEME_NOT_LOADED);
  EXPECT_EQ(QZLoadSchemeLibrary(folder_.c_str(), ""), QZ_SCHEME_NOT_LOADED);
  EXPECT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PMISSING"), QZ_SCHEME_NOT_LOADED);
  EXPECT_EQ(QZLoadSchemeLibrary(folder_.c_str(), name40.c_str()), QZ_SCHEME_NOT_LOADED);
  EXPECT_EQ(Schemes().SlotsInUse(), 0);

  EXPECT_EQ(QZLoadSchemeLibrary(folder_.c_str(), name39.c_str()), 0);
  EXPECT_NE(Loaded(name39.c_str()), nullptr);

  // A name loaded twice: the second load fails and the first copy stays.
  ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PCOMPANY"), 0);
  WriteScheme("PCOMPANY", {{"OTHER", "THING"}});
  EXPECT_EQ(LoadSchemeTable(folder_.c_str(), "PCOMPANY"), kSchemeAlreadyLoaded);
  EXPECT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PCOMPANY"), QZ_SCHEME_NOT_LOADED);
  EXPECT_EQ(Loaded("PCOMPANY")->entries[0].key, "ACME CORP");
  // Names differ by letter case.
  WriteScheme("pcompany", {{"X", "Y"}});
  EXPECT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "pcompany"), 0);

  // Every slot taken: the load is refused and nothing is written past the slots.
  EXPECT_EQ(Schemes().SlotsInUse(), 3);
  EXPECT_EQ(LoadSchemeTable(folder_.c_str(), "ECOMPANY"), kSchemeNoFreeSlot);
  EXPECT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "ECOMPANY"), QZ_SCHEME_NOT_LOADED);
  EXPECT_EQ(Schemes().SlotsInUse(), 3);
}

TEST_F(SchemeStoreTest, AllocationRules) {
  WriteScheme("PCITY", {{"NYC", "NEW YORK"}});
  // A load before any allocation.
  EXPECT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PCITY"), QZ_SCHEME_NOT_LOADED);
  EXPECT_EQ(QZAllocateMemory(0), 0);
  EXPECT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PCITY"), QZ_SCHEME_NOT_LOADED);
  EXPECT_EQ(QZAllocateMemory(-3), 0);
  EXPECT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PCITY"), QZ_SCHEME_NOT_LOADED);

  // A second allocation unloads what was loaded, so the name can be loaded again.
  QZAllocateMemory(1);
  ASSERT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PCITY"), 0);
  EXPECT_EQ(QZAllocateMemory(1), 0);
  EXPECT_EQ(Schemes().SlotsInUse(), 0);
  EXPECT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PCITY"), 0);

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's allocator stops the process instead of throwing
  // An allocation too large for memory leaves no slots rather than failing the caller.
  EXPECT_EQ(QZAllocateMemory(INT_MAX), 0);
  EXPECT_EQ(QZLoadSchemeLibrary(folder_.c_str(), "PCITY"), QZ_SCHEME_NOT_LOADED);
#endif

  EXPECT_EQ(QZUnLoadSchemeLibraries(), 0);
  EXPECT_EQ(QZUnLoadSchemeLibraries(), 0);
  EXPECT_EQ(Schemes().SlotsInUse(), 0);
}

TEST_F(SchemeStoreTest, FileNameIsFolderNameAndExtension) {
  // Nothing is inserted between folder and name: a folder without its separator joins the name.
  std::filesystem::create_directories(dir_ / "Schemes");
  WriteRaw("SchemesPCITY", std::string(QZ_SCHEME_HEADER) + "\r\n1\r\nNYC\r\nNEW YORK\r\n");
  std::FILE* file = nullptr;
  EXPECT_EQ(OpenSchemeFile((folder_ + "Schemes").c_str(), "PCITY", &file), 0);
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(OpenSchemeFile((folder_ + "Schemes/").c_str(), "PCITY", &file), -1);
  EXPECT_EQ(OpenSchemeFile("", "PCITY", &file), -1);
  // The extension has one spelling.
  WriteRaw("PSTATE", "");
  std::filesystem::rename(dir_ / ("PSTATE" QZ_SCHEME_EXTENSION), dir_ / "PSTATE.SCH");
  EXPECT_EQ(OpenSchemeFile(folder_.c_str(), "PSTATE", &file), -1);
}

TEST_F(SchemeStoreTest, ReadSchemeEntryKeyLosesItsLastCharacter) {
  // Data loses its line end only; a stray CR before CR LF stays part of the key or value.
  WriteRaw("PRAW", "A\r\r\nB\r\r\n\nEMPTY KEY\r\n");
  std::FILE* file = nullptr;
  ASSERT_EQ(OpenSchemeFile(folder_.c_str(), "PRAW", &file), 0);
  tables::LineReader reader(file);
  std::string key, value;
  ASSERT_EQ(ReadSchemeEntry(reader, key, value), 0);
  EXPECT_EQ(key, "A\r");
  EXPECT_EQ(value, "B\r");
  ASSERT_EQ(ReadSchemeEntry(reader, key, value), 0);
  EXPECT_EQ(key, "");
  EXPECT_EQ(value, "EMPTY KEY");
  EXPECT_EQ(ReadSchemeEntry(reader, key, value), 1);
  std::fclose(file);
}

namespace {

// A slot of the given keys; each value records the key's position in the input.
TableSlot SlotOf(const std::vector<std::string>& keys) {
  TableSlot slot;
  for (size_t i = 0; i < keys.size(); ++i) slot.entries.push_back({keys[i], std::to_string(i)});
  slot.count = static_cast<int32_t>(keys.size());
  return slot;
}

std::string Order(const TableSlot& slot) {
  std::string s;
  for (const auto& e : slot.entries) s += e.key + e.value + " ";
  return s;
}

}  // namespace

TEST(SortScheme, SmallRanges) {
  struct Case {
    std::vector<std::string> keys;
    std::string sorted;
  } cases[] = {
      {{}, ""},
      {{"B"}, "B0 "},
      {{"B", "A"}, "A1 B0 "},
      {{"C", "A", "B"}, "A1 B2 C0 "},
      {{"b", "B", "a", "A"}, "A3 B1 a2 b0 "},
      // Equal keys keep the order the sort leaves them in: entries move with their keys, and
      // this order is what the halving lookup of a duplicate key meets.
      {{"B", "A", "B", "B", "C"}, "A1 B3 B0 B2 C4 "},
  };
  for (const Case& c : cases) {
    TableSlot slot = SlotOf(c.keys);
    SortScheme(slot, 0, slot.count - 1);
    EXPECT_EQ(Order(slot), c.sorted);
  }
}

TEST(SortScheme, ManyKeysWithDuplicatesEndAscending) {
  std::mt19937 random(7);
  for (int size : {4, 5, 17, 1000, 20000}) {
    std::vector<std::string> keys;
    for (int i = 0; i < size; ++i) keys.push_back(std::string(1, static_cast<char>('A' + random() % 5)) + std::to_string(random() % 50));
    TableSlot slot = SlotOf(keys);
    SortScheme(slot, 0, slot.count - 1);
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> got;
    for (const auto& e : slot.entries) {
      got.push_back(e.key);
      EXPECT_EQ(keys[std::stoul(e.value)], e.key);  // values travel with their keys
    }
    EXPECT_EQ(got, sorted) << size;
  }
  // Already sorted, reversed and all equal: the patterns that deepen a quicksort.
  for (int pattern = 0; pattern < 3; ++pattern) {
    std::vector<std::string> keys;
    for (int i = 0; i < 50000; ++i) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%06d", pattern == 0 ? i : pattern == 1 ? 50000 - i : 1);
      keys.push_back(buf);
    }
    TableSlot slot = SlotOf(keys);
    SortScheme(slot, 0, slot.count - 1);
    EXPECT_TRUE(std::is_sorted(slot.entries.begin(), slot.entries.end(),
                               [](const auto& a, const auto& b) { return a.key < b.key; }));
  }
}
