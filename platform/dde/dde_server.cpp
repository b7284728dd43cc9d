#include "dde_server.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

#include "transport.h"

namespace dde {

using namespace transport;
using Clock = std::chrono::steady_clock;

std::string SocketPath(const std::string& service, const std::string& topic) {
  return SocketFolder() + "/" + service + "." + topic;
}

// One conversation and the thread that serves it. (A plain POSIX thread: it starts without
// allocating, which matters when the server has run out of descriptors.)
struct DdeServer::Conversation {
  DdeServer* server = nullptr;
  int fd = -1;
  ConversationId id = 0;
  pthread_t thread{};
  bool started = false;
  Clock::time_point firstDue{};  // when the first message must be whole
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  SharedRegion* region = nullptr;  // nullptr: the conversation goes over the socket
  std::string in;                  // socket: bytes received and not yet served
  std::string item, answer;        // kept from request to request, with their capacity

  static void* Main(void* self) {
    auto* c = static_cast<Conversation*>(self);
    c->server->Converse(*c);
    return nullptr;
  }
  // Tells the thread to return: it looks at `stop` before each request and in its waits, and
  // sleeps on the socket (or on room in it, in short slices): shutting the socket's reading side
  // ends its sleep at once.
  void Tell() {
    stop.store(true);
    shutdown(fd, SHUT_RD);
  }
  // Tells the thread to return and waits for it.
  void End() {
    Tell();
    if (started) pthread_join(thread, nullptr);
    started = false;
    UnmapSharedRegion(region);
    region = nullptr;
  }
};

struct DdeServer::ConversationTable {
  std::unordered_map<int, std::unique_ptr<Conversation>> byFd;
};

DdeServer::DdeServer(std::string service, std::string topic, Handler handler, Closed closed)
    : service_(std::move(service)),
      topic_(std::move(topic)),
      handler_(std::move(handler)),
      closed_(std::move(closed)),
      conversations_(std::make_unique<ConversationTable>()) {
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

DdeServer::DdeServer(std::string service, std::string topic, TextHandler handler, Closed closed)
    : DdeServer(
          std::move(service), std::move(topic),
          [text = std::move(handler)](ConversationId id, std::string_view item, std::string& answer) {
            std::optional<std::string> given = text(id, std::string(item));
            if (!given) return false;
            answer = std::move(*given);
            return true;
          },
          std::move(closed)) {}

DdeServer::~DdeServer() {
  Reap(true);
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
  constexpr int kMaxEvents = 8;
  epoll_event events[kMaxEvents];
  while (!stopping_.load()) {
    // Wakes when the next connection without its first message runs out of time, and while
    // accepting is paused for want of descriptors, every 100 ms to look again.
    int timeout = EndLateConnections();
    if (acceptPaused_ && (timeout < 0 || timeout > 100)) timeout = 100;
    const int n = epoll_wait(epollFd_, events, kMaxEvents, timeout);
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
        Reap(false);
      } else if (fd == listenFd_) {
        Accept();
      } else if (auto it = conversations_->byFd.find(fd); it != conversations_->byFd.end()) {
        Start(*it->second);
      }
    }
  }
  Reap(true);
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
    // Only this user's programs may talk; another user's learns nothing.
    if (PeerUid(fd) != static_cast<long>(geteuid())) {
      close(fd);
      continue;
    }
    Reap(false);
    if (conversations_->byFd.size() >= kMaxConversations) {
      Refuse(fd);
      continue;
    }
    // The first message is read here, as it comes: a region offered with it takes a descriptor,
    // which must be there before the next connection is accepted.
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
      close(fd);
      continue;
    }
    auto c = std::make_unique<Conversation>();
    c->server = this;
    c->fd = fd;
    c->id = nextId_++;
    c->firstDue = Clock::now() + frameLimit_;
    conversations_->byFd.emplace(fd, std::move(c));
  }
}

