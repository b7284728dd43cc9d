// The standardize library's table store, its load list and the routines bound to one table each.
#pragma once

#include <string>

#include "tables/table_store.h"
#include "tables/text_routines.h"

namespace standardize {

// The library's process-wide store: 16 slots, ".DAT", ReadMergeCryptEntry.
tables::TableSet& Tables();
int LoadStandardsTables(const char* folder);

// Each replaces the text in place by its table value (the buffer holds 253 bytes): 0 replaced, 1 not.
int ReplaceCustom(char* text);
int ReplaceStateAbbreviation(char* text);
int ReplacePrefix(char* text);
int ReplaceSuffix(char* text);
int ReplaceAppendage(char* text);
int ReplaceCityWord(char* text);
int ReplaceStateName(char* text);
int ReplaceAddressPhrase(char* text);
// Index of a kept address phrase, or a negative value.
int FindKeptAddressPhrase(const char* phrase);

// The largest result an export writes: 254 characters and the terminator.
inline constexpr size_t kMaxOut = 254;

// The preparation every text export shares: out becomes empty; the text (at most 254 characters)
// is copied to work, trimmed and upper-cased. False when there is nothing left to standardize.
bool Prepare(const char* text, char* out, char* work);
// Writes a result to out, cut at kMaxOut characters.
void WriteOut(const std::string& result, char* out);
// Appends a piece to a result with one blank between them (none before the first piece).
void AppendPiece(std::string& result, const char* piece);
// Appends the words that follow the 30th (text from `rest` on) unchanged, single-blanked.
void AppendRest(std::string& result, const char* rest);

}  // namespace standardize
