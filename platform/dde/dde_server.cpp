#include "dde_server.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "transport.h"

namespace dde {

using namespace transport;
using Clock = std::chrono::steady_clock;

std::string SocketPath(const std::string& service, const std::string& topic) {
  return SocketFolder() + "/" + service + "." + topic;
}

// A conversation through shared memory, served by a thread of its own.
// (A plain POSIX thread: it starts without allocating, which matters when the server has run
// out of descriptors.)
struct DdeServer::Shared {
  DdeServer* server = nullptr;
  Connection* connection = nullptr;
  SharedRegion* region = nullptr;
  pthread_t thread{};
  bool started = false;
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};

  static void* Main(void* self) {
    auto* s = static_cast<Shared*>(self);
    s->server->ServeShared(*s->connection);
    return nullptr;
  }
  // Makes the thread return and waits for it; the region goes with it.
  void End();
};

struct DdeServer::Connection {
  int fd = -1;
  ConversationId id = 0;
  bool fresh = true;  // nothing read yet: the first bytes may offer a shared region
  std::unique_ptr<Shared> shared;
  std::string in;       // bytes received and not yet served
  std::string out;      // the answer being sent
  size_t outSent = 0;
  bool wantsWrite = false;
};

// The thread sleeps on the socket: shutting the socket's reading side ends its sleep at once.
void DdeServer::Shared::End() {
  stop.store(true);
  if (connection != nullptr) shutdown(connection->fd, SHUT_RD);
  if (started) pthread_join(thread, nullptr);
  started = false;
  UnmapSharedRegion(region);
  region = nullptr;
}

struct DdeServer::ConnectionTable {
  std::unordered_map<int, Connection> byFd;
};

DdeServer::DdeServer(std::string service, std::string topic, Handler handler, Closed closed)
    : service_(std::move(service)),
      topic_(std::move(topic)),
      handler_(std::move(handler)),
      closed_(std::move(closed)),
      connections_(std::make_unique<ConnectionTable>()) {
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

DdeServer::~DdeServer() {
  for (auto& [fd, c] : connections_->byFd) {
    if (c.shared) c.shared->End();
    close(fd);
  }
  connections_->byFd.clear();
  if (listenFd_ >= 0) {
    close(listenFd_);
    unlink(path_.c_str());  // still ours: the lock is held until the line below
  }
  if (lockFd_ >= 0) close(lockFd_);
  if (epollFd_ >= 0) close(epollFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
  if (spareFd_ >= 0) close(spareFd_);
}

bool DdeServer::Listen(std::string* error) {
  if (listenFd_ >= 0) {
    if (error) *error = "already listening";
    return false;
  }
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    if (listenFd_ >= 0) close(listenFd_);
    if (lockFd_ >= 0) close(lockFd_);
    listenFd_ = lockFd_ = -1;
    return false;
  };
  if (wakeFd_ < 0) return fail(std::string("cannot create the wake-up event: ") + std::strerror(errno));
  if (!ValidName(service_) || !ValidName(topic_)) return fail("invalid service or topic name");
  std::string why;
  if (!EnsureSocketFolder(&why)) return fail(why);
  path_ = SocketPath(service_, topic_);
  sockaddr_un addr{};
  // The socket is bound and made to listen under a name of its own, then renamed into place in
  // one step: a client that finds the socket can connect at once.
  const std::string bindPath = path_ + ".new";
  if (bindPath.size() >= sizeof addr.sun_path) return fail("socket path too long: " + path_);

  // The lock file decides which server owns the name; a socket left by a dead server is stale.
  const std::string lockPath = path_ + ".lock";
  lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd_ < 0) return fail("cannot open " + lockPath + ": " + std::strerror(errno));
  if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0)
    return fail("another server already serves " + service_ + "." + topic_);
  unlink(bindPath.c_str());

  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail(std::string("cannot create a socket: ") + std::strerror(errno));
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, bindPath.c_str(), bindPath.size() + 1);
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return fail("cannot bind " + bindPath + ": " + std::strerror(errno));
  chmod(bindPath.c_str(), 0600);
  if (listen(listenFd_, 64) != 0 || rename(bindPath.c_str(), path_.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    unlink(bindPath.c_str());
    return fail("cannot listen on " + path_ + ": " + why);
  }

  if (epollFd_ < 0) epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  if (epollFd_ < 0) return fail(std::string("cannot create the event set: ") + std::strerror(errno));
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listenFd_;
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
  ev.data.fd = wakeFd_;
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
  return true;
}

void DdeServer::Stop() {
  stopping_.store(true);
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
  }
}

