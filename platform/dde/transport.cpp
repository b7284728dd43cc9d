#include "transport.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace dde::transport {

std::string SocketFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0') {
    std::string folder = runtime;
    if (folder.back() != '/') folder += '/';
    return folder + "dde";
  }
  return "/tmp/dde-" + std::to_string(geteuid());
}

bool EnsureSocketFolder(std::string* error) {
  const std::string folder = SocketFolder();
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = "cannot create " + folder + ": " + std::strerror(errno);
    return false;
  }
  struct stat st{};
  if (lstat(folder.c_str(), &st) != 0) {
    if (error) *error = "cannot examine " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (error) *error = folder + " is not a folder";
    return false;
  }
  if (st.st_uid != geteuid()) {
    if (error) *error = folder + " belongs to another user";
    return false;
  }
  if ((st.st_mode & 0077) != 0 && chmod(folder.c_str(), 0700) != 0) {
    if (error) *error = folder + " is open to other users and cannot be closed: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool ValidName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

long PeerUid(int fd) {
  struct ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return -1;
  return static_cast<long>(cred.uid);
}

}  // namespace dde::transport
