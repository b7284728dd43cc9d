// The name standardizer.
#include "standardizers.h"

namespace standardize {

// Until the shared name parser is wired in, a name comes back prepared.
void StandardizeName(const char* text, char* out) {
  char work[tables::kWorkText];
  if (!Prepare(text, out, work)) return;
  tables::WordList words;
  tables::SplitWords(work, words);
  std::string result;
  for (int i = 0; i < words.count; ++i) AppendPiece(result, words.words[i]);
  AppendRest(result, work + words.restOffset);
  WriteOut(result, out);
}

}  // namespace standardize
