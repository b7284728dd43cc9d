#include "scheme_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <system_error>

#include "change.h"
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

// One line without its CR LF or LF; false at the end of the input.
bool ReadLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

SchemeFileRead ReadScheme(std::istream& in) {
  SchemeFileRead read;
  read.exists = true;
  std::string line;
  if (ReadLine(in, line) && ReadLine(in, line)) {
    while (ReadLine(in, line)) {
      SchemeEntry entry{line, {}};
      ReadLine(in, entry.Standard);
      read.entries.push_back(std::move(entry));
      if (in.bad()) break;
    }
  }
  if (in.bad()) {
    read.whole = false;
    read.error = "the file could not be read to its end";
  }
  return read;
}

SchemeFileRead ReadSchemeFile(const std::string& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    SchemeFileRead read;
    if (errno != ENOENT) {
      read.exists = true;
      read.whole = false;
      read.error = std::strerror(errno);
    }
    return read;
  }
  errno = 0;
  SchemeFileRead read = ReadScheme(in);
  if (!read.whole && errno != 0) read.error = std::strerror(errno);
  return read;
}

std::string SchemeFileText(const std::vector<SchemeEntry>& entries) {
  std::string text = std::string(QZ_SCHEME_HEADER) + "\r\n" + std::to_string(entries.size()) + "\r\n";
  for (const SchemeEntry& e : entries) text += e.Data + "\r\n" + e.Standard + "\r\n";
  return text;
}

bool WriteSchemeFile(const std::string& path, const std::vector<SchemeEntry>& entries, std::string* error) {
  if (entries.empty()) {
    if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
      *error = path + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  return common::WriteFileWhole(path, SchemeFileText(entries), error);
}

}  // namespace normwell
