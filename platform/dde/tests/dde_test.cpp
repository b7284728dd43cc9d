// The conversation over its socket and through shared memory: framing, limits, lost and silent
// servers, hostile peers, the start-and-retry of the open, and who may connect.
#include <gtest/gtest.h>
#include <cerrno>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "TDdeClientConv.h"
#include "dde_server.h"
#include "transport.h"

namespace {

using namespace std::chrono_literals;
using dde::ConversationId;
using dde::DdeServer;
using dde::TDdeClientConv;
using Clock = std::chrono::steady_clock;

constexpr size_t kMiB = size_t{1} << 20;

// Every test runs with its own socket folder; started programs inherit it.
class SocketFolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/dde-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

 private:
  std::string folder_;
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SocketFolderEnvironment);

// A server on its own thread, answering through a handler the test gives; `setup` is applied
// before it runs.
class ServerThread {
 public:
  template <typename Handler>
  ServerThread(std::string service, Handler handler, const std::function<void(DdeServer&)>& setup = nullptr)
      : server_(std::move(service), "DATA", std::function(std::move(handler)), [this](ConversationId id) {
          std::lock_guard lock(mutex_);
          closed_.push_back(id);
        }) {
    if (setup) setup(server_);
    std::string error;
    listening_ = server_.Listen(&error);
    EXPECT_TRUE(listening_) << error;
    if (listening_) thread_ = std::thread([this] { server_.Run(); });
  }
  ~ServerThread() { Stop(); }
  void Stop() {
    server_.Stop();
    if (thread_.joinable()) thread_.join();
  }
  std::vector<ConversationId> Closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  DdeServer& server() { return server_; }

 private:
  std::mutex mutex_;
  std::vector<ConversationId> closed_;
  DdeServer server_;
  bool listening_ = false;
  std::thread thread_;
};

std::optional<std::string> Echo(ConversationId, const std::string& item) {
  if (item == "nothing") return std::nullopt;
  if (item == "huge") return std::string(kMiB + 1, 'x');
  return item;
}

bool Open(TDdeClientConv& conv, const std::string& service, const std::string& topic = "DATA") {
  conv.SetLink(service, topic);
  return conv.OpenLink();
}

// A request frame, and the first message of a conversation over the socket alone.
std::string Frame(const std::string& item) {
  std::string frame(4, '\0');
  dde::transport::PutLength(frame.data(), static_cast<uint32_t>(item.size()));
  return frame + item;
}
std::string Hello() {
  std::string hello(4, '\0');
  dde::transport::PutLength(hello.data(), dde::transport::kSocketHello);
  return hello;
}

// A raw connection, for what the client class never sends.
int RawConnect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Waits for a condition that must come true; the limit only ends a test that fails, so it is
// generous enough for a machine busy with other work.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(DdeConversation, TextsRoundTripWholeAndNothingDiffersFromEmpty) {
  ServerThread server("ECHO", Echo);
  TDdeClientConv conv;
  ASSERT_TRUE(Open(conv, "ECHO"));
  const std::string binary("a\0b\xff\x80[x]\"", 9);
  for (const std::string& item : {std::string(), std::string("[READ(1,CITY)]"), binary, std::string(kMiB, 'q')})
    EXPECT_EQ(conv.RequestData(item), item) << item.size();
  EXPECT_EQ(conv.RequestData("nothing"), std::nullopt);
  EXPECT_TRUE(conv.IsOpen()) << "an answer of nothing keeps the conversation";
  EXPECT_EQ(conv.RequestData(""), std::string());
}

TEST(DdeConversation, ItemsAndAnswersOverOneMebibyteAreRefused) {
  ServerThread server("ECHO", Echo);
  TDdeClientConv conv;
  ASSERT_TRUE(Open(conv, "ECHO"));
  EXPECT_EQ(conv.RequestData("huge"), std::nullopt);
  EXPECT_EQ(conv.RequestData("after"), "after") << "a refused answer leaves the conversation usable";
  EXPECT_EQ(conv.RequestData(std::string(kMiB + 1, 'x')), std::nullopt);
  EXPECT_EQ(conv.RequestData("after"), std::nullopt) << "an item that cannot be sent ends the conversation";
  ASSERT_TRUE(Open(conv, "ECHO"));
  EXPECT_EQ(conv.RequestData("again"), "again");

  // A peer that announces a longer item is not our client: the server ends the conversation.
  const int fd = RawConnect(server.server().Path());
  ASSERT_GE(fd, 0);
  char header[4];
  dde::transport::PutLength(header, static_cast<uint32_t>(kMiB + 1));
  ASSERT_EQ(send(fd, (Hello() + std::string(header, 4)).data(), 8, 0), 8);
  char byte;
  EXPECT_EQ(recv(fd, &byte, 1, 0), 0);
  close(fd);
}