// Tells a connection beyond the limit why it is not served, and closes it. The frame fits in an
// empty socket's buffer, so the send never waits.
void DdeServer::Refuse(int fd) {
  const size_t length = std::strlen(kBusyText);
  char frame[kAnswerHeader + sizeof kBusyText];
  frame[0] = static_cast<char>(kAnswerRefused);
  PutLength(frame + 1, static_cast<uint32_t>(length));
  std::memcpy(frame + kAnswerHeader, kBusyText, length);
  [[maybe_unused]] ssize_t n = send(fd, frame, kAnswerHeader + length, MSG_DONTWAIT | MSG_NOSIGNAL);
  close(fd);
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

// Ends the conversations whose threads have returned, or with `all` every conversation; each is
// reported to Closed once its thread has ended.
void DdeServer::Reap(bool all) {
  std::vector<int> ended;
  for (auto& [fd, c] : conversations_->byFd)
    if (all || c->finished.load()) ended.push_back(fd);
  // Every thread is told before the first is waited for, so that they end side by side.
  if (all)
    for (int fd : ended) conversations_->byFd[fd]->Tell();
  for (int fd : ended) {
    auto it = conversations_->byFd.find(fd);
    const ConversationId id = it->second->id;
    it->second->End();
    close(fd);
    conversations_->byFd.erase(it);
    ResumeAccepting();  // a descriptor has come free
    if (closed_) {
      try {
        closed_(id);
      } catch (...) {
      }
    }
  }
}

// Closes the connections whose first message has not come whole in time; how long the next of
// the others has left (in ms, rounded up), or -1 when no connection waits for its first message.
int DdeServer::EndLateConnections() {
  Clock::time_point now{}, next = Clock::time_point::max();
  bool late = false;
  for (auto& [fd, c] : conversations_->byFd) {
    if (c->started || c->finished.load()) continue;
    if (now == Clock::time_point{}) now = Clock::now();
    if (now >= c->firstDue) {
      c->finished.store(true);
      late = true;
    } else {
      next = std::min(next, c->firstDue);
    }
  }
  if (late) Reap(false);
  if (next == Clock::time_point::max()) return -1;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
}

// Reads a new conversation's first message and starts the conversation's thread on it, or ends
// the conversation when the message is out of order.
void DdeServer::Start(Conversation& c) {
  const int read = ReadFirst(c);
  if (read == 0) return;
  epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);  // the conversation's thread watches the socket
  if (read > 0) c.started = pthread_create(&c.thread, nullptr, &Conversation::Main, &c) == 0;
  if (!c.started) c.finished.store(true);
  if (c.finished.load()) Reap(false);
}

