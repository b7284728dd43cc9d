#include "private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace common {

int CreatePrivateFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
}

std::FILE* CreatePrivateStream(const std::string& path) {
  const int fd = CreatePrivateFile(path);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    const int err = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = err;
  }
  return file;
}

std::string PrivateTempFolder(const std::string& tempFolder, const std::string& fallback) {
  std::string link = tempFolder;
  while (link.size() > 1 && link.back() == '/') link.pop_back();
  struct stat own{};
  if (::lstat(link.c_str(), &own) != 0 || !S_ISLNK(own.st_mode)) return tempFolder;
  struct stat target{};
  if (::stat(link.c_str(), &target) != 0) return fallback;
  const bool othersMayWrite = (target.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return othersMayWrite || target.st_uid != ::geteuid() ? fallback : tempFolder;
}

}  // namespace common
