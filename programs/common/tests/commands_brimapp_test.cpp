// The command set and the walk against a real brimapp on a temporary database: every command and
// its answer, filters from the memo, values that look like command text, locks between
// conversations, a server that dies or stops answering, and the start-and-retry of the open.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "brimlode_test_support.h"
#include "dde_server.h"
#include "recorder_seam.h"
#include "user_fields.h"

namespace {

using namespace commands;
using testing_support::Brimapp;
using Clock = std::chrono::steady_clock;

// Each test gets its own brimapp on a fresh database with 40 sample contacts, plus one open
// conversation, conv_. The test is skipped when brimapp is not built. brimapp_ is declared before
// conv_, so conv_ is destroyed first, while the server still runs.
class BrimappTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Brimapp constructor returns only once the server serves, so the Open that follows can
    // succeed at once.
    if (!Brimapp::Built()) GTEST_SKIP() << "brimapp is not built";
    brimapp_ = std::make_unique<Brimapp>(40);
    ASSERT_TRUE(Open(conv_));
  }
  static bool Open(dde::TDdeClientConv& conv) {
    conv.SetLink(kService, kTopic);
    return conv.OpenLink();
  }
  // An answer of nothing becomes the text "<nothing>", so that one EXPECT_EQ or EXPECT_NE can
  // compare it with real answers.
  std::string Ask(const std::string& item) { return conv_.RequestData(item).value_or("<nothing>"); }

  struct Contact {
    std::string account, city, state;
  };
  // Walks CONTACT1 through the memo's filter, reading three fields of each contact.
  std::vector<Contact> WalkContacts(const std::vector<std::string>& memo, WalkEnd* end = nullptr) {
    // Each walk opens its own cursor. The filter is set before the order and the walk, and its
    // answer is not checked, so a refused filter shows only in what the walk yields.
    const auto handle = conv_.RequestData(kOpenContact1);
    EXPECT_TRUE(handle);
    if (!handle) return {};
    conv_.RequestData(Filter(*handle, FilterExpression(memo)));
    conv_.RequestData(SetOrder(*handle, kOrderContacc));
    std::vector<Contact> seen;
    const WalkEnd how = Walk(conv_, *handle, true, [&] {
      seen.push_back({Ask(Read(*handle, "ACCOUNTNO")), Ask(Read(*handle, "CITY")), Ask(Read(*handle, "STATE"))});
      return true;
    });
    if (end) *end = how;
    // After ServerLost the conversation is gone, so there is no handle left to close.
    if (how != WalkEnd::ServerLost) conv_.RequestData(Close(*handle));
    return seen;
  }

  std::unique_ptr<Brimapp> brimapp_;
  dde::TDdeClientConv conv_;
};

