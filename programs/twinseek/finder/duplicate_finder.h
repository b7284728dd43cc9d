// Twinseek's duplicate finder: groups records with equal match keys without ever holding more
// than 25,000 of them in memory.
//
// While the match run reads the contacts, every bucket line (the record line with its match key
// appended after the last separator) goes into one of 15 bucket files in the work folder, chosen
// by the first character of the mapped key. After the last contact, every bucket file of more than
// 25,000 lines is split by the key character at the next position, recursively. Then each bucket
// file in turn is loaded, sorted by key, and every run of two or more equal keys is written to the
// working report as one duplicate group followed by a separator line. Each file is deleted once it
// has been loaded, and on every way out of a run.
//
// A bucket file is kept open from its creation until it has been read and deleted, and is read
// back through that descriptor, never reopened by its name: whatever is put at the name in the
// meantime (another file, a link, the same name deleted and created anew) feeds nothing into the
// report. So the finder holds one descriptor for every bucket file that exists, at most one per
// file number; it raises the process's soft limit towards the hard one as it needs more, keeps
// kSpareDescriptors of the limit for the rest of the program, and stops with the file-limit
// failure when the limit leaves no room for another file.
//
// How the match run drives it (MatchButtonClick):
//
//   DuplicateFinder finder(WorkDir, &progressAdapter);       // kept for the program's life
//   if (finder.BeginRun(separator)) -> clean up              // 15 empty bucket files
//   for each contact with a usable key:
//     if (finder.HashInputRecord(key, recordLine + key)) -> clean up
//   if (finder.CloseOrSplitBuckets()) -> clean up            // after the last contact
//   write HeaderLine as line 1 of the working report
//   finder.BeginSearch(RecordTotal);                         // GroupCount, DuplicateCount, SearchCounter := 0
//   if (finder.SearchBucketFiles(report)) -> clean up        // groups into the working report
//   clean up (ExitCleanup): finder.DeleteBucketFiles();
//
// Every operation that can fail returns 0 on success and 1 after it has beeped and shown its own
// error box through the platform seam; the run then only cleans up. The destructor deletes any
// bucket file still left. Everything runs on the GUI thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tables/scramble.h"

namespace twinseek {

// The program's limits: a bucket file of more lines than kMaxLoadedLines is split, and the arrays
// of the search hold exactly that many entries; bucket files are numbered 1 to kMaxBucketFiles.
inline constexpr int kMaxLoadedLines = 25000;
inline constexpr int kMaxBucketFiles = 49999;
inline constexpr int kFirstBucketFiles = 15;
// Descriptors of the process's limit that the finder leaves to the rest of the program.
inline constexpr int kSpareDescriptors = 256;

// The one spelling of a bucket file's name: work folder + "merge" + n + ".dat".
inline constexpr std::string_view kBucketFilePrefix = "merge";
inline constexpr std::string_view kBucketFileExtension = ".dat";
std::string BucketFilePath(const std::string& workDir, int n);

// The messages of the finder's failures.
inline constexpr const char* kCreateTempFileMessage = "Error creating a temporary file.  Disk may be full.";
inline constexpr const char* kWriteTempFileMessage = "Error writing to temporary file.  Disk may be full.";
inline constexpr const char* kPrepareTempFilesMessage =
    "Error preparing temporary files.  Please contact a Velmora Representative for more information.";
inline constexpr const char* kFileLimitMessage =
    "The maximum number of temporary files has been exceeded.  The table may be to large to process.  "
    "Please contact a Velmora Representative for more information.";
inline constexpr const char* kWriteReportMessage = "Error writing to report file.  Disk may be full.";
inline constexpr const char* kProcessTempFilesMessage =
    "Error processing temporary files.  Please exit the application and try again.";

// The pairs of MapKeyChars: letters mirrored (A-Z, B-Y, ...) and digits mirrored (0-9, 1-8, ...).
extern const tables::PairTable KeyCharPairs;
// A copy of the key with every paired character replaced by its partner; the length is unchanged
// and mapping twice gives the key back.
std::string MapKeyChars(std::string_view key);
// The bucket file (1 to 15) of a key, chosen by the first character of the mapped key.
int BucketOfKey(std::string_view key);

// One entry of the search: the match key and the number of its record line (1-based).
struct SearchType {
  std::string Key;
  std::int32_t Index = 0;
};

// What the finder shows while it searches; the match run connects the progress window and the
// main window here. Calls come on the GUI thread.
class SearchProgress {
 public:
  virtual ~SearchProgress() = default;
  // Sets the meter (ProgressBar) to `percent` and the record label (Label3) to `searched`, then
  // repaints the progress window and the main window.
  virtual void ShowSearchProgress(int percent, std::int64_t searched) = 0;
  // Repaints the main window (once per bucket file number of the search).
  virtual void RepaintMainWindow() = 0;
  // Called before the finder shows the box of a failure: the run's progress window goes first,
  // so that no meter is left on screen as if the run were still working.
  virtual void Failing() {}
};

class DuplicateFinder {
 public:
  // `workDir` ends in "/". `progress` may be null. `maxBucketFiles` is the file limit; only tests
  // hand a smaller one, to reach it without millions of lines.
  explicit DuplicateFinder(std::string workDir, SearchProgress* progress = nullptr,
                           int maxBucketFiles = kMaxBucketFiles);
  ~DuplicateFinder();
  DuplicateFinder(const DuplicateFinder&) = delete;
  DuplicateFinder& operator=(const DuplicateFinder&) = delete;

