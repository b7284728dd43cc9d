// The data analysis: counts the distinct values ("permutations") of one field, keeps at most
// 2,500 of them in memory at a time and writes each full batch to a numbered spill file
// ("tp" + N + ".dtf" in the Temp folder), merges the batches into one tally of at most 1,000,000
// distinct values, and lists the tally by count, by value or by cluster key.
//
// Values are byte strings compared as unsigned bytes: letter case, blanks and every other byte
// count. Lines and entries are numbered as the window numbers them: tally entries from 1, list
// lines from 0 (line k shows entry k + 1).
//
// Spill files hold contact data: they are created readable by the user only, and every way out
// of an analysis that wrote them (the merge, a failure, ResetAnalysis, the engine's end) deletes
// them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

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

  static std::string PadToWidth(std::string_view text, int width);
  // The cluster key of the value: its letters a to z upper-cased, then the key function.
  std::string ClusterKeyOf(std::string_view value) const;

  // Sort order of the next sort and whether the alphabetical order uses cluster keys.
  int SortMode = kByValue;
  bool SmartClusterActive = false;
  // Values handed to TallyValue since the run set it to 0.
  int TalliedCount = 0;

  // The tally: entries 1 to MergedNext() - 1.
  int MergedNext() const { return static_cast<int>(tally_.size()) + 1; }
  const arrayentryType& TallyEntry(int k) const { return tally_.at(static_cast<size_t>(k - 1)); }
  // Empties the tally (MergedNext() becomes 1).
  void ClearTally();
  int BufferNext() const { return bufferNext_; }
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

  bool WriteSpillFile();
  // Reads spill file n whole; false when it cannot be read.
  bool LoadSpillFile(int n, std::string& data);
  void SortTally(int lo, int hi);
  bool Before(const arrayentryType& a, const arrayentryType& b) const;

  ClusterKeyFunction clusterKey_;
  std::string tempFolder_;
  std::string error_;

  std::vector<arrayentryType> buffer_;              // slots 1.. in use: buffer_[0 .. bufferNext_-2]
  std::unique_ptr<class ValueIndex> bufferIndex_;    // finds the buffer's slots by value
  int bufferNext_ = 1;
  int spillNext_ = 1;
  int spillWritten_ = 0;  // highest spill file number on disk from this engine

  std::vector<arrayentryType> tally_;
  int displayCount_ = 0;
  std::vector<std::uint8_t> selected_;
  std::vector<std::uint8_t> unaccounted_;
};

}  // namespace normwell