TEST_F(BrimappTest, EveryCommandGetsItsAnswer) {
  // Every known table answers its open. An unknown table answers nothing, and the conversation
  // stays usable.
  for (const std::string& open : {std::string(kOpenContact2), std::string(kOpenContudef), OpenTable("CONTACT1"),
                                  OpenTable("CONTACT2"), OpenTable("CONTSUPP"), OpenTable("CONTHIST")})
    EXPECT_NE(Ask(open), "<nothing>") << open;
  EXPECT_EQ(Ask(OpenTable("NOSUCH")), "<nothing>");

  const std::string h = Ask(kOpenContact1);
  // The record count is asked without a handle. It is checked against the walk at the end: 40
  // sample contacts give at least 40.
  const auto count = ParseInteger(Ask(kRecordCount));
  ASSERT_TRUE(count);
  EXPECT_GE(*count, 40);
  Ask(Filter(h, FilterExpression({})));
  Ask(SetOrder(h, kOrderContacc));
  // MoveTop lands on the first record, so kNoRecord here would mean an empty table.
  EXPECT_NE(Ask(MoveTop(h)), kNoRecord);
  const std::string account = Ask(Read(h, "ACCOUNTNO"));
  EXPECT_FALSE(Trim(account).empty());
  for (const char* field : {"COMPANY", "CONTACT", "ADDRESS1", "ADDRESS2", "CITY", "STATE", "ZIP", "PHONE1", "KEY1"})
    EXPECT_NE(Ask(Read(h, field)), "<nothing>") << field;
  EXPECT_EQ(Ask(Read(h, "NOSUCHFIELD")), "<nothing>");

  // The update cursor of the write-back: CONTACT2 in its order, found by account number.
  const std::string u = Ask(kOpenContact2);
  Ask(SetOrder(u, kOrderContact2));
  Ask(MoveTop(u));
  EXPECT_NE(Ask(Seek(u, account)), kNoRecord);
  EXPECT_EQ(Ask(Read(u, "ACCOUNTNO")), account);
  EXPECT_EQ(Ask(Seek(u, "NO SUCH ACCOUNT")), kNoRecord);
  EXPECT_EQ(Ask(Close(u)) == "<nothing>", false);

  // A value holding a double quote, the closing bracket pair and a comma arrives whole.
  const std::string tricky = "a\"b)],c\"";
  // Replace locks the record, and Unlock releases it before the value is read back. The quote,
  // bracket pair and comma must not cut the command short.
  EXPECT_TRUE(ReplaceWritten(conv_.RequestData(Replace(h, "KEY1", tricky))));
  Ask(Unlock(h));
  EXPECT_EQ(Ask(Read(h, "KEY1")), tricky);
  // KEY1 holds 20 characters, so 21 are refused with kNotWritten, and the earlier value stays.
  EXPECT_EQ(Ask(Replace(h, "KEY1", std::string(21, 'K'))), kNotWritten) << "KEY1 holds 20 characters";
  EXPECT_EQ(Ask(Read(h, "KEY1")), tricky);

  // MoveTop already stands on record one, so 40 records give 39 skips before kNoRecord; hence
  // skips + 1. The cap of 10000 stops a walk that never ends.
  int skips = 0;
  while (Ask(MoveSkip(h)) != kNoRecord) ASSERT_LT(++skips, 10000);
  EXPECT_EQ(skips + 1, *count) << "the walk visits every record once";
  Ask(Close(h));
  // Once closed, the handle answers nothing, yet the conversation stays open.
  EXPECT_EQ(Ask(MoveTop(h)), "<nothing>") << "a closed handle is unknown";
  EXPECT_TRUE(conv_.IsOpen()) << "answers of nothing keep the conversation";
}

TEST_F(BrimappTest, WalkWithFiltersFromTheMemo) {
  // The first walk fixes the CONTACC order, whose first six accounts get the places below. The
  // second walk reads every contact again with the new values.
  std::vector<Contact> all = WalkContacts({});
  ASSERT_GE(all.size(), 6u);
  // Give a few contacts known cities, through a cursor of their own.
  const std::string h = Ask(kOpenContact1);
  Ask(SetOrder(h, kOrderContacc));
  // The places differ in case, suffix and state. For example, "CITY='Bos'" passes Boston, Boston,
  // Bostonia and Boston/NH but not "boston". UPPER(CITY)="BOSTON" passes "boston" as well.
  const std::pair<const char*, const char*> places[] = {{"Boston", "MA"}, {"Boston", "MA"}, {"Bostonia", "MA"},
                                                         {"boston", "NH"}, {"Boston", "NH"}, {"Salem", "MA"}};
  for (size_t i = 0; i < std::size(places); ++i) {
    ASSERT_NE(Ask(Seek(h, all[i].account)), kNoRecord);
    ASSERT_EQ(Ask(Replace(h, "CITY", places[i].first)), "1");
    ASSERT_EQ(Ask(Replace(h, "STATE", places[i].second)), "1");
    Ask(Unlock(h));
  }
  Ask(Close(h));
  all = WalkContacts({});

  auto starts = [](const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; };
  auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  };
  struct Case {
    std::vector<std::string> memo;
    std::function<bool(const Contact&)> passes;
  };
  // The expected accounts come from the walked values, in walk order. Plain = is tested as a
  // prefix match, == as an exact match, and $ as a substring test, all case-sensitive unless UPPER
  // is used.
  const Case cases[] = {
      {{"CITY='Boston'", ".AND. STATE='MA'"}, [&](const Contact& c) { return starts(c.city, "Boston") && starts(c.state, "MA"); }},
      {{"CITY='Bos'"}, [&](const Contact& c) { return starts(c.city, "Bos"); }},
      {{"CITY=='Boston'"}, [&](const Contact& c) { return c.city == "Boston"; }},
      {{"'osto' $ CITY"}, [&](const Contact& c) { return c.city.find("osto") != std::string::npos; }},
      {{".NOT. STATE='MA'"}, [&](const Contact& c) { return !starts(c.state, "MA"); }},
      {{"UPPER(CITY)=\"BOSTON\""}, [&](const Contact& c) { return starts(upper(c.city), "BOSTON"); }},
      {{"CITY='Boston' .OR.", "STATE='NH'"}, [&](const Contact& c) { return starts(c.city, "Boston") || starts(c.state, "NH"); }},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected, got;
    for (const Contact& contact : all)
      if (c.passes(contact)) expected.push_back(contact.account);
    for (const Contact& contact : WalkContacts(c.memo)) got.push_back(contact.account);
    // Each case must select some contact, so that an empty result cannot pass as correct.
    EXPECT_FALSE(expected.empty()) << c.memo[0];
    EXPECT_EQ(got, expected) << FilterExpression(c.memo);
  }
}

