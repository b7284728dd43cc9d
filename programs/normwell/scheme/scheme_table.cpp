/*
 * Holds one scheme's entries and every edit to them. A load sets both the live and the stored
 * copy, so comparing the two tells whether anything needs writing. A sorted copy of the Data texts
 * answers exact lookups; an edit that does not keep it sorted marks it stale, and the next
 * IsInScheme rebuilds it.
 */
#include "scheme_table.h"

#include <algorithm>
#include <tuple>

#include "brimlode_commands.h"

namespace normwell {

std::string UpperAZ(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::optional<std::string> SchemeTextProblem(const std::string& what, const std::string& text) {
  // The quote stops at the first CR, LF or NUL and at 40 bytes, so it stays on one line; the
  // three-byte string is needed because a plain literal would end at the NUL.
  if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    return what + " \"" + text.substr(0, std::min(text.find_first_of(std::string("\r\n\0", 3)), size_t{40})) +
           "...\" cannot be stored in a scheme: it holds a line break or a NUL character.";
  if (text.size() > kSchemeTextMax)
    return what + " \"" + text.substr(0, 40) + "...\" cannot be stored in a scheme: it is longer than " +
           std::to_string(kSchemeTextMax) + " characters.";
  return std::nullopt;
}

std::string BulkAddResult::ConflictMessage() const {
  if (conflicts.empty()) return "";
  // One conflict with none beyond it gives the single sentence; two give e.g. ...exist there: "A",
  // "B".
  if (conflicts.size() == 1 && !moreConflicts)
    return "\"" + conflicts[0] + "\" could not be added to the current scheme because it already exists there.";
  std::string text = "The following could not be entered in the current scheme because they already exist there: ";
  for (size_t i = 0; i < conflicts.size(); ++i) text += (i ? ", \"" : "\"") + conflicts[i] + "\"";
  if (moreConflicts) text += " as well as others";
  return text + ".";
}

std::string BulkAddResult::RefusedMessage() const {
  if (refused.empty()) return "";
  std::string text = refused.size() == 1 ? "1 selected value" : std::to_string(refused.size()) + " selected values";
  return text + " could not be added to the current scheme: a scheme line cannot hold a line break, a NUL "
                "character or more than " + std::to_string(kSchemeTextMax) + " characters.";
}

void SchemeTable::Assign(std::vector<SchemeEntry> entries) {
  entries_ = std::move(entries);
  // Right after a load Changed() is false, so an untouched file is never rewritten.
  stored_ = entries_;
  indexValid_ = false;
}

void SchemeTable::Sort() {
  // Upper-cased Data first, then the exact bytes: one total order, so case variants stand
  // together in a fixed order. Comparison is by unsigned bytes (std::string compares char_traits,
  // which compares as unsigned char).
  std::stable_sort(entries_.begin(), entries_.end(), [](const SchemeEntry& a, const SchemeEntry& b) {
    // Example: "abc" and "ABC" share the key "ABC", and the raw bytes then put "ABC" (0x41) first;
    // exact duplicates keep their present order.
    return std::forward_as_tuple(UpperAZ(a.Data), a.Data) < std::forward_as_tuple(UpperAZ(b.Data), b.Data);
  });
}

bool SchemeTable::IsInScheme(const std::string& value) const {
  // Rebuilt from the entries in any order, so the lookup stays exact after a load or a delete.
  if (!indexValid_) {
    index_.clear();
    index_.reserve(entries_.size());
    for (const SchemeEntry& e : entries_) index_.push_back(e.Data);
    std::sort(index_.begin(), index_.end());
    indexValid_ = true;
  }
  return std::binary_search(index_.begin(), index_.end(), value);
}

std::vector<int> SchemeTable::RowsWithData(const std::string& data) const {
  std::vector<int> rows;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Data == data) rows.push_back(static_cast<int>(i) + 1);
  return rows;
}

void SchemeTable::AddOne(const std::string& data, const std::string& standard) {
  entries_.push_back({data, commands::Trim(standard).empty() ? QZ_SCHEME_REMOVE : standard});
  indexValid_ = false;
  Sort();
}

BulkAddResult SchemeTable::AddMany(const std::vector<std::string>& selectedValues, const std::string& standard) {
  BulkAddResult result;
  const std::string stored = commands::Trim(standard).empty() ? QZ_SCHEME_REMOVE : standard;
  for (const std::string& raw : selectedValues) {
    result.anySelected = true;
    const std::string value = commands::Trim(raw);
    if (value.empty()) {
      result.blankSelected = true;
    } else if (SchemeTextProblem("", value)) {
      result.refused.push_back(value);
    } else if (IsInScheme(value)) {
      if (result.conflicts.size() < 5)
        result.conflicts.push_back(value);
      else
        result.moreConflicts = true;
    } else {
      entries_.push_back({value, stored});
      // IsInScheme has just made the index valid, and inserting at upper_bound keeps it sorted, so
      // a value repeated later in the same pass counts as a conflict.
      index_.insert(std::upper_bound(index_.begin(), index_.end(), value), value);  // still valid
      ++result.added;
    }
  }
  if (result.added > 0) Sort();
  return result;
}

void SchemeTable::DeleteRows(int top, int bottom) {
  // Example: DeleteRows(0, 99) on 10 entries erases rows 1 to 10; when the clamped range is empty,
  // nothing changes and the index stays valid.
  top = std::max(top, 1);
  bottom = std::min(bottom, Count());
  if (top > bottom) return;
  entries_.erase(entries_.begin() + (top - 1), entries_.begin() + bottom);
  indexValid_ = false;
}

}  // namespace normwell
