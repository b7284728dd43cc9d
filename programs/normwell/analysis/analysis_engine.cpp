#include "analysis_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace normwell {

namespace {

const char* const kWriteFailed = "Error writing required temporary files. Possible cause: disk full.";
const char* const kReadFailed = "Error reading required temporary files. The analysis was stopped.";
const char* const kDeleteFailed = "Error deleting required temporary files. The analysis was stopped.";
const char* const kTooManyValues =
    "More than 1,000,000 different values were found. The analysis was stopped.";

// A value holding CR or LF cannot stand on one line of a spill file. Such a value is written
// escaped (backslash as "\\", CR as "\r", LF as "\n") and its count line begins with this
// marker; every other value is written as it is, with a plain count line.
constexpr char kEscapedMark = 'E';

bool HasLineBreak(std::string_view value) { return value.find_first_of("\r\n") != std::string_view::npos; }

void AppendEscaped(std::string& out, std::string_view value) {
  for (char c : value) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
}

bool Unescape(std::string_view line, std::string& out) {
  out.clear();
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    if (++i == line.size()) return false;
    switch (line[i]) {
      case '\\': out += '\\'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      default: return false;
    }
  }
  return true;
}

bool ParseCount(std::string_view text, std::int32_t& count) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  return ec == std::errc() && end == text.data() + text.size();
}

// Splits off the next line (CR LF or LF) of `data` at `pos`; false at the end of the data.
bool NextLine(const std::string& data, size_t& pos, std::string_view& line) {
  if (pos >= data.size()) return false;
  size_t end = data.find('\n', pos);
  size_t next = end == std::string::npos ? data.size() : end + 1;
  if (end == std::string::npos) end = data.size();
  if (end > pos && data[end - 1] == '\r') --end;
  line = std::string_view(data).substr(pos, end - pos);
  pos = next;
  return true;
}

}  // namespace

// Finds entries of a table (the buffer or the tally) by value: an open-addressing table of entry
// numbers, each with its value's hash, so the table can grow (and move its strings) freely.
class ValueIndex {
 public:
  explicit ValueIndex(const std::vector<arrayentryType>& entries) : entries_(entries) { Grow(1024); }

  static std::uint32_t Hash(std::string_view value) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(value));
  }
  // The entry holding the value, or -1.
  long Find(std::string_view value, std::uint32_t hash) const {
    for (size_t pos = hash & mask_;; pos = (pos + 1) & mask_) {
      const Slot& slot = slots_[pos];
      if (slot.entry == 0) return -1;
      if (slot.hash == hash && entries_[slot.entry - 1].value == value) return static_cast<long>(slot.entry - 1);
    }
  }
  // Forgets every entry, keeping its room.
  void Clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{0, 0});
    used_ = 0;
  }
  void Add(size_t entry, std::uint32_t hash) {
    if ((used_ + 1) * 2 > slots_.size()) Grow(slots_.size() * 2);
    Place({static_cast<std::uint32_t>(entry + 1), hash});
    ++used_;
  }

 private:
  struct Slot {
    std::uint32_t entry;  // entry number + 1; 0 is an empty slot
    std::uint32_t hash;
  };
  void Place(Slot slot) {
    size_t pos = slot.hash & mask_;
    while (slots_[pos].entry != 0) pos = (pos + 1) & mask_;
    slots_[pos] = slot;
  }
  void Grow(size_t size) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{0, 0});
    mask_ = size - 1;
    for (const Slot& slot : old)
      if (slot.entry != 0) Place(slot);
  }

  const std::vector<arrayentryType>& entries_;
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t used_ = 0;
};

AnalysisEngine::AnalysisEngine(ClusterKeyFunction clusterKey) : clusterKey_(clusterKey) {
  buffer_.resize(kBufferSize);
  bufferIndex_ = std::make_unique<ValueIndex>(buffer_);
}

AnalysisEngine::~AnalysisEngine() { DiscardSpillFiles(); }

std::string AnalysisEngine::SpillFileName(int n) const { return tempFolder_ + "tp" + std::to_string(n) + ".dtf"; }

void AnalysisEngine::SetFlag(std::vector<std::uint8_t>& flags, int line, bool on) {
  if (line < 0 || line >= kTallyCapacity) return;
  if (static_cast<size_t>(line) >= flags.size()) {
    if (!on) return;
    flags.resize(static_cast<size_t>(line) + 1, 0);
  }
  flags[static_cast<size_t>(line)] = on ? 1 : 0;
}

