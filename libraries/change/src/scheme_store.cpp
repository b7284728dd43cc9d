#include "scheme_store.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "change.h"

namespace change {

using tables::LineReader;
using tables::TableEntry;
using tables::TableSlot;

tables::TableSet& Schemes() {
  static tables::TableSet set(QZ_SCHEME_EXTENSION, ReadSchemeEntry);
  return set;
}

int OpenSchemeFile(const char* folder, const char* name, std::FILE** file) {
  return Schemes().OpenTableFile(folder, name, file);
}

int ReadSchemeEntry(LineReader& file, std::string& key, std::string& value, int /*mode*/) {
  if (!file.ReadLine(key)) return 1;
  if (!file.ReadLine(value)) return 1;
  key.pop_back();  // the Data line ends in its line feed here, since a line follows it
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return 0;
}

namespace {

// Closes the scheme file on every way out of a load.
struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file != nullptr) std::fclose(file);
  }
};

}  // namespace

int LoadSchemeTable(const char* folder, const char* name, TableSlot** loaded) {
  if (loaded != nullptr) *loaded = nullptr;
  if (name == nullptr || name[0] == '\0' || std::strlen(name) > QZ_SCHEME_NAME_MAX) return kSchemeBadName;
  tables::TableSet& set = Schemes();
  if (set.FindSlot(name) != nullptr) return kSchemeAlreadyLoaded;

  FileCloser file{nullptr};
  if (OpenSchemeFile(folder, name, &file.file) != 0) return kSchemeCannotOpen;
  LineReader reader(file.file);
  std::string header, countLine;
  if (!reader.ReadLine(header) || !reader.ReadLine(countLine)) return kSchemeNoLines;
  if (set.SlotsInUse() >= set.Capacity()) return kSchemeNoFreeSlot;

  int capacity = tables::TextToInt(countLine.c_str());
  if (capacity <= 0) capacity = kDefaultSchemeCapacity;

  // The entries are read before the slot is taken, so a failed allocation leaves no half-filled
  // slot behind. The count line bounds what is kept, not what is reserved up front.
  std::vector<TableEntry> entries;
  entries.reserve(static_cast<size_t>(std::min(capacity, 1 << 16)));
  std::string key, value;
  while (ReadSchemeEntry(reader, key, value) == 0)
    if (entries.size() < static_cast<size_t>(capacity)) entries.push_back({key, value});

  TableSlot* slot = set.TakeNextSlot();
  std::memcpy(slot->name, name, std::strlen(name) + 1);
  slot->count = static_cast<int32_t>(entries.size());
  slot->entries = std::move(entries);
  if (loaded != nullptr) *loaded = slot;
  return kSchemeLoaded;
}

void SortScheme(TableSlot& slot, int low, int high) {
  std::vector<TableEntry>& e = slot.entries;
  auto key = [&e](int i) -> const std::string& { return e[static_cast<size_t>(i)].key; };
  auto exchange = [&e](int a, int b) { std::swap(e[static_cast<size_t>(a)], e[static_cast<size_t>(b)]); };
  // The smaller part is sorted by recursion and the larger one by the loop, which keeps the
  // depth logarithmic; the parts are disjoint, so the order they are sorted in changes nothing.
  while (high >= 0) {
    const int mid = (low + high) / 2;
    if (key(low) > key(mid)) exchange(low, mid);
    if (key(low) > key(high)) exchange(low, high);
    if (key(mid) > key(high)) exchange(mid, high);
    if (high - low <= 2) return;

    exchange(low + 1, mid);
    const std::string pivot = key(low + 1);
    int i = low + 1, j = high;
    do {
      do ++i; while (key(i) < pivot);
      do --j; while (key(j) > pivot);
      exchange(i, j);
    } while (i < j);
    exchange(i, j);
    exchange(low + 1, j);

    if (j - 1 - low < high - (j + 1)) {
      SortScheme(slot, low, j - 1);
      low = j + 1;
    } else {
      SortScheme(slot, j + 1, high);
      high = j - 1;
    }
  }
}

