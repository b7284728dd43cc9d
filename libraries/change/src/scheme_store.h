// The scheme store of libchange: one loaded scheme per slot of the library's TableSet, each
// sorted by its Data texts, and the lookup that both standardizing modes use.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "tables/table_store.h"
#include "tables/text_routines.h"

namespace change {

// The library's process-wide store; its slots are allocated by QZAllocateMemory.
tables::TableSet& Schemes();

// Results of LoadSchemeTable.
inline constexpr int kSchemeLoaded = 0;
inline constexpr int kSchemeNoLines = 1;             // no header or no count line: no slot taken
inline constexpr int kSchemeCannotOpen = -100;       // folder empty or NULL, or the file does not open
inline constexpr int kSchemeNoFreeSlot = -101;       // no allocation yet, or every slot is taken
inline constexpr int kSchemeBadName = -102;          // name NULL, empty or too long for a slot
inline constexpr int kSchemeAlreadyLoaded = -105;    // a scheme of this name is loaded

// The capacity of a scheme whose count line is 0, negative or holds no number.
inline constexpr int kDefaultSchemeCapacity = 100;

// Opens folder + name + the scheme extension for reading; 0, or -1 when the folder is empty or
// NULL or the file cannot be opened. The caller closes the file.
int OpenSchemeFile(const char* folder, const char* name, std::FILE** file);

// Reads the next Data/Standard pair: the key is the Data line without its last character (its
// line end), the value the Standard line without its line feed. Lines are read whole. 0 read;
// 1 end of file (a Data line without a Standard line is dropped). `mode` is not used; it makes
// the routine fit the store's entry-reader type.
int ReadSchemeEntry(tables::LineReader& file, std::string& key, std::string& value, int mode = 0);

// Loads one scheme into the next slot, its entries in file order; `loaded` (may be NULL) is set
// to the slot filled. Returns one of the kScheme results above.
int LoadSchemeTable(const char* folder, const char* name, tables::TableSlot** loaded = nullptr);

// Sorts entries low to high of the slot in place by their keys (unsigned bytes): median-of-three
// quicksort whose treatment of equal keys is part of what a loaded scheme looks like.
void SortScheme(tables::TableSlot& slot, int low, int high);

// The whole load of one scheme: LoadSchemeTable, then the sort. 0, or 100 when not loaded.
int LoadScheme(const char* folder, const char* name);

// The entry whose key equals text (binary search; among equal keys the one the halving meets
// first), or nullptr.
const tables::TableEntry* SearchScheme(const tables::TableSlot& slot, std::string_view text);

// Looks text up in the scheme; text is a buffer of at least 255 bytes. 0: found, and text now
// holds the entry's Standard (at most 254 characters) or "" for a removal; 1: not found, or the
// entry's Standard equals the text; -100: no scheme of that name is loaded.
int LookupScheme(char* text, const char* scheme);

// The body of QZStandardizeScheme; out holds 255 bytes. NULL out or count are allowed.
void StandardizeScheme(const char* mode, const char* scheme, const char* text, char* out, int* count);

}  // namespace change
