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
};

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
  bool Allocated() const { return allocated_; }
  int Capacity() const { return static_cast<int>(slots_.size()); }
  int SlotsInUse() const { return slotsInUse_; }
  const TableSlot& Slot(int i) const { return slots_[static_cast<size_t>(i)]; }
  const char* Extension() const { return extension_; }

 private:
  const char* extension_;
  EntryReader reader_;
  std::vector<TableSlot> slots_;
  int slotsInUse_ = 0;
  bool allocated_ = false;
};

// Index of the entry of one slot whose key equals key, or kNotFound: FindInTable without the
// search for the table, for callers that look up many words in one table.
int FindInSlot(const TableSlot& slot, std::string_view key);

// Copies a lookup key into a work text and replaces it from a table: writes the entry's value to
// out, or `fallback` when the key is not found or the table is not loaded. out holds 255 bytes.
int LookupInto(const TableSet& set, const char* key, const char* table, const char* fallback, char* out);

}  // namespace tables
