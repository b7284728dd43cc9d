#include "cluster_key.h"

#include <cstring>

#include "tables/text_routines.h"

namespace grouptag {

using tables::At;
using tables::kCodeLength;
using tables::Put;
using tables::kWorkText;

tables::TableSet& Tables() {
  static tables::TableSet set(".DAT", tables::ReadMergeCryptEntry);
  return set;
}

int LoadClusterTables(const char* folder) {
  static const tables::TableLoad kLoadList[] = {{kNoiseTable, tables::KeyOnly, -100},
                                                {kReplaceTable, tables::KeyValue, -105}};
  return tables::LoadTableList(Tables(), folder, kLoadList);
}

namespace {

struct BlankTable {
  bool blank[256];
  constexpr BlankTable() : blank() {
    for (int i = 0; i < 256; ++i) blank[i] = i < 32 || i == 127;
    for (const char* p = "!#$%()*,-./:;<=>?[\\]^_{}~\"@"; *p != '\0'; ++p) blank[static_cast<unsigned char>(*p)] = true;
  }
};
constexpr BlankTable kBlank;

inline bool IsKeyVowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }

// The letters a cluster rule can begin with.
constexpr tables::CharSet kClusterRuleStarts("ACKMPQSZ");

}  // namespace

void CleanPunctuationForCluster(char* text) {
  if (std::strlen(text) > 255) text[254] = '\0';
  for (; *text != '\0'; ++text)
    if (kBlank.blank[static_cast<unsigned char>(*text)]) *text = ' ';
}

void PhoneticRewriteForCluster(char* w) {
  const size_t len = std::strlen(w);
  for (size_t i = 0; i < len; ++i) {
    if (!kClusterRuleStarts(w[i])) continue;
    if (At(w, len, i, "PH")) Put(w, i, "FF");
    if (i > 0 && At(w, len, i, "SH")) Put(w, i, "CH");
    if (w[i] == 'Z') w[i] = 'S';
    if (At(w, len, i, "KN")) Put(w, i, "NN");
    if (At(w, len, i, "CK")) Put(w, i, "KK");
    if (i > 0 && At(w, len, i, "SCH")) Put(w, i, "CCH");
    if (i == 0 && At(w, len, i, "SCH")) Put(w, i, "SHH");
    if (At(w, len, i, "MB")) Put(w, i, "MM");
    if (At(w, len, i, "CI")) Put(w, i, "SI");
    if (At(w, len, i, "CE")) Put(w, i, "SE");
    if (At(w, len, i, "CO")) Put(w, i, "KO");
    if (At(w, len, i, "CA")) Put(w, i, "KA");
    if (At(w, len, i, "CU")) Put(w, i, "KU");
    if (At(w, len, i, "AU")) Put(w, i, "OW");
    if (At(w, len, i, "QU")) Put(w, i, "KW");
  }
}

int FindClusterNoiseWord(const char* word) { return Tables().FindInTable(word, kNoiseTable); }

void GenSzClusterMatchCode(const char* text, char* out) {
  std::memset(out, '$', kCodeLength);
  out[kCodeLength] = '\0';
  if (text == nullptr) return;

  char work[kWorkText];
  tables::CopyBounded(work, text, kWorkText - 1);
  tables::TrimSpaces(work);
  if (work[0] == '\0') return;
  tables::UpperCaseInPlace(work);
  CleanPunctuationForCluster(work);
  tables::BlankChar(work, '&');
  tables::TrimSpaces(work);
  if (work[0] == '\0') {
    std::memset(out, 'Z', kCodeLength);
    return;
  }

  tables::WordList words;
  const int n = tables::SplitWords(work, words);
  // Whether each word is a single character, as split: a noise initial stays when the word
  // after it is one too, whatever this step makes of that word.
  bool single[tables::kMaxWords];
  for (int i = 0; i < n; ++i) single[i] = words.words[i][0] != '\0' && words.words[i][1] == '\0';

  // Both tables are found once for all the words.
  const tables::BoundTable noise(Tables(), kNoiseTable), replace(Tables(), kReplaceTable);
  for (int i = 0; i < n; ++i) {
    char* word = words.words[i];
    if (!noise.Has(word))
      replace.Replace(word);  // values hold at most 252 characters
    else if (!(single[i] && (i == n - 1 || single[i + 1])))
      word[0] = '\0';
  }

  // The key: the first character of the first word left, then the squeezed rewritten words.
  // Only the first 14 squeezed characters reach the key, so the words are squeezed as one
  // joined text without joining them.
  char key[kCodeLength + 1];
  int length = 0;
  char previous = '\0';
  bool first = true;
  for (int i = 0; i < n && length < kCodeLength; ++i) {
    char* word = words.words[i];
    if (word[0] == '\0') continue;
    if (length == 0) key[length++] = word[0];
    PhoneticRewriteForCluster(word);
    for (const char* p = word; *p != '\0' && length < kCodeLength; ++p) {
      const char c = *p;
      if (!IsKeyVowel(c) && c != ' ' && (first || c != previous)) key[length++] = c;
      previous = c;
      first = false;
    }
  }
  key[length] = '\0';
  tables::PadOrCut(key, kCodeLength, ' ');
  std::memcpy(out, key, kCodeLength + 1);
}

}  // namespace grouptag
