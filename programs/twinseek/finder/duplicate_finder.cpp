#include "duplicate_finder.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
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

constexpr size_t kWriteBufferSize = 64 * 1024;
constexpr size_t kReadBufferSize = 128 * 1024;

// Reads the lines of a bucket file whole from its start, through its descriptor, passing over
// empty ones; a line loses its LF or CR LF. A line stays valid until the next call.
class BucketLineReader {
 public:
  BucketLineReader(int fd, std::vector<char>& buffer) : fd_(fd), buffer_(buffer) {
    if (buffer_.size() < kReadBufferSize) buffer_.resize(kReadBufferSize);
  }

  // The next non-empty line; false at the end of the file or on a read failure (see Failed).
  bool Next(std::string_view& line) {
    for (;;) {
      const char* begin = buffer_.data() + begin_;
      const char* newline = static_cast<const char*>(std::memchr(begin, '\n', end_ - begin_));
      size_t length;
      if (newline != nullptr) {
        length = static_cast<size_t>(newline - begin);
        begin_ += length + 1;
      } else if (atEnd_) {
        if (begin_ == end_) return false;
        length = end_ - begin_;  // the last line, without a line end
        begin_ = end_;
      } else {
        if (!Fill()) return false;
        continue;
      }
      if (length > 0 && begin[length - 1] == '\r') --length;
      if (length == 0) continue;
      line = std::string_view(begin, length);
      return true;
    }
  }
  bool Failed() const { return failed_; }

 private:
  // Moves the unread part to the front, makes room when a line fills the buffer, and reads on.
  bool Fill() {
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    for (;;) {
      const ssize_t got = ::pread(fd_, buffer_.data() + end_, buffer_.size() - end_, offset_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        failed_ = true;
        return false;
      }
      if (got == 0) atEnd_ = true;
      end_ += static_cast<size_t>(got);
      offset_ += got;
      return true;
    }
  }

  int fd_;
  std::vector<char>& buffer_;
  size_t begin_ = 0, end_ = 0;
  off_t offset_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
};

// Writes all of `size` bytes to `fd`; false when they cannot be written.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// The key of a bucket line is the text after its last separator.
size_t KeyStart(std::string_view line, char separator) {
  size_t sep = line.rfind(separator);
  return sep == std::string_view::npos ? 0 : sep + 1;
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

// Writes a line with CR LF to the working report. The report is used by one thread only, so the
// stream lock is skipped.
bool WriteTextLine(std::FILE* file, std::string_view line) {
  if (!line.empty() && ::fwrite_unlocked(line.data(), 1, line.size(), file) != line.size()) return false;
  return ::fwrite_unlocked("\r\n", 1, 2, file) == 2;
}

}  // namespace

// The buffered writing of one bucket file through its descriptor. A failed write is remembered:
// every later write fails too.
class DuplicateFinder::Writer {
 public:
  explicit Writer(int fd) : fd_(fd), buffer_(new char[kWriteBufferSize]) {}

  bool WriteLine(std::string_view line) {
    const size_t size = line.size() + 2;
    if (used_ + size > kWriteBufferSize) {
      if (!Flush()) return false;
      if (size > kWriteBufferSize) {
        ok_ = WriteAll(fd_, line.data(), line.size()) && WriteAll(fd_, "\r\n", 2);
        return ok_;
      }
    }
    std::memcpy(buffer_.get() + used_, line.data(), line.size());
    used_ += line.size();
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
    return ok_;
  }
  bool Flush() {
    if (ok_ && used_ > 0) ok_ = WriteAll(fd_, buffer_.get(), used_);
    used_ = 0;
    return ok_;
  }

 private:
  int fd_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  bool ok_ = true;
};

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
      files_(static_cast<size_t>(maxBucketFiles_) + 1),
      searchKeys_(static_cast<size_t>(kMaxLoadedLines) + 1),
      recordLines_(static_cast<size_t>(kMaxLoadedLines) + 1) {}

DuplicateFinder::~DuplicateFinder() { DeleteBucketFiles(); }

int DuplicateFinder::Fail(const char* message) {
  if (progress_ != nullptr) progress_->Failing();
  platform::Seam& seam = platform::Seam::Current();
  seam.Beep();
  seam.MessageBox(platform::BoxKind::Error, message, platform::ButtonOk);
  return 1;
}

bool DuplicateFinder::WriteBucketLine(int n, std::string_view line) {
  Writer* writer = files_[static_cast<size_t>(n)].writer.get();
  if (writer == nullptr || !writer->WriteLine(line)) return false;
  ++bucketLineCount_[static_cast<size_t>(n)];
  return true;
}

bool DuplicateFinder::FinishWriting(int n) {
  std::unique_ptr<Writer>& writer = files_[static_cast<size_t>(n)].writer;
  if (!writer) return true;
  const bool ok = writer->Flush();
  writer.reset();
  return ok;
}

