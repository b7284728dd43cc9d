#include "transport.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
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

namespace {

std::atomic<bool> spinning{true};

constexpr int kMissesBeforeRest = 4;
constexpr std::chrono::milliseconds kLookEvery{10};

// Whether the machine runs no more threads right now than it has processors: the fourth field
// of /proc/loadavg counts the runnable threads at this moment ("3/412").
bool MachineHasFreeProcessor() {
  static const int processors = get_nprocs();
  const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char text[128];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return true;
  text[n] = '\0';
  double minutes[3];
  int running = 0;
  if (std::sscanf(text, "%lf %lf %lf %d/", &minutes[0], &minutes[1], &minutes[2], &running) != 4) return true;
  return running <= processors;
}

}  // namespace

void SetSpinning(bool on) { spinning.store(on, std::memory_order_relaxed); }

Spinner::Clock::duration Spinner::Budget() {
  if (!spinning.load(std::memory_order_relaxed)) return Clock::duration::zero();
  const auto now = Clock::now();
  if (now >= nextLook_) {
    machineFree_ = MachineHasFreeProcessor();
    misses_ = 0;
    nextLook_ = now + kLookEvery;
  }
  return machineFree_ && misses_ < kMissesBeforeRest ? Clock::duration(kSpin) : Clock::duration::zero();
}

void Spinner::Caught(bool caught) { misses_ = caught ? 0 : misses_ + 1; }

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
