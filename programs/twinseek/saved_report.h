// Report files: the splitting of a report line into its six columns, and the saved report
// (".MRP"): 13 header lines (group count, duplicate count, record total, percentage, table name,
// the six column captions, the separator, the quote character) followed by a byte-for-byte copy
// of a working report. Lines end in CR LF.
//
// A saved report is read with the separator and quote character of its own lines 12 and 13;
// those never change the program's separator, which also splits the match key off a bucket line
// in later runs and so must stay the one the runs were built on.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace twinseek {

// The six detail fields of a report line.
using DetailFieldArray = std::array<std::string, 6>;

// The text without any quote character.
std::string StripQuotes(std::string_view text, char quote);
// True for the empty text; a text that begins with the quote character must also end with it
// (the quote character alone counts as whole); true for every other text.
bool IsWholeField(std::string_view text, char quote);
// Fills fields 1..6 from one report line: a separator inside a quoted field belongs to the field;
// quote characters are dropped; fields past the last one found are empty; text after the sixth
// field is ignored.
void SplitReportLine(std::string_view line, DetailFieldArray& fields, char separator, char quote);

inline constexpr int kSavedHeaderLines = 13;
inline constexpr const char* kSavedReportExtension = "MRP";
inline constexpr const char* kSavedReportFilter = "Match Reports (*.MRP)";
inline constexpr const char* kOpenReportFilter = "Match Report (*.MRP)";  // the preview's Open
inline constexpr const char* kOpenExistingReportFilter = "Brim Match Report (*.MRP)";  // the main window's

// True when both paths name the same existing file, however spelled (relative, through links).
bool SameFile(const std::string& a, const std::string& b);

// Writes `target` whole or not at all: `header` followed by the bytes of `source` (open for
// reading, named `sourceName` in errors), written to a temporary file in the target's folder and
// renamed over the target. A short write, a read error or a failed rename is a failure: false
// with `error` describing it, the temporary file removed and a file already at `target` untouched.
bool WriteReportFile(const std::string& target, const std::string& header, std::FILE* source,
                     const std::string& sourceName, std::string* error);
// The same for the file named `source`.
bool WriteReportFile(const std::string& target, const std::string& header, const std::string& source,
                     std::string* error);

}  // namespace twinseek