// A server that writes canned bytes in reply to the first request: the client takes only a
// well-formed single answer, and anything else drops the conversation.
TEST(DdeConversation, MalformedAnswersGiveNothingAndDropTheConversation) {
  const std::pair<std::string, const char*> cases[] = {
      {std::string("\x02\0\0\0\0", 5), "unknown kind"},
      {std::string("\x00\x03\0\0\0abc", 8), "nothing with a length"},
      {std::string("\x01\x01\0\x10\0", 5), "longer than 1 MiB"},
      {std::string("\x01\x02\0\0\0ok\x01\0\0\0\0", 12), "two answers"},
      {std::string("\x01\x05\0\0\0ab", 7), "cut short"},
  };
  ASSERT_TRUE(dde::transport::EnsureSocketFolder(nullptr));
  const std::string path = dde::SocketPath("RAW", "DATA");
  for (const auto& [reply, what] : cases) {
    unlink(path.c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    std::thread server([&, listener] {
      const int fd = accept(listener, nullptr, nullptr);
      char request[64];
      if (recv(fd, request, sizeof request, 0) > 0) send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      shutdown(fd, SHUT_WR);  // a cut-short answer ends here instead of waiting for the time-out
      char rest;
      while (recv(fd, &rest, 1, 0) > 0) {
      }
      close(fd);
    });
    TDdeClientConv conv;
    ASSERT_TRUE(Open(conv, "RAW"));
    EXPECT_EQ(conv.RequestData("x"), std::nullopt) << what;
    EXPECT_FALSE(conv.IsOpen()) << what;
    server.join();
    close(listener);
  }
}

TEST(DdeConversation, OperationsOnTheLink) {
  ServerThread server("ECHO", Echo);
  TDdeClientConv conv;
  EXPECT_EQ(conv.RequestData("x"), std::nullopt) << "not open";
  conv.SetLink("", "");
  EXPECT_FALSE(conv.OpenLink()) << "service and topic both empty";
  ASSERT_TRUE(Open(conv, "ECHO"));
  EXPECT_FALSE(conv.OpenLink()) << "already open";
  EXPECT_TRUE(conv.IsOpen());
  EXPECT_TRUE(conv.SetLink("ECHO", "DATA"));
  EXPECT_FALSE(conv.IsOpen()) << "setting the link closes it";
  EXPECT_TRUE(conv.OpenLink());
  conv.CloseLink();
  conv.CloseLink();
  EXPECT_EQ(conv.RequestData("x"), std::nullopt);
  conv.SetLink("../ECHO", "DATA");
  EXPECT_FALSE(conv.OpenLink()) << "a service never names a path";
}

TEST(DdeConversation, SeveralConversationsAtOnceEachEndingOnce) {
  ServerThread server("ECHO", [](ConversationId id, const std::string& item) -> std::optional<std::string> {
    return item + "@" + std::to_string(id);
  });
  TDdeClientConv a, b;
  ASSERT_TRUE(Open(a, "ECHO"));
  ASSERT_TRUE(Open(b, "ECHO"));
  const auto fromA = a.RequestData("a");
  const auto fromB = b.RequestData("b");
  ASSERT_TRUE(fromA && fromB);
  EXPECT_NE(fromA->substr(2), fromB->substr(2)) << "each connection is its own conversation";
  EXPECT_EQ(a.RequestData("a2"), "a2@" + fromA->substr(2));
  a.CloseLink();
  ASSERT_TRUE(WaitFor([&] { return server.Closed().size() == 1; }));
  EXPECT_EQ(std::to_string(server.Closed()[0]), fromA->substr(2));
  EXPECT_EQ(b.RequestData("b2"), "b2@" + fromB->substr(2));
  server.Stop();
  EXPECT_EQ(server.Closed().size(), 2u) << "stopping ends the open conversations";
}

TEST(DdeConversation, SilentServerGivesNothingAfterTheTimeOutThenAFreshConversationWorks) {
  std::atomic<bool> release{false};
  ServerThread server("SLOW", [&](ConversationId, const std::string& item) -> std::optional<std::string> {
    if (item == "hang") {
      while (!release) std::this_thread::sleep_for(1ms);
      return "late";
    }
    return item;
  });
  TDdeClientConv conv;
  conv.RequestTimeout = 150ms;
  ASSERT_TRUE(Open(conv, "SLOW"));
  const auto start = Clock::now();
  EXPECT_EQ(conv.RequestData("hang"), std::nullopt);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 150ms);
  EXPECT_LT(waited, TDdeClientConv::kDefaultTimeout) << "the time-out set, not the default";
  EXPECT_FALSE(conv.IsOpen()) << "a timed-out conversation is dropped";
  EXPECT_EQ(conv.RequestData("next"), std::nullopt);

  release = true;
  conv.RequestTimeout = TDdeClientConv::kDefaultTimeout;
  ASSERT_TRUE(conv.OpenLink());
  EXPECT_EQ(conv.RequestData("next"), "next") << "the late answer is never read as this one";
}

