// The match library as a whole: the load list and its failure codes, unloading, the exported
// surface of the built libmatch.so, and the tables the kit ships.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generators.h"
#include "match_tables.h"
#include "simple_test_tables.h"

namespace {

using match_test::LoadListNames;
using match_test::TableFolder;

// Each test gets its own TableFolder, and TearDown unloads the shared table set, so no test starts
// with slots another test left loaded.
class LoadList : public ::testing::Test {
 protected:
  void TearDown() override { match::Tables().UnloadTables(); }
  TableFolder folder_;
};

// Removes one table at a time, in load order. The loader stops at the missing file with that
// file's code and keeps every table it loaded before it. Removing lexkb8, for example, gives -135
// with one slot in use (lexkb7), and lexkb8 is not found.
TEST_F(LoadList, EachMissingTableGivesItsCodeAndKeepsTheTablesBefore) {
  struct Expected {
    const char* name;
    int code;
  };
  // The codes callers rely on, in load order; lexkb25 and lexkb35 share one.
  const Expected expected[] = {
      {"lexkb7", -130},  {"lexkb8", -135},  {"lexkb9", -140},  {"lexkb4", -115},  {"lexkb6", -125},
      {"lexkb2", -105},  {"lexkb12", -155}, {"lexkb10", -145}, {"lexkb17", -180}, {"lexkb11", -150},
      {"lexkb5", -120},  {"lexkb16", -175}, {"lexkb1", -100},  {"lexkb14", -165}, {"lexkb15", -170},
      {"lexkb24", -215}, {"grpkb2", -500},  {"grpkb1", -210},  {"lexkb25", -220}, {"lexkb35", -220}};
  // The expected list must match the load list entry for entry, because index is used as a
  // position in LoadListNames.
  ASSERT_EQ(std::size(expected), LoadListNames().size());
  int index = 0;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    // Only this table is missing: the previous pass wrote its own file back at the end of the
    // loop.
    folder_.Remove(e.name);
    EXPECT_EQ(match::LoadMatchTables(folder_.Folder().c_str()), e.code);
    EXPECT_EQ(match::Tables().SlotsInUse(), index);
    if (index > 0) {
      // The entry at index-1 is the last table loaded before the failure, so its slot must still
      // be there.
      EXPECT_NE(match::Tables().FindSlot(LoadListNames()[static_cast<size_t>(index) - 1].c_str()), nullptr);
    }
    EXPECT_EQ(match::Tables().FindSlot(e.name), nullptr);
    // Unloading after a failed load still returns 0 and empties every slot, so the next pass
    // starts from zero.
    EXPECT_EQ(match::Tables().UnloadTables(), 0);
    EXPECT_EQ(match::Tables().SlotsInUse(), 0);
    // Writes the file back with no entries, so later passes and the final full load find it.
    folder_.Write(e.name, {});
    ++index;
  }
  // With every file restored, the full list loads and fills all 20 slots.
  EXPECT_EQ(match::LoadMatchTables(folder_.Folder().c_str()), 0);
  EXPECT_EQ(match::Tables().SlotsInUse(), 20);
}

// A null or empty folder, a folder that does not exist, and a path without its trailing slash all
// fail at lexkb7, the first table in load order, which gives -130.
TEST_F(LoadList, NoFolderFailsOnTheFirstTable) {
  EXPECT_EQ(match::LoadMatchTables(nullptr), -130);
  EXPECT_EQ(match::LoadMatchTables(""), -130);
  EXPECT_EQ(match::Tables().SlotsInUse(), 0);
  // A folder that does not exist, or a path without its final '/', fails the same way.
  EXPECT_EQ(match::LoadMatchTables("/nonexistent-match-tables/"), -130);
  // The folder path with its last character, the '/', removed.
  const std::string noSlash = folder_.Folder().substr(0, folder_.Folder().size() - 1);
  EXPECT_EQ(match::LoadMatchTables(noSlash.c_str()), -130);
}

// A table with a key loads, and the key is found. A zero-byte file still lets the load return 0,
// but it takes no slot (19 of 20), lookups in it return -100, and the tables after it still load.
TEST_F(LoadList, AnEmptyTableFileCountsAsLoadedButIsAbsent) {
  folder_.WriteKeys("lexkb16", {"INC"});
  ASSERT_EQ(match::LoadMatchTables(folder_.Folder().c_str()), 0);
  EXPECT_EQ(match::FindOrgNoiseWord("INC"), 0);
  match::Tables().UnloadTables();

  folder_.MakeEmpty("lexkb16");
  EXPECT_EQ(match::LoadMatchTables(folder_.Folder().c_str()), 0);
  EXPECT_EQ(match::Tables().SlotsInUse(), 19);
  EXPECT_EQ(match::FindOrgNoiseWord("INC"), -100);
  EXPECT_NE(match::Tables().FindSlot("grpkb2"), nullptr);  // tables after it still loaded
}

