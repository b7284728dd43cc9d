#include "nameparser/name_parser.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "tables/text_routines.h"

namespace nameparser {

namespace {

constexpr size_t kMaxText = kPartSize - 1;
constexpr char kNoRule[] = "No Rule";

// The working state of one call: the word list and each word's class letter.
struct NameWords {
  tables::WordList list;
  char classes[kMaxNameWords + 1];

  int Count() const { return list.count; }
  char* operator[](int i) { return list.words[i]; }
};

// The six tables that class words. A table that is not loaded finds nothing.
class Lookups {
 public:
  explicit Lookups(const NameSlots& names)
      : prefixes_(names.prefixes),
        suffixes_(names.suffixes),
        appendages_(names.appendages),
        givenNames_(names.givenNames),
        classH_(names.classH),
        lastNames_(names.lastNames) {}

  bool IsPrefix(std::string_view w) const { return prefixes_.Has(w); }
  bool IsSuffix(std::string_view w) const { return suffixes_.Has(w); }
  bool IsAppendage(std::string_view w) const { return appendages_.Has(w); }
  bool IsGivenName(std::string_view w) const { return givenNames_.Has(w); }
  bool IsClassH(std::string_view w) const { return classH_.Has(w); }
  bool IsLastName(std::string_view w) const { return lastNames_.Has(w); }
  bool IsSuffixOrAppendage(std::string_view w) const { return IsSuffix(w) || IsAppendage(w); }

  const tables::BoundTable& Prefixes() const { return prefixes_; }
  const tables::BoundTable& Suffixes() const { return suffixes_; }
  const tables::BoundTable& Appendages() const { return appendages_; }