// Runs the test server as a separate process, as brimapp would run.
pid_t Spawn(const std::string& topic) {
  const std::string program = std::string(TEST_SERVER_DIR) + "/dde_test_server";
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), topic.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Opens a conversation with the server Spawn started, once it listens.
bool OpenSpawned(TDdeClientConv& conv, const std::string& topic) {
  conv.SetLink("dde_test_server", topic);
  conv.ServiceApplication = "/nonexistent/program";  // wait for the spawned server only
  const bool opened = WaitFor([&] { return conv.OpenLink(); });
  conv.ServiceApplication.clear();
  return opened;
}

TEST(DdeConversation, ServerThatDiesMidConversationGivesNothing) {
  const pid_t pid = Spawn("DIES");
  TDdeClientConv conv;
  ASSERT_TRUE(OpenSpawned(conv, "DIES"));
  EXPECT_EQ(conv.RequestData("ping"), "pong");
  EXPECT_EQ(conv.RequestData("exit"), std::nullopt);
  EXPECT_FALSE(conv.IsOpen());
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
  // Nothing answers now, so the open runs "<service> <topic>", which serves again.
  ASSERT_TRUE(conv.OpenLink());
  EXPECT_EQ(conv.RequestData("ping"), "pong");
  conv.RequestData("exit");
}

TEST(DdeConversation, OpenStartsTheNamedProgramOnceAndConnects) {
  struct Case {
    std::string application, topic;
  };
  // A named program is started alone; without one the command line is "<service> <topic>".
  for (const Case& c : {Case{"dde_test_server", "DATA"}, Case{"", "SECOND"}}) {
    TDdeClientConv conv;
    conv.ServiceApplication = c.application;
    ASSERT_TRUE(Open(conv, "dde_test_server", c.topic)) << c.topic;
    EXPECT_EQ(conv.RequestData("ping"), "pong");
    EXPECT_TRUE(std::filesystem::exists(dde::SocketPath("dde_test_server", c.topic)));
    conv.RequestData("exit");
  }
}

TEST(DdeConversation, OpenFailsWithoutRetryWhenTheProgramCannotBeStarted) {
  TDdeClientConv conv;
  conv.ServiceApplication = "no-such-server-program";
  const auto start = Clock::now();
  EXPECT_FALSE(Open(conv, "NOBODY"));
  EXPECT_LT(Clock::now() - start, conv.StartWait) << "no wait for a program that never started";
  EXPECT_NE(conv.OpenError().find("no-such-server-program"), std::string::npos) << conv.OpenError();
}

TEST(DdeServerListen, RefusesASecondLiveServerAndReplacesAStaleSocket) {
  {
    ServerThread first("ONCE", Echo);
    DdeServer second("ONCE", "DATA", Echo, nullptr);
    std::string error;
    EXPECT_FALSE(second.Listen(&error));
    EXPECT_NE(error.find("another server"), std::string::npos) << error;
  }
  // A socket file left behind without a server does not stop the next one.
  const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, dde::SocketPath("ONCE", "DATA").c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(stale);
  ServerThread again("ONCE", Echo);
  TDdeClientConv conv;
  ASSERT_TRUE(Open(conv, "ONCE"));
  EXPECT_EQ(conv.RequestData("ok"), "ok");
}

TEST(DdeServerListen, SocketFolderIsPrivateToItsOwner) {
  const std::string folder = dde::transport::SocketFolder();
  ASSERT_TRUE(dde::transport::EnsureSocketFolder(nullptr));
  chmod(folder.c_str(), 0755);
  ASSERT_TRUE(dde::transport::EnsureSocketFolder(nullptr));
  struct stat st{};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder open to others is closed again";

  if (geteuid() != 0) GTEST_SKIP() << "handing the folder to another user needs root";
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  DdeServer server("OWNED", "DATA", Echo, nullptr);
  std::string error;
  EXPECT_FALSE(server.Listen(&error));
  EXPECT_NE(error.find("another user"), std::string::npos) << error;
  ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
}

// The folder and socket modes keep other users out; beneath them the server checks each peer.
// The test opens both modes and connects as another user, which only root can arrange.
TEST(DdeServerListen, PeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "connecting as another user needs root";
  ServerThread server("PRIVATE", Echo);
  const std::string path = server.server().Path();
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  chmod(runtime.c_str(), 0755);
  chmod(dde::transport::SocketFolder().c_str(), 0755);
  chmod(path.c_str(), 0666);
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const int fd = RawConnect(path);
    if (fd < 0) _exit(3);
    const std::string request = Hello() + Frame("hi");
    [[maybe_unused]] ssize_t w = send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char byte;
    _exit(recv(fd, &byte, 1, 0) <= 0 ? 0 : 1);  // 0: closed without an answer
  }
  int status = 0;
  waitpid(pid, &status, 0);
  chmod(runtime.c_str(), 0700);
  chmod(dde::transport::SocketFolder().c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  TDdeClientConv conv;
  ASSERT_TRUE(Open(conv, "PRIVATE"));
  EXPECT_EQ(conv.RequestData("mine"), "mine");
}

