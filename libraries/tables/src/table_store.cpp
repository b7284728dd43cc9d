#include "tables/table_store.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "tables/scramble.h"
#include "tables/text_routines.h"

namespace tables {

bool LineReader::ReadLine(std::string& line) {
  line.clear();
  int c;
  while ((c = std::getc(file_)) != EOF) {
    if (c == '\n') {
      // Text mode: a carriage return right before the line feed is part of the line end.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      line.push_back('\n');
      return true;
    }
    line.push_back(static_cast<char>(c));
  }
  return !line.empty();
}

namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The match reader's line end: a line of more than 2 characters ending in CR or LF loses it,
// then a decoded text ending in LF or CR loses that too.
void StripMatchLineEnd(std::string& text) {
  if (text.size() > 2 && IsLineEnd(text.back())) text.pop_back();
  if (!text.empty() && IsLineEnd(text.back())) text.pop_back();
}

void StripLineFeed(std::string& text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
}

template <void (*Strip)(std::string&)>
int ReadEntry(LineReader& file, std::string& key, std::string& value, int mode, const PairTable& pairs) {
  if (!file.ReadLine(key)) return 1;
  value.clear();
  if (mode == KeyValue && !file.ReadLine(value)) return 1;
  ApplyPairs(pairs, key.data(), key.size());
  Strip(key);
  ApplyPairs(pairs, value.data(), value.size());
  Strip(value);
  return 0;
}

}  // namespace

int ReadTableEntry(LineReader& file, std::string& key, std::string& value, int mode) {
  return ReadEntry<StripMatchLineEnd>(file, key, value, mode, MatchCharPairs);
}

int ReadMergeCryptEntry(LineReader& file, std::string& key, std::string& value, int mode) {
  return ReadEntry<StripLineFeed>(file, key, value, mode, MergeCharPairs);
}

