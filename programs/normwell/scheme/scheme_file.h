// Scheme files: where the scheme of a field and mode lies, and reading and writing it.
//
// A scheme file is named by the Schemes folder, the mode letter ("P" phrase, "E" element), the
// scheme field and the extension. The three address lines of a table share the scheme of
// "ADDRESS"; the table is not part of the name, so fields of one name share their scheme.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "scheme_table.h"

namespace normwell {

// ADDRESS1, ADDRESS2 and ADDRESS3 become "ADDRESS"; any other field stays.
std::string SchemeFieldOf(const std::string& field);

// Whether a field name may become part of a file name in the Schemes folder: not empty, and
// without a path separator, "..", or a NUL. Field names of CONTACT2 come from the server.
bool IsSafeSchemeField(const std::string& field);

// The scheme file of a scheme field in a mode, in the folder of its scheme paths entry: the
// folder, the mode letter, the field and the extension. Nothing when the field is not safe.
std::optional<std::string> SchemeFileName(const std::string& folder, const std::string& schemeField, char modeLetter);

// What reading a scheme file gave.
struct SchemeFileRead {
  bool exists = false;            // the file was there (a missing file is an empty scheme)
  bool whole = true;              // false: the file was not read whole; `entries` holds what was read
  std::string error;              // the cause when not whole, e.g. "line 5 is a Data line without ..."
  std::vector<SchemeEntry> entries;
};

// Reads a scheme file as the standardization library reads it: the header and count lines are
// skipped, then Data/Standard pairs up to the end of the file, every line ending in CR LF or LF.
// A file is read whole only when every line after the first two belongs to a pair that the
// library reads as it stands. Lines are counted at every CR LF, LF and CR alone; a CR alone
// does not end a line for the library, which reads such a file as other (or fewer) pairs, and a
// last Data line without its Standard line is dropped by the library. Either makes the file not
// whole, with the entries before the line at fault.
SchemeFileRead ReadSchemeFile(const std::string& path);
// The same from any stream (for files that fail while being read).
SchemeFileRead ReadScheme(std::istream& in);

// The file's bytes for a list of entries: header, count, then each pair, every line ended by CR LF.
std::string SchemeFileText(const std::vector<SchemeEntry>& entries);

// Stores the entries as the scheme file at `path`: written whole to a temporary file in the same
// folder and renamed over the old one, keeping what the user set up (a symbolic link stays a link
// and the file it names is replaced; the permission bits stay; a file the user may not write is
// refused). A file that already holds exactly these bytes is left alone. No entries: the file is
// removed (an empty scheme has no file; a link is removed, not the file it names), and nothing
// at the name is no failure. On failure the old file stays as it was, `error` names the file and
// says why, and false is returned.
bool WriteSchemeFile(const std::string& path, const std::vector<SchemeEntry>& entries, std::string* error);

}  // namespace normwell
