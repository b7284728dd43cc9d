#include "private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace common {
namespace {

// Gives up a descriptor after a failure (and the file just created, when `path` is given),
// keeping errno as the failure set it.
void GiveUp(int fd, const std::string* path = nullptr) {
  const int err = errno;
  ::close(fd);
  if (path != nullptr) ::unlink(path->c_str());
  errno = err;
}

}  // namespace

int CreatePrivateFile(const std::string& path, FileIdentity* identity) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0 || identity == nullptr) return fd;
  struct stat created{};
  if (::fstat(fd, &created) != 0) {
    GiveUp(fd, &path);
    return -1;
  }
  identity->device = created.st_dev;
  identity->inode = created.st_ino;
  return fd;
}

std::FILE* CreatePrivateStream(const std::string& path, FileIdentity* identity) {
  const int fd = CreatePrivateFile(path, identity);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) GiveUp(fd, &path);
  return file;
}

int OpenPrivateFile(const std::string& path, const FileIdentity& identity) {
  // Non-blocking, so that a FIFO at the name does not wait for a writer; not following a link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) errno = ESTALE;  // a symbolic link
    return -1;
  }
  struct stat found{};
  if (::fstat(fd, &found) != 0) {
    GiveUp(fd);
    return -1;
  }
  if (!identity.Known() || !S_ISREG(found.st_mode) || found.st_dev != identity.device ||
      found.st_ino != identity.inode || found.st_uid != ::geteuid()) {
    ::close(fd);
    errno = ESTALE;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::FILE* OpenPrivateStream(const std::string& path, const FileIdentity& identity) {
  const int fd = OpenPrivateFile(path, identity);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) GiveUp(fd);
  return file;
}

std::string PrivateTempFolder(const std::string& tempFolder, const std::string& fallback) {
  if (tempFolder == fallback) return fallback;
  struct stat folder{};
  if (::stat(tempFolder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return fallback;
  const bool othersMayWrite = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return othersMayWrite || folder.st_uid != ::geteuid() ? fallback : tempFolder;
}

}  // namespace common