void AnalysisEngine::ClearTally() {
  tally_.clear();
  tally_.shrink_to_fit();
  displayCount_ = 0;
}

void AnalysisEngine::ResetAnalysis() {
  DiscardSpillFiles();
  for (int i = 0; i < bufferNext_ - 1; ++i) {
    buffer_[static_cast<size_t>(i)].value.clear();
    buffer_[static_cast<size_t>(i)].count = 0;
  }
  bufferIndex_->Clear();
  displayCount_ = 0;
  selected_.clear();
  bufferNext_ = 1;
  spillNext_ = 1;
  ClearTally();
  error_.clear();
}

void AnalysisEngine::DiscardSpillFiles() {
  for (int n = 1; n <= spillWritten_; ++n) std::remove(SpillFileName(n).c_str());
  spillWritten_ = 0;
}

bool AnalysisEngine::TallyValue(std::string_view value) {
  ++TalliedCount;
  const std::uint32_t hash = ValueIndex::Hash(value);
  if (const long found = bufferIndex_->Find(value, hash); found >= 0) {
    ++buffer_[static_cast<size_t>(found)].count;
    return true;
  }
  const int slot = bufferNext_ - 1;
  arrayentryType& entry = buffer_[static_cast<size_t>(slot)];
  entry.value.assign(value);
  entry.count = 1;
  if (bufferNext_ < kBufferSize) {
    bufferIndex_->Add(static_cast<size_t>(slot), hash);
    ++bufferNext_;
    return true;
  }
  if (!WriteSpillFile()) {
    error_ = kWriteFailed;
    return false;
  }
  ++spillNext_;
  bufferIndex_->Clear();
  bufferNext_ = 1;
  return true;
}

bool AnalysisEngine::WriteSpillFile() {
  const std::string path = SpillFileName(spillNext_);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  spillWritten_ = std::max(spillWritten_, spillNext_);
  // A file of that name left by another run keeps its old mode through O_TRUNC.
  bool ok = ::fchmod(fd, 0600) == 0;
  std::string data;
  data.reserve(kBufferSize * 24);
  char digits[16];
  for (int k = 0; k < kBufferSize && ok; ++k) {
    const arrayentryType& entry = buffer_[static_cast<size_t>(k)];
    const bool escaped = HasLineBreak(entry.value);
    if (escaped)
      AppendEscaped(data, entry.value);
    else
      data += entry.value;
    data += "\r\n";
    if (escaped) data += kEscapedMark;
    const auto result = std::to_chars(digits, digits + sizeof digits, entry.count);
    data.append(digits, result.ptr);
    data += "\r\n";
  }
  for (size_t done = 0; ok && done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) std::remove(path.c_str());
  return ok;
}

bool AnalysisEngine::LoadSpillFile(int n, std::string& data) {
  const std::string path = SpillFileName(n);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  data.clear();
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) data.append(chunk, got);
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  return !readError;
}

bool AnalysisEngine::MergeSpillFiles() {
  const int spillFiles = spillNext_ - 1;
  tally_.clear();
  const size_t inBuffer = static_cast<size_t>(bufferNext_ - 1);
  tally_.reserve(inBuffer);
  for (size_t k = 0; k < inBuffer; ++k) tally_.push_back({buffer_[k].value, buffer_[k].count, {}});

  // The merge sorts the tally by value before each file and appends the file's new values after
  // the sorted ones. Values are distinct, so every sort gives the one byte order; the result is
  // therefore the values known before the last file in byte order, followed by the last file's
  // new values in slot order. A hash index finds the values instead of the sorts and searches.
  auto fail = [this](const char* message) {
    error_ = message;
    ClearTally();
    DiscardSpillFiles();
    return false;
  };
  error_.clear();
  ValueIndex index(tally_);
  if (spillFiles > 0)
    for (size_t k = 0; k < tally_.size(); ++k) index.Add(k, ValueIndex::Hash(tally_[k].value));
  size_t beforeLastFile = tally_.size();
  std::string data, unescaped;
  for (int f = 1; f <= spillFiles; ++f) {
    if (!LoadSpillFile(f, data)) return fail(kReadFailed);
    if (std::remove(SpillFileName(f).c_str()) != 0) return fail(kDeleteFailed);
    if (f == spillFiles) beforeLastFile = tally_.size();
    size_t pos = 0;
    std::string_view value, countLine;
    for (int k = 0; k < kBufferSize; ++k) {
      if (!NextLine(data, pos, value) || !NextLine(data, pos, countLine)) return fail(kReadFailed);
      if (!countLine.empty() && countLine.front() == kEscapedMark) {
        countLine.remove_prefix(1);
        if (!Unescape(value, unescaped)) return fail(kReadFailed);
        value = unescaped;
      }
      std::int32_t count;
      if (!ParseCount(countLine, count)) return fail(kReadFailed);
      const std::uint32_t hash = ValueIndex::Hash(value);
      if (const long found = index.Find(value, hash); found >= 0) {
        tally_[static_cast<size_t>(found)].count += count;
        continue;
      }
      if (static_cast<int>(tally_.size()) >= kTallyCapacity) return fail(kTooManyValues);
      tally_.push_back({std::string(value), count, {}});
      index.Add(tally_.size() - 1, hash);
    }
  }
  spillWritten_ = 0;
  if (spillFiles > 0)
    std::sort(tally_.begin(), tally_.begin() + static_cast<std::ptrdiff_t>(beforeLastFile),
              [](const arrayentryType& a, const arrayentryType& b) { return a.value < b.value; });
  return true;
}