int LoadScheme(const char* folder, const char* name) {
  TableSlot* slot = nullptr;
  const int result = LoadSchemeTable(folder, name, &slot);
  if (result < 0) return QZ_SCHEME_NOT_LOADED;
  if (result == kSchemeLoaded) SortScheme(*slot, 0, slot->count - 1);
  return 0;
}

const TableEntry* SearchScheme(const TableSlot& slot, std::string_view text) {
  int low = 0, high = slot.count - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const TableEntry& entry = slot.entries[static_cast<size_t>(mid)];
    const int cmp = text.compare(entry.key);  // unsigned bytes; a prefix sorts first
    if (cmp == 0) return &entry;
    if (cmp < 0)
      high = mid - 1;
    else
      low = mid + 1;
  }
  return nullptr;
}

namespace {

constexpr size_t kResultWidth = QZ_SCHEME_RESULT_SIZE - 1;  // 254

bool IsRemoval(std::string_view text) {
  constexpr std::string_view remove = QZ_SCHEME_REMOVE;
  if (text.size() != remove.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (tables::UpperChar(text[i]) != tables::UpperChar(remove[i])) return false;
  return true;
}

// Whether the scheme changes text, and what it puts in its place: the entry's Standard cut to
// 254 characters, or "" for a removal. An entry whose Standard equals the text changes nothing.
bool Change(const TableEntry* entry, std::string_view text, std::string_view& replacement) {
  if (entry == nullptr || entry->value == text) return false;
  replacement = std::string_view(entry->value).substr(0, kResultWidth);
  if (IsRemoval(replacement)) replacement = {};
  return true;
}

bool Change(const TableSlot* slot, std::string_view text, std::string_view& replacement) {
  return slot != nullptr && Change(SearchScheme(*slot, text), text, replacement);
}

// Writes text trimmed of blanks at both ends, cut or filled with blanks to 254 characters.
void WritePadded(std::string_view text, char* out) {
  const size_t first = text.find_first_not_of(' ');
  text = first == std::string_view::npos ? std::string_view{} : text.substr(first, text.find_last_not_of(' ') - first + 1);
  const size_t n = std::min(text.size(), kResultWidth);
  if (n > 0) std::memcpy(out, text.data(), n);
  std::memset(out + n, ' ', kResultWidth - n);
  out[kResultWidth] = '\0';
}

void StandardizePhrase(const TableSlot* slot, const char* work, char* out, int& count) {
  std::string_view replacement;
  if (!Change(slot, work, replacement)) {
    std::strcpy(out, work);
    return;
  }
  WritePadded(replacement, out);
  count = 1;
}

using EntryIterator = std::vector<TableEntry>::const_iterator;

bool KeyLess(const TableEntry& e, std::string_view text) { return std::string_view(e.key) < text; }

bool Begins(const TableEntry& e, std::string_view prefix) {
  return std::string_view(e.key).substr(0, prefix.size()) == prefix;
}

// The first key not less than text, searched from `from` by galloping: cheap when it lies close.
EntryIterator LowerBoundFrom(EntryIterator from, EntryIterator end, std::string_view text) {
  ptrdiff_t step = 1;
  EntryIterator low = from;
  while (low != end && KeyLess(*low, text)) {
    const EntryIterator probe = end - low > step ? low + step : end;
    if (probe == end || !KeyLess(*probe, text)) return std::lower_bound(low + 1, probe, text, KeyLess);
    low = probe;
    step *= 2;
  }
  return low;
}

// Whether some key of the sorted slot begins with prefix.
bool HasKeyBeginning(const TableSlot* slot, std::string_view prefix) {
  if (slot == nullptr) return false;
  const EntryIterator end = slot->entries.begin() + slot->count;
  const EntryIterator it = std::lower_bound(slot->entries.begin(), end, prefix, KeyLess);
  return it != end && Begins(*it, prefix);
}

// One search for a start word: its own entry (the one the halving lookup meets, when the key is
// there more than once), and whether any key begins with the word and a blank.
struct WordMatch {
  const TableEntry* entry = nullptr;
  bool longerKeys = false;
};

WordMatch MatchWord(const TableSlot* slot, std::string_view word, std::string_view wordAndBlank) {
  WordMatch match;
  if (slot == nullptr) return match;
  const EntryIterator end = slot->entries.begin() + slot->count;
  const EntryIterator at = std::lower_bound(slot->entries.begin(), end, word, KeyLess);
  if (at != end && at->key == word)
    match.entry = (at + 1 != end && (at + 1)->key == word) ? SearchScheme(*slot, word) : &*at;
  if (!wordAndBlank.empty()) {
    const EntryIterator longer = LowerBoundFrom(at, end, wordAndBlank);
    match.longerKeys = longer != end && Begins(*longer, wordAndBlank);
  }
  return match;
}

void StandardizeElements(const TableSlot* slot, const char* work, char* out, int& count) {
  tables::WordList words;
  const int last = tables::SplitWords(work, words) - 1;
  std::string result;
  result.reserve(2 * QZ_SCHEME_RESULT_SIZE);

  // The candidate phrases of one start are prefixes of the phrase of all its following words,
  // so that phrase is built once per start and cut at each word end.
  char phrase[QZ_SCHEME_RESULT_SIZE];
  size_t ends[tables::kMaxWords];
  int pos = 0;
  while (pos <= last) {
    size_t length = 0;
    for (int k = pos; k <= last; ++k) {
      if (k > pos) phrase[length++] = ' ';
      const size_t n = std::strlen(words.words[k]);
      std::memcpy(phrase + length, words.words[k], n);  // the words fit: they come from 254 characters
      length += n;
      ends[k] = length;
    }
    // A run pos..end can only be a key when some key begins with the words pos..end-1 and a
    // blank; the runs past the first word end without such keys are never looked up.
    const std::string_view word(phrase, ends[pos]);
    const WordMatch match = MatchWord(slot, word, pos < last ? std::string_view(phrase, ends[pos] + 1) : std::string_view{});
    int longest = pos;
    if (match.longerKeys) {
      ++longest;
      while (longest < last && HasKeyBeginning(slot, std::string_view(phrase, ends[longest] + 1))) ++longest;
    }
    bool found = false;
    for (int end = longest; end >= pos && !found; --end) {
      std::string_view replacement;
      const std::string_view candidate(phrase, ends[end]);
      if (!(end == pos ? Change(match.entry, candidate, replacement) : Change(slot, candidate, replacement))) continue;
      if (!replacement.empty()) {
        result += ' ';
        result += replacement;
      }
      ++count;
      pos = end + 1;
      found = true;
    }
    if (!found) {
      result += ' ';
      result += words.words[pos];
      ++pos;
    }
  }

  // Words past the 30th take no part in lookups but stay in the value, which is written back.
  std::string_view rest(work + words.restOffset);
  for (size_t i = 0; i < rest.size();) {
    const size_t start = rest.find_first_not_of(' ', i);
    if (start == std::string_view::npos) break;
    const size_t stop = std::min(rest.find(' ', start), rest.size());
    result += ' ';
    result += rest.substr(start, stop - start);
    i = stop;
  }
  WritePadded(result, out);
}

}  // namespace

int LookupScheme(char* text, const char* scheme) {
  const TableSlot* slot = Schemes().FindSlot(scheme);
  if (slot == nullptr) return tables::kNoSuchTable;
  std::string_view replacement;
  if (text == nullptr || !Change(slot, text, replacement)) return 1;
  if (!replacement.empty()) std::memmove(text, replacement.data(), replacement.size());
  text[replacement.size()] = '\0';
  return 0;
}

void StandardizeScheme(const char* mode, const char* scheme, const char* text, char* out, int* count) {
  int replacements = 0;
  if (out != nullptr) out[0] = '\0';
  if (out != nullptr && text != nullptr) {
    char work[QZ_SCHEME_RESULT_SIZE];
    tables::CopyBounded(work, text, kResultWidth);
    tables::TrimSpaces(work);
    if (work[0] != '\0') {
      const TableSlot* slot = Schemes().FindSlot(scheme);
      if (mode != nullptr && mode[0] == 'P')
        StandardizePhrase(slot, work, out, replacements);
      else
        StandardizeElements(slot, work, out, replacements);
    }
  }
  if (count != nullptr) *count = replacements;
}

}  // namespace change
