// The vocabulary-table store that every library of the toolkit compiles in.
//
// A library owns one TableSet (its own process-wide state: the libraries are built with hidden
// visibility, so two libraries loaded into one process never share a store). The set is
// configured with the library's file extension and entry reader; tables are loaded once from
// sorted, scrambled table files and then searched by binary search.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tables {

// Table modes passed to the loader. Any mode other than KeyValue reads one line per entry.
enum TableMode : int { KeyOnly = 1, KeyValue = 2 };

struct TableEntry {
  std::string key;
  std::string value;  // "" in a KeyOnly table
};

// A table name holds at most 35 characters (the name with a 4-character extension fits 39).
inline constexpr int kMaxTableName = 35;

struct TableSlot {
  char name[40] = {};
  int32_t count = 0;
  std::vector<TableEntry> entries;
  // The search aid that IndexSlot builds (LoadTable does so for every table it loads): the first
  // eight bytes of each key as one big-endian number, so that a search compares numbers in one
  // small array and reads a key itself only where those bytes tie. A slot filled by its caller
  // is searched without it until IndexSlot is called; it is stale once entries change.
  std::vector<uint64_t> keyHeads;
  // Whether any key holds a blank, that is, whether the table can hold a phrase of several words.
  // Meaningful only in an indexed slot (see SlotIndexed).
  bool multiWordKeys = false;
  // The first words (up to the first blank) of the keys that hold a blank, sorted and distinct:
  // a text that holds a blank can be a key only when its first word is one of these.
  std::vector<std::string> phraseHeads;
  // The length of the longest key: a longer text is no key.
  size_t longestKey = 0;
  // A hash of the keys to their entries, so that a key is found without a binary search. Built
  // only when the keys stand in strictly ascending order, where a search by hash and a binary
  // search can only find the same (single) entry; empty otherwise.
  struct KeyBucket {
    uint32_t tag = 0;    // 24 bits of the key's hash and its length (see table_store.cpp)
    int32_t entry = -1;  // -1: an empty bucket
  };
  std::vector<KeyBucket> keyBuckets;
  // The same hash over phraseHeads (entry: the index of the head there).
  std::vector<KeyBucket> headBuckets;
};

// Builds the slot's search aid from its first `count` entries. Searches give the same results
// with or without it; they only get faster.
void IndexSlot(TableSlot& slot);
inline bool SlotIndexed(const TableSlot& slot) {
  return slot.count >= 0 && slot.keyHeads.size() == static_cast<size_t>(slot.count);
}

// Reads a file opened in binary mode line by line, as text mode would present it: a CR LF pair
// reads as one line feed. Lines are read whole, however long.
class LineReader {
 public:
  explicit LineReader(std::FILE* file) : file_(file) {}
  // Reads the next line into `line`, its line feed included when the file had one.
  // Returns false at the end of the file (nothing read).
  bool ReadLine(std::string& line);

 private:
  std::FILE* file_;
};

// An entry reader reads the next entry (one or two lines by mode) into key and value:
// 0 read, 1 end of file.
using EntryReader = int (*)(LineReader& file, std::string& key, std::string& value, int mode);

// The match library's reader: lines decoded with ScrambleText; the decoded line loses its line
// end (a longer line up to two line-end characters).
int ReadTableEntry(LineReader& file, std::string& key, std::string& value, int mode);
// The reader of Grouptag and standardize: lines decoded with MergeCryptText; only a trailing line
// feed is removed.
int ReadMergeCryptEntry(LineReader& file, std::string& key, std::string& value, int mode);

// The number at the start of the text, by atoi's rules; digits past the range of int32 saturate
// instead of overflowing. NULL gives 0.
int TextToInt(const char* text);

// Results of the store's routines.
inline constexpr int kNotFound = -1;       // FindInTable: no such key
inline constexpr int kNoSuchTable = -100;  // lookups: no loaded table of that name
inline constexpr int kCannotOpen = -100;   // LoadTable: folder empty or file not readable
inline constexpr int kNoFreeSlot = -101;   // LoadTable: every allocated slot is taken
inline constexpr int kNoCountLine = 1;     // LoadTable: the file is empty; no slot taken

// The largest value ReplaceFromTable copies over a caller's text (whose buffer holds 253 bytes).
inline constexpr size_t kMaxReplaceValue = 252;

struct TableLoad;

class TableSet {
 public:
  TableSet(const char* extension, EntryReader reader) : extension_(extension), reader_(reader) {}
  TableSet(const TableSet&) = delete;
  TableSet& operator=(const TableSet&) = delete;
  ~TableSet() { UnloadTables(); }

  // Allocates n empty slots. Tables still loaded are unloaded first, so a second allocation
  // never leaves slots in use that point past the new array.
  int AllocateTableSlots(int n);

  // Opens folder + name + extension for reading; 0, or -1 when the folder is empty or the file
  // cannot be opened. The caller owns and closes the file.
  int OpenTableFile(const char* folder, const char* name, std::FILE** file) const;

  // Loads one table into the next free slot: 0 loaded, kCannotOpen, kNoFreeSlot, or kNoCountLine.
  // A name longer than kMaxTableName cannot be opened.
  int LoadTable(const char* folder, const char* name, int mode);