// A second load replaces the first rather than adding to it: CORP is found and INC is not.
// Unloading returns 0 with nothing loaded, and also when called twice.
TEST_F(LoadList, ALoadAfterALoadStartsAfreshAndUnloadIsAlwaysSafe) {
  EXPECT_EQ(match::Tables().UnloadTables(), 0);  // nothing loaded yet
  folder_.WriteKeys("lexkb16", {"INC"});
  ASSERT_EQ(match::LoadMatchTables(folder_.Folder().c_str()), 0);
  folder_.WriteKeys("lexkb16", {"CORP"});
  ASSERT_EQ(match::LoadMatchTables(folder_.Folder().c_str()), 0);
  EXPECT_EQ(match::Tables().SlotsInUse(), 20);
  EXPECT_EQ(match::FindOrgNoiseWord("CORP"), 0);
  EXPECT_LT(match::FindOrgNoiseWord("INC"), 0);
  EXPECT_EQ(match::Tables().UnloadTables(), 0);
  EXPECT_EQ(match::Tables().UnloadTables(), 0);
  EXPECT_LT(match::FindOrgNoiseWord("CORP"), 0);
}

// Every table the kit ships loads, and every key of every table is found where it stands: a
// table whose keys are out of order would make lookups miss words at run time.
TEST(KitTables, EveryKeyOfEveryTableIsFound) {
  // KIT_DIR names the kit's install folder. Lib/ holds the shipped tables.
  ASSERT_EQ(match::LoadMatchTables(KIT_DIR "/Lib/"), 0);
  const tables::TableSet& set = match::Tables();
  ASSERT_EQ(set.SlotsInUse(), 20);
  for (const std::string& name : LoadListNames()) {
    const tables::TableSlot* slot = set.FindSlot(name.c_str());
    ASSERT_NE(slot, nullptr) << name << " has no count line";
    for (int i = 0; i < slot->count; ++i) {
      const std::string& key = slot->entries[static_cast<size_t>(i)].key;
      EXPECT_FALSE(key.empty()) << name << " entry " << i;
      if (i > 0) {
        // A strict less-than also rejects duplicate keys. With duplicates, the lookup could return
        // the other index and the check below would fail.
        EXPECT_LT(slot->entries[static_cast<size_t>(i - 1)].key, key) << name << " entry " << i;
      }
      // The lookup must return the entry's own position, which holds only if the keys are in
      // sorted order.
      EXPECT_EQ(set.FindInTable(key, name.c_str()), i) << name << " key '" << key << "'";
    }
  }
  // The vocabulary the generators rely on is there.
  for (const char* table : {"lexkb16", "lexkb14", "lexkb15", "grpkb2", "grpkb1"})
    EXPECT_GT(set.FindSlot(table)->count, 0) << table;
  match::Tables().UnloadTables();
}

// The exported surface of the built library, through the loader as a program sees it.
class Exports : public ::testing::Test {
 protected:
  using Load = int (*)(const char*);
  using Unload = int (*)();
  using Gen1 = int (*)(const char*, char*);
  using Gen3 = int (*)(const char*, const char*, const char*, char*);