bool DuplicateFinder::RemoveBucketFile(int n) {
  BucketFile& file = files_[static_cast<size_t>(n)];
  file.writer.reset();
  // The name is the finder's in the Temp folder, whatever it holds now (BeginRun clears such names
  // too); removing it never touches the contents of another file.
  bool ok = std::remove(BucketFilePath(n).c_str()) == 0 || errno == ENOENT;
  if (file.fd >= 0) {
    if (::close(file.fd) != 0) ok = false;
    file.fd = -1;
    --openFiles_;
  }
  return ok;
}

bool DuplicateFinder::RoomForDescriptor() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  const rlim_t wanted = static_cast<rlim_t>(openFiles_) + 1 + kSpareDescriptors;
  if (limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) return false;
  // Doubled rather than raised by one, so that the limit is not changed again at every new file.
  limit.rlim_cur = std::max(wanted, limit.rlim_cur * 2);
  if (limit.rlim_max != RLIM_INFINITY) limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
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
  if (!WriteBucketLine(BucketOfKey(key), line)) return Fail(kCreateTempFileMessage);
  return 0;
}

int DuplicateFinder::CloseOrSplitBuckets() {
  for (int n = 1; n <= kFirstBucketFiles; ++n) {
    if (bucketLineCount_[static_cast<size_t>(n)] > kMaxLoadedLines) {
      if (SplitMergeFiles(n, 2) != 0) return 1;
    } else if (!FinishWriting(n)) {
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
    const int fd = files_[static_cast<size_t>(n)].fd;
    if (fd < 0) continue;  // a file that was split
    if (!FinishWriting(n)) return Fail(kProcessTempFilesMessage);
    const int loaded = LoadRecordArrays(fd);
    RemoveBucketFile(n);
    if (loaded != 0) return 1;
    if (loadedCount_ > 0) {
      SortSearchArray(1, loadedCount_);
      if (FindMatchingRecords(report) != 0) return 1;
    }
  }
  return 0;
}

void DuplicateFinder::DeleteBucketFiles() {
  for (int n = 1; n <= bucketFileCount_; ++n) RemoveBucketFile(n);
  // Files created beyond the count (only by a direct call of CreateMergeFiles) are held too.
  for (int n = bucketFileCount_ + 1; n <= maxBucketFiles_ && openFiles_ > 0; ++n)
    if (files_[static_cast<size_t>(n)].fd >= 0) RemoveBucketFile(n);
}

// --- The operations ---

int DuplicateFinder::CreateMergeFiles(int first, int count) {
  for (int n = first; n < first + count; ++n) {
    if (n < 1 || n > maxBucketFiles_) return Fail(kFileLimitMessage);
    if (files_[static_cast<size_t>(n)].fd >= 0) RemoveBucketFile(n);
    if (!RoomForDescriptor()) return Fail(kFileLimitMessage);
    // Bucket files hold contact data: readable by their owner only, never written through a link.
    const int fd = common::CreatePrivateFile(BucketFilePath(n));
    if (fd < 0) return Fail(errno == EMFILE || errno == ENFILE ? kFileLimitMessage : kCreateTempFileMessage);
    BucketFile& file = files_[static_cast<size_t>(n)];
    file.fd = fd;
    ++openFiles_;
    file.writer = std::make_unique<Writer>(fd);
    bucketLineCount_[static_cast<size_t>(n)] = 0;
  }
  return 0;
}

int DuplicateFinder::SplitMergeFiles(int n, int position) {
  const int base = bucketFileCount_;
  std::array<int, kSplitSlots> entryOfChar{};  // 0: not met yet, else the entry number k
  int entries = 0;
  int endOfKeyEntry = 0;

  // The file is read back through the descriptor it was written by, whatever its name holds now;
  // the descriptor stays with the file until it is deleted, so a failure's clean-up closes it.
  if (!FinishWriting(n)) return Fail(kPrepareTempFilesMessage);
  {
    BucketLineReader reader(files_[static_cast<size_t>(n)].fd, readBuffer_);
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
  if (!RemoveBucketFile(n)) return Fail(kPrepareTempFilesMessage);

  for (int k = 1; k <= entries; ++k) {
    const int child = base + k;
    if (bucketLineCount_[static_cast<size_t>(child)] > kMaxLoadedLines) {
      // Keys that end before this position cannot be told apart at any later one.
      if (k == endOfKeyEntry) return Fail(kFileLimitMessage);
      if (SplitMergeFiles(child, position + 1) != 0) return 1;
    } else if (!FinishWriting(child)) {
      return Fail(kWriteTempFileMessage);
    }
  }
  return 0;
}

int DuplicateFinder::LoadRecordArrays(int fd) {
  loadedCount_ = 0;
  BucketLineReader reader(fd, readBuffer_);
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