void DdeServer::Run() {
  if (epollFd_ < 0) return;
  constexpr int kMaxEvents = 64;
  epoll_event events[kMaxEvents];
  Spinner spinner;
  auto spinUntil = Clock::now() + spinner.Budget();
  while (!stopping_.load()) {
    // Poll without sleeping for a moment after each request, then block. While accepting is
    // paused for want of descriptors, look again every 100 ms.
    int n = Clock::now() < spinUntil ? epoll_wait(epollFd_, events, kMaxEvents, 0) : 0;
    bool slept = false;
    if (n == 0) {
      if (Clock::now() < spinUntil) continue;
      n = epoll_wait(epollFd_, events, kMaxEvents, acceptPaused_ ? 100 : -1);
      slept = true;
    }
    if (acceptPaused_ && Clock::now() - pausedAt_ >= std::chrono::milliseconds(100)) ResumeAccepting();
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == wakeFd_) {
        uint64_t count;
        [[maybe_unused]] ssize_t r = read(wakeFd_, &count, sizeof count);
        ReapShared();
        continue;
      }
      if (fd == listenFd_) {
        Accept();
        continue;
      }
      auto it = connections_->byFd.find(fd);
      if (it == connections_->byFd.end()) continue;
      Connection& c = it->second;
      bool alive = true;
      if (events[i].events & EPOLLOUT) alive = Flush(c);
      if (alive && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) alive = ReadFrom(c);
      if (alive) alive = ServeFrames(c);
      if (!alive) Drop(fd);
    }
    spinner.Caught(!slept);
    spinUntil = Clock::now() + spinner.Budget();
  }
  while (!connections_->byFd.empty()) Drop(connections_->byFd.begin()->first);
}

void DdeServer::Accept() {
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // Out of descriptors or memory: a connection left waiting keeps the socket ready, and the
      // loop would spin on it. Turn it away, or stop accepting for a while.
      if ((errno == EMFILE || errno == ENFILE) && RefuseOne()) continue;
      PauseAccepting();
      return;
    }
    // Only this user's programs may talk, and only so many at once.
    if (PeerUid(fd) != static_cast<long>(geteuid()) || connections_->byFd.size() >= kMaxConversations) {
      close(fd);
      continue;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
      close(fd);
      continue;
    }
    Connection& c = connections_->byFd[fd];
    c.fd = fd;
    c.id = nextId_++;
  }
}

// Accepts the next waiting connection through the spare descriptor and closes it; false when
// even that fails.
bool DdeServer::RefuseOne() {
  if (spareFd_ < 0) return false;
  close(spareFd_);
  const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) close(fd);
  spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  return fd >= 0;
}

void DdeServer::PauseAccepting() {
  if (acceptPaused_) return;
  epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
  acceptPaused_ = true;
  pausedAt_ = Clock::now();
}

void DdeServer::ResumeAccepting() {
  if (!acceptPaused_) return;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listenFd_;
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
  acceptPaused_ = false;
}

// Reads what has arrived; false when the peer has gone. The first read also takes what
// descriptors came with the bytes: a shared region offered for the conversation.
bool DdeServer::ReadFrom(Connection& c) {
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n;
    if (c.fresh) {
      iovec iov{buffer, sizeof buffer};
      alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
      msghdr message{};
      message.msg_iov = &iov;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      n = recvmsg(c.fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
      if (n > 0) {
        c.fresh = false;
        int regionFd = -1;
        bool clean = (message.msg_flags & MSG_CTRUNC) == 0;
        for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h)) {
          if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS) continue;
          const size_t count = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
          for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(h) + i * sizeof(int), sizeof fd);
            if (regionFd < 0 && clean) {
              regionFd = fd;
            } else {
              close(fd);
              clean = false;
            }
          }
        }
        if (regionFd >= 0 || !clean) {
          const bool offer = clean && n == static_cast<ssize_t>(kRequestHeader) && GetLength(buffer) == kSharedOffer;
          return offer && TakeOffer(c, regionFd);
        }
      }
    } else {
      n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    }
    if (n > 0) {
      c.in.append(buffer, static_cast<size_t>(n));
      // A client waits for each answer; one that keeps sending without reading is dropped.
      if (c.in.size() > 2 * (kRequestHeader + kMaxMessage)) return false;
      if (static_cast<size_t>(n) < sizeof buffer) return true;
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

// Maps the region a client offered and serves the conversation through it from now on; closes
// regionFd. False when the region is not one (the conversation then ends).
bool DdeServer::TakeOffer(Connection& c, int regionFd) {
  SharedRegion* region = MapSharedRegion(regionFd);
  close(regionFd);
  if (region == nullptr) return false;
  epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);  // the conversation's thread watches the socket
  c.shared = std::make_unique<Shared>();
  c.shared->server = this;
  c.shared->connection = &c;
  c.shared->region = region;
  c.shared->started = pthread_create(&c.shared->thread, nullptr, &Shared::Main, c.shared.get()) == 0;
  if (!c.shared->started) {
    c.shared->End();
    c.shared.reset();
    return false;
  }
  return true;
}

