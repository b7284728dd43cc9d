#include "safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "path_text.h"

namespace common {

namespace {

// A file and what went wrong with it, as message text: the name as the file system spells it.
std::string Describe(const std::string& what, int err) { return platform::PathText(what) + ": " + std::strerror(err); }

// What a save that keeps the file as set up replaces: `target` with its symbolic links followed
// (a relative link read from the link's own folder), whether a file is there, and its mode.
struct KeptFile {
  std::string path;
  bool exists = false;
  mode_t mode = 0;
};

// False with errno-style `err` when the links cannot be followed or the user may not write the file.
bool FindKeptFile(const std::string& target, KeptFile& kept, int& err) {
  namespace fs = std::filesystem;
  constexpr int kMaxLinks = 40;  // as the kernel allows in one path
  kept.path = target;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(kept.path.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        err = errno;
        return false;
      }
      kept.exists = false;  // a new file, or the file a dangling link names
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      kept.exists = true;
      kept.mode = st.st_mode & 0777;
      // A file without any write bit was made read-only on purpose; that holds for the superuser too.
      if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, kept.path.c_str(), W_OK, AT_EACCESS) != 0) {
        err = EACCES;
        return false;
      }
      return true;
    }
    if (links == kMaxLinks) {
      err = ELOOP;
      return false;
    }
    std::error_code ec;
    const fs::path next = fs::read_symlink(kept.path, ec);
    if (ec) {
      err = ec.value();
      return false;
    }
    kept.path = next.is_absolute() ? next.string() : (fs::path(kept.path).parent_path() / next).string();
  }
}

}  // namespace

bool FileToReplace(const std::string& target, std::string* file, std::string* error) {
  KeptFile kept;
  int err = 0;
  if (!FindKeptFile(target, kept, err)) {
    *error = Describe(target, err);
    return false;
  }
  *file = kept.path;
  return true;
}

bool ReplaceFileWhole(const std::string& target, const std::function<bool(std::FILE* out)>& write,
                      std::string* error, ExistingFile existing) {
  namespace fs = std::filesystem;
  error->clear();  // `write` may describe its own failure here
  const mode_t mask = ::umask(0);
  ::umask(mask);
  KeptFile kept{target, false, static_cast<mode_t>(0666 & ~mask)};  // the mode of a new file
  if (existing == ExistingFile::KeepAsSetUp) {
    int err = 0;
    if (!FindKeptFile(target, kept, err)) {
      *error = Describe(target, err);
      return false;
    }
  }
  const std::string& file = kept.path;
  const fs::path folder = fs::path(file).parent_path();
  std::string temp = ((folder.empty() ? fs::path(".") : folder) / ".replace-XXXXXX").string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *error = Describe(target, errno);
    return false;
  }
  ::fchmod(fd, kept.mode);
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
  if (ok && std::rename(temp.c_str(), file.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    if (error->empty()) *error = Describe(target, err);
  }
  return ok;
}

bool WriteFileWhole(const std::string& target, const std::string& bytes, std::string* error, ExistingFile existing) {
  return ReplaceFileWhole(
      target, [&bytes](std::FILE* out) { return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size(); },
      error, existing);
}

}  // namespace common