  // Index of the entry whose key equals key; kNotFound; kNoSuchTable.
  int FindInTable(std::string_view key, const char* name) const;
  // 0: text was a key and now holds the entry's value (at most kMaxReplaceValue characters);
  // 1: not found, text unchanged; kNoSuchTable: no such table, text unchanged.
  int ReplaceFromTable(char* text, const char* name) const;

  // Frees every table and the slot array; 0. Safe to call at any time.
  int UnloadTables();

  // Adds a table built by the caller (the scheme loader of `change`); the slot is filled in place.
  // Returns the slot, or nullptr when every slot is taken.
  TableSlot* TakeNextSlot();

  const TableSlot* FindSlot(const char* name) const;
  // The slot of table i of the last LoadTableList, found when it was loaded: null for a table of
  // the list that is not loaded (not reached, or without a count line), or past the list.
  const TableSlot* Listed(int i) const {
    return i >= 0 && static_cast<size_t>(i) < listed_.size() ? listed_[static_cast<size_t>(i)] : nullptr;
  }
  bool Allocated() const { return allocated_; }
  int Capacity() const { return static_cast<int>(slots_.size()); }
  int SlotsInUse() const { return slotsInUse_; }
  const TableSlot& Slot(int i) const { return slots_[static_cast<size_t>(i)]; }
  const char* Extension() const { return extension_; }

 private:
  friend int LoadTableList(TableSet& set, const char* folder, const TableLoad* list, int count);

  const char* extension_;
  EntryReader reader_;
  std::vector<TableSlot> slots_;
  std::vector<const TableSlot*> listed_;
  int slotsInUse_ = 0;
  bool allocated_ = false;
};

// Index of the entry of one slot whose key equals key, or kNotFound: FindInTable without the
// search for the table, for callers that look up many words in one table.
int FindInSlot(const TableSlot& slot, std::string_view key);

// What one search of a table tells about a word: the index of the entry whose key equals it
// (the first such entry, or kNotFound), and whether a longer key begins with the word and a
// blank, so that a phrase beginning with the word may be a key.
struct WordProbe {
  int index = kNotFound;
  bool beginsLongerKey = false;
};
// Searches a slot for a word; a null slot (a table that is not loaded) is an empty table.
WordProbe ProbeWord(const TableSlot* slot, std::string_view word);

// One table of a store, found once by name for callers that search it many times (finding a
// table scans the loaded names). A table that is not loaded finds nothing and replaces nothing.
class BoundTable {
 public:
  // A slot found before (a null slot is a table that is not loaded).
  explicit BoundTable(const TableSlot* slot = nullptr) : slot_(slot) {}
  BoundTable(const TableSet& set, const char* name) : slot_(set.FindSlot(name)) {}
  // A null set has no tables.
  BoundTable(const TableSet* set, const char* name) : slot_(set != nullptr ? set->FindSlot(name) : nullptr) {}

  bool Loaded() const { return slot_ != nullptr; }
  // Index of the entry whose key equals key, or kNotFound.
  int Find(std::string_view key) const { return slot_ != nullptr ? FindInSlot(*slot_, key) : kNotFound; }
  bool Has(std::string_view key) const { return Find(key) >= 0; }
  WordProbe Probe(std::string_view word) const { return ProbeWord(slot_, word); }
  // Whether some key holds a blank (a table that can hold a phrase of several words).
  bool HoldsPhrases() const { return slot_ != nullptr && (!SlotIndexed(*slot_) || slot_->multiWordKeys); }
  // Whether some key is a phrase whose first word is `head` (which holds no blank): false rules
  // out, as a key, every text that begins with head and a blank.
  bool MayBeginPhrase(std::string_view head) const;
  const std::string& Value(int index) const { return slot_->entries[static_cast<size_t>(index)].value; }
  // Writes the value of entry `index` to dst (at most kMaxReplaceValue characters; dst may hold
  // the key that found it).
  void CopyValue(int index, char* dst) const;
  // When key is a key, writes its value to dst as CopyValue does and returns true; dst may be
  // the key's own buffer.
  bool ReplaceInto(std::string_view key, char* dst) const;
  bool Replace(char* text) const { return ReplaceInto(text, text); }

 private:
  const TableSlot* slot_;
};

// One table of a library's load list: its name, its mode and the code the library's load export
// returns when its file cannot be opened.
struct TableLoad {
  const char* name;
  int mode;
  int failureCode;
};

// A library's load: allocates one slot per table and loads them in order. Returns 0, or the code
// of the first table that cannot be loaded (the tables before it stay loaded). A file without a
// count line counts as loaded.
int LoadTableList(TableSet& set, const char* folder, const TableLoad* list, int count);
template <int N>
int LoadTableList(TableSet& set, const char* folder, const TableLoad (&list)[N]) {
  return LoadTableList(set, folder, list, N);
}

// Looks up a key (its first 255 characters) in a table: writes the entry's value to out (at most
// kMaxReplaceValue characters), or `fallback` (at most 254) when the key is not found or the table
// is not loaded. out holds 255 bytes and may be the key's own buffer.
int LookupInto(const BoundTable& table, const char* key, const char* fallback, char* out);
inline int LookupInto(const TableSet& set, const char* key, const char* table, const char* fallback, char* out) {
  return LookupInto(BoundTable(set, table), key, fallback, out);
}

}  // namespace tables
