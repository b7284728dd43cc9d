// The data analysis: counts the distinct values ("permutations") of one field, keeps at most
// 2,500 of them in memory at a time and writes each full batch to a numbered spill file
// ("tp" + N + ".dtf" in the Temp folder), merges the batches into one tally of at most 1,000,000
// distinct values, and lists the tally by count, by value or by cluster key.
//
// Values are byte strings compared as unsigned bytes: letter case, blanks and every other byte
// count. Lines and entries are numbered as the window numbers them: tally entries from 1, list
// lines from 0 (line k shows entry k + 1).
//
// Spill files hold contact data: each is created afresh, readable by the user only (whatever stood
// at its name is removed, not written through), read back through the descriptor the run keeps
// open rather than by its name, and every way out of an analysis that wrote them (the merge, a
// failure, ResetAnalysis, the engine's end) deletes them.
//
// Values are counted in open-addressing hash tables over values stored one after another in one
// arena; the spill files and the order of the tally are those of the step-by-step analysis (a
// linear buffer search, a sort of the tally by value before each spill file and a binary search).
// While the run goes on, a second thread merges every spill file but the newest from the bytes
// written into it (and, when the run lists by cluster, works out the new values' cluster keys);
// the merge reads every file all the same and uses that work only when each file still holds
// those bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

#include "large_room.h"

namespace normwell {

// One counted value: the value as tallied, how often it occurred, and its cluster key (filled
// only when the list is built in cluster order).
struct arrayentryType {
  std::string value;
  std::int32_t count = 0;
  std::string key;
};

// Writes the cluster key of a NUL-terminated text into a 16-byte buffer (the cluster-key
// library's key function).
using ClusterKeyFunction = int (*)(const char* text, char* out);

class AnalysisEngine {
 public:
  static constexpr int kBufferSize = 2500;
  static constexpr int kTallyCapacity = 1000000;
  static constexpr int kDisplayWidth = 36;

  enum SortModes { kByCount = 0, kByValue = 1, kByKey = 2 };

  explicit AnalysisEngine(ClusterKeyFunction clusterKey = nullptr);
  ~AnalysisEngine();
  AnalysisEngine(const AnalysisEngine&) = delete;
  AnalysisEngine& operator=(const AnalysisEngine&) = delete;

  // The folder of the spill files, ending in '/'.
  void SetTempFolder(const std::string& folder) { tempFolder_ = folder; }
  const std::string& TempFolder() const { return tempFolder_; }
  // The spill file of number n.
  std::string SpillFileName(int n) const;

  // Counts the value once. False when the buffer was full and its spill file could not be
  // written: Error() then holds the message to show.
  bool TallyValue(std::string_view value);
  // Builds the tally from the buffer and every spill file of the run and deletes the files.
  // False, with an empty tally, no spill file left and Error() set, when a spill file cannot be
  // read back or deleted, or when there are more than 1,000,000 distinct values.
  bool MergeSpillFiles();
  // Sorts the tally for display in the order SortMode names and fixes the display lines.
  void BuildDisplayList();
  // Empties the buffer, the display lines and the selection; deletes the spill files a stopped
  // run left; the tally becomes empty. The unaccounted marks stay.
  void ResetAnalysis();
  // Deletes the spill files of this run (after a failure).
  void DiscardSpillFiles();

  // The message of the last failure.
  const std::string& Error() const { return error_; }
  // Whether the last merge stopped because there were more than 1,000,000 distinct values.
  bool TallyWasFull() const { return tallyFull_; }

  static std::string PadToWidth(std::string_view text, int width);
  // The cluster key of the value: its letters a to z upper-cased, then the key function.
  std::string ClusterKeyOf(std::string_view value) const;

  // Sort order of the next sort and whether the alphabetical order uses cluster keys.
  int SortMode = kByValue;
  bool SmartClusterActive = false;
  // Values handed to TallyValue since the run set it to 0.
  int TalliedCount = 0;

  // The tally: entries 1 to MergedNext() - 1. TallyEntry copies entry k out.
  int MergedNext() const { return static_cast<int>(tally_.size()) + 1; }
  arrayentryType TallyEntry(int k) const;
  // Empties the tally (MergedNext() becomes 1).
  void ClearTally();
  int BufferNext() const;
  int SpillNext() const { return spillNext_; }

