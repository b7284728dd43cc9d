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
  for (int i = 0; i < slotsInUse_; ++i)
    if (std::strcmp(slots_[static_cast<size_t>(i)].name, name) == 0) return &slots_[static_cast<size_t>(i)];
  return nullptr;
}

// Binary search over a slot's keys in ascending unsigned byte order.
int FindInSlot(const TableSlot& slot, std::string_view key) {
  int low = 0, high = slot.count - 1;
  while (high >= low) {
    const int middle = low + (high - low) / 2;
    // string_view compares as unsigned bytes; a prefix sorts first.
    const int cmp = key.compare(slot.entries[static_cast<size_t>(middle)].key);
    if (cmp == 0) return middle;
    if (cmp < 0)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return kNotFound;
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
  slots_.clear();
  slots_.shrink_to_fit();
  slotsInUse_ = 0;
  allocated_ = false;
  return 0;
}

int LookupInto(const TableSet& set, const char* key, const char* table, const char* fallback, char* out) {
  char work[256];
  std::snprintf(work, sizeof work, "%s", key != nullptr ? key : "");
  const char* result = set.ReplaceFromTable(work, table) == 0 ? work : fallback;
  CopyBounded(out, result, 254);
  return 0;
}

}  // namespace tables
