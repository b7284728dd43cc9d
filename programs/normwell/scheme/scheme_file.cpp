#include "scheme_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <system_error>

#include "change.h"
#include "path_text.h"
#include "safe_file.h"

namespace normwell {

std::string SchemeFieldOf(const std::string& field) {
  if (field == "ADDRESS1" || field == "ADDRESS2" || field == "ADDRESS3") return "ADDRESS";
  return field;
}

bool IsSafeSchemeField(const std::string& field) {
  return !field.empty() && field.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
         field.find("..") == std::string::npos;
}

std::optional<std::string> SchemeFileName(const std::string& folder, const std::string& schemeField, char modeLetter) {
  if (!IsSafeSchemeField(schemeField)) return std::nullopt;
  return folder + modeLetter + schemeField + QZ_SCHEME_EXTENSION;
}

namespace {

// Reads the stream to its end; false when reading failed before it, with the lines read whole
// until then in `bytes`.
bool ReadAll(std::istream& in, std::string& bytes) {
  std::string line;
  while (std::getline(in, line)) {
    bytes += line;
    if (!in.eof()) bytes += '\n';
  }
  return !in.bad();
}

// The pairs of a scheme file's bytes, and whether the file is read whole (see ReadSchemeFile).
SchemeFileRead ParseScheme(const std::string& bytes) {
  SchemeFileRead read;
  read.exists = true;
  std::vector<std::string> lines;
  size_t loneCarriageReturn = 0;  // the number of the first line that ends in a CR alone
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t end = bytes.find_first_of("\r\n", pos);
    lines.push_back(bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
    if (bytes[end] == '\r') {
      if (pos < bytes.size() && bytes[pos] == '\n')
        ++pos;
      else if (loneCarriageReturn == 0)
        loneCarriageReturn = lines.size();
    }
  }
  // Up to a CR alone the library reads the lines as they are counted here.
  const size_t readable = loneCarriageReturn != 0 ? loneCarriageReturn - 1 : lines.size();
  for (size_t k = 2; k + 1 < readable; k += 2) read.entries.push_back({lines[k], lines[k + 1]});
  if (loneCarriageReturn != 0) {
    read.whole = false;
    read.error = "line " + std::to_string(loneCarriageReturn) +
                 " ends in a carriage return alone (CR), which the standardization library does not read as a line "
                 "end: scheme files end their lines in CR LF or LF";
  } else if (lines.size() > 2 && lines.size() % 2 == 1) {
    read.whole = false;
    read.error = "line " + std::to_string(lines.size()) +
                 " is a Data line without the Standard line that must follow it, and the standardization library "
                 "drops such a line";
  }
  return read;
}

// What was read before a read error: the complete lines, never whole.
SchemeFileRead CutShort(std::string bytes, const std::string& cause) {
  const size_t lastEnd = bytes.find_last_of('\n');
  bytes.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
  SchemeFileRead read = ParseScheme(bytes);
  read.whole = false;
  read.error = "the file could not be read to its end (" + cause + ")";
  return read;
}

// Whether the regular file at `path` (its links followed) holds exactly `bytes`.
bool FileHolds(const std::string& path, const std::string& bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) != bytes.size())
    return false;
  std::ifstream in(path, std::ios::binary);
  std::string held;
  return in.is_open() && ReadAll(in, held) && held == bytes;
}

}  // namespace

SchemeFileRead ReadScheme(std::istream& in) {
  std::string bytes;
  if (!ReadAll(in, bytes)) return CutShort(std::move(bytes), "a read error");
  return ParseScheme(bytes);
}

SchemeFileRead ReadSchemeFile(const std::string& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    SchemeFileRead read;
    if (errno != ENOENT) {
      read.exists = true;
      read.whole = false;
      read.error = std::string("the file could not be opened (") + std::strerror(errno) + ")";
    }
    return read;
  }
  errno = 0;
  std::string bytes;
  if (!ReadAll(in, bytes)) return CutShort(std::move(bytes), errno != 0 ? std::strerror(errno) : "a read error");
  return ParseScheme(bytes);
}

std::string SchemeFileText(const std::vector<SchemeEntry>& entries) {
  std::string text = std::string(QZ_SCHEME_HEADER) + "\r\n" + std::to_string(entries.size()) + "\r\n";
  for (const SchemeEntry& e : entries) text += e.Data + "\r\n" + e.Standard + "\r\n";
  return text;
}

bool WriteSchemeFile(const std::string& path, const std::vector<SchemeEntry>& entries, std::string* error) {
  if (entries.empty()) {
    // Nothing at the name (or no folder for it) is nothing to remove. Asked first, since a folder
    // that cannot be written (a read-only file system) refuses even the removal of a name that is
    // not there.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return true;
    std::string file;
    if (!common::FileToReplace(path, &file, error)) return false;
    if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
      *error = platform::PathText(path) + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  const std::string text = SchemeFileText(entries);
  if (FileHolds(path, text)) return true;
  return common::WriteFileWhole(path, text, error, common::ExistingFile::KeepAsSetUp);
}

}  // namespace normwell
