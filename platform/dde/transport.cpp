#include "transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

namespace {

std::atomic<bool> sharing{true};

// How long one sleep on a sequence number lasts before the socket is looked at again: the
// longest a lost peer goes unnoticed.
constexpr std::chrono::milliseconds kSleepSlice{20};

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

void SetSharingMemory(bool on) { sharing.store(on, std::memory_order_relaxed); }
bool SharingMemory() { return sharing.load(std::memory_order_relaxed); }

int CreateSharedRegion() {
  const int fd = memfd_create("conversation", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  if (ftruncate(fd, sizeof(SharedRegion)) != 0 ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

SharedRegion* MapSharedRegion(int fd) {
  struct stat st{};
  const int seals = fcntl(fd, F_GET_SEALS);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(sizeof(SharedRegion)) ||
      seals < 0 || (seals & (F_SEAL_SHRINK | F_SEAL_WRITE)) != F_SEAL_SHRINK)
    return nullptr;
  void* p = mmap(nullptr, sizeof(SharedRegion), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<SharedRegion*>(p);
}

void UnmapSharedRegion(SharedRegion* region) {
  if (region != nullptr) munmap(region, sizeof(SharedRegion));
}

bool SendSharedOffer(int socketFd, int regionFd) {
  char offer[kRequestHeader];
  PutLength(offer, kSharedOffer);
  iovec iov{offer, sizeof offer};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &regionFd, sizeof(int));
  ssize_t n;
  do n = sendmsg(socketFd, &message, MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof offer);
}

bool SendSocketHello(int socketFd) {
  char hello[kRequestHeader];
  PutLength(hello, kSocketHello);
  ssize_t n;
  do n = send(socketFd, hello, sizeof hello, MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof hello);
}

void Post(uint32_t& seq, uint32_t value, uint32_t& waiting, int socketFd) {
  // Sequentially consistent on both sides: either the sleeper sees the new number before it
  // sleeps, or this end sees its flag. The wake-up goes through the socket: the kernel wakes a
  // socket's reader synchronously, so on a busy machine it runs on this processor as this end
  // goes to wait, where a futex wake-up would queue it behind a busy thread. A full socket (a
  // peer that does not drain it) only delays the sleeper to the end of its slice.
  std::atomic_ref<uint32_t>(seq).store(value, std::memory_order_seq_cst);
  if (std::atomic_ref<uint32_t>(waiting).load(std::memory_order_seq_cst) != 0) {
    const char wake = 0;
    ssize_t n;
    do n = send(socketFd, &wake, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
  }
}

namespace {

enum class Drained { kEmpty, kLost, kForeign };

// Reads the wake-up bytes waiting on the socket. kLost when the peer has closed it or it failed;
// with keepForeign, kForeign when a byte other than a wake-up call comes next (it stays unread).
Drained DrainWakeBytes(int socketFd, bool keepForeign) {
  char bytes[64];
  for (;;) {
    ssize_t n = recv(socketFd, bytes, sizeof bytes, MSG_DONTWAIT | (keepForeign ? MSG_PEEK : 0));
    if (n > 0 && keepForeign) {
      const ssize_t wakes = static_cast<ssize_t>(std::find_if(bytes, bytes + n, [](char c) { return c != 0; }) - bytes);
      if (wakes > 0) {
        do n = recv(socketFd, bytes, static_cast<size_t>(wakes), MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
      }
      if (wakes < n) return Drained::kForeign;
    }
    // A short read has taken all there was: no second call to learn that nothing is left.
    if (n > 0) {
      if (static_cast<size_t>(n) < sizeof bytes) return Drained::kEmpty;
      continue;
    }
    if (n == 0) return Drained::kLost;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? Drained::kEmpty : Drained::kLost;
  }
}

}  // namespace

bool Poller::ShouldPoll(bool peerAsleep) {
  if (!allowed_ || !spinning.load(std::memory_order_relaxed)) return false;
  if (rest_ > 0) {
    if (--rest_ == 0) misses_ = kMissesBeforeRest - 1;  // a poll after a rest that misses rests again
    return false;
  }
  if (!peerAsleep) return true;
  // Now and then poll all the same: on a machine with free processors the woken end runs on
  // another one and answers within the poll, and both ends are back to polling.
  if (++asleepWaits_ < kProbeEvery) return false;
  asleepWaits_ = 0;
  return true;
}

void Poller::Caught(bool caught) {
  if (caught) {
    misses_ = 0;
    restLength_ = kFirstRest;
  } else if (++misses_ >= kMissesBeforeRest) {
    misses_ = 0;
    rest_ = restLength_;
    restLength_ = std::min(restLength_ * 2, kLongestRest);
  }
}

uint32_t Poller::MarkProcessor(uint32_t& cpu) {
  const int now = sched_getcpu();
  const uint32_t mark = now < 0 ? 0 : static_cast<uint32_t>(now) + 1;
  if (mark != cpuMark_) {
    cpuMark_ = mark;
    StoreRelaxed(cpu, mark);
  }
  return mark;
}

bool Poller::ShouldMove(std::chrono::steady_clock::time_point now) {
  if (!movesAway_ || now < nextMove_) return false;
  nextMove_ = now + kMoveEvery;
  return true;
}

bool MoveToAnotherProcessor() {
  const int current = sched_getcpu();
  cpu_set_t allowed;
  if (current < 0 || current >= CPU_SETSIZE || sched_getaffinity(0, sizeof allowed, &allowed) != 0 ||
      !CPU_ISSET(current, &allowed) || CPU_COUNT(&allowed) < 2)
    return false;
  cpu_set_t elsewhere = allowed;
  CPU_CLR(current, &elsewhere);
  if (sched_setaffinity(0, sizeof elsewhere, &elsewhere) != 0) return false;
  // The thread runs elsewhere now, and stays there when it may run anywhere again.
  sched_setaffinity(0, sizeof allowed, &allowed);
  return true;
}

WaitResult WaitForChange(const WaitWords& w, uint32_t old, std::chrono::steady_clock::duration timeout,
                         int socketFd, const std::atomic<bool>* stop, Poller& poller, bool foreignEnds) {
  using Clock = std::chrono::steady_clock;
  auto arrived = [&] {
    poller.MarkProcessor(w.cpu);
    return WaitResult::kArrived;
  };
  if (Load(w.seq) != old) return arrived();
  // The clock is first read after a short poll, so an answer that follows at once costs none.
  Clock::time_point start{};
  bool timed = false;
  if (poller.ShouldPoll(Load(w.peerWaiting) != 0)) {
    bool peerSlept = false;
    uint32_t mine = poller.MarkProcessor(w.cpu);
    for (uint32_t i = 1;; ++i) {
      if (Load(w.seq) != old) {
        poller.Caught(true);
        return arrived();
      }
      // The other end last began to work on this processor and has not finished: it waits for
      // this end to let it run.
      const bool sharing = mine != 0 && Load(w.peerCpu) == mine && Load(w.peerWaiting) == 0;
      if (sharing || (i & 127) == 0) {
        const auto now = Clock::now();
        if (!timed) {
          start = now;
          timed = true;
        } else {
          const auto polled = now - start;
          if (polled >= kSpinWhileRunning) break;
          if (polled >= kSpin && Load(w.peerWaiting) != 0) {
            peerSlept = true;
            break;
          }
        }
        if (sharing && poller.ShouldMove(now) && MoveToAnotherProcessor()) {
          mine = poller.MarkProcessor(w.cpu);
          continue;
        }
      }
      if (sharing) {
        sched_yield();
      } else {
        CpuRelax();
      }
    }
    // Only a poll that the other end kept running through and did not answer says that the
    // machine has no processor to spare; one that the other end left by going to sleep does not.
    if (!peerSlept) poller.Caught(false);
  }
  if (!timed) start = Clock::now();
  const auto deadline = timeout >= Clock::time_point::max() - start ? Clock::time_point::max() : start + timeout;
  std::atomic_ref<uint32_t> flag(w.waiting);
  poller.Sleeping();
  for (;;) {
    if (stop != nullptr && stop->load()) return WaitResult::kStopped;
    switch (DrainWakeBytes(socketFd, foreignEnds)) {
      case Drained::kEmpty:
        break;
      case Drained::kLost:
        return WaitResult::kLost;
      case Drained::kForeign:
        return WaitResult::kForeign;
    }
    if (Load(w.seq) != old) return arrived();
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return WaitResult::kTimedOut;
    const auto slice = std::chrono::duration_cast<std::chrono::nanoseconds>(std::min<Clock::duration>(left, kSleepSlice));
    timespec ts{0, static_cast<long>(slice.count())};
    flag.store(1, std::memory_order_seq_cst);
    pollfd p{socketFd, POLLIN, 0};
    if (Load(w.seq) == old && ppoll(&p, 1, &ts, nullptr) < 0 && errno != EINTR) {
      flag.store(0, std::memory_order_relaxed);
      return WaitResult::kLost;
    }
    flag.store(0, std::memory_order_relaxed);
    if (Load(w.seq) != old) return arrived();
    if (p.revents & (POLLERR | POLLNVAL)) return WaitResult::kLost;
    // A hang-up leaves what was sent before it readable: the next drain decides.
  }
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
