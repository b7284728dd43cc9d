// The scheme of one field and mode as the editor holds it: an ordered list of entries, each the
// value as it is found in the field (Data) and its standard form (Standard). The scheme grid of
// the main window shows these entries row by row; every edit goes through this table.
//
// Order: after every add the entries stand in ascending order of their Data with a to z taken as
// A to Z, and entries whose Data differ only in letter case stand in byte order among themselves.
// Loading keeps the file's order and deleting keeps the order of the rest, so the search does not
// rely on the order: IsInScheme answers exactly whether some entry's Data equals a value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "change.h"

namespace normwell {

struct SchemeEntry {
  std::string Data;
  std::string Standard;
  bool operator==(const SchemeEntry&) const = default;
};

// The longest Data or Standard that a scheme line may hold: the standardization library reads at
// most this many characters of a value and writes at most this many of a result.
inline constexpr size_t kSchemeTextMax = QZ_SCHEME_RESULT_SIZE - 1;

// a to z become A to Z; every other byte stays.
std::string UpperAZ(std::string text);

// Why a text cannot stand on a scheme line (it holds a CR, LF or NUL, or is longer than
// kSchemeTextMax), or nothing when it can. `what` names the text in the message ("Data").
std::optional<std::string> SchemeTextProblem(const std::string& what, const std::string& text);

// What a bulk add did, and the boxes it calls for.
struct BulkAddResult {
  int added = 0;
  std::vector<std::string> conflicts;  // the first five values that were present already
  bool moreConflicts = false;          // more than five conflicted
  bool blankSelected = false;
  std::vector<std::string> refused;  // values that a scheme line cannot hold
  bool anySelected = false;

  // The warning for the conflicts, or "" when there were none.
  std::string ConflictMessage() const;
  // The warning for the values that could not be stored, or "" when there were none.
  std::string RefusedMessage() const;
};

class SchemeTable {
 public:
  const std::vector<SchemeEntry>& Entries() const { return entries_; }
  int Count() const { return static_cast<int>(entries_.size()); }
  // Entry of grid row `row` (1 to Count()).
  const SchemeEntry& Row(int row) const { return entries_.at(static_cast<size_t>(row - 1)); }

  // Replaces every entry with those of a scheme file (a load); the order is kept. These entries
  // are what the file holds until the next change.
  void Assign(std::vector<SchemeEntry> entries);
  void Clear() { Assign({}); }

  // Whether the entries (their order included) differ from those loaded or last stored: only a
  // changed scheme has anything to write, so a file the user formatted by hand stays as it is.
  bool Changed() const { return entries_ != stored_; }
  // The entries have been written to the scheme file.
  void MarkStored() { stored_ = entries_; }

  // Orders the entries as told at the top.
  void Sort();

  // Whether some entry's Data equals the value exactly, byte for byte.
  bool IsInScheme(const std::string& value) const;

  // The rows (1-based) whose Data equals `data` exactly.
  std::vector<int> RowsWithData(const std::string& data) const;

  // Adds one entry (texts already trimmed; a blank Standard becomes the removal) and sorts.
  void AddOne(const std::string& data, const std::string& standard);

  // Adds every selected value (trimmed) with one Standard, skipping blank values, values present
  // already (also those added earlier in the same pass) and values that a scheme line cannot
  // hold; sorts once when anything was added.
  BulkAddResult AddMany(const std::vector<std::string>& selectedValues, const std::string& standard);

  // Deletes rows top to bottom (1-based, inclusive, clamped to the entries).
  void DeleteRows(int top, int bottom);

 private:
  std::vector<SchemeEntry> entries_;
  std::vector<SchemeEntry> stored_;  // what the scheme file holds as far as the editor knows
  // The Data texts in byte order, built when a search needs them after a change.
  mutable std::vector<std::string> index_;
  mutable bool indexValid_ = false;
};

}  // namespace normwell
