#include "analysis_engine.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "private_files.h"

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

// Runs `work` on a thread of its own, or here when no thread can be started, and `other` here
// meanwhile; returns when both are done.
template <class Work, class Other>
void Beside(const Work& work, const Other& other) {
  std::thread helper;
  try {
    helper = std::thread(work);
  } catch (const std::system_error&) {
    work();
  }
  other();
  if (helper.joinable()) helper.join();
}

bool HasLineBreak(std::string_view value) {
  return std::memchr(value.data(), '\n', value.size()) != nullptr ||
         std::memchr(value.data(), '\r', value.size()) != nullptr;
}

// Writes the value escaped at out (at most twice its length); returns the end.
char* WriteEscaped(char* out, std::string_view value) {
  for (const char c : value) {
    if (c == '\\' || c == '\r' || c == '\n') {
      *out++ = '\\';
      *out++ = c == '\\' ? '\\' : c == '\r' ? 'r' : 'n';
    } else {
      *out++ = c;
    }
  }
  return out;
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

// Eight bytes at a time, each folded in by a 64x64->128-bit multiply. Seeded per table, so that
// values chosen to collide in one process do not collide in another.
std::uint64_t HashBytes(std::uint64_t seed, std::string_view bytes) {
  auto mix = [](std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
  };
  const char* p = bytes.data();
  size_t n = bytes.size();
  std::uint64_t h = seed ^ (n * 0x9E3779B97F4A7C15ull);
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = mix(h ^ w, 0xA0761D6478BD642Full);
  }
  std::uint64_t w = 0;
  std::memcpy(&w, p, n);
  return mix(h ^ w, 0xE7037ED1A0B428DBull);
}

}  // namespace

// Counted values in the order they were first counted: each record (its count, its length, its
// bytes, padded to 8 bytes) follows the one before in one arena, and an open-addressing index
// finds a value's record. An index slot holds the record's place in 8-byte units plus one (0 is
// an empty slot) in its low 40 bits and the top 24 bits of the value's hash above them.
class CountedValues {
 public:
  using Bytes = std::basic_string<char, std::char_traits<char>, LargeRoomAllocator<char>>;
  struct Header {
    std::int32_t count;
    std::uint32_t length;
  };

  CountedValues(size_t slots, std::uint64_t seed) : seed_(seed) { slots_.assign(slots, 0); mask_ = slots - 1; }

  std::uint64_t Hash(std::string_view value) const { return HashBytes(seed_, value); }

  size_t Size() const { return records_; }
  const char* Arena() const { return arena_.data(); }
  size_t ArenaBytes() const { return arena_.size(); }

  // The record of the value, or nullptr when the value is not counted here.
  char* Find(std::string_view value, std::uint64_t hash) {
    const std::uint64_t tag = hash >> 40 << 40;
    for (size_t pos = hash & mask_;; pos = (pos + 1) & mask_) {
      const std::uint64_t slot = slots_[pos];
      if (slot == 0) return nullptr;
      if ((slot & ~kPlaceMask) != tag) continue;
      char* record = arena_.data() + ((slot & kPlaceMask) - 1) * 8;
      Header header;
      std::memcpy(&header, record, sizeof header);
      if (header.length == value.size() && std::memcmp(record + sizeof header, value.data(), value.size()) == 0)
        return record;
    }
  }
  // Brings the index slot where the search for the hash starts into the cache ahead of Find.
  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

  // Adds to the count of a record that Find gave.
  static void AddCount(char* record, std::int32_t count) {
    Header header;
    std::memcpy(&header, record, sizeof header);
    header.count += count;
    std::memcpy(record, &header, sizeof header);
  }

  // Counts the value `count` times more, appending a record when it is new here.
  void Add(std::string_view value, std::int32_t count) {
    const std::uint64_t hash = Hash(value);
    if (char* record = Find(value, hash))
      AddCount(record, count);
    else
      Append(value, count, hash);
  }

