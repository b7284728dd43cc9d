/*
 * Splits report lines into six fields with separators that may lie inside quoted fields, and
 * copies a report file whole behind a header. SplitReportLine checks each candidate field with
 * IsWholeField and cleans it with StripQuotes. WriteReportFile streams the source into
 * common::ReplaceFileWhole in blocks of 1024 bytes.
 */
#include "saved_report.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "safe_file.h"

namespace twinseek {

std::string StripQuotes(std::string_view text, char quote) {
  std::string out;
  out.reserve(text.size());
  // Every quote character is dropped, wherever it stands in the field.
  for (char c : text)
    if (c != quote) out.push_back(c);
  return out;
}

bool IsWholeField(std::string_view text, char quote) {
  if (text.empty() || text.front() != quote) return true;
  return text.back() == quote;
}

void SplitReportLine(std::string_view line, DetailFieldArray& fields, char separator, char quote) {
  for (std::string& field : fields) field.clear();  // a short line never shows the last line's fields
  size_t from = 0;
  size_t j = 0;
  // With separator ',' and quote '"', the line a,"b,c",d skips the comma after "b, as "b is not
  // whole, and gives the fields a, b,c and d.
  for (size_t i = 0; i < line.size() && j < fields.size(); ++i) {
    if (line[i] != separator) continue;
    const std::string_view candidate = line.substr(from, i - from);
    if (!IsWholeField(candidate, quote)) continue;  // the separator lies inside a quoted field
    fields[j++] = StripQuotes(candidate, quote);
    from = i + 1;
  }
  // The text after the last separator taken fills the next field, so a line with no separator
  // gives one field.
  if (j < fields.size()) fields[j] = from < line.size() ? StripQuotes(line.substr(from), quote) : std::string();
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // Any filesystem error, such as a missing file, counts as not the same file.
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool WriteReportFile(const std::string& target, const std::string& header, const std::string& source,
                     std::string* error) {
  FilePtr in(std::fopen(source.c_str(), "rb"));
  if (!in) {
    *error = source + ": " + std::strerror(errno);
    return false;
  }
  return WriteReportFile(target, header, in.get(), source, error);
}

bool WriteReportFile(const std::string& target, const std::string& header, std::FILE* in,
                     const std::string& source, std::string* error) {
  return common::ReplaceFileWhole(
      target,
      [&](std::FILE* out) {
        if (std::fwrite(header.data(), 1, header.size(), out) != header.size()) return false;
        char block[1024];
        for (;;) {
          const size_t read = std::fread(block, 1, sizeof block, in);
          if (read > 0 && std::fwrite(block, 1, read, out) != read) return false;
          // A short read ends the copy: ferror tells a read error from the end of the file, and an
          // errno of 0 is reported as EIO.
          if (read < sizeof block) {
            if (std::ferror(in)) {
              *error = source + ": " + std::strerror(errno ? errno : EIO);
              return false;
            }
            return true;
          }
        }
      },
      error);
}

}  // namespace twinseek

