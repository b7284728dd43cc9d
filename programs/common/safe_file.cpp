#include "safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace common {

namespace {

std::string Describe(const std::string& what, int err) { return what + ": " + std::strerror(err); }

}  // namespace

bool ReplaceFileWhole(const std::string& target, const std::function<bool(std::FILE* out)>& write,
                      std::string* error) {
  namespace fs = std::filesystem;
  error->clear();  // `write` may describe its own failure here
  const fs::path folder = fs::path(target).parent_path();
  std::string temp = ((folder.empty() ? fs::path(".") : folder) / ".replace-XXXXXX").string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *error = Describe(target, errno);
    return false;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::FILE* out = ::fdopen(fd, "wb");
  if (out == nullptr) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    *error = Describe(target, err);
    return false;
  }
  errno = 0;
  bool ok = write(out);
  int err = errno ? errno : EIO;
  if (ok && (std::fflush(out) != 0 || ::fsync(::fileno(out)) != 0)) {
    ok = false;
    err = errno;
  }
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    if (error->empty()) *error = Describe(target, err);
  }
  return ok;
}

bool WriteFileWhole(const std::string& target, const std::string& bytes, std::string* error) {
  return ReplaceFileWhole(
      target, [&bytes](std::FILE* out) { return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size(); },
      error);
}

}  // namespace common