// Every answer is the same whether the conversation shares memory with the server or not, and
// conversations of both kinds are served side by side.
TEST(DdeConversation, SharedMemoryAndSocketConversationsAnswerAlike) {
  ServerThread server("ECHO", Echo);
  TDdeClientConv shared, plain;
  ASSERT_TRUE(Open(shared, "ECHO"));
  dde::transport::SetSharingMemory(false);
  const bool plainOpened = Open(plain, "ECHO");
  dde::transport::SetSharingMemory(true);
  ASSERT_TRUE(plainOpened);
  EXPECT_TRUE(shared.SharesMemory());
  EXPECT_FALSE(plain.SharesMemory()) << "a client that cannot share memory keeps to the socket";
  const std::string binary("a\0b\xff\x80", 5);
  for (TDdeClientConv* conv : {&shared, &plain}) {
    for (const std::string& item : {std::string(), binary, std::string(kMiB, 'q')})
      EXPECT_EQ(conv->RequestData(item), item) << item.size();
    EXPECT_EQ(conv->RequestData("nothing"), std::nullopt);
    EXPECT_EQ(conv->RequestData("huge"), std::nullopt) << "an answer over 1 MiB is refused";
    EXPECT_TRUE(conv->IsOpen());
  }
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(shared.RequestData("s" + std::to_string(i)), "s" + std::to_string(i));
    ASSERT_EQ(plain.RequestData("p" + std::to_string(i)), "p" + std::to_string(i));
  }
}

// A conversation that pauses after an answer is told so on its own thread, over shared memory and
// over the socket alike: never before its first answer, never while a request is answered, at
// most once between two requests, and always once the client is quiet after its last answer.
// How many pauses a burst of requests makes is the scheduler's affair (a client kept off the
// processor between two requests has paused as truly as one that waits), so the server's side
// records, for each pause told, how far the conversation had got, and the test checks that.
TEST(DdeConversation, APauseAfterAnAnswerIsToldOnceOnTheConversationsThread) {
  struct Progress {
    size_t begun = 0, answered = 0;  // requests
    std::thread::id thread;          // the handler's
  };
  struct Pause {
    size_t begun, answered;
    bool onHandlerThread;
  };
  std::mutex mutex;
  std::map<ConversationId, Progress> progress;
  std::map<ConversationId, std::vector<Pause>> pauses;
  ServerThread server(
      "PAUSE",
      [&](ConversationId id, const std::string&) -> std::optional<std::string> {
        {
          std::lock_guard lock(mutex);
          ++progress[id].begun;
          progress[id].thread = std::this_thread::get_id();
        }
        std::this_thread::sleep_for(1ms);  // room for a pause told from elsewhere to fall inside
        std::lock_guard lock(mutex);
        ++progress[id].answered;
        return std::to_string(id);
      },
      [&](DdeServer& s) {
        s.SetIdle([&](ConversationId id) {
          std::lock_guard lock(mutex);
          const Progress& p = progress[id];
          pauses[id].push_back({p.begun, p.answered, p.thread == std::this_thread::get_id()});
        });
      });
  auto told = [&](ConversationId id) {
    std::lock_guard lock(mutex);
    return pauses[id];
  };
  for (const bool share : {true, false}) {
    SCOPED_TRACE(share ? "shared memory" : "socket");
    dde::transport::SetSharingMemory(share);
    TDdeClientConv conv;
    const bool opened = Open(conv, "PAUSE");
    dde::transport::SetSharingMemory(true);
    ASSERT_TRUE(opened);
    ASSERT_EQ(conv.SharesMemory(), share);
    // Quiet spells give a wrong pause the chance to be told: before the first request, and after
    // the pause that follows each burst.
    std::this_thread::sleep_for(DdeServer::kIdleAfter * 4);
    const std::optional<std::string> first = conv.RequestData("r");
    ASSERT_TRUE(first);
    const ConversationId id = std::stoull(*first);
    size_t sent = 1;
    for (int burst = 0; burst < 2; ++burst) {
      for (; sent < 20 * (burst + 1u); ++sent) ASSERT_EQ(conv.RequestData("r"), first);
      EXPECT_TRUE(WaitFor([&] {
        const auto p = told(id);
        return !p.empty() && p.back().answered == sent;
      })) << "no pause told after answer " << sent;
      std::this_thread::sleep_for(DdeServer::kIdleAfter * 4);
    }
    const std::vector<Pause> p = told(id);
    ASSERT_FALSE(p.empty());
    for (size_t i = 0; i < p.size(); ++i) {
      EXPECT_GE(p[i].answered, 1u) << "pause " << i << " told before the first answer";
      EXPECT_EQ(p[i].begun, p[i].answered) << "pause " << i << " told while a request was answered";
      EXPECT_TRUE(p[i].onHandlerThread) << "pause " << i << " told on another thread";
      if (i > 0) {
        EXPECT_GT(p[i].answered, p[i - 1].answered) << "pause " << i << " told twice without a request";
      }
    }
    EXPECT_EQ(p.back().answered, sent) << "the last pause follows the last answer";
  }
}