TEST_F(BrimappTest, TheFiltersAnswerTellsWhetherItIsUsed) {
  const std::string h = Ask(kOpenContact1);
  struct Case {
    std::vector<std::string> memo;
    bool refused;
  };
  // An empty memo line and no lines at all both mean no filter. A misspelled field, an unclosed
  // quote and a dangling .AND. are refused, each with a reason.
  for (const Case& c : {Case{{""}, false}, Case{{}, false}, Case{{"STATE='MA'"}, false},
                        Case{{"CITTY='Boston'"}, true}, Case{{"CITY='Boston"}, true}, Case{{"CITY='a' .AND."}, true}}) {
    const auto refusal = FilterRefusal(conv_.RequestData(Filter(h, FilterExpression(c.memo))));
    EXPECT_EQ(refusal.has_value(), c.refused) << (c.memo.empty() ? "" : c.memo[0]);
    if (refusal) {
      EXPECT_FALSE(refusal->empty());
    }
  }
  // A filter request answered with nothing (here: an unknown cursor) was not taken either.
  const auto unknown = FilterRefusal(conv_.RequestData(Filter("nosuch", FilterExpression({"STATE='MA'"}))));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(FilterRefusedMessage(*unknown),
            "Brimlode could not use the filter. No contacts were processed. Please correct the filter under Options, "
            "Brimlode Filter.");
}

TEST_F(BrimappTest, FilterThatDoesNotParseLetsNoRecordPass) {
  for (const std::vector<std::string>& memo :
       {std::vector<std::string>{"CITY='Boston"}, {"NOSUCHFIELD='x'"}, {"CITY='a' .AND."}}) {
    WalkEnd end;
    // A refused filter lets no record pass. The walk then ends as PastLastRecord, not ServerLost,
    // so a bad filter is never taken for a lost server.
    EXPECT_TRUE(WalkContacts(memo, &end).empty()) << memo[0];
    EXPECT_EQ(end, WalkEnd::PastLastRecord);
  }
}

