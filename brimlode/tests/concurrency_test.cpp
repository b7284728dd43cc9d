// Conversations served at the same time from threads of their own, as the server may call the
// interpreter: one conversation's work on its own cursor holds up no other, and writes from
// several conversations at once are all committed and seen by the others.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_interpreter.h"
#include "slow_filter.h"
#include "test_database.h"

namespace brimlode {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kContacts = 20000;

std::string Account(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "A%05d", i);
  return text;
}

// The processor time a thread has used, in seconds.
double CpuSeconds(pthread_t thread) {
  clockid_t clock;
  timespec used{};
  if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &used) != 0) return 0;
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

class ConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = testing::OpenNew(folder_);
    ASSERT_TRUE(db_->Begin());
    for (int i = 0; i < kContacts; ++i)
      testing::Put(*db_, "CONTACT1",
                   {{"ACCOUNTNO", Account(i)},
                    {"CONTACT", "Contact " + std::to_string(i)},
                    {"ADDRESS1", std::to_string(i) + " Long Meadow Road, Building " + std::to_string(i % 7)}});
    ASSERT_TRUE(db_->Commit());
    server_ = std::make_unique<CommandInterpreter>(*db_);
  }

  std::string Send(ConversationId conv, const std::string& item) {
    return server_->Handle(conv, item).value_or("<nothing>");
  }

  testing::TempFolder folder_;
  std::unique_ptr<ContactDatabase> db_;
  std::unique_ptr<CommandInterpreter> server_;
};

// The slow conversation makes its first-record move under the slow filter over and over; the
// other is served while one of those moves is at work. A move is at work once the slow thread
// has spent processor time on it beyond what reaching the database costs (processor time, unlike
// the clock, passes only while the thread runs), and a round of the other's requests that begins
// then and ends before that move does was not held up by it. Such a round comes however the
// threads are scheduled; the deadline only ends a test that fails.
TEST_F(ConcurrencyTest, ASlowFilterHoldsUpNoOtherConversation) {
  const std::string other = Send(2, "[OPEN(CONTACT1)]");
  ASSERT_EQ(Send(2, "[MOVE(" + other + ",TOP)]"), "1");

  std::atomic<unsigned> moves{0};    // counts up as a move begins and as it ends: odd while one runs
  std::atomic<double> movedFrom{0};  // the slow thread's processor time when the running move began
  std::atomic<bool> enough{false};
  std::thread slow([&] {
    const std::string h = Send(1, "[OPEN(CONTACT1)]");
    EXPECT_EQ(Send(1, "[FILTER(" + h + ",\"" + testing::SlowFilter() + "\")]"), "1");
    while (!enough) {
      movedFrom = CpuSeconds(pthread_self());
      ++moves;
      EXPECT_EQ(Send(1, "[MOVE(" + h + ",TOP)]"), "3");
      ++moves;
    }
  });
  const auto giveUp = Clock::now() + std::chrono::minutes(1);
  bool answeredMeanwhile = false;
  for (int record = 0; !answeredMeanwhile && Clock::now() < giveUp; ++record) {
    const unsigned move = moves;
    const bool atWork = move % 2 == 1 && CpuSeconds(slow.native_handle()) - movedFrom > 0.01;
    EXPECT_EQ(Send(2, "[EXPR(\"reccount()\")]"), std::to_string(kContacts));
    EXPECT_EQ(Send(2, "[READ(" + other + ",CONTACT)]"), "Contact " + std::to_string(record % kContacts));
    if (Send(2, "[MOVE(" + other + ",SKIP)]") != "1") Send(2, "[MOVE(" + other + ",TOP)]");
    answeredMeanwhile = atWork && moves == move;
  }
  enough = true;
  slow.join();
  EXPECT_TRUE(answeredMeanwhile);
}

// Writers seek and replace records of their own while a reader walks the whole table: every
// replace is committed (a writer waits for another's write instead of failing), and the reader
// and a later walk see what was written.
TEST_F(ConcurrencyTest, WritesOfSeveralConversationsAreAllCommittedAndSeen) {
  constexpr int kWriters = 4;
  constexpr int kWritesEach = 150;
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([this, w] {
      const ConversationId conv = static_cast<ConversationId>(w) + 1;
      const std::string h = Send(conv, "[OPEN(CONTACT1)]");
      EXPECT_EQ(Send(conv, "[MOVE(" + h + ",SETORDER,CONTACC)]"), "1");
      for (int i = 0; i < kWritesEach; ++i) {
        const int account = i * kWriters + w;
        ASSERT_EQ(Send(conv, "[MOVE(" + h + ",SEEK,\"" + Account(account) + "\")]"), "1") << account;
        ASSERT_EQ(Send(conv, "[REPLACE(" + h + ",KEY1,\"writer " + std::to_string(w) + "\")]"), "1") << account;
        ASSERT_EQ(Send(conv, "[READ(" + h + ",KEY1)]"), "writer " + std::to_string(w));
        Send(conv, "[UNLOCK(" + h + ")]");
      }
      server_->EndConversation(conv);
    });
  }
  threads.emplace_back([this] {
    const ConversationId conv = kWriters + 1;
    const std::string h = Send(conv, "[OPEN(CONTACT1)]");
    int records = 0;
    for (auto move = Send(conv, "[MOVE(" + h + ",TOP)]"); move == "1"; move = Send(conv, "[MOVE(" + h + ",SKIP)]")) {
      const std::string key = Send(conv, "[READ(" + h + ",KEY1)]");
      EXPECT_TRUE(key.empty() || key.rfind("writer ", 0) == 0) << key;
      ++records;
    }
    EXPECT_EQ(records, kContacts);
  });
  for (std::thread& t : threads) t.join();

  const std::string h = Send(9, "[OPEN(CONTACT1)]");
  Send(9, "[FILTER(" + h + ",\"KEY1='writer'\")]");
  Send(9, "[MOVE(" + h + ",SETORDER,CONTACC)]");
  int written = 0;
  for (auto move = Send(9, "[MOVE(" + h + ",TOP)]"); move == "1"; move = Send(9, "[MOVE(" + h + ",SKIP)]")) {
    const int account = std::stoi(Send(9, "[READ(" + h + ",ACCOUNTNO)]").substr(1));
    EXPECT_EQ(Send(9, "[READ(" + h + ",KEY1)]"), "writer " + std::to_string(account % kWriters));
    ++written;
  }
  EXPECT_EQ(written, kWriters * kWritesEach);
}

}  // namespace
}  // namespace brimlode