// A client that writes what no client of ours writes into the shared region loses its own
// conversation; the server and its other conversations go on.
TEST(DdeConversation, HostileWritesIntoTheSharedRegionEndOnlyThatConversation) {
  struct Case {
    uint32_t sequence, length;
    const char* what;
  };
  const Case cases[] = {
      {1, 0xFFFFFFFFu, "length far past the limit"},
      {1, static_cast<uint32_t>(kMiB + 1), "length one past the limit"},
      {5, 3, "sequence number skipping ahead"},
  };
  std::atomic<int> served{0};
  ServerThread server("ECHO", [&](ConversationId id, const std::string& item) {
    ++served;
    return Echo(id, item);
  });
  TDdeClientConv good;
  ASSERT_TRUE(Open(good, "ECHO"));
  ASSERT_TRUE(good.SharesMemory());
  for (const Case& c : cases) {
    const int fd = RawConnect(server.server().Path());
    ASSERT_GE(fd, 0);
    const int regionFd = dde::transport::CreateSharedRegion();
    ASSERT_GE(regionFd, 0);
    dde::transport::SharedRegion* region = dde::transport::MapSharedRegion(regionFd);
    ASSERT_NE(region, nullptr);
    ASSERT_TRUE(dde::transport::SendSharedOffer(fd, regionFd));
    close(regionFd);
    const size_t closedBefore = server.Closed().size();
    const int servedBefore = served;
    region->requestLength = c.length;
    dde::transport::Post(region->requestSeq, c.sequence, region->serverWaiting, fd);
    // The end of the stream, or a reset when the server closed with the wake-up byte unread.
    char byte;
    const ssize_t got = recv(fd, &byte, 1, 0);
    EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET)) << c.what << ": the server ends the conversation";
    EXPECT_TRUE(WaitFor([&] { return server.Closed().size() == closedBefore + 1; })) << c.what;
    EXPECT_EQ(served, servedBefore) << c.what << ": nothing reaches the handler";
    EXPECT_EQ(region->answerSeq, 0u) << c.what;
    dde::transport::UnmapSharedRegion(region);
    close(fd);
    EXPECT_EQ(good.RequestData("still here"), "still here") << c.what;
  }
}

// A region that is not a sealed memory file of the right size is refused with its conversation.
TEST(DdeConversation, OfferedRegionThatCouldShrinkIsRefused) {
  ServerThread server("ECHO", Echo);
  const int fd = RawConnect(server.server().Path());
  ASSERT_GE(fd, 0);
  const int unsealed = memfd_create("unsealed", MFD_CLOEXEC);
  ASSERT_EQ(ftruncate(unsealed, sizeof(dde::transport::SharedRegion)), 0);
  EXPECT_EQ(dde::transport::MapSharedRegion(unsealed), nullptr);
  ASSERT_TRUE(dde::transport::SendSharedOffer(fd, unsealed));
  close(unsealed);
  char byte;
  EXPECT_EQ(recv(fd, &byte, 1, 0), 0);
  close(fd);
}

// A server killed in the middle of a request is noticed through the socket at once, not after
// the time-out; a server that hangs gives nothing after the time-out, and its late answer is
// never read.
TEST(DdeConversation, SharedMemoryNoticesAKilledServerAtOnceAndTimesOutAHungOne) {
  const pid_t pid = Spawn("KILLED");
  TDdeClientConv conv;
  ASSERT_TRUE(OpenSpawned(conv, "KILLED"));
  ASSERT_TRUE(conv.SharesMemory());
  EXPECT_EQ(conv.RequestData("ping"), "pong");
  std::thread killer([pid] {
    std::this_thread::sleep_for(100ms);
    kill(pid, SIGKILL);
  });
  auto start = Clock::now();
  EXPECT_EQ(conv.RequestData("hang"), std::nullopt);
  EXPECT_LT(Clock::now() - start, conv.RequestTimeout) << "noticed before the time-out";
  EXPECT_FALSE(conv.IsOpen());
  killer.join();
  waitpid(pid, nullptr, 0);

  const pid_t hung = Spawn("HUNG");
  ASSERT_TRUE(OpenSpawned(conv, "HUNG"));
  ASSERT_TRUE(conv.SharesMemory());
  conv.RequestTimeout = 300ms;
  start = Clock::now();
  EXPECT_EQ(conv.RequestData("hang"), std::nullopt);
  EXPECT_GE(Clock::now() - start, 300ms);
  EXPECT_LT(Clock::now() - start, TDdeClientConv::kDefaultTimeout) << "the time-out set, not the default";
  EXPECT_FALSE(conv.IsOpen());
  kill(hung, SIGKILL);
  waitpid(hung, nullptr, 0);
}

size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Sends bytes with `count` fresh memory files attached (closed here once sent). The send fails
// once the server has ended the conversation.
void SendWithDescriptors(int fd, const std::string& bytes, int count) {
  std::vector<int> files;
  for (int i = 0; i < count; ++i) files.push_back(dde::transport::CreateSharedRegion());
  iovec iov{const_cast<char*>(bytes.data()), bytes.size()};
  std::vector<char> control(CMSG_SPACE(sizeof(int) * files.size()));
  msghdr message{};
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  if (count > 0) {
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * files.size());
    std::memcpy(CMSG_DATA(header), files.data(), sizeof(int) * files.size());
  }
  [[maybe_unused]] ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
  for (int f : files) close(f);
}