// The thread of one conversation, through its shared region or over the socket. Anything out
// of order ends this conversation only.
void DdeServer::Converse(Conversation& c) {
  if (c.region != nullptr) {
    ServeShared(c);
  } else {
    ServeSocket(c);
  }
  c.finished.store(true);
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

namespace {

enum class Waited { kReady, kQuiet, kEnd };

// The time left until `due`, which the first call (while `due` is zero) sets to `limit` from now.
std::chrono::milliseconds TimeLeft(Clock::time_point& due, std::chrono::milliseconds limit) {
  const auto now = Clock::now();
  if (due == Clock::time_point{}) due = now + limit;
  return std::chrono::ceil<std::chrono::milliseconds>(due - now);
}

// Waits until fd is readable, polling for a moment first as the spinner says, or without a
// spinner for room to write. kQuiet when it was not within `quiet` (when given); kEnd when the
// conversation is being ended or the socket failed.
Waited WaitSocket(int fd, Spinner* spinner, const std::atomic<bool>& stop,
                  std::optional<std::chrono::milliseconds> quiet = std::nullopt) {
  const bool out = spinner == nullptr;
  pollfd p{fd, static_cast<short>(out ? POLLOUT : POLLIN), 0};
  const Clock::time_point outUntil = out && quiet ? Clock::now() + *quiet : Clock::time_point::max();
  if (!out) {
    const auto spinUntil = Clock::now() + spinner->Budget();
    while (Clock::now() < spinUntil) {
      if (poll(&p, 1, 0) > 0) {
        spinner->Caught(true);
        return Waited::kReady;
      }
    }
    spinner->Caught(false);
  }
  for (;;) {
    if (stop.load()) return Waited::kEnd;
    // Reading waits without end, or until `quiet` (ending the conversation shuts the reading side,
    // which wakes it); writing looks at the stop flag every 20 ms.
    const int r = poll(&p, 1, out ? 20 : quiet ? static_cast<int>(quiet->count()) : -1);
    if (r > 0) return (p.revents & POLLNVAL) == 0 ? Waited::kReady : Waited::kEnd;
    if (r == 0 && quiet && (!out || Clock::now() >= outUntil)) return Waited::kQuiet;
    if (r < 0 && errno != EINTR) return Waited::kEnd;
  }
}

// Receives bytes into buffer and closes every descriptor that came with them; the number of
// bytes (0: the peer has gone, -1: nothing yet or a failure, see errno). *descriptors counts
// those that came. When keep is given and exactly one came, it is put there instead of closed.
ssize_t ReceiveClosingDescriptors(int fd, char* buffer, size_t size, size_t* descriptors, int* keep) {
  iovec iov{buffer, size};
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  msghdr message{};
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  *descriptors = 0;
  if (n < 0) return n;
  std::vector<int> received;
  for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h)) {
    if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int received_fd;
      std::memcpy(&received_fd, CMSG_DATA(h) + i * sizeof(int), sizeof received_fd);
      received.push_back(received_fd);
    }
  }
  // Descriptors beyond the control buffer were never installed: they count as more than one.
  *descriptors = received.size() + ((message.msg_flags & MSG_CTRUNC) != 0 ? 2 : 0);
  const bool kept = keep != nullptr && *descriptors == 1;
  for (int r : received)
    if (kept) {
      *keep = r;
    } else {
      close(r);
    }
  return n;
}

}  // namespace

// Reads the conversation's first message without waiting. A shared offer is exactly
// kSharedOffer with one descriptor, alone in its message; its region is mapped. A socket hello is
// kSocketHello without a descriptor, possibly in parts; the bytes after it are the first
// requests. Any other descriptor is closed, and a message that brings one ends the conversation,
// as does any other first message. 1: the conversation can start; 0: the first message is not
// whole yet; -1: the conversation must end.
int DdeServer::ReadFirst(Conversation& c) {
  char buffer[64 * 1024];
  for (;;) {
    size_t descriptors = 0;
    int regionFd = -1;
    const ssize_t n =
        ReceiveClosingDescriptors(c.fd, buffer, sizeof buffer, &descriptors, c.in.empty() ? &regionFd : nullptr);
    if (n == 0) return -1;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
    if (descriptors != 0) {
      const bool offer =
          regionFd >= 0 && n == static_cast<ssize_t>(kRequestHeader) && GetLength(buffer) == kSharedOffer;
      if (offer) c.region = MapSharedRegion(regionFd);
      if (regionFd >= 0) close(regionFd);
      return c.region != nullptr ? 1 : -1;
    }
    c.in.append(buffer, static_cast<size_t>(n));
    if (c.in.size() < kRequestHeader) continue;
    if (GetLength(c.in.data()) != kSocketHello) return -1;
    c.in.erase(0, kRequestHeader);
    return 1;
  }
}

bool DdeServer::Answer(Conversation& c, std::string_view item) {
  c.answer.clear();
  bool text = false;
  try {
    text = handler_(c.id, item, c.answer);
  } catch (...) {
    text = false;  // a failing handler answers nothing and the server goes on
  }
  if (!text || c.answer.size() > kMaxMessage) {
    c.answer.clear();
    return false;
  }
  return true;
}