  // Appends a record for a value not counted here.
  void Append(std::string_view value, std::int32_t count, std::uint64_t hash) {
    if ((records_ + 1) * 2 > slots_.size()) Grow();
    const size_t place = arena_.size();
    const Header header{count, static_cast<std::uint32_t>(value.size())};
    arena_.append(reinterpret_cast<const char*>(&header), sizeof header);
    arena_.append(value);
    arena_.append(Padding(value.size()), '\0');
    Place((hash >> 40 << 40) | (place / 8 + 1), hash);
    ++records_;
  }

  // Calls each(value, count, offset of the value's bytes) for every record, in order.
  template <class Each>
  void ForEach(Each each) const {
    ForEachFrom(0, each);
  }
  // The same for the records from arena byte `at` on (0, or what an earlier call returned), until
  // an `each` that gives a bool gives false; returns where the next record not gone through starts.
  template <class Each>
  size_t ForEachFrom(size_t at, Each each) const {
    while (at < arena_.size()) {
      Header header;
      std::memcpy(&header, arena_.data() + at, sizeof header);
      const size_t bytes = at + sizeof header;
      const std::string_view value(arena_.data() + bytes, header.length);
      if constexpr (std::is_same_v<decltype(each(value, header.count, bytes)), bool>) {
        if (!each(value, header.count, bytes)) break;
      } else {
        each(value, header.count, bytes);
      }
      at = bytes + header.length + Padding(header.length);
    }
    return at;
  }

  // Forgets every record, keeping the room.
  void Clear() {
    if (records_ > 0) std::fill(slots_.begin(), slots_.end(), 0);
    arena_.clear();
    records_ = 0;
  }
  // Forgets every record and gives the room back.
  void Release(size_t slots) {
    Bytes().swap(arena_);
    slots_.assign(slots, 0);
    slots_.shrink_to_fit();
    mask_ = slots - 1;
    records_ = 0;
  }

 private:
  static constexpr std::uint64_t kPlaceMask = (std::uint64_t{1} << 40) - 1;
  static size_t Padding(size_t length) { return (8 - (sizeof(Header) + length) % 8) % 8; }

  std::uint64_t HashOfRecord(std::uint64_t slot) const {
    Header header;
    const char* record = arena_.data() + ((slot & kPlaceMask) - 1) * 8;
    std::memcpy(&header, record, sizeof header);
    return Hash(std::string_view(record + sizeof header, header.length));
  }
  void Place(std::uint64_t slot, std::uint64_t hash) {
    size_t pos = hash & mask_;
    while (slots_[pos] != 0) pos = (pos + 1) & mask_;
    slots_[pos] = slot;
  }
  void Grow() {
    decltype(slots_) old(slots_.size() * 2, 0);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const std::uint64_t slot : old)
      if (slot != 0) Place(slot, HashOfRecord(slot));
  }

  std::uint64_t seed_;
  Bytes arena_;
  std::vector<std::uint64_t, LargeRoomAllocator<std::uint64_t>> slots_;
  size_t mask_ = 0;
  size_t records_ = 0;
};

namespace {

constexpr size_t kBufferSlots = 8192;  // the buffer's index: at most 2,500 records, a third full
constexpr size_t kMergedSlots = 8192;

std::uint64_t RandomSeed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// Room for `more` descriptors beyond those open: the spill files stay open until the merge, so a
// long run can need more than the usual soft limit; it is raised towards the hard limit.
void MakeRoomForDescriptors(size_t open) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  const rlim_t wanted = static_cast<rlim_t>(open) + 256;
  if (limit.rlim_cur >= wanted || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, std::max<rlim_t>(wanted, limit.rlim_cur * 2));
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

// One spill file's records, parsed: each value (unescaped where it was written escaped), its
// count and its hash for the table it goes into. The values are views into the file's data.
class SpillRecords {
 public:
  SpillRecords() {
    records_.reserve(AnalysisEngine::kBufferSize);
    unescaped_.reserve(AnalysisEngine::kBufferSize);
  }

