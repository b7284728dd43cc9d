// brimapp as the programs meet it: a real server process on a temporary database and socket
// folder, spoken to through TDdeClientConv.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "TDdeClientConv.h"
#include "dde_server.h"
#include "slow_filter.h"
#include "brimapp_process.h"
#include "test_database.h"
#include "transport.h"

namespace brimlode {
namespace {

using namespace std::chrono_literals;
using dde::TDdeClientConv;

using testing::Brimapp;
using testing::Connect;
using testing::kBrimapp;
using testing::ReadFile;
using testing::WaitForSocket;

// The process serving the socket, from the credentials the kernel records for its end.
pid_t ServerProcess() {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = dde::SocketPath("BRIMLODE", "DATA");
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ucred credentials{};
  socklen_t size = sizeof credentials;
  pid_t pid = -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0)
    pid = credentials.pid;
  close(fd);
  return pid;
}

// The largest size the write-ahead log of `db` had while it was looked at, every millisecond,
// from construction to Stop().
class LogWatch {
 public:
  explicit LogWatch(const std::string& db)
      : thread_([this, log = db + "-wal"] {
          while (!stop_) {
            std::error_code ec;
            const uintmax_t size = std::filesystem::file_size(log, ec);
            if (!ec && size > largest_) largest_ = size;
            std::this_thread::sleep_for(1ms);
          }
        }) {}
  ~LogWatch() { Stop(); }
  uintmax_t Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return largest_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<uintmax_t> largest_{0};
  std::thread thread_;
};

// The processor time a process has used so far, in clock ticks.
long CpuTicks(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stol(field);  // user and system time
  return ticks;
}

class BrimappSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = folder_.path() + "/contacts.db";
    {
      std::string error;
      auto db = ContactDatabase::Open(db_, &error);
      ASSERT_TRUE(db) << error;
      testing::Put(*db, "CONTACT1", {{"ACCOUNTNO", "A2"}, {"CONTACT", "Ann Lee"}, {"CITY", "Boston"}, {"STATE", "MA"}});
      testing::Put(*db, "CONTACT1", {{"ACCOUNTNO", "A1"}, {"CONTACT", "Bob Stone"}, {"CITY", "Denver"}});
      testing::Put(*db, "CONTACT1", {{"ACCOUNTNO", "A3"}, {"CONTACT", "Cy Young"}, {"CITY", "Boston"}, {"STATE", "MA"}});
    }
  }
  void Start() {
    server_ = std::make_unique<Brimapp>(std::vector<std::string>{"--db", db_}, folder_.path() + "/brimapp.log");
    ASSERT_TRUE(WaitForSocket()) << ReadFile(folder_.path() + "/brimapp.log");
  }
  void TearDown() override {
    server_.reset();
    std::filesystem::remove(dde::SocketPath("BRIMLODE", "DATA"));
  }

  // The account number of the i-th of the contacts PutNumbered adds.
  static std::string Numbered(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "C%04d", i);
    return text;
  }
  // Adds `count` contacts after the three every test has, accounts C0000 on, in one transaction.
  void PutNumbered(int count) {
    std::string error;
    auto db = ContactDatabase::Open(db_, &error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(db->Begin());
    for (int i = 0; i < count; ++i)
      testing::Put(*db, "CONTACT1", {{"ACCOUNTNO", Numbered(i)}, {"CONTACT", "Walked " + std::to_string(i)}});
    ASSERT_TRUE(db->Commit());
  }

  // Whether a new conversation is served in time: the server notices ended conversations as it
  // gets to them.
  static bool ServedSoon() {
    for (const auto giveUp = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < giveUp;) {
      TDdeClientConv next;
      next.SetLink("BRIMLODE", "DATA");
      next.ServiceApplication = "/nonexistent/brimapp";
      if (next.OpenLink() && next.RequestData("[OPEN(CONTACT1)]")) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Starts a second server on the same database, on a socket folder of its own, and opens
  // `conv` with it. Before any thread of the test looks at the environment.
  void StartAnotherServer(TDdeClientConv& conv) {
    const std::string shared = std::getenv("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", otherFolder_.path().c_str(), 1);
    other_ = std::make_unique<Brimapp>(std::vector<std::string>{"--db", db_}, folder_.path() + "/other.log");
    const bool started = WaitForSocket();
    if (started) Connect(conv);
    setenv("XDG_RUNTIME_DIR", shared.c_str(), 1);
    ASSERT_TRUE(started) << ReadFile(folder_.path() + "/other.log");
  }

  testing::TempFolder folder_, otherFolder_;
  std::string db_;
  std::unique_ptr<Brimapp> server_, other_;
};

TEST_F(BrimappSocketTest, WalkFilterReplaceAndLocksOverTheWire) {
  Start();
  TDdeClientConv a, b;
  Connect(a);
  Connect(b);

  std::string h = a.RequestData("[Open(Contact1)]").value_or("");
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(a.RequestData("[EXPR(\"reccount()\")]"), "3");
  EXPECT_EQ(a.RequestData("[FILTER(" + h + ",\"CITY='Boston' .AND. STATE='MA'\")]"), "1");
  EXPECT_EQ(a.RequestData("[MOVE(" + h + ",SETORDER,CONTACC)]"), "1");
  std::vector<std::string> names;
  for (auto move = a.RequestData("[MOVE(" + h + ",TOP)]"); move == "1"; move = a.RequestData("[MOVE(" + h + ",SKIP)]"))
    names.push_back(a.RequestData("[READ(" + h + ",CONTACT)]").value_or("?"));
  EXPECT_EQ(names, (std::vector<std::string>{"Ann Lee", "Cy Young"}));

  const std::string tricky = "O\"Neil)], Sons \"and\" Co";
  EXPECT_EQ(a.RequestData("[MOVE(" + h + ",SEEK,\"A3\")]"), "1");
  EXPECT_EQ(a.RequestData("[REPLACE(" + h + ",COMPANY,\"" + tricky + "\")]"), "1");

  std::string hb = b.RequestData("[OPEN(CONTACT1)]").value_or("");
  b.RequestData("[MOVE(" + hb + ",SETORDER,CONTACC)]");
  EXPECT_EQ(b.RequestData("[MOVE(" + hb + ",SEEK,\"A3\")]"), "1");
  EXPECT_EQ(b.RequestData("[READ(" + hb + ",COMPANY)]"), tricky);
  EXPECT_EQ(b.RequestData("[REPLACE(" + hb + ",COMPANY,\"B\")]"), "0");  // A holds the lock
  EXPECT_EQ(b.RequestData("[READ(" + h + ",COMPANY)]"), std::nullopt);  // A's handle
  EXPECT_EQ(b.RequestData("[NOSUCH(" + hb + ")]"), std::nullopt);

  // The lock ends with A's conversation.
  a.CloseLink();
  std::optional<std::string> answer;
  for (const auto giveUp = std::chrono::steady_clock::now() + 10s;
       answer != "1" && std::chrono::steady_clock::now() < giveUp;) {
    answer = b.RequestData("[REPLACE(" + hb + ",COMPANY,\"B\")]");
    if (answer != "1") std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(answer, "1");
}

TEST_F(BrimappSocketTest, ServerThatDiesMidWalkAnswersNothingThenANewOneServes) {
  Start();
  TDdeClientConv conv;
  Connect(conv);
  std::string h = conv.RequestData("[OPEN(CONTACT1)]").value_or("");
  EXPECT_EQ(conv.RequestData("[MOVE(" + h + ",TOP)]"), "1");
  server_->Stop(SIGKILL);
  EXPECT_EQ(conv.RequestData("[MOVE(" + h + ",SKIP)]"), std::nullopt);
  EXPECT_FALSE(conv.IsOpen());

  std::filesystem::remove(dde::SocketPath("BRIMLODE", "DATA"));
  Start();
  Connect(conv);
  h = conv.RequestData("[OPEN(CONTACT1)]").value_or("");
  EXPECT_EQ(conv.RequestData("[MOVE(" + h + ",TOP)]"), "1");
  EXPECT_EQ(conv.RequestData("[READ(" + h + ",CONTACT)]"), "Ann Lee");
}

TEST_F(BrimappSocketTest, OpenStartsBrimappWhenNoneAnswers) {
  setenv("BRIMLODE_DB", db_.c_str(), 1);
  TDdeClientConv conv;
  conv.SetLink("BRIMLODE", "DATA");
  conv.ServiceApplication = kBrimapp;
  ASSERT_TRUE(conv.OpenLink());
  std::string h = conv.RequestData("[Open(Contact1)]").value_or("");
  EXPECT_EQ(conv.RequestData("[EXPR(\"reccount()\")]"), "3");
  conv.CloseLink();
  unsetenv("BRIMLODE_DB");
  // The started server runs detached: the peer credentials of its socket name its process.
  pid_t started = ServerProcess();
  ASSERT_GT(started, 0);
  kill(started, SIGTERM);
  for (int i = 0; i < 500 && kill(started, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
}

TEST_F(BrimappSocketTest, RefusesAFileThatIsNoContactDatabase) {
  std::string bogus = folder_.path() + "/bogus.db";
  std::ofstream(bogus) << std::string(4096, 'x');
  Brimapp server({"--db", bogus}, folder_.path() + "/bogus.log");
  EXPECT_EQ(server.Wait(), 1);
  EXPECT_NE(ReadFile(folder_.path() + "/bogus.log").find("not a contact database"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dde::SocketPath("BRIMLODE", "DATA")));
}

// A started server that ends before it serves fails the open at once, with what it said.
TEST_F(BrimappSocketTest, OpenSaysWhyTheServerItStartedEnded) {
  std::string bogus = folder_.path() + "/bogus.db";
  std::ofstream(bogus) << std::string(4096, 'x');
  setenv("BRIMLODE_DB", bogus.c_str(), 1);
  TDdeClientConv conv;
  conv.SetLink("BRIMLODE", "DATA");
  conv.ServiceApplication = kBrimapp;
  conv.StartWait = 60s;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(conv.OpenLink());
  unsetenv("BRIMLODE_DB");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_NE(conv.OpenError().find("not a contact database"), std::string::npos) << conv.OpenError();

  conv.ServiceApplication = folder_.path() + "/no-such-program";
  EXPECT_FALSE(conv.OpenLink());
  EXPECT_NE(conv.OpenError().find("no-such-program"), std::string::npos) << conv.OpenError();
}

// Started by a client, brimapp serves only a contact database that exists: with none it creates no
// folder and no file, and ends saying where it looked and how to make one, which the client shows.
// Started by hand it makes its database as before.
TEST_F(BrimappSocketTest, StartedByAClientItServesOnlyADatabaseThatExists) {
  const std::string home = folder_.path() + "/home";
  std::filesystem::create_directory(home);
  const std::string defaultPath = home + "/.local/share/brimlode/contacts.db";
  const std::string missing = folder_.path() + "/missing/contacts.db";
  const std::string empty = folder_.path() + "/empty.db";
  std::ofstream(empty).close();
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", home.c_str(), 1);

  struct Case {
    std::vector<std::string> args;
    std::string brimlodeDb;  // "" : unset
    std::string path;        // where the database was looked for
  };
  const Case cases[] = {{{"--db", missing}, "", missing},
                        {{}, missing, missing},
                        {{"DATA"}, "", defaultPath},
                        {{"--db", empty}, "", empty}};
  setenv("DDE_STARTED_BY_CLIENT", "1", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (!c.brimlodeDb.empty()) setenv("BRIMLODE_DB", c.brimlodeDb.c_str(), 1);
    Brimapp server(c.args, folder_.path() + "/started.log");
    EXPECT_EQ(server.Wait(), 1);
    unsetenv("BRIMLODE_DB");
    const std::string said = ReadFile(folder_.path() + "/started.log");
    EXPECT_NE(said.find("brimapp --db " + c.path + " --sample N"), std::string::npos) << said;
    EXPECT_NE(said.find("BRIMLODE_DB"), std::string::npos) << said;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.path() + "/missing"));
  EXPECT_FALSE(std::filesystem::exists(home + "/.local"));
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);

  // The same through the client that starts it: the open fails at once and says why.
  setenv("BRIMLODE_DB", missing.c_str(), 1);
  unsetenv("DDE_STARTED_BY_CLIENT");
  TDdeClientConv conv;
  conv.SetLink("BRIMLODE", "DATA");
  conv.ServiceApplication = kBrimapp;
  EXPECT_FALSE(conv.OpenLink());
  unsetenv("BRIMLODE_DB");
  EXPECT_TRUE(conv.StartedProgramFailed());
  EXPECT_NE(conv.OpenError().find("brimapp --db " + missing + " --sample N"), std::string::npos) << conv.OpenError();
  EXPECT_FALSE(std::filesystem::exists(folder_.path() + "/missing"));

  Brimapp byHand({"--fill-only"}, folder_.path() + "/by-hand.log");
  EXPECT_EQ(byHand.Wait(), 0);
  EXPECT_TRUE(std::filesystem::exists(defaultPath));
  setenv("HOME", savedHome.c_str(), 1);
}

// Conversations beyond the bound are closed at once; once one ends, a new one is served.
TEST_F(BrimappSocketTest, ServesABoundedNumberOfConversations) {
  Start();
  std::vector<std::unique_ptr<TDdeClientConv>> conversations;
  for (size_t i = 0; i < dde::DdeServer::kMaxConversations; ++i) {
    conversations.push_back(std::make_unique<TDdeClientConv>());
    Connect(*conversations.back());
    EXPECT_TRUE(conversations.back()->RequestData("[OPEN(CONTACT1)]")) << i;
  }
  TDdeClientConv extra;
  extra.RequestTimeout = 2s;
  Connect(extra);
  EXPECT_EQ(extra.RequestData("[OPEN(CONTACT1)]"), std::nullopt);
  EXPECT_FALSE(extra.IsOpen());

  conversations.pop_back();
  EXPECT_TRUE(ServedSoon());
}

// Connections that send nothing, or stop inside their first message, hold their places for a
// few seconds only: with every place taken by them, a new conversation is served within 12 s.
// Links opened and left quiet before their first request, over shared memory and over the socket
// alone, keep theirs.
TEST_F(BrimappSocketTest, StalledConnectionsFreeTheirPlacesWhileQuietLinksStay) {
  Start();
  TDdeClientConv shared, plain;
  Connect(shared);
  dde::transport::SetSharingMemory(false);
  Connect(plain);
  dde::transport::SetSharingMemory(true);
  ASSERT_TRUE(shared.SharesMemory());
  ASSERT_FALSE(plain.SharesMemory());

  const std::string path = dde::SocketPath("BRIMLODE", "DATA");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  char half[4];
  dde::transport::PutLength(half, dde::transport::kSocketHello);
  const auto start = std::chrono::steady_clock::now();
  std::vector<int> stalled;
  while (stalled.size() + 2 < dde::DdeServer::kMaxConversations) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (stalled.size() % 2 == 1) {
      ASSERT_EQ(send(fd, half, 2, MSG_NOSIGNAL), 2);  // two bytes of the hello
    }
    stalled.push_back(fd);
  }

  bool served = false;
  while (!served && std::chrono::steady_clock::now() - start < 12s) {
    TDdeClientConv next;
    Connect(next);
    served = next.RequestData("[OPEN(CONTACT1)]").has_value();
    if (!served) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(served);
  EXPECT_NE(shared.RequestData("[OPEN(CONTACT1)]"), std::nullopt);
  EXPECT_NE(plain.RequestData("[OPEN(CONTACT1)]"), std::nullopt);
  for (int fd : stalled) close(fd);
}

// Out of descriptors, the server turns waiting connections away instead of spinning on them, and
// serves again once descriptors come free.
TEST_F(BrimappSocketTest, OutOfDescriptorsTurnsConnectionsAwayWithoutSpinning) {
  server_ = std::make_unique<Brimapp>(std::vector<std::string>{"--db", db_}, folder_.path() + "/brimapp.log", 16);
  ASSERT_TRUE(WaitForSocket());
  std::vector<std::unique_ptr<TDdeClientConv>> conversations;
  for (int i = 0; i < 12; ++i) {
    conversations.push_back(std::make_unique<TDdeClientConv>());
    conversations.back()->RequestTimeout = 2s;
    Connect(*conversations.back());
  }
  std::this_thread::sleep_for(200ms);
  const long before = CpuTicks(server_->Pid());
  std::this_thread::sleep_for(500ms);
  EXPECT_LT(CpuTicks(server_->Pid()) - before, 10);  // under a tenth of a core

  int answered = 0;
  for (auto& conv : conversations) answered += conv->RequestData("[OPEN(CONTACT1)]").has_value();
  EXPECT_GT(answered, 0);
  EXPECT_LT(answered, 12);

  conversations.clear();
  EXPECT_TRUE(ServedSoon());
}

// Replaces beside conversations that read: none, walkers that read on and on, and one that read
// a record and then waits (a program stopped mid-walk). A reader that kept its read open
// would keep the write-ahead log from starting over, and it would grow by a page with every
// replace (32 MiB here); it stays within a few times its bound, and every replace is kept.
TEST_F(BrimappSocketTest, TheLogStaysBoundedBesideReaders) {
  constexpr int kContacts = 500;
  constexpr int kReplaces = 8000;
  constexpr int kOwnContacts = 10;  // after kContacts: those of a client that also writes
  constexpr uintmax_t kMostLog = 16 << 20;
  auto account = [](int i) { return Numbered(i % kContacts); };
  PutNumbered(kContacts + kOwnContacts);
  Start();
  // What goes on beside the writer and the walkers, without pause unless said otherwise.
  enum class Beside {
    kNothing,
    kWaiting,         // a conversation reads a record and sends nothing more
    kPastTheEnd,      // a conversation walks to the end and then asks for the next record
    kStandingWriter,  // a client reads a record through one conversation, then writes through another
  };
  struct Case {
    const char* name;
    Beside beside;
    int walkers;
  };
  const Case cases[] = {{"alone", Beside::kNothing, 0},
                        {"beside walkers", Beside::kNothing, 4},
                        {"beside a waiting conversation", Beside::kWaiting, 0},
                        {"beside a conversation asking past its last record", Beside::kPastTheEnd, 0},
                        {"beside walkers and clients standing on a record while they write", Beside::kStandingWriter, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string value = std::string(c.name).substr(0, 6) + " ";
    TDdeClientConv writer, waiting;
    Connect(writer);
    const std::string w = writer.RequestData("[OPEN(CONTACT1)]").value_or("");
    ASSERT_EQ(writer.RequestData("[MOVE(" + w + ",SETORDER,CONTACC)]"), "1");
    if (c.beside == Beside::kWaiting) {
      Connect(waiting);
      const std::string h = waiting.RequestData("[OPEN(CONTACT1)]").value_or("");
      ASSERT_EQ(waiting.RequestData("[MOVE(" + h + ",TOP)]"), "1");
      ASSERT_EQ(waiting.RequestData("[READ(" + h + ",CONTACT)]"), "Ann Lee");
    }
    LogWatch log(db_);
    std::atomic<bool> stop{false};
    std::atomic<int> unread{0}, unwritten{0};
    std::vector<std::thread> walkers;
    if (c.beside == Beside::kPastTheEnd)
      walkers.emplace_back([&] {
        TDdeClientConv conv;
        Connect(conv);
        const std::string h = conv.RequestData("[OPEN(CONTACT1)]").value_or("");
        for (auto move = conv.RequestData("[MOVE(" + h + ",TOP)]"); move == "1";
             move = conv.RequestData("[MOVE(" + h + ",SKIP)]"))
          conv.RequestData("[READ(" + h + ",CONTACT)]");
        while (!stop)
          if (conv.RequestData("[MOVE(" + h + ",SKIP)]") != "3") ++unread;
      });
    if (c.beside == Beside::kStandingWriter)
      for (int client = 0; client < 2; ++client)
        walkers.emplace_back([&, client] {
          TDdeClientConv reading, writing;
          Connect(reading);
          Connect(writing);
          const std::string r = reading.RequestData("[OPEN(CONTACT1)]").value_or("");
          const std::string w2 = writing.RequestData("[OPEN(CONTACT1)]").value_or("");
          reading.RequestData("[MOVE(" + r + ",SETORDER,CONTACC)]");
          writing.RequestData("[MOVE(" + w2 + ",SETORDER,CONTACC)]");
          for (int n = 0; !stop; ++n) {
            const std::string own = Numbered(kContacts + (n * 2 + client) % kOwnContacts);
            if (reading.RequestData("[MOVE(" + r + ",SEEK,\"" + own + "\")]") != "1" ||
                !reading.RequestData("[READ(" + r + ",KEY4)]"))
              ++unread;
            writing.RequestData("[MOVE(" + w2 + ",SEEK,\"" + own + "\")]");
            if (writing.RequestData("[REPLACE(" + w2 + ",KEY4,\"" + std::to_string(n) + "\")]") != "1") ++unwritten;
            writing.RequestData("[UNLOCK(" + w2 + ")]");
          }
        });
    for (int i = 0; i < c.walkers; ++i)
      walkers.emplace_back([&] {
        TDdeClientConv conv;
        Connect(conv);
        const std::string h = conv.RequestData("[OPEN(CONTACT1)]").value_or("");
        while (!stop) {
          for (auto move = conv.RequestData("[MOVE(" + h + ",TOP)]"); move == "1" && !stop;
               move = conv.RequestData("[MOVE(" + h + ",SKIP)]"))
            for (const char* field : {"ACCOUNTNO", "CONTACT", "KEY4"})
              if (!conv.RequestData("[READ(" + h + "," + field + ")]")) ++unread;
        }
      });
    int written = 0;
    for (int i = 0; i < kReplaces; ++i) {
      writer.RequestData("[MOVE(" + w + ",SEEK,\"" + account(i) + "\")]");
      written += writer.RequestData("[REPLACE(" + w + ",KEY4,\"" + value + std::to_string(i) + "\")]") == "1";
      writer.RequestData("[UNLOCK(" + w + ")]");
    }
    stop = true;
    for (std::thread& t : walkers) t.join();
    EXPECT_EQ(written, kReplaces);
    EXPECT_EQ(unread, 0);
    EXPECT_EQ(unwritten, 0);
    EXPECT_LE(log.Stop(), kMostLog);

    // The last replace of each contact is what a new conversation reads.
    TDdeClientConv check;
    Connect(check);
    const std::string h = check.RequestData("[OPEN(CONTACT1)]").value_or("");
    check.RequestData("[MOVE(" + h + ",SETORDER,CONTACC)]");
    int kept = 0;
    for (int i = kReplaces - kContacts; i < kReplaces; ++i) {
      check.RequestData("[MOVE(" + h + ",SEEK,\"" + account(i) + "\")]");
      kept += check.RequestData("[READ(" + h + ",KEY4)]") == value + std::to_string(i);
    }
    EXPECT_EQ(kept, kContacts);
  }
}

// Writers, over shared memory and over the socket alone, replace contacts of their own again and
// again while walkers walk the table: every replace is acknowledged; a walker's read sent after a
// replace was acknowledged shows that replace or a later one, never an earlier value; and after
// the server is killed, a new one serves the last acknowledged value of every contact.
TEST_F(BrimappSocketTest, WritersAndWalkersAtOnceLoseNothingAndReadNothingStale) {
  constexpr int kContacts = 1000;
  constexpr int kWriters = 4;
  constexpr int kWritesEach = 400;
  PutNumbered(kContacts);
  Start();
  // The number of each contact's last acknowledged replace (its value is "w<writer> <number>").
  std::vector<std::atomic<int>> acknowledged(kContacts);
  auto numberIn = [](const std::string& value) {
    const size_t space = value.find(' ');
    return space == std::string::npos ? 0 : std::stoi(value.substr(space + 1));
  };

  std::vector<std::unique_ptr<TDdeClientConv>> writerConvs;
  for (int w = 0; w < kWriters; ++w) {
    dde::transport::SetSharingMemory(w % 2 == 0);
    writerConvs.push_back(std::make_unique<TDdeClientConv>());
    Connect(*writerConvs.back());
  }
  dde::transport::SetSharingMemory(true);
  std::atomic<int> writersLeft{kWriters};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([&, w] {
      TDdeClientConv& conv = *writerConvs[static_cast<size_t>(w)];
      const std::string h = conv.RequestData("[OPEN(CONTACT1)]").value_or("");
      EXPECT_EQ(conv.RequestData("[MOVE(" + h + ",SETORDER,CONTACC)]"), "1");
      for (int n = 1; n <= kWritesEach; ++n) {
        const int contact = (n * kWriters + w) % kContacts;  // contact % kWriters == w: its own
        ASSERT_EQ(conv.RequestData("[MOVE(" + h + ",SEEK,\"" + Numbered(contact) + "\")]"), "1");
        const std::string value = "w" + std::to_string(w) + " " + std::to_string(n);
        ASSERT_EQ(conv.RequestData("[REPLACE(" + h + ",KEY4,\"" + value + "\")]"), "1") << value;
        acknowledged[static_cast<size_t>(contact)] = n;
        conv.RequestData("[UNLOCK(" + h + ")]");
      }
      --writersLeft;
    });
  std::atomic<int> walks{0};
  for (int walker = 0; walker < 2; ++walker)
    threads.emplace_back([&] {
      TDdeClientConv conv;
      Connect(conv);
      const std::string h = conv.RequestData("[OPEN(CONTACT1)]").value_or("");
      do {
        int records = 0;
        for (auto move = conv.RequestData("[MOVE(" + h + ",TOP)]"); move == "1";
             move = conv.RequestData("[MOVE(" + h + ",SKIP)]"), ++records) {
          const std::string account = conv.RequestData("[READ(" + h + ",ACCOUNTNO)]").value_or("?");
          if (account[0] != 'C') continue;  // one of the three every test has
          const int before = acknowledged[static_cast<size_t>(std::stoi(account.substr(1)))];
          const std::optional<std::string> key = conv.RequestData("[READ(" + h + ",KEY4)]");
          ASSERT_TRUE(key) << account;
          ASSERT_GE(numberIn(*key), before) << account << " read \"" << *key << "\"";
        }
        EXPECT_EQ(records, kContacts + 3);
        ++walks;
      } while (writersLeft > 0);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_GE(walks, 2);

  server_->Stop(SIGKILL);
  std::filesystem::remove(dde::SocketPath("BRIMLODE", "DATA"));
  Start();
  TDdeClientConv check;
  Connect(check);
  const std::string h = check.RequestData("[OPEN(CONTACT1)]").value_or("");
  check.RequestData("[MOVE(" + h + ",SETORDER,CONTACC)]");
  int kept = 0;
  for (int contact = 0; contact < kContacts; ++contact) {
    check.RequestData("[MOVE(" + h + ",SEEK,\"" + Numbered(contact) + "\")]");
    const int last = acknowledged[static_cast<size_t>(contact)];
    const std::string expected = last == 0 ? "" : "w" + std::to_string(contact % kWriters) + " " + std::to_string(last);
    kept += check.RequestData("[READ(" + h + ",KEY4)]") == expected;
  }
  EXPECT_EQ(kept, kContacts);
}

// The server's file locks hold however its conversations come and go: a connection of another
// process that closes while the server has the file open leaves the write-ahead log alone, so a
// write the server answered stays in the file and a new reader sees it.
TEST_F(BrimappSocketTest, ReadersOfAnotherProcessComingAndGoingLoseNoWrite) {
  Start();
  TDdeClientConv first, second;
  Connect(first);
  Connect(second);
  const std::string h = first.RequestData("[OPEN(CONTACT1)]").value_or("");
  const std::string h2 = second.RequestData("[OPEN(CONTACT1)]").value_or("");
  ASSERT_EQ(first.RequestData("[MOVE(" + h + ",TOP)]"), "1");
  ASSERT_EQ(second.RequestData("[MOVE(" + h2 + ",TOP)]"), "1");
  for (int round = 0; round < 3; ++round) {
    const std::string value = "round " + std::to_string(round);
    ASSERT_EQ(first.RequestData("[REPLACE(" + h + ",KEY1,\"" + value + "\")]"), "1");
    std::string error;
    auto reader = ContactDatabase::Open(db_, &error);
    ASSERT_TRUE(reader) << error;
    std::vector<std::string> row;
    const TableDef& contacts = *FindTable("CONTACT1");
    ASSERT_TRUE(reader->ReadRow(contacts, 1, row));
    EXPECT_EQ(row[static_cast<size_t>(FindField(contacts, "KEY1"))], value);
  }
}

// Told to stop, brimapp ends soon whatever its conversations do: a writer and a walker over shared
// memory that never pause, a walker over the socket alone, and first-record moves under a slow
// filter, one after another. It ends by itself (exit code 0), each client's next request answers
// nothing, and every write it acknowledged is in the file; the one under way, if any, is made
// whole or not at all.
TEST_F(BrimappSocketTest, StopsWhenToldWhateverItsClientsDo) {
  constexpr int kContacts = 2000;
  constexpr int kWritten = 100;  // the writer's contacts: C0000 on
  PutNumbered(kContacts);
  Start();
  std::vector<int> acknowledged(kWritten, 0);  // each contact's last acknowledged number
  int unanswered = -1;                         // the contact of the replace answered with nothing
  std::atomic<int> replaces{0}, walked{0}, filtered{0};
  std::vector<std::thread> clients;
  clients.emplace_back([&] {
    TDdeClientConv conv;
    Connect(conv);
    ASSERT_TRUE(conv.SharesMemory());
    const std::string h = conv.RequestData("[OPEN(CONTACT1)]").value_or("");
    ASSERT_EQ(conv.RequestData("[MOVE(" + h + ",SETORDER,CONTACC)]"), "1");
    for (int n = 1;; ++n) {
      const int contact = n % kWritten;
      if (conv.RequestData("[MOVE(" + h + ",SEEK,\"" + Numbered(contact) + "\")]") != "1") break;
      const std::optional<std::string> written =
          conv.RequestData("[REPLACE(" + h + ",KEY4,\"" + std::to_string(n) + "\")]");
      if (!written) {
        unanswered = contact;
        break;
      }
      ASSERT_EQ(written, "1");
      acknowledged[static_cast<size_t>(contact)] = n;
      ++replaces;
      if (!conv.RequestData("[UNLOCK(" + h + ")]")) break;
    }
  });
  for (bool shared : {true, false}) {
    dde::transport::SetSharingMemory(shared);
    auto conv = std::make_shared<TDdeClientConv>();
    Connect(*conv);
    dde::transport::SetSharingMemory(true);
    clients.emplace_back([&, conv] {
      const std::string h = conv->RequestData("[OPEN(CONTACT1)]").value_or("");
      for (;;) {
        std::optional<std::string> move = conv->RequestData("[MOVE(" + h + ",TOP)]");
        for (; move == "1"; move = conv->RequestData("[MOVE(" + h + ",SKIP)]"), ++walked)
          if (!conv->RequestData("[READ(" + h + ",CONTACT)]")) return;
        if (!move) return;
      }
    });
  }
  clients.emplace_back([&] {
    TDdeClientConv conv;
    Connect(conv);
    const std::string h = conv.RequestData("[OPEN(CONTACT1)]").value_or("");
    ASSERT_EQ(conv.RequestData("[FILTER(" + h + ",\"" + testing::SlowFilter() + "\")]"), "1");
    while (conv.RequestData("[MOVE(" + h + ",TOP)]")) ++filtered;
  });
  for (const auto giveUp = std::chrono::steady_clock::now() + 30s;
       (replaces < 200 || walked < 2000) && std::chrono::steady_clock::now() < giveUp;)
    std::this_thread::sleep_for(1ms);
  ASSERT_GE(replaces, 200);

  kill(server_->Pid(), SIGTERM);
  ASSERT_EQ(server_->Ended(60s), "exited with 0") << "\"\": brimapp still runs";
  for (std::thread& t : clients) t.join();

  std::filesystem::remove(dde::SocketPath("BRIMLODE", "DATA"));
  Start();
  TDdeClientConv check;
  Connect(check);
  const std::string h = check.RequestData("[OPEN(CONTACT1)]").value_or("");
  check.RequestData("[MOVE(" + h + ",SETORDER,CONTACC)]");
  for (int contact = 0; contact < kWritten; ++contact) {
    SCOPED_TRACE(Numbered(contact));
    ASSERT_EQ(check.RequestData("[MOVE(" + h + ",SEEK,\"" + Numbered(contact) + "\")]"), "1");
    const std::string stored = check.RequestData("[READ(" + h + ",KEY4)]").value_or("?");
    const int last = acknowledged[static_cast<size_t>(contact)];
    if (contact == unanswered)
      EXPECT_TRUE(stored == (last ? std::to_string(last) : "") || std::stoi(stored) > last) << stored;
    else
      EXPECT_EQ(stored, last ? std::to_string(last) : "");
  }
}

// Two servers on one file, each with a socket folder of its own: a replace the first one
// acknowledges is seen by a conversation of the second that stands on the record and reads it
// again and again without pause.
TEST_F(BrimappSocketTest, AReaderThatNeverPausesSeesAnotherServersWrites) {
  Start();
  TDdeClientConv reader, writer;
  StartAnotherServer(reader);
  Connect(writer);
  const std::string r = reader.RequestData("[OPEN(CONTACT1)]").value_or("");
  const std::string w = writer.RequestData("[OPEN(CONTACT1)]").value_or("");
  ASSERT_EQ(reader.RequestData("[MOVE(" + r + ",TOP)]"), "1");
  ASSERT_EQ(writer.RequestData("[MOVE(" + w + ",TOP)]"), "1");
  ASSERT_EQ(reader.RequestData("[READ(" + r + ",KEY4)]"), "");
  for (int round = 1; round <= 20; ++round) {
    const std::string value = "round " + std::to_string(round);
    ASSERT_EQ(writer.RequestData("[REPLACE(" + w + ",KEY4,\"" + value + "\")]"), "1");
    std::optional<std::string> read;
    for (const auto giveUp = std::chrono::steady_clock::now() + 10s;
         read != value && std::chrono::steady_clock::now() < giveUp;)
      read = reader.RequestData("[READ(" + r + ",KEY4)]");
    ASSERT_EQ(read, value);
  }
}

// The log stays within its bound while another process writes and a conversation walks without
// pause: writers through another server on the same file, and a program writing through SQLite
// itself.
TEST_F(BrimappSocketTest, TheLogStaysBoundedBesideAnotherProcessesWrites) {
  constexpr int kContacts = 500;
  constexpr int kReplaces = 20000;
  constexpr uintmax_t kMostLog = 16 << 20;
  PutNumbered(kContacts);
  Start();
  TDdeClientConv walker, writer;
  // The walker on this server; the writer on the other one.
  Connect(walker);
  StartAnotherServer(writer);
  const std::string w = writer.RequestData("[OPEN(CONTACT1)]").value_or("");
  ASSERT_EQ(writer.RequestData("[MOVE(" + w + ",SETORDER,CONTACC)]"), "1");
  auto throughServer = [&](int i) {
    writer.RequestData("[MOVE(" + w + ",SEEK,\"" + Numbered(i % kContacts) + "\")]");
    const bool written = writer.RequestData("[REPLACE(" + w + ",KEY4,\"" + std::to_string(i) + "\")]") == "1";
    writer.RequestData("[UNLOCK(" + w + ")]");
    return written;
  };
  sqlite3* program = nullptr;
  sqlite3_stmt* update = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db_.c_str(), &program, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(program, 5000);
  sqlite3_exec(program, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  ASSERT_EQ(sqlite3_prepare_v2(program, "UPDATE CONTACT1 SET KEY4=? WHERE ACCOUNTNO=?", -1, &update, nullptr),
            SQLITE_OK);
  auto throughSqlite = [&](int i) {
    const std::string value = std::to_string(i), account = Numbered(i % kContacts);
    sqlite3_bind_text(update, 1, value.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(update, 2, account.c_str(), -1, SQLITE_TRANSIENT);
    const bool written = sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(program) == 1;
    sqlite3_reset(update);
    return written;
  };
  struct Case {
    const char* name;
    std::function<bool(int)> write;
  };
  for (const Case& c : {Case{"another server", throughServer}, Case{"a program of its own", throughSqlite}}) {
    SCOPED_TRACE(c.name);
    LogWatch log(db_);
    std::atomic<bool> stop{false};
    std::atomic<int> walks{0};
    std::thread walking([&] {
      const std::string h = walker.RequestData("[OPEN(CONTACT1)]").value_or("");
      while (!stop) {
        for (auto move = walker.RequestData("[MOVE(" + h + ",TOP)]"); move == "1" && !stop;
             move = walker.RequestData("[MOVE(" + h + ",SKIP)]"))
          walker.RequestData("[READ(" + h + ",KEY4)]");
        ++walks;
      }
      walker.RequestData("[CLOSE(" + h + ")]");
    });
    int written = 0;
    for (int i = 0; i < kReplaces; ++i) written += c.write(i);
    stop = true;
    walking.join();
    EXPECT_EQ(written, kReplaces);
    EXPECT_GE(walks, 1);
    EXPECT_LE(log.Stop(), kMostLog);
  }
  sqlite3_finalize(update);
  sqlite3_close(program);
}

TEST_F(BrimappSocketTest, FillOnlyWritesSampleContactsAndExits) {
  std::string sample = folder_.path() + "/sample.db";
  Brimapp fill({"--db", sample, "--sample", "500", "--fill-only"}, folder_.path() + "/fill.log");
  EXPECT_EQ(fill.Wait(), 0);
  std::string error;
  auto db = ContactDatabase::Open(sample, &error);
  ASSERT_TRUE(db) << error;
  EXPECT_EQ(db->Count(*FindTable("CONTACT1")), 500);
}

}  // namespace
}  // namespace brimlode