void DdeServer::Paused(Conversation& c) {
  try {
    idle_(c.id);
  } catch (...) {
  }
}

// A conversation through shared memory. The region is written by the client, so each request's
// sequence number and length are read once and checked, and the bytes copied out before the
// handler sees them; the answer goes straight into the region.
void DdeServer::ServeShared(Conversation& c) {
  SharedRegion& r = *c.region;
  const WaitWords words{r.requestSeq, r.clientWaiting, r.serverWaiting, r.clientCpu, r.serverCpu};
  Poller poller;
  // The conversation holds a turn while it works; it gives the turn back when its wait sleeps
  // (the client has paused), and after a time slice when others wait for one.
  bool turn = false;
  Clock::time_point turnSince{};
  uint32_t sinceLook = 0;
  auto giveBack = [&] {
    if (!turn) return;
    turns_.Release();
    turn = false;
  };
  poller.OnSleep(giveBack);
  // When both ends find themselves on one processor, this end moves: the client's thread is its
  // program's own.
  poller.MoveAway(true);
  uint32_t served = 0;
  bool pausePending = false;  // a request has been answered since the last pause was told
  while (!c.stop.load(std::memory_order_relaxed)) {
    poller.Allow(turn);
    const WaitResult waited = WaitForChange(words, served, pausePending ? Clock::duration(kIdleAfter) : Clock::duration::max(),
                                            c.fd, &c.stop, poller);
    if (waited == WaitResult::kTimedOut) {
      pausePending = false;
      Paused(c);
      continue;
    }
    if (waited != WaitResult::kArrived) break;
    // The clock is looked at every kTurnLookEvery requests, and after a wait the client slept
    // through (a long request, or a pause).
    if (turn && (++sinceLook == kTurnLookEvery || Load(r.clientWaiting) != 0)) {
      sinceLook = 0;
      if (Clock::now() - turnSince >= kTurnSlice && turns_.Waiting()) giveBack();
    }
    if (!turn) {
      // The client sleeps meanwhile: this end is marked asleep, so the answer wakes it. A request
      // that finds no turn free in kTurnWait is served all the same, both ends sleeping at each
      // wait, so no conversation is ever held up for longer.
      std::atomic_ref<uint32_t>(r.serverWaiting).store(1, std::memory_order_seq_cst);
      turn = turns_.Acquire(c.stop, kTurnWait);
      std::atomic_ref<uint32_t>(r.serverWaiting).store(0, std::memory_order_seq_cst);
      if (c.stop.load()) break;
      turnSince = Clock::now();
      sinceLook = 0;
    }
    const uint32_t asked = Load(r.requestSeq);
    const uint32_t length = Load(r.requestLength);
    if (asked != served + 1 || length > kMaxMessage) break;
    c.item.assign(r.Request(length), length);
    const bool text = Answer(c, c.item);
    if (text) std::memcpy(r.Answer(static_cast<uint32_t>(c.answer.size())), c.answer.data(), c.answer.size());
    StoreRelaxed(r.answerKind, text ? kAnswerText : kAnswerNothing);
    StoreRelaxed(r.answerLength, static_cast<uint32_t>(c.answer.size()));
    Post(r.answerSeq, asked, r.clientWaiting, c.fd);
    served = asked;
    pausePending = idle_ != nullptr;
  }
  giveBack();
}

DdeServer::Turns::Turns() : free_(std::max(1, static_cast<int>(std::thread::hardware_concurrency()) / 2)) {}

bool DdeServer::Turns::Acquire(const std::atomic<bool>& stop, Clock::duration longest) {
  const auto until = Clock::now() + longest;
  std::unique_lock lock(mutex_);
  const uint64_t ticket = nextTicket_++;
  queue_.push_back(ticket);
  waiting_.store(true, std::memory_order_relaxed);
  bool got = false;
  for (;;) {
    if (free_ > 0 && queue_.front() == ticket) {
      queue_.pop_front();
      --free_;
      got = true;
      break;
    }
    if (stop.load() || Clock::now() >= until) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
      break;
    }
    changed_.wait_until(lock, until);
  }
  waiting_.store(!queue_.empty(), std::memory_order_relaxed);
  lock.unlock();
  changed_.notify_all();  // the next in the queue may take a turn still free
  return got;
}

