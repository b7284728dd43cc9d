// Name match codes: last-name code in positions 1-6, first-name code in 7-10, blanks in 11-15.
#include "name_codes.h"

#include <cstring>

#include "generators.h"
#include "match_tables.h"
#include "tables/scramble.h"
#include "tables/text_routines.h"

namespace match {

namespace {

constexpr size_t kMaxText = tables::kWorkText - 1;
constexpr int kLastNameCode = 6;
constexpr int kFirstNameCode = 4;
constexpr char kNoFirstNameCode[] = "%";

using tables::AppendPiece;
using tables::BoundTable;
using tables::WordProbe;

// The tables of the phrase pass, found once per call. A table that is not loaded finds nothing.
struct PhraseTables {
  BoundTable lastNames{Table(kLastNames)}, givenNames{Table(kGivenNames)};
  BoundTable prefixes{Table(kPrefixes)}, suffixes{Table(kSuffixes)}, appendages{Table(kAppendages)};
};

// The current word of the phrase pass, searched once in each table: whether it is a key there,
// and whether that table can hold a phrase of several words that begins with it. The two name
// tables are large and rarely hold phrases: one that holds none is searched only when the word
// could be replaced, to learn whether it is a name and so stays as it stands.
class WordProbes {
 public:
  WordProbes(const PhraseTables& t, const char* word)
      : prefix(t.prefixes.Probe(word)),
        suffix(t.suffixes.Probe(word)),
        appendage(t.appendages.Probe(word)),
        lastName(ProbeIfPhrases(t.lastNames, word)),
        givenName(ProbeIfPhrases(t.givenNames, word)),
        tables_(t),
        word_(word) {}

  bool AnyPhrases() const {
    return lastName.beginsLongerKey || givenName.beginsLongerKey || prefix.beginsLongerKey ||
           suffix.beginsLongerKey || appendage.beginsLongerKey;
  }
  bool AnyReplacement() const { return prefix.index >= 0 || suffix.index >= 0 || appendage.index >= 0; }
  bool KnownName() const { return IsKey(tables_.lastNames, lastName) || IsKey(tables_.givenNames, givenName); }

  const WordProbe prefix, suffix, appendage;
  const WordProbe lastName, givenName;