TEST_F(BrimappTest, RecordLockedByAnotherConversationIsNotWritten) {
  const std::string a = Ask(kOpenContact1);
  Ask(SetOrder(a, kOrderContacc));
  Ask(MoveTop(a));
  const std::string account = Ask(Read(a, "ACCOUNTNO"));
  // Conversation a now holds the lock on its first record until Unlock.
  ASSERT_EQ(Ask(Replace(a, "KEY2", "mine")), "1");  // locked until unlocked

  dde::TDdeClientConv other;
  ASSERT_TRUE(Open(other));
  const std::string b = other.RequestData(kOpenContact1).value_or("");
  other.RequestData(SetOrder(b, kOrderContacc));
  ASSERT_NE(other.RequestData(Seek(b, account)), kNoRecord);
  // The second conversation finds the same account but cannot write it while a holds the lock, and
  // a's value stays.
  EXPECT_FALSE(ReplaceWritten(other.RequestData(Replace(b, "KEY2", "theirs"))));
  EXPECT_EQ(Ask(Read(a, "KEY2")), "mine");

  Ask(Unlock(a));
  EXPECT_TRUE(ReplaceWritten(other.RequestData(Replace(b, "KEY2", "theirs"))));
  other.RequestData(Unlock(b));
  EXPECT_EQ(Ask(Read(a, "KEY2")), "theirs");

  // A lock ends with its conversation.
  ASSERT_EQ(other.RequestData(Replace(b, "KEY2", "held")), "1");
  // Closing other's link must free its lock. The server may notice the close only a moment later,
  // so a retries every 10 ms for up to 10 s.
  other.CloseLink();
  std::optional<std::string> written;
  for (const auto giveUp = Clock::now() + std::chrono::seconds(10); !ReplaceWritten(written) && Clock::now() < giveUp;) {
    written = conv_.RequestData(Replace(a, "KEY2", "free"));
    if (!ReplaceWritten(written)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ReplaceWritten(written));
}

TEST_F(BrimappTest, ServerThatDiesMidWalkEndsTheWalkAsLost) {
  const std::string h = Ask(kOpenContact1);
  int records = 0;
  // The server is killed inside the third callback. The walk must then end as ServerLost after
  // exactly three records and close the conversation.
  const WalkEnd end = Walk(conv_, h, true, [&] {
    Ask(Read(h, "CONTACT"));
    if (++records == 3) brimapp_->Kill(SIGKILL);
    return true;
  });
  EXPECT_EQ(end, WalkEnd::ServerLost);
  EXPECT_EQ(records, 3);
  EXPECT_FALSE(conv_.IsOpen());
}

TEST_F(BrimappTest, ServerThatNeverAnswersGivesNothingAfterTheTimeOut) {
  const std::string h = Ask(kOpenContact1);
  Ask(MoveTop(h));
  // Stop returns only once the process has stopped, so the request below can never be answered. It
  // must give nothing after no less than 200 ms and drop the conversation.
  brimapp_->Stop();
  conv_.RequestTimeout = std::chrono::milliseconds(200);
  const auto start = Clock::now();
  EXPECT_EQ(conv_.RequestData(Read(h, "CITY")), std::nullopt);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_FALSE(conv_.IsOpen());
  // The server goes on before the new conversation. The default time-out is restored so that the
  // late answer cannot fail the fresh one.
  brimapp_->Continue();

  // A fresh conversation works; the late answer went to the dropped one.
  conv_.RequestTimeout = dde::TDdeClientConv::kDefaultTimeout;
  ASSERT_TRUE(Open(conv_));
  const std::string again = Ask(kOpenContact1);
  EXPECT_NE(again, "<nothing>");
  EXPECT_NE(Ask(MoveTop(again)), kNoRecord);
}

// The client beyond the conversations brimapp serves learns why at its first request, whether it
// shares memory with the server or not, and the link-failure box says it.
TEST_F(BrimappTest, ClientBeyondTheConversationLimitIsToldWhy) {
  ASSERT_NE(Ask(kOpenContact1), "<nothing>");
  std::vector<std::unique_ptr<dde::TDdeClientConv>> others;
  // Counting conv_, this opens kMaxConversations conversations, and each is proven served by
  // opening a cursor.
  while (others.size() + 1 < dde::DdeServer::kMaxConversations) {
    others.push_back(std::make_unique<dde::TDdeClientConv>());
    ASSERT_TRUE(Open(*others.back()));
    ASSERT_TRUE(others.back()->RequestData(kOpenContact1)) << others.size();
  }
  const std::string message = "Error opening Brimlode Contact1 file.";
  EXPECT_EQ(LinkFailureText(message, conv_), message) << "a served conversation adds nothing";
  for (const bool shared : {true, false}) {
    // The extra client is tried both with and without shared memory. Sharing is set back to true
    // right after Open, so only this connection differs.
    dde::transport::SetSharingMemory(shared);
    dde::TDdeClientConv extra;
    const bool opened = Open(extra);
    dde::transport::SetSharingMemory(true);
    ASSERT_TRUE(opened) << "the server accepts the connection to say why";
    const auto start = Clock::now();
    EXPECT_EQ(extra.RequestData(kOpenContact1), std::nullopt) << shared;
    EXPECT_LT(Clock::now() - start, extra.RequestTimeout) << "told at once, not after the time-out";
    EXPECT_FALSE(extra.IsOpen());
    EXPECT_EQ(LinkFailureText(message, extra), message + "\n\n" + dde::DdeServer::kBusyText) << shared;
  }
  // Ending one conversation frees a place. The server may see it late, so the open and the request
  // are retried for up to 10 s.
  others.pop_back();
  dde::TDdeClientConv next;
  std::optional<std::string> served;
  for (const auto giveUp = Clock::now() + std::chrono::seconds(10); !served && Clock::now() < giveUp;) {
    if (!next.IsOpen()) Open(next);
    served = next.RequestData(kOpenContact1);
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(served) << "served again once a conversation has ended";
  EXPECT_EQ(next.LinkError(), "");
}

// The peer process of a socket, to end a server that was started detached.
pid_t ServerPid() {
  // The pid comes from the kernel's peer credentials on a connection to the service socket. When
  // nothing listens, the connect fails and the result stays -1.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, dde::SocketPath(kService, kTopic).c_str(), sizeof addr.sun_path - 1);
  pid_t pid = -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0) pid = cred.pid;
  }
  close(fd);
  return pid;
}

