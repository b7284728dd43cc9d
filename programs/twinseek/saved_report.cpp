#include "saved_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace twinseek {

std::string StripQuotes(std::string_view text, char quote) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != quote) out.push_back(c);
  return out;
}

bool IsWholeField(std::string_view text, char quote) {
  if (text.empty() || text.front() != quote) return true;
  return text.back() == quote;
}

void SplitReportLine(std::string_view line, DetailFieldArray& fields, char separator, char quote) {
  size_t from = 0;
  size_t j = 0;
  for (size_t i = 0; i < line.size() && j < fields.size(); ++i) {
    if (line[i] != separator) continue;
    const std::string_view candidate = line.substr(from, i - from);
    if (!IsWholeField(candidate, quote)) continue;  // the separator lies inside a quoted field
    fields[j++] = StripQuotes(candidate, quote);
    from = i + 1;
  }
  if (j < fields.size()) fields[j] = from < line.size() ? StripQuotes(line.substr(from), quote) : std::string();
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string Describe(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

}  // namespace

bool WriteReportFile(const std::string& target, const std::string& header, const std::string& source,
                     std::string* error) {
  namespace fs = std::filesystem;
  FilePtr in(std::fopen(source.c_str(), "rb"));
  if (!in) {
    *error = Describe(source.c_str(), errno);
    return false;
  }
  const fs::path folder = fs::path(target).parent_path();
  std::string temp = ((folder.empty() ? fs::path(".") : folder) / ".report-XXXXXX").string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *error = Describe(target.c_str(), errno);
    return false;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  FilePtr out(::fdopen(fd, "wb"));
  if (!out) {
    ::close(fd);
    ::unlink(temp.c_str());
    *error = Describe(target.c_str(), errno);
    return false;
  }
  auto fail = [&](const char* what, int err) {
    out.reset();
    ::unlink(temp.c_str());
    *error = Describe(what, err);
    return false;
  };

  errno = 0;
  if (std::fwrite(header.data(), 1, header.size(), out.get()) != header.size())
    return fail(target.c_str(), errno ? errno : EIO);
  char block[1024];
  for (;;) {
    const size_t read = std::fread(block, 1, sizeof block, in.get());
    if (read > 0 && std::fwrite(block, 1, read, out.get()) != read) return fail(target.c_str(), errno ? errno : EIO);
    if (read < sizeof block) {
      if (std::ferror(in.get())) return fail(source.c_str(), errno ? errno : EIO);
      break;
    }
  }
  if (std::fflush(out.get()) != 0 || ::fsync(::fileno(out.get())) != 0) return fail(target.c_str(), errno);
  std::FILE* raw = out.release();
  if (std::fclose(raw) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    *error = Describe(target.c_str(), err);
    return false;
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    *error = Describe(target.c_str(), err);
    return false;
  }
  return true;
}

}  // namespace twinseek