  // RTLD_NOW resolves every symbol when the library is opened, so an unresolved dependency fails
  // here. RTLD_LOCAL keeps the library's symbols from resolving symbols in libraries loaded later.
  void SetUp() override {
    handle_ = dlopen(KIT_DIR "/bin/libmatch.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    load_ = Symbol<Load>("QZLoadMatchLibrary");
    unload_ = Symbol<Unload>("QZUnLoadMatchLibrary");
    for (const char* name : {"QZGenOrgMatchCode", "QZGenOrgClusterCode", "QZGenTextMatchCode",
                             "QZGenCityMatchCode", "QZGenStateMatchCode", "QZGenPhoneMatchCode",
                             "QZGenNameMatchCode", "QZGenAddrMatchCode"})
      gen1_.push_back({name, Symbol<Gen1>(name)});
    for (const char* name : {"QZGenParsedNameMatchCode", "QZGenParsedAddrMatchCode"})
      gen3_.push_back({name, Symbol<Gen3>(name)});
  }
  void TearDown() override {
    if (unload_ != nullptr) unload_();
    if (handle_ != nullptr) dlclose(handle_);
  }

  // Uses EXPECT rather than ASSERT, so every missing export is reported. A missing name yields a
  // null pointer.
  template <typename F>
  F Symbol(const char* name) {
    void* p = dlsym(handle_, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
  }

  // Runs a generator into a guarded buffer: exactly 16 bytes (15 characters and the NUL) may
  // change. Returns the code.
  template <typename Call>
  static std::string Guarded(const char* name, Call call) {
    // The buffer is filled with the guard byte. Success means byte 15 is the NUL, bytes 0–14 are
    // non-NUL (strlen is 15), and bytes 16–63 still hold the guard.
    constexpr char kGuard = '\x7f';
    char buffer[64];
    std::memset(buffer, kGuard, sizeof buffer);
    EXPECT_EQ(call(buffer), 0) << name;
    EXPECT_EQ(buffer[15], '\0') << name;
    EXPECT_EQ(std::strlen(buffer), 15u) << name;
    for (size_t i = 16; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], kGuard) << name << " wrote byte " << i;
    return std::string(buffer, 15);
  }

  void* handle_ = nullptr;
  Load load_ = nullptr;
  Unload unload_ = nullptr;
  std::vector<std::pair<const char*, Gen1>> gen1_;
  std::vector<std::pair<const char*, Gen3>> gen3_;
};

// The exported loader gives the same results as match::LoadMatchTables: -130 for a null or empty
// folder, and 0 for unloading, even twice.
TEST_F(Exports, LoadResults) {
  EXPECT_EQ(load_(nullptr), -130);
  EXPECT_EQ(load_(""), -130);
  EXPECT_EQ(load_(KIT_DIR "/Lib/"), 0);
  EXPECT_EQ(unload_(), 0);
  EXPECT_EQ(unload_(), 0);
}

// Null, empty and "  ...  " inputs give fifteen '$'. A null output buffer still returns 0.
TEST_F(Exports, NullAndEmptyInputsGiveTheEmptyCode) {
  ASSERT_EQ(load_(KIT_DIR "/Lib/"), 0);
  for (const auto& [name, gen] : gen1_) {
    for (const char* input : {static_cast<const char*>(nullptr), "", "  ...  "})
      EXPECT_EQ(Guarded(name, [&](char* out) { return gen(input, out); }), "$$$$$$$$$$$$$$$") << name;
    EXPECT_EQ(gen("ACME", nullptr), 0) << name;
  }
  for (const auto& [name, gen] : gen3_) {
    EXPECT_EQ(Guarded(name, [&](char* out) { return gen(nullptr, nullptr, nullptr, out); }), "$$$$$$$$$$$$$$$") << name;
    EXPECT_EQ(Guarded(name, [&](char* out) { return gen("", "", "", out); }), "$$$$$$$$$$$$$$$") << name;
    EXPECT_EQ(gen("1", "2", "3", nullptr), 0) << name;
  }
}

// Inputs of 10,000 characters (a repeated phrase, one long word, and all digits) must still write
// exactly one 16-byte code.
TEST_F(Exports, OverLongInputsWriteExactlyOneCode) {
  ASSERT_EQ(load_(KIT_DIR "/Lib/"), 0);
  std::string longText;
  while (longText.size() < 10000) longText += "Acme Supply 1234 Main Street Suite 500 ";
  // The repeated phrase overshoots 10,000 characters and is cut back to exactly that length.
  longText.resize(10000);
  const std::string& text = longText;
  const std::string oneWord(10000, 'Q');
  const std::string digits(10000, '7');
  for (const auto& [name, gen] : gen1_)
    for (const std::string* input : {&text, &oneWord, &digits})
      Guarded(name, [&](char* out) { return gen(input->c_str(), out); });
  for (const auto& [name, gen] : gen3_) {
    Guarded(name, [&](char* out) { return gen(longText.c_str(), longText.c_str(), longText.c_str(), out); });
    // The parsed generators also get a null third field.
    Guarded(name, [&](char* out) { return gen(digits.c_str(), oneWord.c_str(), nullptr, out); });
  }
}

// This test never calls load_, so no tables are loaded. The phone code still puts the four-digit
// group first (1234, 555, 800), and INC is coded like any other word.
TEST_F(Exports, GeneratorsCodeBeforeTheTablesAreLoaded) {
  auto code = [&](const char* name, const char* text) {
    const Gen1 gen = Symbol<Gen1>(name);
    return match_test::CodeText(Guarded(name, [&](char* out) { return gen(text, out); }).c_str());
  };
  EXPECT_EQ(code("QZGenPhoneMatchCode", "(800) 555-1234"), "1234555800");
  EXPECT_EQ(code("QZGenOrgMatchCode", "ACME INC"), "AKMNK");  // INC is not yet a noise word
}

}  // namespace
