// Name match codes: last-name code in positions 1-6, first-name code in 7-10, blanks in 11-15.
#include "name_codes.h"

#include <algorithm>
#include <cstring>
#include <string_view>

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

// One table of the phrase pass, found once per call. A table that is not loaded finds nothing.
class PhraseTable {
 public:
  explicit PhraseTable(const char* name) : slot_(Tables().FindSlot(name)) {}

  bool Has(const char* phrase) const { return slot_ != nullptr && tables::FindInSlot(*slot_, phrase) >= 0; }
  // Replaces a phrase that is a key by the key's value, in place (the buffer holds 255 bytes).
  bool Replace(char* phrase) const {
    const int index = slot_ != nullptr ? tables::FindInSlot(*slot_, phrase) : tables::kNotFound;
    if (index < 0) return false;
    tables::CopyBounded(phrase, slot_->entries[static_cast<size_t>(index)].value.c_str(), tables::kMaxReplaceValue);
    return true;
  }
  // One search for a word: whether it is a key (its entry index, or -1), and whether any key
  // begins with the word and a blank, the only keys that a phrase beginning with it can match.
  struct Probe {
    int index = tables::kNotFound;
    bool phrases = false;
  };
  Probe Search(std::string_view word) const {
    Probe probe;
    if (slot_ == nullptr) return probe;
    const auto begin = slot_->entries.begin(), end = begin + slot_->count;
    auto at = std::lower_bound(begin, end, word,
                               [](const tables::TableEntry& e, std::string_view w) { return std::string_view(e.key) < w; });
    if (at != end && at->key == word) probe.index = static_cast<int>(at - begin), ++at;
    // Keys that continue the word with a control character sort before those with a blank.
    auto continues = [&](auto it, bool blank) {
      const std::string_view key(it->key);
      return key.size() > word.size() && key.starts_with(word) &&
             (blank ? key[word.size()] == ' ' : static_cast<unsigned char>(key[word.size()]) < ' ');
    };
    while (at != end && continues(at, false)) ++at;
    probe.phrases = at != end && continues(at, true);
    return probe;
  }
  const char* Value(int index) const { return slot_->entries[static_cast<size_t>(index)].value.c_str(); }

 private:
  const tables::TableSlot* slot_;
};

struct PhraseTables {
  PhraseTable lastNames{"lexkb12"}, givenNames{"lexkb10"};
  PhraseTable prefixes{"lexkb7"}, suffixes{"lexkb8"}, appendages{"lexkb9"};
};

// The current word of the phrase pass, searched once in each table: whether it is a key there,
// and whether that table can hold a phrase of several words that begins with it.
struct WordProbes {
  PhraseTable::Probe lastName, givenName, prefix, suffix, appendage;
  WordProbes(const PhraseTables& t, const char* word)
      : lastName(t.lastNames.Search(word)),
        givenName(t.givenNames.Search(word)),
        prefix(t.prefixes.Search(word)),
        suffix(t.suffixes.Search(word)),
        appendage(t.appendages.Search(word)) {}
  bool AnyPhrases() const {
    return lastName.phrases || givenName.phrases || prefix.phrases || suffix.phrases || appendage.phrases;
  }
  bool KnownName() const { return lastName.index >= 0 || givenName.index >= 0; }
};

// Applies the prefix, suffix and appendage replacements in turn, each on what the one before
// left; true when any of them replaced. `may` says which tables can hold the phrase as it stands;
// once a replacement has changed it, every later table is searched.
bool ReplacePhrase(const PhraseTables& t, char* phrase, const WordProbes& may) {
  bool replaced = may.prefix.phrases && t.prefixes.Replace(phrase);
  if (replaced || may.suffix.phrases) replaced = t.suffixes.Replace(phrase) || replaced;
  if (replaced || may.appendage.phrases) replaced = t.appendages.Replace(phrase) || replaced;
  return replaced;
}

// The same replacements on a single word whose first searches are already made.
void ReplaceWord(const PhraseTables& t, char* word, const WordProbes& probes) {
  bool replaced = probes.prefix.index >= 0;
  if (replaced) tables::CopyBounded(word, t.prefixes.Value(probes.prefix.index), tables::kMaxReplaceValue);
  if (replaced)
    replaced = t.suffixes.Replace(word);
  else if (probes.suffix.index >= 0)
    tables::CopyBounded(word, t.suffixes.Value(probes.suffix.index), tables::kMaxReplaceValue), replaced = true;
  if (replaced)
    t.appendages.Replace(word);
  else if (probes.appendage.index >= 0)
    tables::CopyBounded(word, t.appendages.Value(probes.appendage.index), tables::kMaxReplaceValue);
}

// Appends a piece to the result, one blank before it unless it is the first, within 254 characters.
void AppendPiece(char* result, const char* piece) {
  size_t used = std::strlen(result);
  if (used > 0 && used < kMaxText) result[used++] = ' ';
  if (used < kMaxText) tables::CopyBounded(result + used, piece, kMaxText - used);
}

// Copies the input, cut at 254 characters, upper-cased, cleaned and trimmed; NULL gives "".
void PrepareNamePart(const char* part, char* work) {
  work[0] = '\0';
  if (part == nullptr) return;
  tables::CopyBounded(work, part, kMaxText);
  tables::UpperCaseInPlace(work);
  tables::CleanPunctuation(work);
  tables::TrimSpaces(work);
}

}  // namespace

const nameparser::NameTables& MatchNameTables() {
  static const nameparser::NameTables names{&Tables(), "lexkb6", "lexkb7", "lexkb8", "lexkb9",
                                            "lexkb10", "lexkb11", "lexkb12"};
  return names;
}

int StandardizeNamePhrases(char* text) {
  if (text == nullptr) return 0;
  const PhraseTables t;
  tables::WordList words;
  tables::SplitWords(text, words);
  char result[tables::kWorkText] = "";
  char phrase[tables::kWorkText];

  int current = 0;
  while (current < words.count) {
    int next = current + 1;
    const WordProbes probes(t, words.words[current]);
    // Longest phrase of two or more words first.
    for (int end = words.count - 1; end > current && probes.AnyPhrases(); --end) {
      phrase[0] = '\0';
      for (int k = current; k <= end; ++k) AppendPiece(phrase, words.words[k]);
      const bool known = (probes.lastName.phrases && t.lastNames.Has(phrase)) ||
                         (probes.givenName.phrases && t.givenNames.Has(phrase));
      if (known || ReplacePhrase(t, phrase, probes)) {
        AppendPiece(result, phrase);
        next = end + 1;
        break;
      }
    }
    if (next == current + 1) {
      tables::CopyBounded(phrase, words.words[current], kMaxText);
      if (!probes.KnownName()) ReplaceWord(t, phrase, probes);
      AppendPiece(result, phrase);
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
  nameparser::ParseName(work, prefix, first, middle, last, suffix, appendage, MatchNameTables());
  GenParsedNameMatchCode(first, middle, last, out);
}

void GenParsedNameMatchCode(const char* first, const char* /*middle: never part of the code*/, const char* last,
                            char* out) {
  if (out == nullptr) return;
  std::memcpy(out, tables::kEmptyMatchCode, sizeof tables::kEmptyMatchCode);
  if (first == nullptr && last == nullptr) return;
  char firstName[tables::kWorkText], lastName[tables::kWorkText];
  PrepareNamePart(first, firstName);
  PrepareNamePart(last, lastName);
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
