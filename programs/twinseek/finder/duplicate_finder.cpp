#include "duplicate_finder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#include "private_files.h"
#include "seam.h"

namespace twinseek {
namespace {

constexpr tables::PairTable MakeKeyCharPairs() {
  tables::PairTable table{};
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
  for (int i = 0; i < 26; ++i) table[static_cast<size_t>('A' + i)] = static_cast<unsigned char>('Z' - i);
  for (int i = 0; i < 10; ++i) table[static_cast<size_t>('0' + i)] = static_cast<unsigned char>('9' - i);
  return table;
}

// Bucket file by the first character of the mapped key: three letters or two digits a file,
// everything else (lower case, blank, punctuation, '$', bytes above 127) in file 15.
constexpr std::array<unsigned char, 256> MakeBucketTable() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) {
    int bucket = 15;
    if (c >= 'A' && c <= 'Z') bucket = c >= 'Y' ? 9 : 1 + (c - 'A') / 3;
    if (c >= '0' && c <= '9') bucket = 10 + (c - '0') / 2;
    table[static_cast<size_t>(c)] = static_cast<unsigned char>(bucket);
  }
  return table;
}

constexpr std::array<unsigned char, 256> kBucketOfChar = MakeBucketTable();

// The split's table of distinct characters: one slot per byte value and one for the keys that end
// before the split position.
constexpr int kEndOfKey = 256;
constexpr int kSplitSlots = 257;

// Reads the lines of a bucket file whole, passing over empty ones; a line loses its LF or CR LF.
class BucketLineReader {
 public:
  explicit BucketLineReader(std::FILE* file) : file_(file) {}
  ~BucketLineReader() { std::free(buffer_); }
  BucketLineReader(const BucketLineReader&) = delete;
  BucketLineReader& operator=(const BucketLineReader&) = delete;

  // The next non-empty line; false at the end of the file or on a read failure (see Failed).
  bool Next(std::string_view& line) {
    for (;;) {
      ssize_t n = ::getline(&buffer_, &capacity_, file_);
      if (n < 0) return false;
      size_t length = static_cast<size_t>(n);
      if (length > 0 && buffer_[length - 1] == '\n') --length;
      if (length > 0 && buffer_[length - 1] == '\r') --length;
      if (length == 0) continue;
      line = std::string_view(buffer_, length);
      return true;
    }
  }
  bool Failed() const { return std::ferror(file_) != 0; }

 private:
  std::FILE* file_;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
};

// The key of a bucket line is the text after its last separator.
size_t KeyStart(std::string_view line, char separator) {
  size_t sep = line.rfind(separator);
  return sep == std::string_view::npos ? 0 : sep + 1;
}

constexpr size_t kFileBufferSize = 64 * 1024;

// Bucket files hold contact data: readable by their owner only, never written through a link.
std::FILE* CreateEmptyForWriting(const std::string& path, common::FileIdentity* identity) {
  std::FILE* file = common::CreatePrivateStream(path, identity);
  if (file != nullptr) std::setvbuf(file, nullptr, _IOFBF, kFileBufferSize);
  return file;
}