// The thread of a shared-memory conversation. The region is written by the client, so each
// request's sequence number and length are read once and checked, and the bytes copied out
// before the handler sees them; anything out of order ends this conversation only.
void DdeServer::ServeShared(Connection& c) {
  Shared& s = *c.shared;
  SharedRegion& r = *s.region;
  Spinner spinner;
  uint32_t served = 0;
  std::string item;
  while (WaitForChange(r.requestSeq, served, r.serverWaiting, spinner, Clock::time_point::max(), c.fd, &s.stop) ==
         WaitResult::kArrived) {
    const uint32_t asked = Load(r.requestSeq);
    const uint32_t length = Load(r.requestLength);
    if (asked != served + 1 || length > kMaxMessage) break;
    item.assign(r.request, length);
    const std::optional<std::string> answer = Answer(c.id, item);
    if (answer) std::memcpy(r.answer, answer->data(), answer->size());
    StoreRelaxed(r.answerKind, answer ? kAnswerText : kAnswerNothing);
    StoreRelaxed(r.answerLength, answer ? static_cast<uint32_t>(answer->size()) : 0);
    Post(r.answerSeq, asked, r.clientWaiting, c.fd);
    served = asked;
  }
  s.finished.store(true);
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

// Ends the shared-memory conversations whose threads have returned.
void DdeServer::ReapShared() {
  std::vector<int> ended;
  for (auto& [fd, c] : connections_->byFd)
    if (c.shared && c.shared->finished.load()) ended.push_back(fd);
  for (int fd : ended) Drop(fd);
}

std::optional<std::string> DdeServer::Answer(ConversationId id, const std::string& item) {
  std::optional<std::string> answer;
  std::lock_guard lock(serving_);
  try {
    answer = handler_(id, item);
  } catch (...) {
    answer.reset();  // a failing handler answers nothing and the server goes on
  }
  if (answer && answer->size() > kMaxMessage) answer.reset();
  return answer;
}

// Answers every complete request, one at a time: the next is served only when the previous
// answer has gone out. False when the connection must end.
bool DdeServer::ServeFrames(Connection& c) {
  while (c.out.size() == c.outSent && c.in.size() >= kRequestHeader) {
    const uint32_t length = GetLength(c.in.data());
    if (length > kMaxMessage) return false;  // not our framing, or an item we refuse to read
    if (c.in.size() < kRequestHeader + length) return true;
    const std::string item = c.in.substr(kRequestHeader, length);
    c.in.erase(0, kRequestHeader + length);

    const std::optional<std::string> answer = Answer(c.id, item);
    c.out.resize(kAnswerHeader);
    c.out[0] = static_cast<char>(answer ? kAnswerText : kAnswerNothing);
    PutLength(&c.out[1], answer ? static_cast<uint32_t>(answer->size()) : 0);
    if (answer) c.out += *answer;
    c.outSent = 0;
    if (!Flush(c)) return false;
  }
  return true;
}

// Sends what is left of the current answer; waits for room in the socket when it is full.
bool DdeServer::Flush(Connection& c) {
  while (c.outSent < c.out.size()) {
    const ssize_t n = send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      c.outSent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!c.wantsWrite) {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT;
        ev.data.fd = c.fd;
        epoll_ctl(epollFd_, EPOLL_CTL_MOD, c.fd, &ev);
        c.wantsWrite = true;
      }
      return true;
    }
    return false;
  }
  c.out.clear();
  c.outSent = 0;
  if (c.wantsWrite) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = c.fd;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, c.fd, &ev);
    c.wantsWrite = false;
  }
  return true;
}

void DdeServer::Drop(int fd) {
  auto it = connections_->byFd.find(fd);
  if (it == connections_->byFd.end()) return;
  const ConversationId id = it->second.id;
  if (it->second.shared) it->second.shared->End();
  epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
  close(fd);
  connections_->byFd.erase(it);
  ResumeAccepting();  // a descriptor has come free
  if (closed_) {
    std::lock_guard lock(serving_);
    try {
      closed_(id);
    } catch (...) {
    }
  }
}

}  // namespace dde
