#include "match_tables.h"

namespace match {

using tables::KeyOnly;
using tables::KeyValue;

tables::TableSet& Tables() {
  static tables::TableSet set(".dat", tables::ReadTableEntry);
  return set;
}

namespace {


// The load order and the code each table gives when its file cannot be opened. The code of
// "lexkb" N is -(95 + 5N), but for grpkb2, grpkb1 and lexkb35 (which shares lexkb25's code).
constexpr tables::TableLoad kLoadList[] = {
    {"lexkb7", KeyValue, -130},  {"lexkb8", KeyValue, -135},  {"lexkb9", KeyValue, -140},
    {"lexkb4", KeyValue, -115},  {"lexkb6", KeyValue, -125},  {"lexkb2", KeyValue, -105},
    {"lexkb12", KeyOnly, -155},  {"lexkb10", KeyOnly, -145},  {"lexkb17", KeyValue, -180},
    {"lexkb11", KeyOnly, -150},  {"lexkb5", KeyValue, -120},  {"lexkb16", KeyOnly, -175},
    {"lexkb1", KeyOnly, -100},   {"lexkb14", KeyValue, -165}, {"lexkb15", KeyValue, -170},
    {"lexkb24", KeyValue, -215}, {"grpkb2", KeyValue, -500},  {"grpkb1", KeyOnly, -210},
    {"lexkb25", KeyValue, -220}, {"lexkb35", KeyValue, -220},
};

int Find(const char* word, const char* table) { return word ? Tables().FindInTable(word, table) : tables::kNotFound; }
int Replace(char* text, const char* table) { return Tables().ReplaceFromTable(text, table) == 0 ? 0 : 1; }

}  // namespace

int LoadMatchTables(const char* folder) {
  return tables::LoadTableList(Tables(), folder, kLoadList);
}

int FindGivenName(const char* word) { return Find(word, "lexkb10"); }
int FindLastName(const char* word) { return Find(word, "lexkb12"); }
int FindPrefix(const char* word) { return Find(word, "lexkb7"); }
int FindSuffix(const char* word) { return Find(word, "lexkb8"); }
int FindAppendage(const char* word) { return Find(word, "lexkb9"); }
int FindNameClassH(const char* word) { return Find(word, "lexkb11"); }
int FindOrgNoiseWord(const char* word) { return Find(word, "lexkb16"); }
int FindUnitDesignator(const char* word) { return Find(word, "lexkb2"); }
int FindProtectedAddressWord(const char* word) { return Find(word, "lexkb24"); }

int ReplacePrefix(char* text) { return Replace(text, "lexkb7"); }
int ReplaceSuffix(char* text) { return Replace(text, "lexkb8"); }
int ReplaceAppendage(char* text) { return Replace(text, "lexkb9"); }
int ReplaceCityWord(char* text) { return Replace(text, "lexkb14"); }
int ReplaceStateName(char* text) { return Replace(text, "lexkb15"); }

int LookupAddressRule(const char* pattern, char* rule) { return tables::LookupInto(Tables(), pattern, "lexkb4", "No Rule", rule); }
int LookupNameRule(const char* pattern, char* rule) { return tables::LookupInto(Tables(), pattern, "lexkb6", "No Rule", rule); }
int LookupFirstNameCode(const char* name, char* code) { return tables::LookupInto(Tables(), name, "lexkb17", "%", code); }

}  // namespace match
