// The name standardizer: the shared name parser in its standardizing variant, then the standard
// forms of prefix, suffix and appendage.
#include "nameparser/name_parser.h"
#include "standardizers.h"

namespace standardize {

namespace {

const nameparser::NameTables& StandardizeNameTables() {
  static const nameparser::NameTables names{&Tables(), "LEXKB6",  "LEXKB7",  "LEXKB8",
                                            "LEXKB9",  "LEXKB10", "LEXKB11", "LEXKB12"};
  return names;
}

}  // namespace

void StandardizeName(const char* text, char* out) {
  char work[tables::kWorkText];
  if (!Prepare(text, out, work)) return;
  char prefix[nameparser::kPartSize], first[nameparser::kPartSize], middle[nameparser::kPartSize],
      last[nameparser::kPartSize], suffix[nameparser::kPartSize], appendage[nameparser::kPartSize];
  nameparser::ParseName(work, prefix, first, middle, last, suffix, appendage, StandardizeNameTables(),
                        nameparser::kStandardizeParse);
  if (prefix[0] != '\0') ReplacePrefix(prefix);
  if (suffix[0] != '\0') ReplaceSuffix(suffix);
  if (appendage[0] != '\0') ReplaceAppendage(appendage);
  std::string result;
  for (const char* part : {prefix, first, middle, last, suffix, appendage})
    if (part[0] != '\0') AppendPiece(result, part);
  // Parts may hold runs of blanks of their own; the output has single blanks throughout.
  char joined[tables::kWorkText];
  tables::CopyBounded(joined, result.c_str(), tables::kWorkText - 1);
  tables::WordList words;
  tables::SplitWords(joined, words);
  result.clear();
  for (int i = 0; i < words.count; ++i) AppendPiece(result, words.words[i]);
  AppendRest(result, joined + words.restOffset);
  tables::UpperCaseInPlace(result.data());
  WriteOut(result, out);
}

}  // namespace standardize