bool AnalysisEngine::Before(const arrayentryType& a, const arrayentryType& b) const {
  switch (SortMode) {
    case kByCount: return a.count > b.count;
    case kByValue: return a.value < b.value;
    default: return a.key < b.key;
  }
}

// Quicksort with a median of three, entries lo to hi (numbered from 1). The order of entries with
// equal sort fields is what these exact steps leave, which the display depends on.
void AnalysisEngine::SortTally(int lo, int hi) {
  auto at = [this](int k) -> arrayentryType& { return tally_[static_cast<size_t>(k - 1)]; };
  auto swap = [&at](int a, int b) { std::swap(at(a), at(b)); };
  while (hi >= lo) {
    const int mid = (lo + hi) / 2;
    if (Before(at(mid), at(lo))) swap(lo, mid);
    if (Before(at(hi), at(lo))) swap(lo, hi);
    if (Before(at(hi), at(mid))) swap(mid, hi);
    if (hi - lo <= 2) return;
    swap(lo + 1, mid);
    const arrayentryType pivot = at(lo + 1);  // only its sort field is compared
    int i = lo + 1, j = hi;
    do {
      ++i;
      while (Before(at(i), pivot)) ++i;
      --j;
      while (Before(pivot, at(j))) --j;
      swap(i, j);
    } while (j > i);
    swap(i, j);
    swap(lo + 1, j);
    // Recurse into the smaller side, loop on the larger: the same order, bounded stack.
    if (j - lo < hi - j) {
      SortTally(lo, j - 1);
      lo = j + 1;
    } else {
      SortTally(j + 1, hi);
      hi = j - 1;
    }
  }
}

std::string AnalysisEngine::ClusterKeyOf(std::string_view value) const {
  std::string upper(value);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  char out[16] = {};
  if (clusterKey_ != nullptr) clusterKey_(upper.c_str(), out);
  return std::string(out, 15);
}

void AnalysisEngine::BuildDisplayList() {
  const int n = static_cast<int>(tally_.size());
  auto byValue = [](const arrayentryType& a, const arrayentryType& b) { return a.value < b.value; };
  // Values are distinct, so every sort by value gives the one byte order; the sorts by count
  // and by key keep the exact steps, since the order of equal counts and keys depends on them.
  if (SortMode == kByCount) {
    std::sort(tally_.begin(), tally_.end(), byValue);
    SortTally(1, n);
  } else if (SmartClusterActive) {
    SortMode = kByCount;
    SortTally(1, n);
    for (arrayentryType& entry : tally_) entry.key = ClusterKeyOf(entry.value);
    SortMode = kByKey;
    SortTally(1, n);
  } else {
    // The pre-sort by count cannot change what a sort of distinct values gives.
    SortMode = kByValue;
    std::sort(tally_.begin(), tally_.end(), byValue);
  }
  displayCount_ = n;
}

std::string AnalysisEngine::PadToWidth(std::string_view text, int width) {
  if (width <= 0) return {};
  std::string out(text.substr(0, static_cast<size_t>(width)));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

std::string AnalysisEngine::DisplayLine(int line) const {
  if (line < 0 || line >= displayCount_ || line >= static_cast<int>(tally_.size())) return {};
  const arrayentryType& entry = tally_[static_cast<size_t>(line)];
  return PadToWidth(entry.value, kDisplayWidth) + " " + std::to_string(entry.count);
}

}  // namespace normwell
