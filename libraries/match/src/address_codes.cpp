// The address match code: house-number digits (positions 1-5), the consonant skeleton of the
// street without its street types (6-10), the unit without its designators (11-14). The kit's
// street-type table holds no directions, so a direction stays in the street code.
#include "address_codes.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "generators.h"
#include "match_tables.h"
#include "tables/text_routines.h"

namespace match {

using tables::TextAppender;
using tables::BoundTable;
using tables::kWorkText;
using tables::WordList;

namespace {

constexpr size_t kMaxText = kWorkText - 1;
// Class patterns and rules hold at most this many letters; a longer line has no rule.
constexpr int kMaxPattern = 20;

constexpr int kHouseCodeLength = 5;
constexpr int kStreetCodeLength = 5;
constexpr int kUnitCodeLength = 4;

// The five tables the address code reads. A table that is not loaded acts as an empty table.
struct AddressVocabulary {
  BoundTable phrases;         // lexkb5
  BoundTable streetTypes;     // lexkb25
  BoundTable protectedWords;  // lexkb24
  BoundTable units;           // lexkb2
  BoundTable streetWords;     // grpkb2

  static AddressVocabulary Current() {
    return {Table(kAddressPhrases), Table(kStreetTypes), Table(kProtectedWords), Table(kUnitDesignators),
            Table(kWordReplacements)};
  }
};

bool OpensUnit(const char* word) {
  const size_t len = std::strlen(word);
  return len > 0 && (word[0] == '#' || word[len - 1] == '#');
}

int Phrases(const AddressVocabulary& v, char* text) {
  if (v.phrases.Replace(text) || v.streetTypes.Replace(text)) return 0;

  WordList words;
  tables::SplitWords(text, words);
  // The words joined by single blanks, cut at kMaxText characters: every phrase is a stretch of
  // this text.
  char joined[kWorkText];
  size_t wordStart[tables::kMaxWords], wordEnd[tables::kMaxWords];
  size_t used = 0;
  for (int i = 0; i < words.count; ++i) {
    if (i > 0 && used < kMaxText) joined[used++] = ' ';
    wordStart[i] = used;
    const size_t n = std::min(std::strlen(words.words[i]), kMaxText - used);
    std::memcpy(joined + used, words.words[i], n);
    used += n;
    wordEnd[i] = used;
  }
  joined[used] = '\0';

  // Each word is searched once per table (lazily); a phrase of several words is searched only when
  // a key begins with its first word. Tables in the order phrases, street types, protected words,
  // unit designators.
  const BoundTable* const phraseTables[4] = {&v.phrases, &v.streetTypes, &v.protectedWords, &v.units};
  // The probes live in plain arrays, set only when made: a call searches few of them.
  int wordIndex[tables::kMaxWords][4];
  bool wordBegins[tables::kMaxWords][4];
  bool searched[tables::kMaxWords][4] = {};
  auto tryTable = [&](int table, int start, int end, char* into) {
    if (!searched[start][table]) {
      const tables::WordProbe probe = phraseTables[table]->Probe(words.words[start]);
      wordIndex[start][table] = probe.index;
      wordBegins[start][table] = probe.beginsLongerKey;
      searched[start][table] = true;
    }
    if (start == end) {
      if (wordIndex[start][table] < 0) return false;
      phraseTables[table]->CopyValue(wordIndex[start][table], into);
      return true;
    }
    if (!wordBegins[start][table]) return false;
    const std::string_view phrase(joined + wordStart[start], wordEnd[end] - wordStart[start]);
    return phraseTables[table]->ReplaceInto(phrase, into);
  };

  // A taken phrase is written, in its replaced form, over its first word; the words it spans
  // after that one are used up. The pieces are then joined in text order.
  bool pieceStart[tables::kMaxWords] = {};
  bool streetPhraseReplaced = false;
  for (int end = words.count - 1; end >= 0;) {
    int start = 0;
    for (; start <= end; ++start) {
      char* into = words.words[start];
      if (!streetPhraseReplaced && (tryTable(0, start, end, into) || tryTable(1, start, end, into))) {
        streetPhraseReplaced = true;
        break;
      }
      if (tryTable(2, start, end, into) || tryTable(3, start, end, into)) break;
    }
    if (start > end) start = end;  // not even the end word alone: it stays as it stands
    pieceStart[start] = true;
    end = start - 1;
  }

  text[0] = '\0';
  TextAppender out(text);
  bool first = true;
  for (int i = 0; i < words.count; ++i) {
    if (!pieceStart[i]) continue;
    if (!first) out.Append(" ");
    out.Append(words.words[i]);
    first = false;
  }
  tables::TrimSpaces(text);
  return 0;
}

void StreetWords(const AddressVocabulary& v, char* text) {
  WordList words;
  tables::SplitWords(text, words);
  text[0] = '\0';
  TextAppender out(text);
  for (int i = 0; i < words.count; ++i) {
    v.streetWords.Replace(words.words[i]);
    if (i > 0) out.Append(" ");
    out.Append(words.words[i]);
  }
  tables::TrimSpaces(text);
}

void RemoveTypes(const AddressVocabulary& v, char* text) {
  WordList words;
  tables::SplitWords(text, words);
  if (words.count < 2) return;

  bool removed[tables::kMaxWords] = {};
  bool laterRemoved = false;
  for (int i = words.count - 1; i >= 0; --i) {
    const char* w = words.words[i];
    const bool streetType = !v.protectedWords.Has(w) && (v.streetTypes.Has(w) || v.units.Has(w));
    if (streetType && (i > 0 || !laterRemoved)) {
      removed[i] = true;
      laterRemoved = true;
    }
  }
  text[0] = '\0';
  TextAppender out(text);
  for (int i = 0; i < words.count; ++i)
    if (!removed[i]) out.Append(words.words[i]);
  tables::TrimSpaces(text);
}

void Parse(const AddressVocabulary& v, const char* text, char* number, char* street, char* unit) {
  char line[kWorkText];
  tables::CopyBounded(line, text, kMaxText);
  for (char* p = line; *p != '\0'; ++p)
    if (*p == ',' || *p == '(' || *p == ')' || *p == '_') *p = ' ';
  tables::TrimSpaces(line);

  WordList words;
  tables::SplitWords(line, words);
  const int count = words.count;

  char classes[tables::kMaxWords + 1] = {};
  for (int i = 0; i < count; ++i) {
    const char* w = words.words[i];
    classes[i] = v.units.Has(w) ? 'A' : IsHouseNumber(w) ? 'N' : 'U';
  }

  // The rule gives one letter per word; a word past the rule's end gets none and is dropped.
  // The letters live in their own array, so the adjustments below never touch the rule text.
  char rule[kWorkText] = "No Rule";
  if (count > 0 && count <= kMaxPattern) LookupAddressRule(classes, rule);
  const bool ruled = std::strcmp(rule, "No Rule") != 0;

  number[0] = street[0] = unit[0] = '\0';
  TextAppender numberText(number), streetText(street), unitText(unit);
  // A word and a blank after it, to one of the three parts.
  auto AppendWord = [&](char* part, const char* word) {
    (part == number ? numberText : part == street ? streetText : unitText).Word(word);
  };
  if (ruled) {
    char letters[tables::kMaxWords] = {};
    const size_t ruleLength = std::strlen(rule);
    for (int i = 0; i < count && static_cast<size_t>(i) < ruleLength; ++i) letters[i] = rule[i];
    if (count >= 2 && IsMilitaryBoxWord(words.words[0]) && classes[1] == 'N') letters[1] = 'T';
    for (int i = 0; i < count; ++i)
      if (IsFraction(words.words[i])) letters[i] = 'N';

    for (int i = 0; i < count; ++i) {
      const char* w = words.words[i];
      switch (letters[i]) {
        case 'N':
          if (number[0] == '\0') AppendWord(number, w);
          else if (IsFraction(w) && (i == 0 || letters[i - 1] == 'N')) AppendWord(number, w);
          else AppendWord(street, w);
          break;
        case 'T': AppendWord(OpensUnit(w) ? unit : street, w); break;
        case 'A': AppendWord(unit, w); break;
        default: break;  // dropped
      }
    }
  } else {
    for (int i = 0; i < count; ++i) {
      const char* w = words.words[i];
      switch (classes[i]) {
        case 'N':
          if (unit[0] != '\0') AppendWord(unit, w);
          else if (number[0] == '\0') AppendWord(number, w);
          else if (street[0] == '\0' && IsFraction(w) && (i == 0 || classes[i - 1] == 'N')) AppendWord(number, w);
          else AppendWord(street, w);
          break;
        case 'A': AppendWord(unit, w); break;
        default:
          AppendWord(unit[0] != '\0' || OpensUnit(w) ? unit : street, w);
          break;
      }
    }
  }
  tables::TrimSpaces(number);
  tables::TrimSpaces(street);
  tables::TrimSpaces(unit);
}

void HouseNumberCode(const char* number, char* code) {
  size_t n = 0;
  for (const char* p = number; *p != '\0' && n < kMaxText; ++p)
    if (IsDigitChar(*p)) code[n++] = *p;
  code[n] = '\0';
  tables::PadOrCut(code, kHouseCodeLength, ' ');
}

void StreetCode(const AddressVocabulary& v, char* street, char* code) {
  if (street[0] != '\0') Phrases(v, street);
  StreetWords(v, street);
  RemoveTypes(v, street);
  tables::PhoneticRewrite(street);
  tables::ConsonantSkeleton(street, code);
  tables::PadOrCut(code, kStreetCodeLength, ' ');
}

void UnitCode(const AddressVocabulary& v, char* unit, char* code) {
  code[0] = '\0';
  if (unit[0] != '\0') {
    Phrases(v, unit);
    WordList words;
    tables::SplitWords(unit, words);
    TextAppender out(code);
    for (int i = 0; i < words.count; ++i)
      if (!v.units.Has(words.words[i])) out.Append(words.words[i]);
  }
  tables::PadOrCut(code, kUnitCodeLength, ' ');
}

void ParsedCode(const AddressVocabulary& v, const char* number, const char* street, const char* unit, char* out) {
  std::memcpy(out, tables::kEmptyMatchCode, sizeof tables::kEmptyMatchCode);
  if (number == nullptr && street == nullptr && unit == nullptr) return;

  char num[kWorkText], str[kWorkText], un[kWorkText];
  tables::PrepareMatchText(number, num);
  tables::PrepareMatchText(street, str);
  tables::PrepareMatchText(unit, un);
  if (num[0] == '\0' && str[0] == '\0' && un[0] == '\0') return;

  char houseCode[kWorkText], streetCode[kWorkText], unitCode[kWorkText];
  HouseNumberCode(num, houseCode);
  StreetCode(v, str, streetCode);
  UnitCode(v, un, unitCode);

  char code[kWorkText] = "";
  TextAppender joined(code);
  joined.Append(houseCode);
  joined.Append(streetCode);
  joined.Append(unitCode);
  tables::FinishMatchCode(code, out);
}

}  // namespace

bool IsHouseNumber(const char* word) {
  const size_t len = std::strlen(word);
  if (len >= 3) {
    const std::string_view tail(word + len - 2, 2);
    if (tail == "RD" || tail == "TH" || tail == "ST" || tail == "ND") return false;
  }
  for (const char* p = word; *p != '\0'; ++p)
    if (IsDigitChar(*p)) return true;
  return false;
}

bool IsFraction(const char* word) {
  bool slash = false;
  for (const char* p = word; *p != '\0'; ++p) {
    if (*p == '/') slash = true;
    else if (!IsDigitChar(*p) && *p != ' ') return false;
  }
  return slash;
}

bool IsMilitaryBoxWord(const char* word) {
  const std::string_view w(word);
  return w == "CMR" || w == "PSC" || w == "UNIT";
}

int StandardizeAddressPhrases(char* text) { return Phrases(AddressVocabulary::Current(), text); }

int ParseAddressLine(const char* text, char* number, char* street, char* unit) {
  Parse(AddressVocabulary::Current(), text, number, street, unit);
  return 0;
}

void StandardizeStreetWords(char* text) { StreetWords(AddressVocabulary::Current(), text); }

void RemoveStreetTypes(char* text) { RemoveTypes(AddressVocabulary::Current(), text); }

void GenParsedAddrMatchCode(const char* number, const char* street, const char* unit, char* out) {
  if (out != nullptr) ParsedCode(AddressVocabulary::Current(), number, street, unit, out);
}

void GenAddrMatchCode(const char* text, char* out) {
  if (out == nullptr) return;
  std::memcpy(out, tables::kEmptyMatchCode, sizeof tables::kEmptyMatchCode);
  if (text == nullptr) return;

  // Only upper-cased and trimmed: the parser still needs the '#' and '/' that cleaning removes.
  char line[kWorkText];
  tables::CopyBounded(line, text, kMaxText);
  tables::UpperCaseInPlace(line);
  tables::TrimSpaces(line);
  if (line[0] == '\0') return;

  const AddressVocabulary v = AddressVocabulary::Current();
  Phrases(v, line);
  char number[kWorkText], street[kWorkText], unit[kWorkText];
  Parse(v, line, number, street, unit);
  ParsedCode(v, number, street, unit, out);
}

}  // namespace match