// True for the name of a bucket file: the prefix, digits, the extension.
bool IsBucketFileName(std::string_view name) {
  const size_t prefix = kBucketFilePrefix.size(), extension = kBucketFileExtension.size();
  if (name.size() <= prefix + extension || !name.starts_with(kBucketFilePrefix) ||
      !name.ends_with(kBucketFileExtension))
    return false;
  for (size_t i = prefix; i < name.size() - extension; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// A bucket file is read back only while its name holds the file the run wrote.
std::FILE* OpenForReading(const std::string& path, const common::FileIdentity& identity) {
  std::FILE* file = common::OpenPrivateStream(path, identity);
  if (file != nullptr) std::setvbuf(file, nullptr, _IOFBF, kFileBufferSize);
  return file;
}

// The finder's files are used by one thread only, so the stream locks are skipped.
bool WriteTextLine(std::FILE* file, std::string_view line) {
  if (!line.empty() && ::fwrite_unlocked(line.data(), 1, line.size(), file) != line.size()) return false;
  return ::fwrite_unlocked("\r\n", 1, 2, file) == 2;
}

}  // namespace

const tables::PairTable KeyCharPairs = MakeKeyCharPairs();

std::string BucketFilePath(const std::string& workDir, int n) {
  std::string path = workDir;
  path += kBucketFilePrefix;
  path += std::to_string(n);
  path += kBucketFileExtension;
  return path;
}

std::string MapKeyChars(std::string_view key) {
  std::string mapped(key);
  tables::ApplyPairs(KeyCharPairs, mapped.data(), mapped.size());
  return mapped;
}

int BucketOfKey(std::string_view key) {
  if (key.empty()) return 15;
  return kBucketOfChar[KeyCharPairs[static_cast<unsigned char>(key.front())]];
}

DuplicateFinder::DuplicateFinder(std::string workDir, SearchProgress* progress, int maxBucketFiles)
    : workDir_(std::move(workDir)),
      progress_(progress),
      maxBucketFiles_(maxBucketFiles < kFirstBucketFiles ? kFirstBucketFiles : maxBucketFiles),
      bucketLineCount_(static_cast<size_t>(maxBucketFiles_) + 1, 0),
      files_(static_cast<size_t>(maxBucketFiles_) + 1, nullptr),
      identities_(static_cast<size_t>(maxBucketFiles_) + 1),
      searchKeys_(static_cast<size_t>(kMaxLoadedLines) + 1),
      recordLines_(static_cast<size_t>(kMaxLoadedLines) + 1) {}

DuplicateFinder::~DuplicateFinder() { DeleteBucketFiles(); }

int DuplicateFinder::Fail(const char* message) {
  platform::Seam& seam = platform::Seam::Current();
  seam.Beep();
  seam.MessageBox(platform::BoxKind::Error, message, platform::ButtonOk);
  return 1;
}

bool DuplicateFinder::WriteBucketLine(int n, std::string_view line) {
  if (!WriteTextLine(files_[static_cast<size_t>(n)], line)) return false;
  ++bucketLineCount_[static_cast<size_t>(n)];
  return true;
}

// Closes an open bucket file; false when its buffered lines could not be written.
bool DuplicateFinder::CloseBucketFile(int n) {
  std::FILE*& file = files_[static_cast<size_t>(n)];
  if (file == nullptr) return true;
  bool ok = std::ferror(file) == 0;
  if (std::fclose(file) != 0) ok = false;
  file = nullptr;
  return ok;
}

// --- The run's steps ---

int DuplicateFinder::BeginRun(char separator) {
  DeleteBucketFiles();
  // A run that was killed left its bucket files, contact data among them: they go now.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(workDir_.empty() ? "." : workDir_, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code ignored;
    if (IsBucketFileName(it->path().filename().string())) std::filesystem::remove(it->path(), ignored);
  }
  separator_ = separator;
  groupSep_.assign(6, separator);
  bucketFileCount_ = kFirstBucketFiles;
  return CreateMergeFiles(1, kFirstBucketFiles);
}

int DuplicateFinder::HashInputRecord(std::string_view key, std::string_view line) {
  int n = BucketOfKey(key);
  if (!IsOpen(n) || !WriteBucketLine(n, line)) return Fail(kCreateTempFileMessage);
  return 0;
}

int DuplicateFinder::CloseOrSplitBuckets() {
  for (int n = 1; n <= kFirstBucketFiles; ++n) {
    if (bucketLineCount_[static_cast<size_t>(n)] > kMaxLoadedLines) {
      if (SplitMergeFiles(n, 2) != 0) return 1;
    } else if (!CloseBucketFile(n)) {
      // The lines still buffered were lost: searching the file would miss duplicates.
      return Fail(kCreateTempFileMessage);
    }
  }
  return 0;
}

void DuplicateFinder::BeginSearch(std::int64_t recordTotal) {
  recordTotal_ = recordTotal;
  groupCount_ = 0;
  duplicateCount_ = 0;
  searchCounter_ = 0;
}