  // --- The run's steps, in calling order ---

  // Starts the bucketing of a run: deletes what an earlier run left, BucketFileCount := 15,
  // GroupSep := six separators, and bucket files 1 to 15 created empty. 0 or 1.
  int BeginRun(char separator);
  // Writes a bucket line (record line + key) to the bucket file of the key. 0 or 1.
  int HashInputRecord(std::string_view key, std::string_view line);
  // After the last record: closes each of bucket files 1 to 15, or splits it at position 2 when it
  // holds more than 25,000 lines. 0 or 1.
  int CloseOrSplitBuckets();
  // Before the search: GroupCount, DuplicateCount and SearchCounter := 0; `recordTotal` (records
  // visited) is the base of the search percentage.
  void BeginSearch(std::int64_t recordTotal);
  // Loads, deletes, sorts and searches every remaining bucket file in number order, writing the
  // duplicate groups to `report` (the working report, open for writing, header already written).
  // 0 or 1.
  int SearchBucketFiles(std::FILE* report);
  // Closes and deletes every bucket file of the run that exists; errors are ignored.
  void DeleteBucketFiles();

  // --- The finder's operations, which the steps above call ---

  // Creates bucket files first .. first+count-1 empty and open for writing, each with line
  // count 0. The first failure stops the loop. 0 or 1.
  int CreateMergeFiles(int first, int count);
  // Splits bucket file n (still open for writing) by the mapped key character at the 1-based
  // position; children of more than 25,000 lines are split one position deeper. 0 or 1.
  int SplitMergeFiles(int n, int position);
  // Loads the bucket file open for reading at `fd`, from its start, into SearchKeys, RecordLines
  // and LoadedCount. 0, or 1 when it cannot be read or holds more lines than the arrays.
  int LoadRecordArrays(int fd);
  // Sorts SearchKeys[low..high] by key (median-of-three quicksort; the order it leaves equal keys
  // in is the order of a group's members in the report).
  void SortSearchArray(int low, int high);
  void SwapSearchRecords(int a, int b);
  // Writes the groups of equal keys of the loaded, sorted entries to `report` and updates the
  // counters and the progress. 0 or 1.
  int FindMatchingRecords(std::FILE* report);

  // --- State (read by the run, the report display and tests) ---

  const std::string& WorkDir() const { return workDir_; }
  std::string BucketFilePath(int n) const { return twinseek::BucketFilePath(workDir_, n); }
  int BucketFileCount() const { return bucketFileCount_; }
  std::int64_t BucketLineCount(int n) const { return bucketLineCount_.at(static_cast<size_t>(n)); }
  const std::string& GroupSep() const { return groupSep_; }
  // 1-based, entries 1 to LoadedCount() of the file loaded last.
  const SearchType& SearchKey(int i) const { return searchKeys_.at(static_cast<size_t>(i)); }
  const std::string& RecordLine(int i) const { return recordLines_.at(static_cast<size_t>(i)); }
  int LoadedCount() const { return loadedCount_; }
  std::int64_t GroupCount() const { return groupCount_; }
  std::int64_t DuplicateCount() const { return duplicateCount_; }
  std::int64_t SearchCounter() const { return searchCounter_; }
  // The bucket files the finder holds open: those created and not yet read and deleted.
  int OpenBucketFiles() const { return openFiles_; }

 private:
  class Writer;
  // A bucket file while it exists: its descriptor, open from its creation until the file has been
  // read and deleted, and while lines still go into it, its write buffer.
  struct BucketFile {
    int fd = -1;
    std::unique_ptr<Writer> writer;
  };

  bool WriteBucketLine(int n, std::string_view line);
  // Writes out what is buffered for bucket file n and ends its writing; the descriptor stays
  // open. False when lines could not be written.
  bool FinishWriting(int n);
  // Deletes bucket file n by its name and closes its descriptor; false when either fails (a name
  // that is already gone is no failure).
  bool RemoveBucketFile(int n);
  // Room for one more descriptor, the soft limit raised when needed.
  bool RoomForDescriptor();
  int Fail(const char* message);

  std::string workDir_;
  SearchProgress* progress_;
  int maxBucketFiles_;
  char separator_ = '\t';
  std::string groupSep_ = std::string(6, '\t');

  int bucketFileCount_ = 0;
  std::vector<std::int64_t> bucketLineCount_;  // [1..maxBucketFiles]
  std::vector<BucketFile> files_;              // [1..maxBucketFiles]
  int openFiles_ = 0;                          // descriptors held in files_

  std::vector<SearchType> searchKeys_;    // [1..kMaxLoadedLines]
  std::vector<std::string> recordLines_;  // [1..kMaxLoadedLines]
  int loadedCount_ = 0;
  std::int64_t recordTotal_ = 0;
  std::int64_t groupCount_ = 0;
  std::int64_t duplicateCount_ = 0;
  std::int64_t searchCounter_ = 0;

  std::vector<char> readBuffer_;  // reused by the readers
};

}  // namespace twinseek