TEST(BrimappStart, OpenStartsBrimappFromPathWhenNoServerAnswers) {
  if (!Brimapp::Built()) GTEST_SKIP() << "brimapp is not built";
  char pattern[] = "/tmp/brimapp-start-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The kit's bin folder goes first on PATH so that kServerProgram is found there, and BRIMLODE_DB
  // names the database that the started server opens.
  setenv("PATH", (std::string(KIT_DIR) + "/bin:" + oldPath).c_str(), 1);
  setenv("BRIMLODE_DB", (folder + "/contacts.db").c_str(), 1);
  // A server started by a client serves only a database that exists.
  ASSERT_EQ(std::system((Brimapp::Program() + " --db " + folder + "/contacts.db --fill-only").c_str()), 0);

  dde::TDdeClientConv conv;
  conv.ServiceApplication = kServerProgram;
  conv.SetLink(kService, kTopic);
  const bool opened = conv.OpenLink();
  // The environment is restored right after the open, before any assertion can end the test, so
  // later tests start no server from here.
  setenv("PATH", oldPath.c_str(), 1);
  unsetenv("BRIMLODE_DB");
  ASSERT_TRUE(opened);
  EXPECT_NE(conv.RequestData(kOpenContudef), std::nullopt);
  conv.CloseLink();

  const pid_t pid = ServerPid();
  ASSERT_GT(pid, 0);
  // This process did not fork the started server, so it is found through its socket. The loop
  // waits up to 500 × 10 ms = 5 s for it to stop answering.
  kill(pid, SIGTERM);
  for (int i = 0; i < 500 && ServerPid() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_LT(ServerPid(), 0) << "the started server ends on request";
  std::filesystem::remove_all(folder);
}

TEST(BrimappStart, OpenFailsWhenTheStartedServerCannotServe) {
  if (!Brimapp::Built()) GTEST_SKIP() << "brimapp is not built";
  char pattern[] = "/tmp/brimapp-start-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string notADatabase = folder + "/notes.db";
  // A text file takes the database's place, and StartWait bounds how long the open waits for the
  // started server before it gives up.
  FILE* f = std::fopen(notADatabase.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not a contact database, just some text that is long enough to look like a file\n", f);
  std::fclose(f);
  setenv("BRIMLODE_DB", notADatabase.c_str(), 1);

  dde::TDdeClientConv conv;
  conv.ServiceApplication = Brimapp::Program();
  conv.StartWait = std::chrono::milliseconds(1500);
  conv.SetLink(kService, kTopic);
  EXPECT_FALSE(conv.OpenLink());

  // The user is told why, not only that the link failed.
  platform::RecorderSeam seam;
  UserDefTable table;
  EXPECT_EQ(RetrieveUserDefFieldsOnOwnLink(conv, table, nullptr), -1);
  unsetenv("BRIMLODE_DB");
  ASSERT_EQ(seam.boxes.size(), 1u);
  EXPECT_EQ(seam.boxes[0].text.rfind(kLinkFailedMessage, 0), 0u) << seam.boxes[0].text;
  EXPECT_NE(seam.boxes[0].text.find("not a contact database"), std::string::npos) << seam.boxes[0].text;
  std::filesystem::remove_all(folder);
}

}  // namespace