// Every descriptor that comes with a message is closed unless it becomes the conversation's
// region: none stays open in the server once the conversation has ended.
TEST(DdeConversation, DescriptorsThatComeWithAnythingButACleanOfferAreClosed) {
  ServerThread server("ECHO", Echo);
  char offer[4];
  dde::transport::PutLength(offer, dde::transport::kSharedOffer);
  const std::string offerBytes(offer, 4);
  const std::string request = Frame("hi");
  struct Step {
    std::string bytes;
    int descriptors;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a memory file with an ordinary request", {{request, 1}}},
      {"an offer with two descriptors", {{offerBytes, 2}}},
      {"an offer split in two", {{offerBytes.substr(0, 2), 1}, {offerBytes.substr(2), 1}}},
      {"an offer with extra bytes", {{offerBytes + "xx", 1}}},
      {"a memory file with the hello", {{Hello(), 1}}},
      {"a descriptor with a later request", {{Hello() + request, 0}, {request, 1}, {request, 3}}},
      {"a descriptor with a later wake-up call", {{offerBytes, 1}, {std::string(1, '\0'), 1}, {std::string(1, '\0'), 2}}},
  };
  for (const Case& c : cases) {
    const size_t before = OpenDescriptors();
    const size_t closedBefore = server.Closed().size();
    const int fd = RawConnect(server.server().Path());
    ASSERT_GE(fd, 0);
    for (const Step& step : c.steps) {
      SendWithDescriptors(fd, step.bytes, step.descriptors);
      std::this_thread::sleep_for(20ms);  // each step its own read
    }
    close(fd);
    ASSERT_TRUE(WaitFor([&] { return server.Closed().size() == closedBefore + 1; })) << c.what;
    EXPECT_TRUE(WaitFor([&] { return OpenDescriptors() <= before; })) << c.what << ": " << OpenDescriptors() - before;
  }
  TDdeClientConv conv;
  ASSERT_TRUE(Open(conv, "ECHO"));
  EXPECT_EQ(conv.RequestData("still"), "still");
}

// A connection beyond the limit is told why and closed; the client learns it at its first
// request, over either kind of conversation, and a connection is served again once one ends.
TEST(DdeConversation, ConnectionBeyondTheLimitLearnsWhy) {
  ServerThread server("ECHO", Echo);
  std::vector<std::unique_ptr<TDdeClientConv>> served;
  for (size_t i = 0; i < DdeServer::kMaxConversations; ++i) {
    served.push_back(std::make_unique<TDdeClientConv>());
    ASSERT_TRUE(Open(*served.back(), "ECHO"));
    ASSERT_EQ(served.back()->RequestData("x"), "x") << i;
    EXPECT_EQ(served.back()->LinkError(), "");
  }
  for (const bool shared : {true, false}) {
    dde::transport::SetSharingMemory(shared);
    TDdeClientConv refused;
    const bool opened = Open(refused, "ECHO");
    dde::transport::SetSharingMemory(true);
    ASSERT_TRUE(opened);
    const auto start = Clock::now();
    EXPECT_EQ(refused.RequestData("x"), std::nullopt);
    EXPECT_LT(Clock::now() - start, refused.RequestTimeout) << "told at once, not after the time-out";
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_EQ(refused.LinkError(), DdeServer::kBusyText) << shared;
  }
  served.pop_back();
  TDdeClientConv next;
  EXPECT_TRUE(WaitFor([&] { return (next.IsOpen() || Open(next, "ECHO")) && next.RequestData("y") == "y"; }));
  EXPECT_EQ(next.LinkError(), "");
}

// Whether the server has closed fd: what it still sends is read away to the end of the stream,
// or to a reset when the server closed with bytes of ours unread. False when neither comes within
// the socket's receive time-out.
bool ClosedByServer(int fd) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    return n == 0 || errno == ECONNRESET;
  }
}

// A conversation opens with a shared offer or a hello, which may come in parts; any other first
// message ends it at once, without an answer.
TEST(DdeConversation, AConversationOpensWithAnOfferOrAHello) {
  // A limit far beyond the receive time-out: no conversation here ends for want of time.
  ServerThread server("FIRST", Echo, [](DdeServer& s) { s.SetFrameLimit(60s); });
  std::string offer(4, '\0');
  dde::transport::PutLength(offer.data(), dde::transport::kSharedOffer);
  const std::string answer("\x01\x02\0\0\0hi", 7);
  struct Case {
    const char* what;
    std::vector<std::string> sends;
    bool answered;
  };
  const Case cases[] = {
      {"a hello in parts", {Hello().substr(0, 1), Hello().substr(1) + Frame("hi")}, true},
      {"a hello with part of a request", {Hello() + Frame("hi").substr(0, 3), Frame("hi").substr(3)}, true},
      {"a request without a hello", {Frame("hi")}, false},
      {"an offer without its region", {offer + Frame("hi")}, false},
      {"a second hello", {Hello() + Hello() + Frame("hi")}, false},
  };
  for (const Case& c : cases) {
    const int fd = RawConnect(server.server().Path());
    ASSERT_GE(fd, 0);
    for (const std::string& bytes : c.sends) {
      ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())) << c.what;
      std::this_thread::sleep_for(20ms);  // each part its own read
    }
    if (c.answered) {
      std::string got(answer.size(), '\0');
      EXPECT_EQ(recv(fd, got.data(), got.size(), MSG_WAITALL), static_cast<ssize_t>(got.size())) << c.what;
      EXPECT_EQ(got, answer) << c.what;
    } else {
      EXPECT_TRUE(ClosedByServer(fd)) << c.what;
    }
    close(fd);
  }
}