  // Line k of the list (entry k + 1 padded to 36 characters, a blank, the count); "" for a line
  // the last build did not write.
  std::string DisplayLine(int line) const;
  int DisplayCount() const { return displayCount_; }

  // Per-line marks: the list's selection and the values the scheme does not hold. Lines past
  // the tally read as unmarked.
  bool Selected(int line) const { return Flag(selected_, line); }
  void SetSelected(int line, bool on) { SetFlag(selected_, line, on); }
  void ClearSelected() { selected_.clear(); }
  bool Unaccounted(int line) const { return Flag(unaccounted_, line); }
  void SetUnaccounted(int line, bool on) { SetFlag(unaccounted_, line, on); }
  void ClearUnaccounted() { unaccounted_.clear(); }

 private:
  static bool Flag(const std::vector<std::uint8_t>& flags, int line) {
    return line >= 0 && static_cast<size_t>(line) < flags.size() && flags[static_cast<size_t>(line)] != 0;
  }
  static void SetFlag(std::vector<std::uint8_t>& flags, int line, bool on);
  // The key function's 15-character key of the value in out[0..15], `upper` its working copy.
  void KeyOf(std::string_view value, std::string& upper, char* out) const;
  class ClusterKeys;
  class Premerge;
  struct ClusterKey {
    char bytes[16];
  };
  using ClusterKeyList = std::vector<ClusterKey, LargeRoomAllocator<ClusterKey>>;
  static constexpr size_t kKeyThreads = 4;
  static constexpr size_t kKeysPerThread = 5000;
  static constexpr size_t kKeysBesideFrom = 1000;  // fewer keys are worked out by the caller
  // A sort by value of this many entries or more sorts its quarters on threads side by side.
  static constexpr std::ptrdiff_t kSortQuartersFrom = 20000;

  // A tally entry: its value's bytes in the tally's arena, its number in the order the merge
  // counted the values, its count and its cluster key.
  struct Entry {
    std::uint64_t prefix;  // the value's first 8 bytes, big-endian, zero-filled: orders most pairs
    std::uint64_t offset : 40;
    std::uint64_t ordinal : 24;  // the tally holds at most 1,000,000 values
    std::uint32_t length;
    std::int32_t count;
    char key[15];
    std::uint8_t keyLength;  // 0 until a cluster build, then 15
  };
  // A spill file written by this engine: the descriptor it is read back through, and the file's
  // identity, so that only that file is deleted by its name.
  struct SpillFile {
    int fd;
    std::uint64_t device;
    std::uint64_t inode;
  };

  bool WriteSpillFile();
  // Reads spill file n whole through its descriptor; false when it cannot be read.
  bool LoadSpillFile(int n, std::string& data);
  // Deletes spill file n's name when it still names the file this engine wrote; false when that
  // fails.
  bool RemoveSpillFile(int n);
  std::string_view ValueOf(const Entry& entry) const;
  // Sorts the tally by the sort field `field` gives each entry, `before` its order.
  template <class Field, class Less>
  void SortTally(Field field, Less before);
  void SortByValue(size_t count) const;
  // Puts the entries the merge left unsorted into byte order (done when the order is first
  // needed, since a later sort by value makes it unnecessary).
  void SettleMergedOrder() const;

  ClusterKeyFunction clusterKey_;
  std::string tempFolder_;
  std::string error_;
  bool tallyFull_ = false;

  std::unique_ptr<class CountedValues> buffer_;  // the buffer's slots, in slot order
  std::unique_ptr<class CountedValues> merged_;  // the tally's values while merging, then its arena
  int spillNext_ = 1;
  std::vector<SpillFile> spills_;  // the spill files on disk from this engine, numbered from 1
  std::unique_ptr<Premerge> premerge_;  // merging this run's files alongside, from its first file
  ClusterKeyList mergedKeys_;  // the keys of the leading values of the tally, when worked out alongside
  std::string spillData_;          // room for a spill file's bytes, reused

  mutable std::vector<Entry, LargeRoomAllocator<Entry>> tally_;
  mutable size_t unsortedMerged_ = 0;  // leading entries the merge has yet to sort by value
  int displayCount_ = 0;
  std::vector<std::uint8_t> selected_;
  std::vector<std::uint8_t> unaccounted_;
};

}  // namespace normwell