int TextToInt(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  long long n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + (*p - '0');
    if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int>(-n);
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

int TableSet::AllocateTableSlots(int n) {
  UnloadTables();
  slots_.resize(n > 0 ? static_cast<size_t>(n) : 0);
  allocated_ = true;
  return 0;
}

int TableSet::OpenTableFile(const char* folder, const char* name, std::FILE** file) const {
  *file = nullptr;
  if (folder == nullptr || name == nullptr || folder[0] == '\0') return -1;
  std::string path = std::string(folder) + name + extension_;
  *file = std::fopen(path.c_str(), "rb");
  return *file != nullptr ? 0 : -1;
}

int TableSet::LoadTable(const char* folder, const char* name, int mode) {
  if (name == nullptr || std::strlen(name) > static_cast<size_t>(kMaxTableName)) return kCannotOpen;
  std::FILE* file = nullptr;
  if (OpenTableFile(folder, name, &file) != 0) return kCannotOpen;
  LineReader reader(file);
  std::string countLine;
  if (!reader.ReadLine(countLine)) {
    std::fclose(file);
    return kNoCountLine;
  }
  TableSlot* slot = TakeNextSlot();
  if (slot == nullptr) {
    std::fclose(file);
    return kNoFreeSlot;
  }
  std::snprintf(slot->name, sizeof slot->name, "%s", name);
  // The count only sizes the first allocation: a file may hold more entries (the array grows)
  // or fewer, and a negative or absurd count never decides how much is written.
  const int declared = TextToInt(countLine.c_str());
  slot->entries.reserve(static_cast<size_t>(declared > 0 ? std::min(declared, 1 << 16) : 0) + 1);
  std::string key, value;
  while (reader_(reader, key, value, mode) == 0) slot->entries.push_back({key, value});
  slot->count = static_cast<int32_t>(slot->entries.size());
  IndexSlot(*slot);
  std::fclose(file);
  return 0;
}

TableSlot* TableSet::TakeNextSlot() {
  if (slotsInUse_ >= Capacity()) return nullptr;
  TableSlot& slot = slots_[static_cast<size_t>(slotsInUse_++)];
  slot = TableSlot{};
  return &slot;
}

const TableSlot* TableSet::FindSlot(const char* name) const {
  if (name == nullptr) return nullptr;
  // Compared in place: the names are short and most differ early, so a library call per slot
  // would cost more than the comparison.
  for (int i = 0; i < slotsInUse_; ++i) {
    const char* a = slots_[static_cast<size_t>(i)].name;
    const char* b = name;
    while (*a != '\0' && *a == *b) ++a, ++b;
    if (*a == *b) return &slots_[static_cast<size_t>(i)];
  }
  return nullptr;
}

namespace {

// The first eight bytes of a text as a big-endian number, shorter texts filled with zero bytes.
// Two heads that differ order their texts as the texts' unsigned bytes do (a text that ends
// early is a prefix of the other or holds a smaller byte there); equal heads decide nothing.
uint64_t KeyHead(std::string_view text) {
  uint64_t head = 0;
  const size_t n = std::min<size_t>(text.size(), 8);
  for (size_t i = 0; i < n; ++i) head |= uint64_t{static_cast<unsigned char>(text[i])} << (56 - 8 * i);
  return head;
}

// Compares word with the key of entry i as std::string_view::compare would (sign only).
class KeyComparer {
 public:
  KeyComparer(const TableSlot& slot, std::string_view word)
      : slot_(slot), word_(word), head_(KeyHead(word)), indexed_(SlotIndexed(slot)) {}
  int operator()(int i) const {
    if (indexed_) {
      const uint64_t keyHead = slot_.keyHeads[static_cast<size_t>(i)];
      if (head_ != keyHead) return head_ < keyHead ? -1 : 1;
    }
    return word_.compare(slot_.entries[static_cast<size_t>(i)].key);
  }

 private:
  const TableSlot& slot_;
  std::string_view word_;
  uint64_t head_;
  bool indexed_;
};

// Little-endian loads of 8, 4 and 1 bytes.
inline uint64_t Load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline uint64_t Load4(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t Load1(const char* p) { return static_cast<unsigned char>(*p); }

// A 64-bit hash of a key and its length, eight bytes at a time (a short key, or the rest of a long
// one, is read by overlapping loads that together hold every byte), mixed so that its low bits
// (the bucket) and its high bits (the tag) both spread.
inline uint64_t HashKey(std::string_view key) {
  constexpr uint64_t kMultiplier = 0xbf58476d1ce4e5b9ull;
  const char* p = key.data();
  const size_t n = key.size();
  uint64_t hash = 0x9e3779b97f4a7c15ull ^ n;
  if (n >= 8) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      hash = (hash ^ Load8(p + i)) * kMultiplier;
      hash ^= hash >> 31;
    }
    if (i < n) hash = (hash ^ Load8(p + n - 8)) * kMultiplier;
  } else if (n >= 4) {
    hash = (hash ^ (Load4(p) | Load4(p + n - 4) << 32)) * kMultiplier;
  } else if (n > 0) {
    hash = (hash ^ (Load1(p) | Load1(p + n / 2) << 8 | Load1(p + n - 1) << 16)) * kMultiplier;
  }
  hash ^= hash >> 29;
  hash *= 0x94d049bb133111ebull;
  return hash ^ (hash >> 32);
}

// The bucket's tag: 24 bits of the hash and the key's length (255 for any longer key), so that a
// key of at most eight characters whose tag and head match is that key, read without its entry.
uint32_t HashTag(uint64_t hash, size_t length) {
  return static_cast<uint32_t>(hash >> 40) << 8 | static_cast<uint32_t>(std::min<size_t>(length, 255));
}

// Fills a bucket array with texts 0 to n - 1 (n > 0) by their hashes.
template <typename TextAt>
void FillBuckets(std::vector<TableSlot::KeyBucket>& buckets, size_t n, TextAt text) {
  size_t size = 1;
  while (size < n + n / 2 + 1) size <<= 1;  // at most two thirds full, never full
  buckets.assign(size, {});
  const size_t mask = size - 1;
  for (size_t i = 0; i < n; ++i) {
    const std::string_view t = text(i);
    const uint64_t hash = HashKey(t);
    size_t b = hash & mask;
    while (buckets[b].entry >= 0) b = (b + 1) & mask;
    buckets[b] = {HashTag(hash, t.size()), static_cast<int32_t>(i)};
  }
}

// The index of the text whose hash and tag these are and that `same` confirms, or kNotFound.
template <typename Same>
int FindInBuckets(const std::vector<TableSlot::KeyBucket>& buckets, uint64_t hash, uint32_t tag, Same same) {
  const size_t mask = buckets.size() - 1;
  for (size_t b = hash & mask;; b = (b + 1) & mask) {
    const TableSlot::KeyBucket& bucket = buckets[b];
    if (bucket.entry < 0) return kNotFound;
    if (bucket.tag == tag && same(static_cast<size_t>(bucket.entry))) return bucket.entry;
  }
}

// Builds the hash of the first n keys, or leaves it empty when they are not strictly ascending;
// and the hash of the phrase keys' first words.
void BuildKeyBuckets(TableSlot& slot, size_t n) {
  slot.keyBuckets.clear();
  slot.headBuckets.clear();
  if (!slot.phraseHeads.empty())
    FillBuckets(slot.headBuckets, slot.phraseHeads.size(), [&](size_t i) { return std::string_view(slot.phraseHeads[i]); });
  for (size_t i = 1; i < n; ++i)
    if (!(slot.entries[i - 1].key < slot.entries[i].key)) return;
  if (n > 0) FillBuckets(slot.keyBuckets, n, [&](size_t i) { return std::string_view(slot.entries[i].key); });
}

// The entry of key by the slot's hash (the key's own hash given); only for a slot whose hash is built.
int FindByHash(const TableSlot& slot, std::string_view key, uint64_t hash) {
  if (key.size() > slot.longestKey) return kNotFound;
  // Same length, at most eight bytes, and the same eight-byte head: the same key.
  return FindInBuckets(slot.keyBuckets, hash, HashTag(hash, key.size()), [&](size_t entry) {
    return key.size() <= 8 ? slot.keyHeads[entry] == KeyHead(key) : slot.entries[entry].key == key;
  });
}
int FindByHash(const TableSlot& slot, std::string_view key) { return FindByHash(slot, key, HashKey(key)); }

bool Hashed(const TableSlot& slot) { return !slot.keyBuckets.empty() && SlotIndexed(slot); }

// Whether the head is the first word of a key that holds a blank (the head's own hash given);
// only for an indexed slot.
bool MayBeginPhraseIn(const TableSlot& slot, std::string_view head, uint64_t hash) {
  if (slot.headBuckets.empty()) return false;
  return FindInBuckets(slot.headBuckets, hash, HashTag(hash, head.size()),
                       [&](size_t i) { return slot.phraseHeads[i] == head; }) >= 0;
}
bool MayBeginPhraseIn(const TableSlot& slot, std::string_view head) {
  return MayBeginPhraseIn(slot, head, HashKey(head));
}

}  // namespace

