// The generators that need no parser: organization, organization cluster, free text, city,
// state and phone. Each prepares its input with BeginMatchCode, builds a code text in fixed
// work texts on the stack and finishes it with FinishMatchCode.
#include <cstring>

#include "generators.h"
#include "match_tables.h"
#include "tables/text_routines.h"

namespace match {
namespace {

using tables::BoundTable;
using tables::kWorkText;
using tables::WordList;

// Marks an organization noise word (its first character); marked words stay out of the code
// unless every word is one.
constexpr char kNoiseMark = '^';

// A code text of at most 254 characters. Appends are cut at that limit: replacements can make
// the words longer than the input they came from, and only the first 15 characters of the
// finished code count.
class CodeText {
 public:
  CodeText() { text_[0] = '\0'; }
  void Append(const char* s) {
    while (*s != '\0' && length_ < kWorkText - 1) text_[length_++] = *s++;
    text_[length_] = '\0';
  }
  void Append(char c) {
    if (length_ < kWorkText - 1) text_[length_++] = c;
    text_[length_] = '\0';
  }
  bool Empty() const { return length_ == 0; }
  const char* Text() const { return text_; }

 private:
  char text_[kWorkText];
  int length_ = 0;
};

// Finishes the code from the consonant skeleton of the joined words.
void FinishSkeleton(const CodeText& joined, char* out) {
  char code[kWorkText];
  tables::ConsonantSkeleton(joined.Text(), code);
  tables::FinishMatchCode(code, out);
}

// Finishes the code from a code text taken as it stands (a state code, squeezed text, digits).
void FinishPlain(const char* text, char* out) {
  char code[kWorkText];
  tables::CopyBounded(code, text, kWorkText - 1);
  tables::FinishMatchCode(code, out);
}

// Marks the noise words of an organization and replaces the others from the word-replacement
// table; `rewrite` adds the phonetic rewriting of the unmarked words.
void MarkOrganizationWords(WordList& list, bool rewrite) {
  const BoundTable noiseWords = Table(kOrgNoiseWords);
  const BoundTable replacements = Table(kWordReplacements);
  for (int i = 0; i < list.count; ++i) {
    char* word = list.words[i];
    if (noiseWords.Has(word)) {
      word[0] = kNoiseMark;
    } else {
      replacements.Replace(word);
      if (rewrite) tables::PhoneticRewrite(word);
    }
  }
}

// Joins the unmarked words; when there are none (every word a noise word), joins all of them
// as they stand, marks included, so that such a name still has a code.
CodeText JoinOrganizationWords(const WordList& list) {
  CodeText joined;
  for (int i = 0; i < list.count; ++i)
    if (list.words[i][0] != kNoiseMark) joined.Append(list.words[i]);
  if (joined.Empty())
    for (int i = 0; i < list.count; ++i) joined.Append(list.words[i]);
  return joined;
}

}  // namespace

void GenOrgMatchCode(const char* text, char* out) {
  char work[kWorkText];
  if (!tables::BeginMatchCode(text, out, work)) return;
  WordList list;
  tables::SplitWords(work, list);
  MarkOrganizationWords(list, true);
  FinishSkeleton(JoinOrganizationWords(list), out);
}

void GenOrgClusterCode(const char* text, char* out) {
  char work[kWorkText];
  if (!tables::BeginMatchCode(text, out, work)) return;
  WordList list;
  tables::SplitWords(work, list);
  MarkOrganizationWords(list, false);
  const CodeText joined = JoinOrganizationWords(list);
  // Squeeze: blanks go, and so does a character that repeats the joined text's previous one;
  // everything else stays as it is, vowels and high bytes included.
  CodeText squeezed;
  const char* s = joined.Text();
  for (size_t i = 0; s[i] != '\0'; ++i)
    if (s[i] != ' ' && !(i > 0 && s[i] == s[i - 1])) squeezed.Append(s[i]);
  FinishPlain(squeezed.Text(), out);
}

void GenTextMatchCode(const char* text, char* out) {
  char work[kWorkText];
  if (!tables::BeginMatchCode(text, out, work)) return;
  WordList list;
  tables::SplitWords(work, list);
  const BoundTable noiseWords = Table(kTextNoiseWords);
  const BoundTable replacements = Table(kWordReplacements);
  CodeText joined;
  for (int i = 0; i < list.count; ++i) {
    char* word = list.words[i];
    if (noiseWords.Has(word)) continue;  // a noise word adds nothing
    replacements.Replace(word);
    tables::PhoneticRewrite(word);
    joined.Append(word);
  }
  FinishSkeleton(joined, out);
}

void GenCityMatchCode(const char* text, char* out) {
  char work[kWorkText];
  if (!tables::BeginMatchCode(text, out, work)) return;
  WordList list;
  tables::SplitWords(work, list);
  const BoundTable cityWords = Table(kCityWords);
  CodeText joined;
  for (int i = 0; i < list.count; ++i) {
    char* word = list.words[i];
    cityWords.Replace(word);
    tables::PhoneticRewrite(word);
    joined.Append(word);
  }
  FinishSkeleton(joined, out);
}

void GenStateMatchCode(const char* text, char* out) {
  char work[kWorkText];
  if (!tables::BeginMatchCode(text, out, work)) return;
  WordList list;
  tables::SplitWords(work, list);
  // The words joined with single blanks, so "NEW   YORK" finds the key "NEW YORK". The result is
  // never longer than the prepared text it came from.
  CodeText rebuilt;
  for (int i = 0; i < list.count; ++i) {
    if (i > 0) rebuilt.Append(' ');
    rebuilt.Append(list.words[i]);
  }
  char whole[kWorkText];
  std::memcpy(whole, rebuilt.Text(), std::strlen(rebuilt.Text()) + 1);
  if (ReplaceStateName(whole) == 0) {
    FinishPlain(whole, out);  // the state code, as the table gives it
    return;
  }
  CodeText joined;
  for (int i = 0; i < list.count; ++i) {
    tables::PhoneticRewrite(list.words[i]);
    joined.Append(list.words[i]);
  }
  FinishSkeleton(joined, out);
}

void GenPhoneMatchCode(const char* text, char* out) {
  // A period between two digits separates digit groups (312.555.0142 is 312 555 0142); the shared
  // cleaning would remove it and join the groups.
  char separated[kWorkText];
  if (text != nullptr) {
    tables::CopyBounded(separated, text, kWorkText - 1);
    const size_t length = std::strlen(separated);
    for (size_t i = 1; i + 1 < length; ++i)
      if (separated[i] == '.' && IsDigitChar(separated[i - 1]) && IsDigitChar(separated[i + 1])) separated[i] = ' ';
  }
  char work[kWorkText];
  if (!tables::BeginMatchCode(text != nullptr ? separated : nullptr, out, work)) return;

  // The digit groups, stored one after another in `digits`. A blank closes a group that holds a
  // digit; a group still empty (only leading zeros or letters so far) stays open.
  char digits[kWorkText];
  int start[tables::kMaxWords];
  int length[tables::kMaxWords];
  int groups = 0;
  int used = 0;
  int open = 0;  // digits in the open group
  int anchor = -1;
  auto close = [&] {
    start[groups] = used - open;
    length[groups] = open;
    if (anchor < 0 && open == 4) anchor = groups;
    ++groups;
    open = 0;
  };
  for (const char* p = work; *p != '\0' && groups < tables::kMaxWords; ++p) {
    const char c = *p;
    if (IsDigitChar(c)) {
      if (c == '0' && open == 0) continue;  // a leading zero
      digits[used++] = c;
      ++open;
    } else if (c == ' ' && open > 0) {
      close();
    }
  }
  if (open > 0 && groups < tables::kMaxWords) close();

  // The anchor (the first group of exactly four digits, most often a line number) leads, then
  // the groups before it from the nearest backwards, then those after it.
  CodeText code;
  auto put = [&](int g) {
    for (int k = 0; k < length[g]; ++k) code.Append(digits[start[g] + k]);
  };
  if (anchor >= 0) {
    put(anchor);
    for (int g = anchor - 1; g >= 0; --g) put(g);
    for (int g = anchor + 1; g < groups; ++g) put(g);
  } else {
    for (int g = 0; g < groups; ++g) put(g);
  }
  FinishPlain(code.Text(), out);
}

}  // namespace match