 private:
  static WordProbe ProbeIfPhrases(const BoundTable& table, const char* word) {
    return table.HoldsPhrases() ? table.Probe(word) : WordProbe{};
  }
  bool IsKey(const BoundTable& table, const WordProbe& probe) const {
    return table.HoldsPhrases() ? probe.index >= 0 : table.Has(word_);
  }
  const PhraseTables& tables_;
  const char* word_;
};

// Applies the prefix, suffix and appendage replacements in turn, each on what the one before
// left; true when any of them replaced. `may` says which tables can hold the phrase as it stands;
// once a replacement has changed it, every later table is searched.
bool ReplacePhrase(const PhraseTables& t, char* phrase, const WordProbes& may) {
  bool replaced = may.prefix.beginsLongerKey && t.prefixes.Replace(phrase);
  if (replaced || may.suffix.beginsLongerKey) replaced = t.suffixes.Replace(phrase) || replaced;
  if (replaced || may.appendage.beginsLongerKey) replaced = t.appendages.Replace(phrase) || replaced;
  return replaced;
}

// The same replacements on a single word whose first searches are already made. The probes tell
// what the word as it came is in each table; once a step has replaced it, every later step
// searches the replaced text instead.
void ReplaceWord(const PhraseTables& t, char* word, const WordProbes& probes) {
  bool replaced = false;
  if (probes.prefix.index >= 0) t.prefixes.CopyValue(probes.prefix.index, word), replaced = true;
  if (replaced)
    t.suffixes.Replace(word);
  else if (probes.suffix.index >= 0)
    t.suffixes.CopyValue(probes.suffix.index, word), replaced = true;
  if (replaced)
    t.appendages.Replace(word);
  else if (probes.appendage.index >= 0)
    t.appendages.CopyValue(probes.appendage.index, word);
}

}  // namespace

nameparser::NameSlots MatchNameSlots() {
  return {Table(kNameRules),  Table(kPrefixes),   Table(kSuffixes), Table(kAppendages),
          Table(kGivenNames), Table(kNameClassH), Table(kLastNames)};
}

int StandardizeNamePhrases(char* text) {
  if (text == nullptr) return 0;
  const PhraseTables t;
  tables::WordList words;
  tables::SplitWords(text, words);
  char result[tables::kWorkText] = "";
  tables::TextAppender joined(result);
  char phrase[tables::kWorkText];

  int current = 0;
  while (current < words.count) {
    int next = current + 1;
    const WordProbes probes(t, words.words[current]);
    // Longest phrase of two or more words first.
    for (int end = words.count - 1; end > current && probes.AnyPhrases(); --end) {
      phrase[0] = '\0';
      for (int k = current; k <= end; ++k) AppendPiece(phrase, words.words[k]);
      const bool known = (probes.lastName.beginsLongerKey && t.lastNames.Has(phrase)) ||
                         (probes.givenName.beginsLongerKey && t.givenNames.Has(phrase));
      if (known || ReplacePhrase(t, phrase, probes)) {
        joined.Piece(phrase);
        next = end + 1;
        break;
      }
    }
    if (next == current + 1) {
      tables::CopyBounded(phrase, words.words[current], kMaxText);
      if (probes.AnyReplacement() && !probes.KnownName()) ReplaceWord(t, phrase, probes);
      joined.Piece(phrase);
    }
    current = next;
  }
  tables::TrimSpaces(result);
  std::memcpy(text, result, std::strlen(result) + 1);
  return 0;
}

void GenNameMatchCode(const char* text, char* out) {
  if (out == nullptr) return;
  std::memcpy(out, tables::kEmptyMatchCode, sizeof tables::kEmptyMatchCode);
  if (text == nullptr) return;
  char work[tables::kWorkText];
  tables::CopyBounded(work, text, kMaxText);
  if (work[0] == '\0') return;
  // Punctuation stays: the parser reads commas, hyphens and periods.
  tables::UpperCaseInPlace(work);
  StandardizeNamePhrases(work);

  char prefix[tables::kWorkText], first[tables::kWorkText], middle[tables::kWorkText];
  char last[tables::kWorkText], suffix[tables::kWorkText], appendage[tables::kWorkText];
  nameparser::ParseName(work, prefix, first, middle, last, suffix, appendage, MatchNameSlots());
  GenParsedNameMatchCode(first, middle, last, out);
}

void GenParsedNameMatchCode(const char* first, const char* /*middle: never part of the code*/, const char* last,
                            char* out) {
  if (out == nullptr) return;
  std::memcpy(out, tables::kEmptyMatchCode, sizeof tables::kEmptyMatchCode);
  if (first == nullptr && last == nullptr) return;
  char firstName[tables::kWorkText], lastName[tables::kWorkText];
  tables::PrepareMatchText(first, firstName);
  tables::PrepareMatchText(last, lastName);
  if (firstName[0] == '\0' && lastName[0] == '\0') return;

  // Only the first word of the first name counts: MARY ANN is coded as MARY.
  if (char* blank = std::strchr(firstName, ' ')) *blank = '\0';
  // A first name of the code table is coded by its table value as it stands; any other by its
  // skeleton.
  char firstCode[tables::kWorkText];
  LookupFirstNameCode(firstName, firstCode);
  if (std::strcmp(firstCode, kNoFirstNameCode) == 0) {
    tables::PhoneticRewrite(firstName);
    tables::ConsonantSkeleton(firstName, firstCode);
  }
  tables::PadOrCut(firstCode, kFirstNameCode, ' ');

  char code[tables::kWorkText];
  tables::PhoneticRewrite(lastName);
  tables::ConsonantSkeleton(lastName, code);
  tables::PadOrCut(code, kLastNameCode, ' ');
  std::memcpy(code + kLastNameCode, firstCode, kFirstNameCode + 1);
  tables::FinishMatchCode(code, out);
}

}  // namespace match