void IndexSlot(TableSlot& slot) {
  slot.keyHeads.clear();
  slot.keyBuckets.clear();
  slot.headBuckets.clear();
  slot.multiWordKeys = false;
  slot.phraseHeads.clear();
  slot.longestKey = 0;
  if (slot.count < 0 || static_cast<size_t>(slot.count) > slot.entries.size()) return;  // left unindexed
  const size_t n = static_cast<size_t>(slot.count);
  slot.keyHeads.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const std::string& key = slot.entries[i].key;
    slot.keyHeads.push_back(KeyHead(key));
    slot.longestKey = std::max(slot.longestKey, key.size());
    if (const size_t blank = key.find(' '); blank != std::string::npos) {
      slot.multiWordKeys = true;
      slot.phraseHeads.push_back(key.substr(0, blank));
    }
  }
  std::sort(slot.phraseHeads.begin(), slot.phraseHeads.end());
  slot.phraseHeads.erase(std::unique(slot.phraseHeads.begin(), slot.phraseHeads.end()), slot.phraseHeads.end());
  BuildKeyBuckets(slot, n);
}

// Binary search over a slot's keys in ascending unsigned byte order, or the hash where the keys
// allow it (it finds the same entry).
int FindInSlot(const TableSlot& slot, std::string_view key) {
  if (Hashed(slot)) return FindByHash(slot, key);
  const KeyComparer compare(slot, key);
  int low = 0, high = slot.count - 1;
  while (high >= low) {
    const int middle = low + (high - low) / 2;
    const int cmp = compare(middle);
    if (cmp == 0) return middle;
    if (cmp < 0)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return kNotFound;
}

WordProbe ProbeWord(const TableSlot* slot, std::string_view word) {
  WordProbe probe;
  if (slot == nullptr) return probe;
  // In a hashed slot (its keys strictly ascending) the key is found by its hash, and a key begins
  // with a word (that holds no blank) and a blank exactly when the word is the first word of a
  // phrase key.
  if (Hashed(*slot) && (!slot->multiWordKeys || word.find(' ') == std::string_view::npos)) {
    const uint64_t hash = HashKey(word);
    probe.index = FindByHash(*slot, word, hash);
    probe.beginsLongerKey = slot->multiWordKeys && MayBeginPhraseIn(*slot, word, hash);
    return probe;
  }
  // The first key not less than the word.
  const KeyComparer compare(*slot, word);
  int low = 0, high = slot->count;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (compare(middle) > 0)
      low = middle + 1;
    else
      high = middle;
  }
  int at = low;
  const int end = slot->count;
  if (at != end && slot->entries[static_cast<size_t>(at)].key == word) probe.index = at++;
  if (SlotIndexed(*slot) && !slot->multiWordKeys) return probe;
  // Keys that continue the word with a control byte sort before those that continue it with a
  // blank; the first key past them tells whether a phrase can begin with the word.
  auto continuation = [&](int i) -> int {
    const std::string& key = slot->entries[static_cast<size_t>(i)].key;
    if (key.size() <= word.size() || std::string_view(key).substr(0, word.size()) != word) return -1;
    return static_cast<unsigned char>(key[word.size()]);
  };
  while (at != end) {
    const int next = continuation(at);
    if (next < 0 || next >= ' ') break;
    ++at;
  }
  probe.beginsLongerKey = at != end && continuation(at) == ' ';
  return probe;
}

