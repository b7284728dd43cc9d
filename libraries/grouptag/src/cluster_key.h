// Cluster keys: the library's table store, its cleaner, its phonetic rules and the generator.
#pragma once

#include "tables/table_store.h"

namespace grouptag {

// The library's process-wide store: 2 slots, ".DAT", ReadMergeCryptEntry.
tables::TableSet& Tables();

// Table names (the files add ".DAT").
inline constexpr char kNoiseTable[] = "GrpKB1";
inline constexpr char kReplaceTable[] = "GrpKB2";

// Allocates the slots and loads both tables: 0, -100 or -105 (see grouptag.h).
int LoadClusterTables(const char* folder);

// Blanks punctuation and control characters in place; the text keeps its length. The
// apostrophe, ampersand, plus sign, grave accent, vertical bar and bytes 128 to 255 stay.
// A text of more than 255 characters is first cut to 254.
void CleanPunctuationForCluster(char* text);

// Rewrites letter groups of an upper-case word in place by the 15 ordered cluster rules; the
// word keeps its length.
void PhoneticRewriteForCluster(char* word);

// Index of the word in the noise-word table, -1 when it is not a noise word, -100 when the
// table is not loaded.
int FindClusterNoiseWord(const char* word);

// Writes the cluster key of text (16 bytes) to out; out may not be NULL.
void GenSzClusterMatchCode(const char* text, char* out);

}  // namespace grouptag