 private:
  tables::BoundTable prefixes_;
  tables::BoundTable suffixes_;
  tables::BoundTable appendages_;
  tables::BoundTable givenNames_;
  tables::BoundTable classH_;
  tables::BoundTable lastNames_;
};

using tables::AppendBounded;
using tables::AppendWord;

// Joins the n words after word i to it, one blank before each, and closes the gap.
void JoinFollowing(NameWords& w, int i, int n) {
  for (int k = 1; k <= n; ++k) {
    AppendBounded(w[i], " ");
    AppendBounded(w[i], w[i + k]);
  }
  for (int k = i + 1; k + n < w.Count(); ++k) std::memcpy(w[k], w[k + n], tables::kWorkText);
  w.list.count -= n;
}

// The phrase of words i to i + n - 1 joined by single blanks, into scratch (kPartSize bytes).
const char* Phrase(NameWords& w, int i, int n, char* scratch) {
  scratch[0] = '\0';
  for (int k = 0; k < n; ++k) {
    if (k > 0) AppendBounded(scratch, " ");
    AppendBounded(scratch, w[i + k]);
  }
  return scratch;
}

// Last-name-first order: "SMITH, JOHN" becomes "JOHN SMITH" when at least two characters stand
// before the comma. The text keeps its length, so it stays within the work text.
void TurnAtComma(char* text, bool atLastComma) {
  const char* comma = atLastComma ? std::strrchr(text, ',') : std::strchr(text, ',');
  if (comma == nullptr || comma - text < 2) return;
  char turned[kPartSize];
  const size_t before = static_cast<size_t>(comma - text);
  tables::CopyBounded(turned, comma + 1, kMaxText);
  AppendBounded(turned, " ");
  const size_t used = std::strlen(turned);
  if (used < kMaxText) tables::CopyBounded(turned + used, text, std::min(before, kMaxText - used));
  std::memcpy(text, turned, std::strlen(turned) + 1);
  tables::TrimSpaces(text);
}

// A hyphen directly before an appendage becomes a blank: "SMITH-MD" is "SMITH MD".
void SeparateHyphenatedAppendages(char* text, const Lookups& look) {
  char word[kPartSize];
  for (char* hyphen = std::strchr(text, '-'); hyphen != nullptr; hyphen = std::strchr(hyphen + 1, '-')) {
    const size_t n = std::strcspn(hyphen + 1, " ");
    tables::CopyBounded(word, hyphen + 1, n);
    if (look.IsAppendage(word)) *hyphen = ' ';
  }
}

bool IsSurnameParticle(const char* w) {
  static constexpr const char* kParticles[] = {"VAN", "DEL", "ST", "SAINT", "ST.", "MAC", "MC", "VON"};
  for (const char* p : kParticles)
    if (std::strcmp(w, p) == 0) return true;
  return false;
}

void JoinSurnameParticles(NameWords& w, const Lookups& look) {
  if (w.Count() >= 3)
    for (int i = 0; i < w.Count() - 1; ++i)
      if (IsSurnameParticle(w[i]) && !look.IsSuffixOrAppendage(w[i + 1])) JoinFollowing(w, i, 1);
  if (w.Count() >= 4)
    for (int i = 0; i + 2 < w.Count(); ++i) {
      if (std::strcmp(w[i], "DE") != 0) continue;
      if (look.IsSuffixOrAppendage(w[i + 1])) continue;
      JoinFollowing(w, i, look.IsSuffixOrAppendage(w[i + 2]) ? 1 : 2);
    }
}

// Whether a phrase that begins with the word can be a key of the table. The phrase holds a blank
// (the word and the blank after it fit the phrase) unless the word fills the phrase by itself;
// then only a search can tell.
bool MayBeginPhrase(const tables::BoundTable& table, const char* word) {
  const size_t length = std::strlen(word);
  if (length >= kMaxText) return true;
  const void* blank = std::memchr(word, ' ', length);
  const size_t head = blank != nullptr ? static_cast<size_t>(static_cast<const char*>(blank) - word) : length;
  return table.MayBeginPhrase(std::string_view(word, head));
}

// Joins every run of n words that is a key of the table (only with n words or more).
void JoinPhrases(NameWords& w, int n, const tables::BoundTable& table) {
  if (w.Count() < n) return;
  char scratch[kPartSize];
  for (int i = 0; i + n - 1 < w.Count(); ++i)
    if (MayBeginPhrase(table, w[i]) && table.Has(Phrase(w, i, n, scratch))) JoinFollowing(w, i, n - 1);
}

void JoinMultiWordTerms(NameWords& w, const Lookups& look) {
  JoinPhrases(w, 3, look.Prefixes());
  JoinPhrases(w, 2, look.Suffixes());
  JoinPhrases(w, 2, look.Appendages());
  JoinPhrases(w, 3, look.Appendages());
}

// One class letter per word. The classes override one another in the order U, P, X, L, G, H, N
// (a suffix word that is also a last name stays X at the start or after an L word); they are
// tested here from the strongest down, so a word costs only the lookups that can decide it.
void ClassWords(NameWords& w, const Lookups& look, const ParseOptions& options) {
  for (int i = 0; i < w.Count(); ++i) {
    const std::string_view word(w[i]);
    char c;
    if (look.IsAppendage(word))
      c = 'N';
    else if (look.IsClassH(word))
      c = 'H';
    else if (look.IsGivenName(word))
      c = 'G';
    else if (look.IsLastName(word))
      c = options.keepSuffixAfterLastName && (i == 0 || w.classes[i - 1] == 'L') && look.IsSuffix(word) ? 'X' : 'L';
    else if (look.IsSuffix(word))
      c = 'X';
    else if (look.IsPrefix(word))
      c = 'P';
    else
      c = 'U';
    w.classes[i] = c;
  }
  w.classes[w.Count()] = '\0';
}

struct Parts {
  char* prefix;
  char* first;
  char* middle;
  char* last;
  char* suffix;
  char* appendage;

