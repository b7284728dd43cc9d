// The standardizers that replace a whole value, or each of its words, from one table.
#include "standardizers.h"

namespace standardize {

using tables::WordList;

namespace {

// The prepared words joined with single blanks, the words after the 30th included.
std::string JoinedWords(const char* work, WordList& words) {
  tables::SplitWords(work, words);
  std::string joined;
  for (int i = 0; i < words.count; ++i) AppendPiece(joined, words.words[i]);
  return joined;
}

// Replaces the whole joined text (its first 30 words) by the table's value when it is a key.
void WholeText(const char* text, char* out, int (*replace)(char*)) {
  char work[tables::kWorkText];
  if (!Prepare(text, out, work)) return;
  WordList words;
  std::string result = JoinedWords(work, words);
  char key[tables::kWorkText];
  tables::CopyBounded(key, result.c_str(), tables::kWorkText - 1);
  if (replace(key) == 0) result = key;
  AppendRest(result, work + words.restOffset);
  WriteOut(result, out);
}

// Replaces each word on its own.
std::string EachWord(WordList& words, const char* rest, int (*replace)(char*)) {
  std::string result;
  for (int i = 0; i < words.count; ++i) {
    replace(words.words[i]);
    AppendPiece(result, words.words[i]);
  }
  AppendRest(result, rest);
  return result;
}

}  // namespace

void StandardizePrefix(const char* text, char* out) { WholeText(text, out, ReplacePrefix); }
void StandardizeSuffix(const char* text, char* out) { WholeText(text, out, ReplaceSuffix); }
void StandardizeNameAppendage(const char* text, char* out) { WholeText(text, out, ReplaceAppendage); }
void StandardizeState2Letter(const char* text, char* out) { WholeText(text, out, ReplaceStateName); }
void StandardizeStateWhole(const char* text, char* out) { WholeText(text, out, ReplaceStateAbbreviation); }

void StandardizeCustom(const char* text, char* out) {
  char work[tables::kWorkText];
  if (!Prepare(text, out, work)) return;
  WordList words;
  std::string joined = JoinedWords(work, words);
  char key[tables::kWorkText];
  tables::CopyBounded(key, joined.c_str(), tables::kWorkText - 1);
  if (ReplaceCustom(key) == 0) {
    std::string result = key;
    AppendRest(result, work + words.restOffset);
    WriteOut(result, out);
    return;
  }
  WriteOut(EachWord(words, work + words.restOffset, ReplaceCustom), out);
}

void StandardizeCity(const char* text, char* out) {
  char work[tables::kWorkText];
  if (!Prepare(text, out, work)) return;
  WordList words;
  tables::SplitWords(work, words);
  WriteOut(EachWord(words, work + words.restOffset, ReplaceCityWord), out);
}

}  // namespace standardize
