#include "TDdeClientConv.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "dde_server.h"
#include "transport.h"

namespace dde {

using namespace transport;
using Clock = std::chrono::steady_clock;

namespace {

// Waits until fd is ready for `events` or the deadline passes; false on time-out or error.
bool WaitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd p{fd, events, 0};
    const int r = ppoll(&p, 1, &ts, nullptr);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

std::string ExecutableFolder() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsExecutableFile(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// A name with '/' is a path; otherwise the running executable's folder, then PATH.
std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  const std::string beside = ExecutableFolder() + name;
  if (!ExecutableFolder().empty() && IsExecutableFile(beside)) return beside;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string list = path;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string folder = list.substr(start, end - start);
    if (!folder.empty()) {
      if (folder.back() != '/') folder += '/';
      if (IsExecutableFile(folder + name)) return folder + name;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

TDdeClientConv::~TDdeClientConv() { CloseLink(); }

bool TDdeClientConv::SetLink(const std::string& service, const std::string& topic) {
  CloseLink();
  service_ = service;
  topic_ = topic;
  return true;
}

bool TDdeClientConv::OpenLink() {
  if (IsOpen()) return false;
  openError_.clear();
  linkError_.clear();
  startedProgramFailed_ = false;
  if (service_.empty() && topic_.empty()) return false;
  if (Connect()) return true;
  int processFd = -1, errorsFd = -1;
  if (!StartServerProgram(processFd, errorsFd)) return false;
  const bool connected = WaitForStartedServer(processFd, errorsFd);
  if (processFd >= 0) close(processFd);
  close(errorsFd);
  return connected;
}

// Waits for the socket of a started program, but not past the moment the program ends.
bool TDdeClientConv::WaitForStartedServer(int processFd, int errorsFd) {
  const auto deadline = Clock::now() + StartWait;
  for (;;) {
    if (Connect()) return true;
    if (Clock::now() >= deadline) {
      startedProgramFailed_ = true;
      openError_ = "the started program did not open " + SocketPath(service_, topic_) + " in time";
      return false;
    }
    // The process's descriptor becomes readable when it ends; without one, sleep between tries.
    bool ended = false;
    if (processFd >= 0) {
      pollfd p{processFd, POLLIN, 0};
      ended = poll(&p, 1, 10) > 0;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended) {
      if (Connect()) return true;  // served and ended between the two looks
      char text[4096];
      const ssize_t n = pread(errorsFd, text, sizeof text - 1, 0);
      std::string said = n > 0 ? std::string(text, strnlen(text, static_cast<size_t>(n))) : std::string();
      while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ')) said.pop_back();
      startedProgramFailed_ = true;
      openError_ = "the started program ended at once" + (said.empty() ? std::string() : ": " + said);
      return false;
    }
  }
}

void TDdeClientConv::CloseLink() {
  if (fd_ >= 0) close(fd_);
  answered_ = false;
  fd_ = -1;
  UnmapSharedRegion(region_);
  region_ = nullptr;
  sequence_ = 0;
}

bool TDdeClientConv::Connect() {
  if (!ValidName(service_) || !ValidName(topic_)) return false;
  const std::string path = SocketPath(service_, topic_);
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int r;
  do r = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  while (r != 0 && errno == EINTR);
  // Only a server of this user may answer: its answers are taken as the contact data.
  if (r != 0 || PeerUid(fd) != static_cast<long>(geteuid()) || fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  // The first message goes out now, however long the program waits before its first request:
  // the server closes a connection that has not sent one within a few seconds. A connection the
  // server has already closed is noticed at the first request.
  OfferSharedRegion();
  if (region_ == nullptr) SendSocketHello(fd_);
  return true;
}

// Hands the server a shared region for the requests; when no region can be made or sent, the
// conversation goes on over the socket.
void TDdeClientConv::OfferSharedRegion() {
  if (!SharingMemory()) return;
  const int regionFd = CreateSharedRegion();
  if (regionFd < 0) return;
  SharedRegion* region = MapSharedRegion(regionFd);
  if (region == nullptr) {
    close(regionFd);
    return;
  }
  const bool sent = SendSharedOffer(fd_, regionFd);
  close(regionFd);
  if (sent) {
    region_ = region;
    poller_ = transport::Poller();  // a new region holds none of this end's marks yet
  } else {
    UnmapSharedRegion(region);
  }
}

// One request through the shared region. False when the conversation must end.
bool TDdeClientConv::RequestShared(const std::string& item, std::optional<std::string>& answer) {
  SharedRegion& r = *region_;
  std::memcpy(r.Request(static_cast<uint32_t>(item.size())), item.data(), item.size());
  StoreRelaxed(r.requestLength, static_cast<uint32_t>(item.size()));
  const uint32_t asked = ++sequence_;
  Post(r.requestSeq, asked, r.serverWaiting, fd_);
  const WaitWords words{r.answerSeq, r.serverWaiting, r.clientWaiting, r.serverCpu, r.clientCpu};
  // Until the server has answered once, the socket may bring its refusal instead.
  const WaitResult waited = WaitForChange(words, asked - 1, RequestTimeout, fd_, nullptr, poller_, !answered_);
  if (waited != WaitResult::kArrived) return false;
  if (Load(r.answerSeq) != asked) return false;
  const uint32_t kind = Load(r.answerKind);
  const uint32_t length = Load(r.answerLength);
  if (kind == kAnswerNothing ? length != 0 : (kind != kAnswerText || length > kMaxMessage)) return false;
  if (kind == kAnswerNothing) {
    answer.reset();
  } else {
    answer.emplace(r.Answer(length), length);
  }
  return true;
}

// Reads the refusal a server sends a connection it will not serve, when that is what the socket
// holds, and keeps its text as LinkError(). The server has closed the connection after it, so
// the bytes are all there or not coming.
void TDdeClientConv::TakeRefusal() {
  char frame[kAnswerHeader + kMaxRefusal];
  size_t have = 0;
  for (;;) {
    const ssize_t n = recv(fd_, frame + have, sizeof frame - have, MSG_DONTWAIT);
    if (n > 0) {
      have += static_cast<size_t>(n);
      if (have < sizeof frame) continue;
    } else if (n < 0 && errno == EINTR) {
      continue;
    }
    break;
  }
  if (have < kAnswerHeader || static_cast<uint8_t>(frame[0]) != kAnswerRefused) return;
  const uint32_t length = GetLength(frame + 1);
  if (length > kMaxRefusal || have != kAnswerHeader + length) return;
  linkError_.assign(frame + kAnswerHeader, length);
}

// Starts the program detached. processFd: a descriptor that becomes readable when it ends (-1
// when the system offers none); errorsFd: what the program writes to its error output, kept to
// the first 64 KiB.
bool TDdeClientConv::StartServerProgram(int& processFd, int& errorsFd) {
  std::vector<std::string> args;
  if (!ServiceApplication.empty()) {
    args = {ServiceApplication};
  } else {
    args = {service_};
    if (!topic_.empty()) args.push_back(topic_);
  }
  const std::string program = FindProgram(args[0]);
  if (program.empty()) {
    openError_ = "cannot find the program " + args[0];
    return false;
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The program learns that a client started it, so that it can refuse to serve what it would
  // have to make up (a server with no data of its own ends and says why, which the client shows).
  static char startedByClient[] = "DDE_STARTED_BY_CLIENT=1";
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "DDE_STARTED_BY_CLIENT=", 22) != 0) envp.push_back(*e);
  envp.push_back(startedByClient);
  envp.push_back(nullptr);

  // The error output goes to a memory file of fixed size: the program can never fill memory
  // through it, and whatever it says when it fails at once can be shown.
  constexpr off_t kErrorsSize = 64 * 1024;
  errorsFd = memfd_create("server-errors", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (errorsFd < 0 || ftruncate(errorsFd, kErrorsSize) != 0 ||
      fcntl(errorsFd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
    if (errorsFd >= 0) close(errorsFd);
    errorsFd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (errorsFd < 0) return false;
  }
  // The child reports the grandchild's process id, and the grandchild a failed exec, through a
  // pipe that closes when the exec succeeds.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    close(errorsFd);
    return false;
  }
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    close(errorsFd);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    setsid();
    const pid_t grandchild = fork();
    if (grandchild != 0) {
      [[maybe_unused]] ssize_t w = write(report[1], &grandchild, sizeof grandchild);
      if (grandchild < 0) {
        const int e = errno;
        w = write(report[1], &e, sizeof e);
      }
      _exit(0);
    }
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      if (null > 2) close(null);
    }
    dup2(errorsFd, 2);
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);  // no descriptor of ours leaks into the server
    execve(program.c_str(), argv.data(), envp.data());
    const int e = errno;
    [[maybe_unused]] ssize_t w = write(report[1], &e, sizeof e);
    _exit(127);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  pid_t started = -1;
  int error = 0;
  ssize_t n;
  do n = read(report[0], &started, sizeof started);
  while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof started)) {
    do n = read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
  } else {
    n = -1;
  }
  close(report[0]);
  if (n != 0) {
    startedProgramFailed_ = true;
    openError_ = "cannot start " + program + (n > 0 ? std::string(": ") + std::strerror(error) : std::string());
    close(errorsFd);
    return false;
  }
  // A process that has ended already has no descriptor: it is then found ended at once.
  processFd = static_cast<int>(syscall(SYS_pidfd_open, started, 0));
  if (processFd < 0 && errno == ESRCH) processFd = eventfd(1, EFD_CLOEXEC);
  return true;
}

std::optional<std::string> TDdeClientConv::RequestData(const std::string& item) {
  if (!IsOpen()) return std::nullopt;
  // An item the server would refuse ends the conversation, like a lost server: a command that
  // cannot be sent (a filter, above all) must never let the requests after it run as if it had.
  std::optional<std::string> answer;
  if (item.size() <= kMaxMessage && (region_ != nullptr ? RequestShared(item, answer) : RequestOverSocket(item, answer))) {
    answered_ = true;
    return answer;
  }
  if (!answered_ && item.size() <= kMaxMessage) TakeRefusal();
  CloseLink();
  return std::nullopt;
}

// One request over the socket. False when the conversation must end.
bool TDdeClientConv::RequestOverSocket(const std::string& item, std::optional<std::string>& answer) {
  sendBuffer_.resize(kRequestHeader);
  PutLength(sendBuffer_.data(), static_cast<uint32_t>(item.size()));
  sendBuffer_ += item;
  Clock::time_point deadline{};
  size_t sent = 0;
  while (sent < sendBuffer_.size()) {
    const ssize_t n = send(fd_, sendBuffer_.data() + sent, sendBuffer_.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (deadline == Clock::time_point{}) deadline = Clock::now() + RequestTimeout;
      if (!WaitReady(fd_, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return ReceiveAnswer(deadline, answer);
}

// Reads exactly one answer. False on time-out, a broken connection or bytes that are no answer.
// deadline: when the request began to wait, or zero when it has not read the clock yet.
bool TDdeClientConv::ReceiveAnswer(Clock::time_point deadline, std::optional<std::string>& answer) {
  receiveBuffer_.clear();
  size_t need = kAnswerHeader;
  bool headerSeen = false;
  Clock::time_point spinUntil{};
  bool timed = false;
  bool slept = false;
  // Waits for more bytes: polls within the spinner's budget, then sleeps until the deadline.
  auto wait = [&]() -> bool {
    const auto now = Clock::now();
    if (!timed) {
      timed = true;
      spinUntil = now + spinner_.Budget();
      if (deadline == Clock::time_point{}) deadline = now + RequestTimeout;
    }
    if (now < spinUntil) return true;
    slept = true;
    return WaitReady(fd_, POLLIN, deadline);
  };
  bool refused = false;
  char chunk[64 * 1024];
  for (;;) {
    if (!headerSeen && receiveBuffer_.size() >= kAnswerHeader) {
      const auto kind = static_cast<uint8_t>(receiveBuffer_[0]);
      const uint32_t length = GetLength(&receiveBuffer_[1]);
      // Before the first answer the server may say why it will not serve this connection.
      refused = kind == kAnswerRefused && !answered_ && length <= kMaxRefusal;
      if (!refused && (kind == kAnswerNothing ? length != 0 : (kind != kAnswerText || length > kMaxMessage)))
        return false;
      need = kAnswerHeader + length;
      headerSeen = true;
    }
    if (headerSeen && receiveBuffer_.size() == need) break;
    if (receiveBuffer_.size() > need) return false;  // more than one answer: not our server

    const size_t want = headerSeen ? std::min(need - receiveBuffer_.size(), sizeof chunk) : sizeof chunk;
    const ssize_t n = recv(fd_, chunk, want, MSG_DONTWAIT);
    if (n > 0) {
      receiveBuffer_.append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      return false;
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return false;
    } else if (!wait()) {
      return false;
    }
  }
  if (refused) {
    linkError_.assign(receiveBuffer_, kAnswerHeader);
    return false;
  }
  if (timed) spinner_.Caught(!slept);
  if (receiveBuffer_[0] == static_cast<char>(kAnswerNothing)) {
    answer.reset();
  } else {
    answer.emplace(receiveBuffer_, kAnswerHeader);
  }
  return true;
}

}  // namespace dde