  char* ByRuleLetter(char letter) const {
    switch (letter) {
      case 'P': return prefix;
      case 'F': return first;
      case 'M': return middle;
      case 'L': return last;
      case 'X': return suffix;
      case 'N': return appendage;
      default: return nullptr;
    }
  }
};

void PlaceByRule(NameWords& w, const char* rule, const Parts& parts) {
  const size_t ruleLength = std::strlen(rule);
  for (int i = 0; i < w.Count(); ++i) {
    char* part = static_cast<size_t>(i) < ruleLength ? parts.ByRuleLetter(rule[i]) : nullptr;
    if (part != nullptr) tables::CopyBounded(part, w[i], kMaxText);
  }
}

void PlaceByClass(NameWords& w, const Lookups& look, const Parts& parts) {
  for (int i = 0; i < w.Count(); ++i) {
    const char* word = w[i];
    switch (w.classes[i]) {
      case 'P':
        AppendWord(parts.prefix[0] == '\0' ? parts.prefix : parts.appendage, word);
        break;
      case 'X': AppendWord(parts.suffix, word); break;
      case 'N': AppendWord(parts.appendage, word); break;
      default:
        if (parts.first[0] == '\0')
          tables::CopyBounded(parts.first, word, kMaxText);
        else if (parts.middle[0] == '\0' && i != w.Count() - 1)
          tables::CopyBounded(parts.middle, word, kMaxText);
        else if (parts.last[0] == '\0')
          AppendWord(parts.last, word);
        else if (look.IsSuffix(word))
          AppendWord(parts.suffix, word);
        else
          AppendWord(parts.last, word);
    }
  }
}

// A last name that is empty or only an initial takes a real middle name's place. The last name is
// judged without the blank that the placement by class leaves after it, so both placements meet
// the same test: "JOHN SMITH B." gives last name SMITH whichever way it was placed.
void ExchangeMiddleAndLast(const Parts& parts) {
  size_t lastLength = std::strlen(parts.last);
  while (lastLength > 0 && parts.last[lastLength - 1] == ' ') --lastLength;
  const bool initialOnly =
      lastLength <= 1 || (lastLength == 2 && parts.last[1] == '.');
  if (!initialOnly || std::strlen(parts.middle) <= 1) return;
  char held[kPartSize];
  tables::CopyBounded(held, parts.last, kMaxText);
  tables::CopyBounded(parts.last, parts.middle, kMaxText);
  tables::CopyBounded(parts.middle, held, kMaxText);
}

}  // namespace

int LookupNameRule(const char* pattern, char* rule, const NameTables& names) {
  if (rule == nullptr) return 0;
  if (names.set == nullptr || names.rules == nullptr) {
    tables::CopyBounded(rule, kNoRule, kMaxText);
    return 0;
  }
  return tables::LookupInto(*names.set, pattern, names.rules, kNoRule, rule);
}

NameSlots FindNameSlots(const NameTables& names) {
  auto find = [&](const char* name) {
    return tables::BoundTable(names.set != nullptr && name != nullptr ? names.set->FindSlot(name) : nullptr);
  };
  return {find(names.rules),      find(names.prefixes), find(names.suffixes), find(names.appendages),
          find(names.givenNames), find(names.classH),   find(names.lastNames)};
}

int ParseName(const char* text, char* prefix, char* first, char* middle, char* last, char* suffix,
              char* appendage, const NameTables& names, const ParseOptions& options) {
  return ParseName(text, prefix, first, middle, last, suffix, appendage, FindNameSlots(names), options);
}

int ParseName(const char* text, char* prefix, char* first, char* middle, char* last, char* suffix,
              char* appendage, const NameSlots& names, const ParseOptions& options) {
  char* outputs[] = {prefix, first, middle, last, suffix, appendage};
  for (char* part : outputs)
    if (part == nullptr) return 0;
  for (char* part : outputs) part[0] = '\0';
  if (text == nullptr) return 0;
  const Lookups look(names);
  const Parts parts{prefix, first, middle, last, suffix, appendage};

  char work[kPartSize];
  tables::CopyBounded(work, text, kMaxText);
  tables::TrimSpaces(work);
  TurnAtComma(work, options.turnAtLastComma);
  SeparateHyphenatedAppendages(work, look);

  NameWords words;
  tables::SplitWords(work, words.list);
  JoinSurnameParticles(words, look);
  JoinMultiWordTerms(words, look);
  ClassWords(words, look, options);

  // A pattern longer than the rule table's keys can be has no rule.
  char rule[kPartSize];
  if (words.Count() <= kMaxPatternLetters)
    tables::LookupInto(names.rules, words.classes, kNoRule, rule);
  else
    std::memcpy(rule, kNoRule, sizeof kNoRule);

  if (std::strcmp(rule, kNoRule) != 0)
    PlaceByRule(words, rule, parts);
  else
    PlaceByClass(words, look, parts);

  if (options.exchangeMiddleAndLast) ExchangeMiddleAndLast(parts);
  for (char* part : outputs) tables::TrimSpaces(part);
  return 0;
}

}  // namespace nameparser