void DdeServer::Turns::Release() {
  {
    std::lock_guard lock(mutex_);
    ++free_;
  }
  changed_.notify_all();
}

// A conversation over the socket: answers every complete request, one at a time, the next only
// when the previous answer has gone out. A request begun and not whole within the frame limit
// ends the conversation: its client has hung, or is none of ours.
void DdeServer::ServeSocket(Conversation& c) {
  Spinner spinner;
  char buffer[64 * 1024];
  size_t done = 0;  // bytes of c.in already served
  bool pausePending = false;  // a request has been answered since the last pause was told
  // When the request begun in c.in must be whole, from when its first bytes were found; zero
  // while c.in is empty, so the clock is read only for a request that comes in parts.
  Clock::time_point due{};
  for (;;) {
    while (c.in.size() - done >= kRequestHeader) {
      if (c.stop.load(std::memory_order_relaxed)) return;
      const uint32_t length = GetLength(c.in.data() + done);
      if (length > kMaxMessage) return;  // not our framing, or an item we refuse to read
      if (c.in.size() - done < kRequestHeader + length) break;
      const bool text = Answer(c, std::string_view(c.in).substr(done + kRequestHeader, length));
      done += kRequestHeader + length;
      if (!SendAnswer(c, text)) return;
      pausePending = idle_ != nullptr;
    }
    if (done > 0) due = {};
    c.in.erase(0, done);
    done = 0;
    std::optional<std::chrono::milliseconds> quiet;
    if (pausePending) quiet = kIdleAfter;
    if (!c.in.empty()) {
      const auto left = TimeLeft(due, frameLimit_);
      if (left <= std::chrono::milliseconds::zero()) return;
      if (!quiet || left < *quiet) quiet = left;
    }
    const Waited waited = WaitSocket(c.fd, &spinner, c.stop, quiet);
    if (waited == Waited::kQuiet) {
      if (pausePending && (due == Clock::time_point{} || Clock::now() < due)) {
        pausePending = false;
        Paused(c);
      }
      continue;
    }
    if (waited == Waited::kEnd) return;
    size_t descriptors = 0;
    const ssize_t n = ReceiveClosingDescriptors(c.fd, buffer, sizeof buffer, &descriptors, nullptr);
    if (n == 0 || descriptors != 0) return;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return;
    }
    c.in.append(buffer, static_cast<size_t>(n));
  }
}

// Sends the header and the answer's text; waits for room in the socket when it is full, for the
// frame limit at most from the first wait: a client that does not take its answer has hung. False
// when the conversation must end.
bool DdeServer::SendAnswer(Conversation& c, bool text) {
  char header[kAnswerHeader];
  header[0] = static_cast<char>(text ? kAnswerText : kAnswerNothing);
  PutLength(header + 1, static_cast<uint32_t>(c.answer.size()));
  size_t sent = 0;
  const size_t total = kAnswerHeader + c.answer.size();
  Clock::time_point due{};  // zero until the first wait
  while (sent < total) {
    iovec parts[2];
    int count = 0;
    if (sent < kAnswerHeader) parts[count++] = {header + sent, kAnswerHeader - sent};
    const size_t textSent = sent > kAnswerHeader ? sent - kAnswerHeader : 0;
    if (textSent < c.answer.size()) parts[count++] = {c.answer.data() + textSent, c.answer.size() - textSent};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    const ssize_t n = sendmsg(c.fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = TimeLeft(due, frameLimit_);
      if (left <= std::chrono::milliseconds::zero() || WaitSocket(c.fd, nullptr, c.stop, left) != Waited::kReady)
        return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace dde