bool BoundTable::MayBeginPhrase(std::string_view head) const {
  if (slot_ == nullptr) return false;
  return !SlotIndexed(*slot_) || MayBeginPhraseIn(*slot_, head);
}

void BoundTable::CopyValue(int index, char* dst) const { CopyBounded(dst, Value(index).c_str(), kMaxReplaceValue); }

bool BoundTable::ReplaceInto(std::string_view key, char* dst) const {
  const int index = Find(key);
  if (index < 0) return false;
  CopyValue(index, dst);
  return true;
}

int TableSet::FindInTable(std::string_view key, const char* name) const {
  const TableSlot* slot = FindSlot(name);
  return slot == nullptr ? kNoSuchTable : FindInSlot(*slot, key);
}

int TableSet::ReplaceFromTable(char* text, const char* name) const {
  const TableSlot* slot = FindSlot(name);
  if (slot == nullptr) return kNoSuchTable;
  if (text == nullptr) return 1;
  const int index = FindInSlot(*slot, text);
  if (index < 0) return 1;
  const std::string& value = slot->entries[static_cast<size_t>(index)].value;
  const size_t n = std::min(value.size(), kMaxReplaceValue);
  std::memcpy(text, value.data(), n);
  text[n] = '\0';
  return 0;
}

int TableSet::UnloadTables() {
  listed_.clear();
  slots_.clear();
  slots_.shrink_to_fit();
  slotsInUse_ = 0;
  allocated_ = false;
  return 0;
}

int LoadTableList(TableSet& set, const char* folder, const TableLoad* list, int count) {
  set.AllocateTableSlots(count);
  set.listed_.assign(count > 0 ? static_cast<size_t>(count) : 0, nullptr);
  for (int i = 0; i < count; ++i) {
    const int loaded = set.LoadTable(folder, list[i].name, list[i].mode);
    if (loaded < 0) return list[i].failureCode;
    // A file without a count line takes no slot: the table stays unloaded.
    if (loaded == 0) set.listed_[static_cast<size_t>(i)] = &set.slots_[static_cast<size_t>(set.slotsInUse_ - 1)];
  }
  return 0;
}

int LookupInto(const BoundTable& table, const char* key, const char* fallback, char* out) {
  if (key == nullptr) key = "";
  const int index = table.Find(std::string_view(key, strnlen(key, 255)));
  if (index >= 0)
    table.CopyValue(index, out);
  else
    CopyBounded(out, fallback, 254);
  return 0;
}

}  // namespace tables
