// The personal-name parser shared by the match and standardize libraries.
//
// ParseName splits one full name (upper-cased by the caller, at most 254 characters) into six
// parts: prefix, first, middle and last name, suffix and appendage. It mends the word list
// (last-name-first order with a comma, hyphenated appendages, surname particles, multi-word
// prefixes, suffixes and appendages), classes every word by the vocabulary tables, looks the class
// pattern up in the name-rule table and places the words by the rule found, or by word class when
// there is none.
//
// The parser reads the tables of whichever library calls it: the caller passes its table store and
// the names of the seven tables. A table that is not loaded acts as an empty table.
#pragma once

#include "tables/table_store.h"

namespace nameparser {

// Each part buffer holds at least kPartSize bytes; a part holds at most kPartSize - 1 characters.
inline constexpr int kPartSize = 255;
// Word-list and class-pattern limits of one call.
inline constexpr int kMaxNameWords = 30;
inline constexpr int kMaxPatternLetters = 20;

// The caller's table store and the names its seven name tables carry there.
struct NameTables {
  const tables::TableSet* set = nullptr;
  const char* rules = nullptr;       // key = class pattern, value = rule letters
  const char* prefixes = nullptr;    // class P
  const char* suffixes = nullptr;    // class X
  const char* appendages = nullptr;  // class N
  const char* givenNames = nullptr;  // class G
  const char* classH = nullptr;      // class H
  const char* lastNames = nullptr;   // class L
};

// The same seven tables found in the store: a caller that resolves them once (at load) passes
// these and no table is searched by name during a parse.
struct NameSlots {
  tables::BoundTable rules, prefixes, suffixes, appendages, givenNames, classH, lastNames;
};
NameSlots FindNameSlots(const NameTables& names);

// The switches on which the standardizer's parse differs from the match parse.
struct ParseOptions {
  // Turn a last-name-first text at its last comma instead of its first.
  bool turnAtLastComma = false;
  // A suffix word that is also a last name stays a suffix when it is the first word or follows
  // a last-name word.
  bool keepSuffixAfterLastName = true;
  // Move a real middle name into an empty or initial-only last name.
  bool exchangeMiddleAndLast = true;
};

// The match library's parse and the standardizer's parse.
inline constexpr ParseOptions kMatchParse{};
inline constexpr ParseOptions kStandardizeParse{true, false, false};

// The six outputs are filled (each NUL-terminated, at most kPartSize - 1 characters); NULL text
// gives six empty parts. Always returns 0.
int ParseName(const char* text, char* prefix, char* first, char* middle, char* last, char* suffix,
              char* appendage, const NameTables& names, const ParseOptions& options = kMatchParse);
int ParseName(const char* text, char* prefix, char* first, char* middle, char* last, char* suffix,
              char* appendage, const NameSlots& names, const ParseOptions& options = kMatchParse);

// Writes the rule-table value of the class pattern to rule (kPartSize bytes), or "No Rule".
int LookupNameRule(const char* pattern, char* rule, const NameTables& names);

}  // namespace nameparser
