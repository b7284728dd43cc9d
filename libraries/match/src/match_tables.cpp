/*
 * Gives the library's process-wide tables their file names and load order, and wraps them in
 * lookups by table id. The finders report kNoSuchTable for a table that is not loaded and
 * kNotFound for a null word, and otherwise return the table's own search result. The replacers
 * edit the text in place and return 0 only when a replacement happened. The rule and
 * first-name-code lookups copy into a caller buffer through LookupInto, passing "No Rule" or "%"
 * as its fallback text.
 */
#include "match_tables.h"

#include <iterator>

namespace match {

using tables::KeyOnly;
using tables::KeyValue;

namespace {


// The load order (that of TableId) and the code each table gives when its file cannot be opened.
// The code of "lexkb" N is -(95 + 5N), but for grpkb2, grpkb1 and lexkb35 (which shares lexkb25's
// code).
constexpr tables::TableLoad kLoadList[] = {
    {"lexkb7", KeyValue, -130},  {"lexkb8", KeyValue, -135},  {"lexkb9", KeyValue, -140},
    {"lexkb4", KeyValue, -115},  {"lexkb6", KeyValue, -125},  {"lexkb2", KeyValue, -105},
    {"lexkb12", KeyOnly, -155},  {"lexkb10", KeyOnly, -145},  {"lexkb17", KeyValue, -180},
    {"lexkb11", KeyOnly, -150},  {"lexkb5", KeyValue, -120},  {"lexkb16", KeyOnly, -175},
    {"lexkb1", KeyOnly, -100},   {"lexkb14", KeyValue, -165}, {"lexkb15", KeyValue, -170},
    {"lexkb24", KeyValue, -215}, {"grpkb2", KeyValue, -500},  {"grpkb1", KeyOnly, -210},
    {"lexkb25", KeyValue, -220}, {"lexkb35", KeyValue, -220},
};
// Keeps one load entry per TableId, so adding a table id without a line here fails to compile.
static_assert(std::size(kLoadList) == kLexkb35 + 1);

// The loaded check comes first, so a null word against an unloaded table gives kNoSuchTable rather
// than kNotFound.
int Find(const char* word, TableId id) {
  const tables::BoundTable table = Table(id);
  if (!table.Loaded()) return tables::kNoSuchTable;
  return word ? table.Find(word) : tables::kNotFound;
}
// Returns 0 only when text is not null and the table replaced it, and 1 otherwise.
int Replace(char* text, TableId table) { return text != nullptr && Table(table).Replace(text) ? 0 : 1; }

}  // namespace

int LoadMatchTables(const char* folder) {
  return tables::LoadTableList(Tables(), folder, kLoadList);
}

int FindGivenName(const char* word) { return Find(word, kGivenNames); }
int FindLastName(const char* word) { return Find(word, kLastNames); }
int FindPrefix(const char* word) { return Find(word, kPrefixes); }
int FindSuffix(const char* word) { return Find(word, kSuffixes); }
int FindAppendage(const char* word) { return Find(word, kAppendages); }
int FindNameClassH(const char* word) { return Find(word, kNameClassH); }
int FindOrgNoiseWord(const char* word) { return Find(word, kOrgNoiseWords); }
int FindUnitDesignator(const char* word) { return Find(word, kUnitDesignators); }
int FindProtectedAddressWord(const char* word) { return Find(word, kProtectedWords); }

int ReplacePrefix(char* text) { return Replace(text, kPrefixes); }
int ReplaceSuffix(char* text) { return Replace(text, kSuffixes); }
int ReplaceAppendage(char* text) { return Replace(text, kAppendages); }
int ReplaceCityWord(char* text) { return Replace(text, kCityWords); }
int ReplaceStateName(char* text) { return Replace(text, kStateNames); }

// The address parser compares the rule with "No Rule" to tell whether a rule was found, so this
// fallback text and that comparison must stay the same.
int LookupAddressRule(const char* pattern, char* rule) { return tables::LookupInto(Table(kAddressRules), pattern, "No Rule", rule); }
int LookupNameRule(const char* pattern, char* rule) { return tables::LookupInto(Table(kNameRules), pattern, "No Rule", rule); }
int LookupFirstNameCode(const char* name, char* code) { return tables::LookupInto(Table(kFirstNameCodes), name, "%", code); }

}  // namespace match