int DuplicateFinder::SearchBucketFiles(std::FILE* report) {
  for (int n = 1; n <= bucketFileCount_; ++n) {
    if (progress_ != nullptr) progress_->RepaintMainWindow();
    if (IsOpen(n) && !CloseBucketFile(n)) return Fail(kProcessTempFilesMessage);
    common::FileIdentity& identity = identities_[static_cast<size_t>(n)];
    if (!identity.Known()) continue;  // a file that was split
    const std::string path = BucketFilePath(n);
    std::FILE* file = OpenForReading(path, identity);
    identity = {};
    if (file == nullptr) return Fail(kProcessTempFilesMessage);
    int loaded = LoadRecordArrays(file);
    std::fclose(file);
    std::remove(path.c_str());
    if (loaded != 0) return 1;
    if (loadedCount_ > 0) {
      SortSearchArray(1, loadedCount_);
      if (FindMatchingRecords(report) != 0) return 1;
    }
  }
  return 0;
}

void DuplicateFinder::DeleteBucketFiles() {
  for (int n = 1; n <= bucketFileCount_; ++n) {
    CloseBucketFile(n);
    identities_[static_cast<size_t>(n)] = {};
    std::remove(BucketFilePath(n).c_str());
  }
}

// --- The operations ---

int DuplicateFinder::CreateMergeFiles(int first, int count) {
  for (int n = first; n < first + count; ++n) {
    if (n < 1 || n > maxBucketFiles_) return Fail(kFileLimitMessage);
    CloseBucketFile(n);
    std::FILE* file = CreateEmptyForWriting(BucketFilePath(n), &identities_[static_cast<size_t>(n)]);
    if (file == nullptr) return Fail(kCreateTempFileMessage);
    files_[static_cast<size_t>(n)] = file;
    bucketLineCount_[static_cast<size_t>(n)] = 0;
  }
  return 0;
}

int DuplicateFinder::SplitMergeFiles(int n, int position) {
  const int base = bucketFileCount_;
  std::array<int, kSplitSlots> entryOfChar{};  // 0: not met yet, else the entry number k
  int entries = 0;
  int endOfKeyEntry = 0;

  const std::string path = BucketFilePath(n);
  if (!CloseBucketFile(n)) return Fail(kPrepareTempFilesMessage);
  std::FILE* input = OpenForReading(path, identities_[static_cast<size_t>(n)]);
  identities_[static_cast<size_t>(n)] = {};  // split: its lines go to the files made below
  if (input == nullptr) return Fail(kPrepareTempFilesMessage);
  files_[static_cast<size_t>(n)] = input;  // so that a failure's clean-up closes it

  {
    BucketLineReader reader(input);
    std::string_view line;
    const size_t offset = static_cast<size_t>(position) - 1;
    while (reader.Next(line)) {
      std::string_view key = line.substr(KeyStart(line, separator_));
      int slot = offset < key.size() ? KeyCharPairs[static_cast<unsigned char>(key[offset])] : kEndOfKey;
      int& k = entryOfChar[static_cast<size_t>(slot)];
      if (k == 0) {
        if (bucketFileCount_ >= maxBucketFiles_) return Fail(kFileLimitMessage);
        k = ++entries;
        if (slot == kEndOfKey) endOfKeyEntry = k;
        ++bucketFileCount_;
        if (CreateMergeFiles(bucketFileCount_, 1) != 0) return 1;
      }
      if (!WriteBucketLine(base + k, line)) return Fail(kWriteTempFileMessage);
    }
    if (reader.Failed()) return Fail(kPrepareTempFilesMessage);
  }

  files_[static_cast<size_t>(n)] = nullptr;
  if (std::fclose(input) != 0 || std::remove(path.c_str()) != 0) return Fail(kPrepareTempFilesMessage);

  for (int k = 1; k <= entries; ++k) {
    const int child = base + k;
    if (bucketLineCount_[static_cast<size_t>(child)] > kMaxLoadedLines) {
      // Keys that end before this position cannot be told apart at any later one.
      if (k == endOfKeyEntry) return Fail(kFileLimitMessage);
      if (SplitMergeFiles(child, position + 1) != 0) return 1;
    } else if (!CloseBucketFile(child)) {
      return Fail(kWriteTempFileMessage);
    }
  }
  return 0;
}