  // Parses the file's 2,500 records; false when the data does not hold them.
  bool Parse(const std::string& data, const CountedValues& into) {
    records_.clear();
    unescaped_.clear();
    size_t pos = 0;
    std::string_view value, countLine;
    for (int k = 0; k < AnalysisEngine::kBufferSize; ++k) {
      if (!NextLine(data, pos, value) || !NextLine(data, pos, countLine)) return false;
      if (!countLine.empty() && countLine.front() == kEscapedMark) {
        countLine.remove_prefix(1);
        unescaped_.emplace_back();
        if (!Unescape(value, unescaped_.back())) return false;
        value = unescaped_.back();
      }
      std::int32_t count;
      if (!ParseCount(countLine, count)) return false;
      records_.push_back({value, count, into.Hash(value)});
    }
    return true;
  }

  // Adds the records to the counts, each new value after the others; false when a new value
  // finds 1,000,000 values counted (the records before it are added).
  bool AddTo(CountedValues& into) const {
    // Each value's index slot is fetched into the cache a few values ahead of its search: the
    // searches of a large tally wait on memory.
    constexpr size_t kAhead = 8;
    for (size_t k = 0; k < records_.size(); ++k) {
      if (k + kAhead < records_.size()) into.Prefetch(records_[k + kAhead].hash);
      const Record& record = records_[k];
      if (char* found = into.Find(record.value, record.hash)) {
        CountedValues::AddCount(found, record.count);
        continue;
      }
      if (static_cast<int>(into.Size()) >= AnalysisEngine::kTallyCapacity) return false;
      into.Append(record.value, record.count, record.hash);
    }
    return true;
  }

 private:
  struct Record {
    std::string_view value;
    std::int32_t count;
    std::uint64_t hash;
  };
  std::vector<Record> records_;
  std::vector<std::string> unescaped_;  // room for every record is reserved: views stay valid
};

}  // namespace

// Merges a run's spill files on a thread of its own while the run goes on, from the very bytes
// written into each: every file but the newest, since only the merge knows which file is the
// last. It keeps a digest of every file's bytes, by which the merge tells whether the files, which
// it reads in any case, still hold what was merged from them.
class AnalysisEngine::Premerge {
 public:
  // With `keys`, the cluster keys of the values merged are worked out in their order whenever no
  // file waits to be merged.
  explicit Premerge(const AnalysisEngine* keys)
      : tally_(std::make_unique<CountedValues>(kMergedSlots, RandomSeed())), seed_(RandomSeed()), keys_(keys) {
    thread_ = std::thread(&Premerge::Run, this);
  }
  ~Premerge() { Finish(); }
  Premerge(const Premerge&) = delete;
  Premerge& operator=(const Premerge&) = delete;

  // The next file's bytes.
  void Add(const char* bytes, size_t size) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.emplace_back(bytes, size);
      waiting_.store(queue_.size(), std::memory_order_relaxed);
    }
    wake_.notify_one();
  }
  // Lets the thread merge what it was given and end; true when it merged every file but the last.
  // Keys not worked out by then are left to the list build, which works them out on several
  // threads, so that they never hold up the merge.
  bool Finish() {
    keysEnding_.store(true, std::memory_order_relaxed);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    return !failed_;
  }

  // After Finish: the number of files given, whether file n's data is the bytes given for it,
  // and the counts of every file but the last.
  int Files() const { return static_cast<int>(digests_.size()); }
  bool Holds(int n, const std::string& data) const {
    return HashBytes(seed_, data) == digests_[static_cast<size_t>(n - 1)];
  }
  const CountedValues& Tally() const { return *tally_; }
  std::unique_ptr<CountedValues> TakeTally() { return std::move(tally_); }
  // The cluster keys of the tally's leading values in its order, when they were asked for.
  ClusterKeyList TakeKeys() { return std::move(keyList_); }

 private:
  void Run() {
    SpillRecords records;
    std::string newest, next;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
        if (queue_.empty()) return;
        next = std::move(queue_.front());
        queue_.pop_front();
        waiting_.store(queue_.size(), std::memory_order_relaxed);
      }
      if (failed_) continue;  // the merge does it all; what comes is only taken off the queue
      try {
        digests_.push_back(HashBytes(seed_, next));
        if (digests_.size() > 1) failed_ = !records.Parse(newest, *tally_) || !records.AddTo(*tally_);
        if (!failed_ && keys_ != nullptr) {
          keyed_ = tally_->ForEachFrom(keyed_, [this](std::string_view value, std::int32_t, size_t) {
            if (keysEnding_.load(std::memory_order_relaxed) || waiting_.load(std::memory_order_relaxed) > 0)
              return false;
            keyList_.emplace_back();
            keys_->KeyOf(value, upper_, keyList_.back().bytes);
            return true;
          });
        }
        newest.swap(next);
      } catch (...) {
        failed_ = true;
      }
    }
  }

  std::unique_ptr<CountedValues> tally_;
  const std::uint64_t seed_;
  const AnalysisEngine* const keys_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  bool ending_ = false;
  std::atomic<bool> keysEnding_{false};  // set by Finish: no more keys are worked out
  std::atomic<size_t> waiting_{0};       // the files in the queue
  // The thread's own until Finish has joined it.
  std::vector<std::uint64_t> digests_;
  bool failed_ = false;
  ClusterKeyList keyList_;
  size_t keyed_ = 0;  // the arena bytes whose values have their keys
  std::string upper_;
  std::thread thread_;  // last: started once everything above stands
};

