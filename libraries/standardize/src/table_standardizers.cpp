// The standardizers that replace a whole value, or each of its words, from one table.
#include "standardizers.h"

namespace standardize {

using tables::WordList;

namespace {

enum Scope { WholeText, EachWord, WholeTextElseEachWord };

// The prepared words looked up in one table: the whole text joined with single blanks (its first
// 30 words), each word on its own, or each word when the whole text is no key. Words after the
// 30th are kept as they stand.
void Standardize(const char* text, char* out, int (*replace)(char*), Scope scope) {
  char work[tables::kWorkText];
  if (!Prepare(text, out, work)) return;
  WordList words;
  tables::SplitWords(work, words);
  std::string result;
  for (int i = 0; i < words.count; ++i) AppendPiece(result, words.words[i]);
  bool replaced = false;
  if (scope != EachWord) {
    char key[tables::kWorkText];
    tables::CopyBounded(key, result.c_str(), tables::kWorkText - 1);
    replaced = replace(key) == 0;
    if (replaced) result = key;
  }
  if (scope != WholeText && !replaced) {
    result.clear();
    for (int i = 0; i < words.count; ++i) {
      replace(words.words[i]);
      AppendPiece(result, words.words[i]);
    }
  }
  AppendRest(result, work + words.restOffset);
  WriteOut(result, out);
}

}  // namespace

void StandardizePrefix(const char* text, char* out) { Standardize(text, out, ReplacePrefix, WholeText); }
void StandardizeSuffix(const char* text, char* out) { Standardize(text, out, ReplaceSuffix, WholeText); }
void StandardizeNameAppendage(const char* text, char* out) { Standardize(text, out, ReplaceAppendage, WholeText); }
void StandardizeState2Letter(const char* text, char* out) { Standardize(text, out, ReplaceStateName, WholeText); }
void StandardizeStateWhole(const char* text, char* out) { Standardize(text, out, ReplaceStateAbbreviation, WholeText); }
void StandardizeCustom(const char* text, char* out) { Standardize(text, out, ReplaceCustom, WholeTextElseEachWord); }
void StandardizeCity(const char* text, char* out) { Standardize(text, out, ReplaceCityWord, EachWord); }

}  // namespace standardize
