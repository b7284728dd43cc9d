/*
 * Holds the library's single table store, its load list, one wrapper per table that replaces a
 * text by its table value, and the helpers every export shares. An export runs Prepare, then looks
 * words up through Tables(), then hands words past the split limit to AppendRest, and finally
 * calls WriteOut. Tables() is a function-local static, so each call uses the same store. Before a
 * load the lookups find nothing and the text comes back only prepared, as the tests expect.
 */
#include "standardize_tables.h"

#include <cstring>

namespace standardize {

using tables::KeyOnly;
using tables::KeyValue;

tables::TableSet& Tables() {
  static tables::TableSet set(".DAT", tables::ReadMergeCryptEntry);
  return set;
}

namespace {

// Each row gives the file name, whether the file holds key-only lines or key and value lines, and
// the code returned when that file cannot be opened. The rows are passed in this order, so with an
// empty folder the first row's -160 comes back.
constexpr tables::TableLoad kLoadList[] = {
    {"LEXKB13", KeyValue, -160}, {"LEXKB7", KeyValue, -130}, {"LEXKB8", KeyValue, -135},  {"LEXKB9", KeyValue, -140},
    {"LEXKB4", KeyValue, -115},  {"LEXKB6", KeyValue, -125}, {"LEXKB2", KeyOnly, -105},   {"LEXKB3", KeyValue, -110},
    {"LEXKB15", KeyValue, -170}, {"LEXKB12", KeyOnly, -155}, {"LEXKB10", KeyOnly, -145},  {"LEXKB17", KeyValue, -180},
    {"LEXKB11", KeyOnly, -150},  {"LEXKB5", KeyValue, -120}, {"LEXKB14", KeyValue, -165}, {"LEXKB1", KeyOnly, -100},
};

// Folds any nonzero ReplaceFromTable result into 1, so callers see only 0 (replaced) or 1 (left as
// it was).
int Replace(char* text, const char* table) { return Tables().ReplaceFromTable(text, table) == 0 ? 0 : 1; }

}  // namespace

int LoadStandardsTables(const char* folder) { return tables::LoadTableList(Tables(), folder, kLoadList); }

int ReplaceCustom(char* text) { return Replace(text, "LEXKB13"); }
int ReplaceStateAbbreviation(char* text) { return Replace(text, "LEXKB3"); }
int ReplacePrefix(char* text) { return Replace(text, "LEXKB7"); }
int ReplaceSuffix(char* text) { return Replace(text, "LEXKB8"); }
int ReplaceAppendage(char* text) { return Replace(text, "LEXKB9"); }
int ReplaceCityWord(char* text) { return Replace(text, "LEXKB14"); }
int ReplaceStateName(char* text) { return Replace(text, "LEXKB15"); }
int ReplaceAddressPhrase(char* text) { return Replace(text, "LEXKB5"); }
// Returns the index unchanged rather than going through Replace, because callers test for a value
// of at least 0.
int FindKeptAddressPhrase(const char* phrase) { return Tables().FindInTable(phrase, "LEXKB1"); }

// Out is cleared before anything can fail, so a NULL, empty or blank input leaves "" in out rather
// than its old contents. For example, "   " trims to "" and the function returns false.
bool Prepare(const char* text, char* out, char* work) {
  if (out != nullptr) out[0] = '\0';
  if (text == nullptr) return false;
  tables::CopyBounded(work, text, tables::kWorkText - 1);
  tables::TrimSpaces(work);
  tables::UpperCaseInPlace(work);
  return work[0] != '\0';
}

void WriteOut(const std::string& result, char* out) {
  // A NULL out is skipped. Otherwise the result is cut at 254 characters, so out gets at most 255
  // bytes.
  if (out != nullptr) tables::CopyBounded(out, result.c_str(), kMaxOut);
}

void AppendPiece(std::string& result, const char* piece) {
  if (!result.empty()) result.push_back(' ');
  result += piece;
}

void AppendRest(std::string& result, const char* rest) {
  tables::WordList words;
  // Repeats while SplitWords still yields words, moving rest past what it took each round, so
  // every remaining word is appended with single blanks, however many there are.
  while (tables::SplitWords(rest, words) > 0) {
    for (int i = 0; i < words.count; ++i) AppendPiece(result, words.words[i]);
    rest += words.restOffset;
  }
}

}  // namespace standardize