AnalysisEngine::AnalysisEngine(ClusterKeyFunction clusterKey)
    : clusterKey_(clusterKey),
      buffer_(std::make_unique<CountedValues>(kBufferSlots, RandomSeed())),
      merged_(std::make_unique<CountedValues>(kMergedSlots, RandomSeed())) {}

AnalysisEngine::~AnalysisEngine() { DiscardSpillFiles(); }

std::string AnalysisEngine::SpillFileName(int n) const { return tempFolder_ + "tp" + std::to_string(n) + ".dtf"; }

int AnalysisEngine::BufferNext() const { return static_cast<int>(buffer_->Size()) + 1; }

void AnalysisEngine::SetFlag(std::vector<std::uint8_t>& flags, int line, bool on) {
  if (line < 0 || line >= kTallyCapacity) return;
  if (static_cast<size_t>(line) >= flags.size()) {
    if (!on) return;
    flags.resize(static_cast<size_t>(line) + 1, 0);
  }
  flags[static_cast<size_t>(line)] = on ? 1 : 0;
}

void AnalysisEngine::ClearTally() {
  decltype(tally_)().swap(tally_);
  ClusterKeyList().swap(mergedKeys_);
  unsortedMerged_ = 0;
  merged_->Release(kMergedSlots);
  displayCount_ = 0;
}

void AnalysisEngine::ResetAnalysis() {
  DiscardSpillFiles();
  buffer_->Clear();
  displayCount_ = 0;
  selected_.clear();
  spillNext_ = 1;
  ClearTally();
  error_.clear();
}

