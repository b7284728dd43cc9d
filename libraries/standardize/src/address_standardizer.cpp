// The address standardizer: longest known phrase first, left to right.
#include <cstring>

#include "standardizers.h"

namespace standardize {

namespace {

// Standardizes a prepared line in place (the line holds 255 bytes; the result is cut at 254).
// All working storage is the call's own.
void StandardizeAddressLine(char* line) {
  char phrase[tables::kWorkText];
  tables::CopyBounded(phrase, line, tables::kWorkText - 1);
  if (ReplaceAddressPhrase(phrase) == 0) {
    tables::CopyBounded(line, phrase, kMaxOut);
    return;
  }
  tables::WordList words;
  tables::SplitWords(line, words);
  std::string result;
  int start = 0;
  while (start < words.count) {
    int taken = 0;
    for (int end = words.count - 1; end > start && taken == 0; --end) {
      std::string candidate = words.words[start];
      for (int k = start + 1; k <= end; ++k) candidate.append(" ").append(words.words[k]);
      if (candidate.size() >= tables::kWorkText) continue;  // longer than any key can be
      std::memcpy(phrase, candidate.c_str(), candidate.size() + 1);
      if (FindKeptAddressPhrase(phrase) >= 0) {
        for (int k = start; k <= end; ++k) {
          ReplaceCityWord(words.words[k]);
          AppendPiece(result, words.words[k]);
        }
        taken = end - start + 1;
      } else if (ReplaceAddressPhrase(phrase) == 0) {
        AppendPiece(result, phrase);
        taken = end - start + 1;
      }
    }
    if (taken == 0) {
      ReplaceAddressPhrase(words.words[start]);
      AppendPiece(result, words.words[start]);
      taken = 1;
    }
    start += taken;
  }
  AppendRest(result, line + words.restOffset);
  tables::CopyBounded(line, result.c_str(), kMaxOut);
  tables::TrimSpaces(line);
}

}  // namespace

void StandardizeAddress(const char* text, char* out) {
  char work[tables::kWorkText];
  if (!Prepare(text, out, work)) return;
  StandardizeAddressLine(work);
  WriteOut(work, out);
}

}  // namespace standardize