// Every connection holds a place from its accept. One that stalls before its first message is
// whole, in the middle of a request, or with its answer untaken, is closed after the frame limit
// and frees its place; links that are only quiet, before their first request or between two,
// keep theirs.
TEST(DdeConversation, StalledConnectionsAreClosedAndFreeTheirPlacesWhileQuietLinksStay) {
  constexpr auto kLimit = 1000ms;
  ServerThread server("STALL", Echo, [&](DdeServer& s) { s.SetFrameLimit(kLimit); });
  TDdeClientConv shared, plain, between;
  ASSERT_TRUE(Open(shared, "STALL"));
  ASSERT_TRUE(shared.SharesMemory());
  dde::transport::SetSharingMemory(false);
  const bool opened = Open(plain, "STALL") && Open(between, "STALL");
  dde::transport::SetSharingMemory(true);
  ASSERT_TRUE(opened);
  ASSERT_EQ(between.RequestData("first"), "first");

  struct Case {
    const char* what;
    std::string first;   // sent at once
    std::string answer;  // then awaited, when not empty
    std::string then;    // then sent
  };
  const std::string hi = Hello() + Frame("hi");
  const std::string answer("\x01\x02\0\0\0hi", 7);
  const std::string ten = Frame("0123456789");
  const Case cases[] = {
      {"nothing sent", "", "", ""},
      {"two bytes of the first message", Hello().substr(0, 2), "", ""},
      {"a first request's header alone", Hello() + ten.substr(0, 4), "", ""},
      {"a first request cut short", Hello() + ten.substr(0, 9), "", ""},
      {"two bytes of a later request's header", hi, answer, ten.substr(0, 2)},
      {"a later request cut short", hi, answer, ten.substr(0, 9)},
      {"an answer left untaken", Hello() + Frame(std::string(kMiB, 'a')), "", ""},
  };
  constexpr size_t kCases = std::size(cases);
  const size_t stalledCount = DdeServer::kMaxConversations - 3;
  std::vector<int> stalled;
  const auto start = Clock::now();
  for (size_t i = 0; i < stalledCount; ++i) {
    const Case& c = cases[i % kCases];
    const int fd = RawConnect(server.server().Path());
    ASSERT_GE(fd, 0);
    stalled.push_back(fd);
    const timeval wait{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ASSERT_EQ(send(fd, c.first.data(), c.first.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.first.size())) << c.what;
    if (!c.answer.empty()) {
      std::string got(c.answer.size(), '\0');
      ASSERT_EQ(recv(fd, got.data(), got.size(), MSG_WAITALL), static_cast<ssize_t>(got.size())) << c.what;
      ASSERT_EQ(got, c.answer) << c.what;
    }
    ASSERT_EQ(send(fd, c.then.data(), c.then.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.then.size())) << c.what;
  }
  // Every place is taken now, unless the machine was so slow that the stalled ones have gone.
  TDdeClientConv refused;
  ASSERT_TRUE(Open(refused, "STALL"));
  const auto refusedAnswer = refused.RequestData("x");
  if (Clock::now() - start < kLimit / 2) {
    EXPECT_EQ(refusedAnswer, std::nullopt);
    EXPECT_EQ(refused.LinkError(), DdeServer::kBusyText);
  }

  // Reading before the server has ended them all would take the untaken answer.
  EXPECT_TRUE(WaitFor([&] { return server.Closed().size() == stalledCount; }, 10s));
  for (size_t i = 0; i < stalled.size(); ++i) {
    EXPECT_TRUE(ClosedByServer(stalled[i])) << cases[i % kCases].what;
    close(stalled[i]);
  }
  TDdeClientConv next;
  EXPECT_TRUE(WaitFor([&] { return (next.IsOpen() || Open(next, "STALL")) && next.RequestData("y") == "y"; }, 10s));
  // Each quiet link has waited longer than the limit by now.
  EXPECT_GE(Clock::now() - start, kLimit);
  EXPECT_EQ(shared.RequestData("shared"), "shared");
  EXPECT_EQ(plain.RequestData("plain"), "plain");
  EXPECT_EQ(between.RequestData("between"), "between");
}

// A request that takes long holds up its own conversation only, over either kind, even while
// such requests hold every turn to work that the server gives out (one for two processors): the
// quick conversation is answered while every slow request is still held in its handler.
TEST(DdeConversation, ASlowRequestHoldsUpNoOtherConversation) {
  const size_t slowCount = std::min<size_t>(std::max(2u, std::thread::hardware_concurrency() / 2 + 1), 12);
  std::atomic<size_t> slowStarted{0};
  std::atomic<bool> release{false};
  ServerThread server("SLOW", [&](ConversationId id, const std::string& item) -> std::optional<std::string> {
    if (item != "slow") return Echo(id, item);
    ++slowStarted;
    while (!release) std::this_thread::sleep_for(1ms);
    return item;
  });
  for (const bool shared : {true, false}) {
    dde::transport::SetSharingMemory(shared);
    std::vector<TDdeClientConv> slow(slowCount);
    TDdeClientConv quick;
    bool opened = Open(quick, "SLOW");
    for (TDdeClientConv& conv : slow) {
      opened = opened && Open(conv, "SLOW");
      conv.RequestTimeout = 60s;  // held until the quick requests are done, however long they take
    }
    dde::transport::SetSharingMemory(true);
    ASSERT_TRUE(opened);
    // Each slow conversation first works quickly for a while, so that it holds a turn.
    for (TDdeClientConv& conv : slow)
      for (int n = 0; n < 100; ++n) ASSERT_EQ(conv.RequestData("warm"), "warm");
    slowStarted = 0;
    release = false;
    std::atomic<size_t> slowAnswered{0};
    std::vector<std::thread> waiting;
    for (TDdeClientConv& conv : slow)
      waiting.emplace_back([&] {
        EXPECT_EQ(conv.RequestData("slow"), "slow");
        ++slowAnswered;
      });
    ASSERT_TRUE(WaitFor([&] { return slowStarted.load() == slowCount; }));
    for (int n = 0; n < 10; ++n) EXPECT_EQ(quick.RequestData("quick"), "quick") << shared;
    EXPECT_EQ(slowAnswered, 0u) << shared;
    release = true;
    for (std::thread& t : waiting) t.join();
  }
}

// The first `count` processors this thread may run on.
std::vector<int> AllowedProcessors(size_t count) {
  cpu_set_t allowed;
  std::vector<int> found;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return found;
  for (int cpu = 0; cpu < CPU_SETSIZE && found.size() < count; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) found.push_back(cpu);
  return found;
}

bool RunOnlyOn(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

cpu_set_t Affinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  return set;
}

TEST(DdeTransport, AThreadMovedToAnotherProcessorMayStillRunWhereItCouldBefore) {
  const std::vector<int> two = AllowedProcessors(2);
  if (two.size() < 2) GTEST_SKIP() << "one processor";
  std::thread([&] {
    // Allowed two processors, the thread may also be moved by the scheduler between any two of its
    // instructions: an attempt that is not seen on the first processor just before the move and
    // on the other just after it is made again. The allowed set is given back every time.
    bool moved = false;
    for (int attempt = 0; attempt < 100 && !moved; ++attempt) {
      ASSERT_TRUE(RunOnlyOn({two[0]}));
      ASSERT_TRUE(RunOnlyOn(two));
      const int from = sched_getcpu();
      const cpu_set_t before = Affinity();
      ASSERT_TRUE(dde::transport::MoveToAnotherProcessor());
      const int to = sched_getcpu();
      const cpu_set_t after = Affinity();
      ASSERT_TRUE(CPU_EQUAL(&before, &after));
      moved = from == two[0] && to == two[1];
    }
    EXPECT_TRUE(moved);
    // Allowed one processor, it stays where it is.
    ASSERT_TRUE(RunOnlyOn({two[1]}));
    EXPECT_FALSE(dde::transport::MoveToAnotherProcessor());
    EXPECT_EQ(sched_getcpu(), two[1]);
    const cpu_set_t after = Affinity();
    EXPECT_EQ(CPU_COUNT(&after), 1);
  }).join();
}

// Both ends confined to one processor: each finds the other marked on its own, yields to it and
// cannot move; the conversation still answers, an end left waiting by an idle peer still goes to
// sleep, and the server stops.
TEST(DdeConversation, BothEndsOnOneProcessorAnswerAndStop) {
  const std::vector<int> one = AllowedProcessors(1);
  ASSERT_EQ(one.size(), 1u);
  std::thread([&] {
    ASSERT_TRUE(RunOnlyOn(one));
    ServerThread server("ONECPU", Echo);
    TDdeClientConv conv;
    ASSERT_TRUE(Open(conv, "ONECPU"));
    ASSERT_TRUE(conv.SharesMemory());
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 2000; ++i) ASSERT_EQ(conv.RequestData(std::to_string(i)), std::to_string(i));
      std::this_thread::sleep_for(50ms);
    }
    conv.CloseLink();
    server.Stop();
  }).join();
}

TEST(DdeServerListen, StopBeforeRunReturnsAtOnce) {
  DdeServer server("EARLY", "DATA", Echo, nullptr);
  ASSERT_TRUE(server.Listen(nullptr));
  server.Stop();
  server.Run();
  SUCCEED();
}

}  // namespace