bool AnalysisEngine::RemoveSpillFile(int n) {
  const SpillFile& file = spills_[static_cast<size_t>(n - 1)];
  const std::string path = SpillFileName(n);
  struct stat named{};
  if (::lstat(path.c_str(), &named) != 0) return errno == ENOENT;
  // Something else put at the name is not this engine's to delete.
  if (named.st_dev != file.device || named.st_ino != file.inode) return true;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

void AnalysisEngine::DiscardSpillFiles() {
  premerge_.reset();
  for (int n = 1; n <= static_cast<int>(spills_.size()); ++n) {
    SpillFile& file = spills_[static_cast<size_t>(n - 1)];
    if (file.fd < 0) continue;
    RemoveSpillFile(n);
    ::close(file.fd);
    file.fd = -1;
  }
  spills_.clear();
}

bool AnalysisEngine::TallyValue(std::string_view value) {
  ++TalliedCount;
  buffer_->Add(value, 1);  // the buffer holds fewer than 2,500 values before this one
  if (static_cast<int>(buffer_->Size()) < kBufferSize) return true;
  if (!WriteSpillFile()) {
    error_ = kWriteFailed;
    return false;
  }
  ++spillNext_;
  buffer_->Clear();
  return true;
}

bool AnalysisEngine::WriteSpillFile() {
  // A record takes at most twice its value's length (escaped) and 16 bytes (two line ends, the
  // mark and the count): within twice its room in the arena, which is at least 8 bytes more than
  // the value. The room only grows, so it is not cleared again for every file.
  if (spillData_.size() < 2 * buffer_->ArenaBytes()) spillData_.resize(2 * buffer_->ArenaBytes());
  char* out = spillData_.data();
  buffer_->ForEach([&](std::string_view value, std::int32_t count, size_t) {
    const bool escaped = HasLineBreak(value);
    if (escaped) {
      out = WriteEscaped(out, value);
    } else {
      std::memcpy(out, value.data(), value.size());
      out += value.size();
    }
    *out++ = '\r';
    *out++ = '\n';
    if (escaped) *out++ = kEscapedMark;
    out = std::to_chars(out, out + 11, count).ptr;
    *out++ = '\r';
    *out++ = '\n';
  });
  const size_t bytes = static_cast<size_t>(out - spillData_.data());

  // Numbers are reused from 1 in every run, so a number whose file is still open (ResetAnalysis
  // discards them) cannot occur here.
  const std::string path = SpillFileName(spillNext_);
  MakeRoomForDescriptors(spills_.size());
  common::FileIdentity made;
  const int fd = common::CreatePrivateFile(path, &made);
  if (fd < 0) return false;
  // The file is read back through this descriptor at the merge, never by the name, which anyone
  // who may write the Temp folder could point elsewhere.
  bool ok = true;
  for (size_t done = 0; ok && done < bytes;) {
    const ssize_t n = ::write(fd, spillData_.data() + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  spills_.push_back({fd, static_cast<std::uint64_t>(made.device), static_cast<std::uint64_t>(made.inode)});
  if (!ok) {
    RemoveSpillFile(static_cast<int>(spills_.size()));
    ::close(fd);
    spills_.pop_back();
    return false;
  }
  // A run's first file starts the merging alongside; when its thread cannot start, the merge
  // does all the work at the end.
  if (spills_.size() == 1) {
    try {
      premerge_ = std::make_unique<Premerge>(SmartClusterActive && clusterKey_ != nullptr ? this : nullptr);
    } catch (const std::system_error&) {
    }
  }
  if (premerge_) premerge_->Add(spillData_.data(), bytes);
  return true;
}

bool AnalysisEngine::LoadSpillFile(int n, std::string& data) {
  const int fd = spills_[static_cast<size_t>(n - 1)].fd;
  struct stat st{};
  if (::fstat(fd, &st) != 0) return false;
  data.resize(static_cast<size_t>(st.st_size));
  for (size_t done = 0; done < data.size();) {
    const ssize_t got = ::pread(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) {
      data.resize(done);
      break;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

bool AnalysisEngine::MergeSpillFiles() {
  const int spillFiles = static_cast<int>(spills_.size());
  error_.clear();
  tally_.clear();
  tallyFull_ = false;
  auto fail = [this](const char* message) {
    error_ = message;
    tallyFull_ = message == kTooManyValues;
    ClearTally();
    DiscardSpillFiles();
    return false;
  };

  // The merge sorts the tally by value before each file and appends the file's new values after
  // the sorted ones. Values are distinct, so every sort gives the one byte order; the result is
  // therefore the values known before the last file (the buffer's and the other files') in byte
  // order, followed by the last file's new values in slot order. The hash index finds the values
  // instead of the sorts and searches.
  //
  // The files but the last, merged while the run went on, stand for themselves when every file
  // still holds the bytes merged from it, and when the tally cannot reach 1,000,000 values (the
  // merge below finds that where the step-by-step merge would). Otherwise every file is merged
  // here.
  std::unique_ptr<Premerge> premerge = std::move(premerge_);
  std::string data, last;
  auto filesHoldWhatWasMerged = [&] {
    if (!premerge || !premerge->Finish() || premerge->Files() != spillFiles ||
        premerge->Tally().Size() + buffer_->Size() + kBufferSize > static_cast<size_t>(kTallyCapacity))
      return false;
    for (int f = 1; f <= spillFiles; ++f)
      if (!LoadSpillFile(f, data) || !premerge->Holds(f, data)) return false;
    last.swap(data);
    return true;
  };
  auto removeAndClose = [this](int f) {
    if (!RemoveSpillFile(f)) return false;
    ::close(spills_[static_cast<size_t>(f - 1)].fd);
    spills_[static_cast<size_t>(f - 1)].fd = -1;
    return true;
  };
  const bool premerged = filesHoldWhatWasMerged();
  if (premerged) {
    merged_ = premerge->TakeTally();
    mergedKeys_ = premerge->TakeKeys();
  } else {
    merged_->Clear();
    ClusterKeyList().swap(mergedKeys_);
  }
  premerge.reset();
  buffer_->ForEach([&](std::string_view value, std::int32_t count, size_t) { merged_->Add(value, count); });
  size_t beforeLastFile = merged_->Size();
  SpillRecords records;
  if (premerged) {
    for (int f = 1; f <= spillFiles; ++f)
      if (!removeAndClose(f)) return fail(kDeleteFailed);
    if (!records.Parse(last, *merged_)) return fail(kReadFailed);
    if (!records.AddTo(*merged_)) return fail(kTooManyValues);
  } else {
    for (int f = 1; f <= spillFiles; ++f) {
      if (!LoadSpillFile(f, data)) return fail(kReadFailed);
      if (!removeAndClose(f)) return fail(kDeleteFailed);
      if (f == spillFiles) beforeLastFile = merged_->Size();
      if (!records.Parse(data, *merged_)) return fail(kReadFailed);
      if (!records.AddTo(*merged_)) return fail(kTooManyValues);
    }
  }
  spills_.clear();

  tally_.reserve(merged_->Size());
  merged_->ForEach([&](std::string_view value, std::int32_t count, size_t offset) {
    std::uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i)
      prefix = prefix << 8 | (i < value.size() ? static_cast<unsigned char>(value[i]) : 0u);
    tally_.push_back({prefix, offset, tally_.size(), static_cast<std::uint32_t>(value.size()), count, {}, 0});
  });
  unsortedMerged_ = spillFiles > 0 ? beforeLastFile : 0;
  return true;
}

void AnalysisEngine::SettleMergedOrder() const {
  if (unsortedMerged_ == 0) return;
  SortByValue(unsortedMerged_);
  unsortedMerged_ = 0;
}

std::string_view AnalysisEngine::ValueOf(const Entry& entry) const {
  return std::string_view(merged_->Arena() + entry.offset, entry.length);
}

void AnalysisEngine::SortByValue(size_t count) const {
  const auto less = [this](const Entry& a, const Entry& b) {
    return a.prefix != b.prefix ? a.prefix < b.prefix : ValueOf(a) < ValueOf(b);
  };
  const auto first = tally_.begin(), last = first + static_cast<std::ptrdiff_t>(count);
  const std::ptrdiff_t n = last - first;
  std::vector<Entry, LargeRoomAllocator<Entry>> spare;
  if (n >= kSortQuartersFrom && std::thread::hardware_concurrency() >= 2) {
    try {
      spare.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
      spare.clear();
    }
  }
  if (spare.empty()) {
    std::sort(first, last, less);
  } else {
    // The values are distinct, so any sort gives the one order: the quarters are sorted side by
    // side, merged in pairs into the spare room, and the two halves merged back.
    const auto quarter = [&](int q) { return first + n * q / 4; };
    const auto half = spare.begin() + (quarter(2) - first);
    Beside([&] {
      Beside([&] { std::sort(quarter(3), last, less); }, [&] { std::sort(quarter(2), quarter(3), less); });
      std::merge(quarter(2), quarter(3), quarter(3), last, half, less);
    }, [&] {
      Beside([&] { std::sort(quarter(1), quarter(2), less); }, [&] { std::sort(first, quarter(1), less); });
      std::merge(first, quarter(1), quarter(1), quarter(2), spare.begin(), less);
    });
    std::merge(spare.begin(), half, half, spare.end(), first, less);
  }
  if (count == tally_.size()) unsortedMerged_ = 0;
}

namespace {

// Quicksort with a median of three, items lo to hi of `item` (numbered from 1). The order of items
// with equal sort fields is what these exact steps leave, which the display depends on. The two
// sides of a partition are sorted apart from each other, so for `splits` levels, on ranges of at
// least kSplitFrom items, the two sides are sorted side by side: the steps on each are the same.
constexpr int kSplitFrom = 5000;

template <class Item, class Less>
void QuickSort(Item* item, int lo, int hi, const Less& before, int splits) {
  auto at = [item](int k) -> Item& { return item[k - 1]; };
  auto swap = [&at](int a, int b) { std::swap(at(a), at(b)); };
  while (hi >= lo) {
    const int mid = (lo + hi) / 2;
    if (before(at(mid), at(lo))) swap(lo, mid);
    if (before(at(hi), at(lo))) swap(lo, hi);
    if (before(at(hi), at(mid))) swap(mid, hi);
    if (hi - lo <= 2) return;
    swap(lo + 1, mid);
    const Item pivot = at(lo + 1);
    int i = lo + 1, j = hi;
    do {
      ++i;
      while (before(at(i), pivot)) ++i;
      --j;
      while (before(pivot, at(j))) --j;
      swap(i, j);
    } while (j > i);
    swap(i, j);
    swap(lo + 1, j);
    if (splits > 0 && hi - lo + 1 >= kSplitFrom) {
      Beside([&] { QuickSort(item, j + 1, hi, before, splits - 1); },
             [&] { QuickSort(item, lo, j - 1, before, splits - 1); });
      return;
    }
    // Recurse into the smaller side, loop on the larger: the same order, bounded stack.
    if (j - lo < hi - j) {
      QuickSort(item, lo, j - 1, before, 0);
      lo = j + 1;
    } else {
      QuickSort(item, j + 1, hi, before, 0);
      hi = j - 1;
    }
  }
}

}  // namespace

// The steps compare sort fields only, so they run over small items (an entry's sort field and its
// place) and leave the same order as over the entries; the entries are then copied once, in that
// order.
template <class Field, class Less>
void AnalysisEngine::SortTally(Field field, Less before) {
  struct Item {
    decltype(field(std::declval<const Entry&>())) sortField;
    std::uint32_t from;
  };
  const size_t n = tally_.size();
  std::vector<Item, LargeRoomAllocator<Item>> items(n);
  for (size_t k = 0; k < n; ++k) items[k] = {field(tally_[k]), static_cast<std::uint32_t>(k)};
  QuickSort(items.data(), 1, static_cast<int>(n),
            [&before](const Item& a, const Item& b) { return before(a.sortField, b.sortField); },
            std::thread::hardware_concurrency() >= 2 ? 2 : 0);
  std::vector<Entry, LargeRoomAllocator<Entry>> sorted(n);
  for (size_t k = 0; k < n; ++k) sorted[k] = tally_[items[k].from];
  tally_.swap(sorted);
}

void AnalysisEngine::KeyOf(std::string_view value, std::string& upper, char* out) const {
  upper.assign(value);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::memset(out, 0, 16);
  if (clusterKey_ != nullptr) clusterKey_(upper.c_str(), out);
}

std::string AnalysisEngine::ClusterKeyOf(std::string_view value) const {
  std::string upper;
  char out[16];
  KeyOf(value, upper, out);
  return std::string(out, 15);
}

// The cluster keys of the whole tally. Each key depends on its value alone and the key function
// only reads its tables. The keys the merging thread worked out while the run went on (those of
// the tally's leading values) are taken as they are; the others, unless they are few, are worked
// out on helper threads while the caller goes on sorting the tally: the helpers read the arena,
// through their own list of where each value lies, and write keys in merge order. Set() waits for
// them and puts each key on its entry. A few keys, and a part whose thread cannot be started, are
// worked out by the caller.
class AnalysisEngine::ClusterKeys {
 public:
  explicit ClusterKeys(const AnalysisEngine& engine)
      : engine_(engine), known_(std::min(engine.mergedKeys_.size(), engine.tally_.size())),
        n_(engine.tally_.size() - known_) {
    spans_.resize(n_);
    for (const Entry& entry : engine.tally_)
      if (entry.ordinal >= known_) spans_[entry.ordinal - known_] = {entry.offset, entry.length};
    keys_.resize(n_);
    if (n_ < kKeysBesideFrom) return;
    const size_t parts = std::max<size_t>(
        1, std::min<size_t>({kKeyThreads, n_ / kKeysPerThread, std::max(1u, std::thread::hardware_concurrency())}));
    const size_t part = (n_ + parts - 1) / parts;
    for (size_t from = 0; from < n_; from += part) {
      const size_t to = std::min(n_, from + part);
      try {
        helpers_.emplace_back(&ClusterKeys::Work, this, from, to);
      } catch (const std::system_error&) {
        Work(from, to);
      }
    }
  }
  ~ClusterKeys() { Join(); }
  ClusterKeys(const ClusterKeys&) = delete;
  ClusterKeys& operator=(const ClusterKeys&) = delete;

  void Set(std::vector<Entry, LargeRoomAllocator<Entry>>& tally) {
    Join();
    if (n_ < kKeysBesideFrom) Work(0, n_);
    for (Entry& entry : tally) {
      const ClusterKey& key = entry.ordinal < known_ ? engine_.mergedKeys_[entry.ordinal] : keys_[entry.ordinal - known_];
      std::memcpy(entry.key, key.bytes, sizeof entry.key);
      entry.keyLength = sizeof entry.key;
    }
  }

 private:
  struct Span {
    std::uint64_t offset;
    std::uint64_t length;
  };

  void Work(size_t from, size_t to) {
    std::string upper;
    for (size_t k = from; k < to; ++k)
      engine_.KeyOf(std::string_view(engine_.merged_->Arena() + spans_[k].offset, spans_[k].length), upper,
                    keys_[k].bytes);
  }
  void Join() {
    for (std::thread& helper : helpers_) helper.join();
    helpers_.clear();
  }

  const AnalysisEngine& engine_;
  const size_t known_;  // the values numbered below this have their keys in the engine's list
  const size_t n_;      // the values whose keys are worked out here, numbered from known_
  std::vector<Span, LargeRoomAllocator<Span>> spans_;
  ClusterKeyList keys_;
  std::vector<std::thread> helpers_;
};

namespace {

std::uint64_t BigEndianWord(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return __builtin_bswap64(word);
}

}  // namespace

void AnalysisEngine::BuildDisplayList() {
  const int n = static_cast<int>(tally_.size());
  // Values are distinct, so every sort by value gives the one byte order; the sorts by count
  // and by key keep the exact steps, since the order of equal counts and keys depends on them.
  const auto count = [](const Entry& entry) { return entry.count; };
  const auto more = [](std::int32_t a, std::int32_t b) { return a > b; };
  if (SortMode == kByCount) {
    SortByValue(tally_.size());
    SortTally(count, more);
  } else if (SmartClusterActive) {
    // The keys are worked out while the tally is sorted by value and then by count.
    ClusterKeys keys(*this);
    SettleMergedOrder();
    SortTally(count, more);
    keys.Set(tally_);
    SortMode = kByKey;
    // Every entry has its 15-byte key: byte order is the order of its two overlapping
    // big-endian words, bytes 0 to 7 and 7 to 14.
    SortTally([](const Entry& entry) { return std::pair(BigEndianWord(entry.key), BigEndianWord(entry.key + 7)); },
              std::less<std::pair<std::uint64_t, std::uint64_t>>());
  } else {
    // The pre-sort by count cannot change what a sort of distinct values gives.
    SortMode = kByValue;
    SortByValue(tally_.size());
  }
  displayCount_ = n;
}

arrayentryType AnalysisEngine::TallyEntry(int k) const {
  SettleMergedOrder();
  const Entry& entry = tally_.at(static_cast<size_t>(k - 1));
  return {std::string(ValueOf(entry)), entry.count, std::string(entry.key, entry.keyLength)};
}

std::string AnalysisEngine::PadToWidth(std::string_view text, int width) {
  if (width <= 0) return {};
  std::string out(text.substr(0, static_cast<size_t>(width)));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

std::string AnalysisEngine::DisplayLine(int line) const {
  SettleMergedOrder();
  if (line < 0 || line >= displayCount_ || line >= static_cast<int>(tally_.size())) return {};
  const Entry& entry = tally_[static_cast<size_t>(line)];
  return PadToWidth(ValueOf(entry), kDisplayWidth) + " " + std::to_string(entry.count);
}

}  // namespace normwell
