// The match library's table store, its load list and the routines bound to one table each.
#pragma once

#include "tables/table_store.h"

namespace match {

// The library's process-wide store: 20 slots, ".dat", ReadTableEntry. (Inline, and so found
// without a call wherever a generator takes a table; the library's hidden visibility keeps it
// the library's own.)
inline tables::TableSet& Tables() {
  static tables::TableSet set(".dat", tables::ReadTableEntry);
  return set;
}

// The tables of the load list, by their place in it.
enum TableId : int {
  kPrefixes,           // lexkb7
  kSuffixes,           // lexkb8
  kAppendages,         // lexkb9
  kAddressRules,       // lexkb4
  kNameRules,          // lexkb6
  kUnitDesignators,    // lexkb2
  kLastNames,          // lexkb12
  kGivenNames,         // lexkb10
  kFirstNameCodes,     // lexkb17
  kNameClassH,         // lexkb11
  kAddressPhrases,     // lexkb5
  kOrgNoiseWords,      // lexkb16
  kLexkb1,             // lexkb1
  kCityWords,          // lexkb14
  kStateNames,         // lexkb15
  kProtectedWords,     // lexkb24
  kWordReplacements,   // grpkb2
  kTextNoiseWords,     // grpkb1
  kStreetTypes,        // lexkb25
  kLexkb35,            // lexkb35
};

// A table of the load list, as the load found it: no search by name. A table that is not loaded
// finds nothing.
inline tables::BoundTable Table(TableId id) { return tables::BoundTable(Tables().Listed(id)); }

// Loads the load list in order; 0 or the code of the first table that cannot be loaded.
int LoadMatchTables(const char* folder);

int FindGivenName(const char* word);
int FindLastName(const char* word);
int FindPrefix(const char* word);
int FindSuffix(const char* word);
int FindAppendage(const char* word);
int FindNameClassH(const char* word);
int FindOrgNoiseWord(const char* word);
int FindUnitDesignator(const char* word);
int FindProtectedAddressWord(const char* word);

// Replace the text in place when it is a key (the buffer holds 253 bytes): 0 replaced, 1 not.
int ReplacePrefix(char* text);
int ReplaceSuffix(char* text);
int ReplaceAppendage(char* text);
int ReplaceCityWord(char* text);
int ReplaceStateName(char* text);

// Write the table's value for the key to `out` (255 bytes), or the fallback literal.
int LookupAddressRule(const char* pattern, char* rule);   // "No Rule"
int LookupNameRule(const char* pattern, char* rule);      // "No Rule"
int LookupFirstNameCode(const char* name, char* code);    // "%"

}  // namespace match