int DuplicateFinder::LoadRecordArrays(std::FILE* file) {
  loadedCount_ = 0;
  BucketLineReader reader(file);
  std::string_view line;
  while (reader.Next(line)) {
    if (loadedCount_ == kMaxLoadedLines) return Fail(kProcessTempFilesMessage);
    const int i = ++loadedCount_;
    const size_t keyStart = KeyStart(line, separator_);
    SearchType& entry = searchKeys_[static_cast<size_t>(i)];
    entry.Key.assign(line.substr(keyStart));
    entry.Index = i;
    recordLines_[static_cast<size_t>(i)].assign(line.substr(0, keyStart == 0 ? 0 : keyStart - 1));
  }
  if (reader.Failed()) return Fail(kProcessTempFilesMessage);
  return 0;
}

void DuplicateFinder::SwapSearchRecords(int a, int b) {
  std::swap(searchKeys_[static_cast<size_t>(a)], searchKeys_[static_cast<size_t>(b)]);
}

void DuplicateFinder::SortSearchArray(int low, int high) {
  auto key = [this](int i) -> const std::string& { return searchKeys_[static_cast<size_t>(i)].Key; };
  // The smaller part is sorted by recursion and the larger one by the loop, so the stack stays
  // shallow; the parts are disjoint, so the order of equal keys is the same either way.
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (key(low) > key(mid)) SwapSearchRecords(low, mid);
    if (key(low) > key(high)) SwapSearchRecords(low, high);
    if (key(mid) > key(high)) SwapSearchRecords(mid, high);
    if (high - low <= 2) return;

    SwapSearchRecords(mid, low + 1);
    const std::string pivot = key(low + 1);
    int i = low + 1;
    int j = high;
    do {
      do ++i; while (key(i) < pivot);
      do --j; while (key(j) > pivot);
      SwapSearchRecords(i, j);
    } while (j > i);
    SwapSearchRecords(i, j);
    SwapSearchRecords(low + 1, j);

    if (j - low < high - j) {
      SortSearchArray(low, j - 1);
      low = j + 1;
    } else {
      SortSearchArray(j + 1, high);
      high = j - 1;
    }
  }
}

int DuplicateFinder::FindMatchingRecords(std::FILE* report) {
  const int n = loadedCount_;
  auto key = [this](int i) -> const std::string& { return searchKeys_[static_cast<size_t>(i)].Key; };
  int i = 1;
  while (i <= n) {
    if (i % 100 == 0 && progress_ != nullptr) {
      const std::int64_t percent = recordTotal_ > 0 ? searchCounter_ * 100 / recordTotal_ : 0;
      progress_->ShowSearchProgress(static_cast<int>(percent), searchCounter_);
    }
    int groupStart = 0;
    while (i < n && key(i) == key(i + 1)) {
      if (groupStart == 0) groupStart = i;
      ++i;
      ++searchCounter_;
    }
    if (groupStart != 0) {
      ++groupCount_;
      for (int m = groupStart; m <= i; ++m) {
        const std::string& line = recordLines_[static_cast<size_t>(searchKeys_[static_cast<size_t>(m)].Index)];
        if (!WriteTextLine(report, line)) return Fail(kWriteReportMessage);
        ++duplicateCount_;
      }
      if (!WriteTextLine(report, groupSep_)) return Fail(kWriteReportMessage);
    }
    ++i;
    ++searchCounter_;
  }
  // Buffered lines that cannot be written would be lost without a word.
  if (std::fflush(report) != 0 || std::ferror(report) != 0) return Fail(kWriteReportMessage);
  return 0;
}

}  // namespace twinseek
