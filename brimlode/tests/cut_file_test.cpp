// A database file cut short by another program under a running brimapp: the server stays up, the
// requests that meet the missing pages are answered with nothing, SQLite's word goes to the error
// output, and a new conversation is served.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TDdeClientConv.h"
#include "dde_server.h"
#include "brimapp_process.h"
#include "test_database.h"

namespace brimlode {
namespace {

using namespace std::chrono_literals;
using dde::TDdeClientConv;

using testing::Brimapp;
using testing::Connect;
using testing::ReadFile;

// What the log holds when the file is cut.
enum class Log {
  kEmpty,
  kWrittenBeforeWalk,  // frames, all committed before the walker's last read
  kWrittenDuringWalk,  // frames, some committed by another conversation after the walker's last read
};
const char* Named(Log log) {
  switch (log) {
    case Log::kEmpty:
      return "EmptyLog";
    case Log::kWrittenBeforeWalk:
      return "LogWrittenBeforeTheWalk";
    case Log::kWrittenDuringWalk:
      return "LogWrittenWhileTheWalkerWasQuiet";
  }
  return "";
}
void PrintTo(Log log, std::ostream* out) { *out << Named(log); }

class CutFileTest : public ::testing::TestWithParam<Log> {
 protected:
  static constexpr int kContacts = 3000;
  static constexpr int kWalkedBefore = 200;

  void SetUp() override {
    db_ = folder_.path() + "/contacts.db";
    log_ = folder_.path() + "/brimapp.log";
    Brimapp fill({"--db", db_, "--sample", std::to_string(kContacts), "--fill-only"}, folder_.path() + "/fill.log");
    ASSERT_EQ(fill.Wait(), 0) << ReadFile(folder_.path() + "/fill.log");
    ASSERT_FALSE(std::filesystem::exists(db_ + "-wal"));  // the whole database is in the file
    server_ = std::make_unique<Brimapp>(std::vector<std::string>{"--db", db_}, log_);
    ASSERT_TRUE(testing::WaitForSocket()) << ReadFile(log_);
  }
  void TearDown() override {
    server_.reset();
    std::filesystem::remove(dde::SocketPath("BRIMLODE", "DATA"));
  }


  // Steps cursor `h` on, reading fields of each record, for `most` records at most; the records
  // stepped onto, and in `last` the answer of the step that ended the walk.
  static int WalkOn(TDdeClientConv& conv, const std::string& h, int most, std::optional<std::string>* last = nullptr) {
    int records = 0;
    std::optional<std::string> answer;
    while (records < most && (answer = conv.RequestData("[MOVE(" + h + ",SKIP)]")) == "1") {
      ++records;
      for (const char* field : {"ACCOUNTNO", "COMPANY", "CONTACT", "CITY"})
        if (!(answer = conv.RequestData("[READ(" + h + "," + field + ")]"))) break;
      if (!answer) break;
    }
    if (last) *last = answer;
    return records;
  }

  // Replaces a field of the first `count` contacts, each write committed before it is answered:
  // the log then holds frames.
  static void Write(int count) {
    TDdeClientConv writer;
    Connect(writer);
    const std::string h = writer.RequestData("[OPEN(CONTACT1)]").value_or("");
    ASSERT_EQ(writer.RequestData("[MOVE(" + h + ",TOP)]"), "1");
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(writer.RequestData("[REPLACE(" + h + ",KEY4,\"cut " + std::to_string(i) + "\")]"), "1");
      writer.RequestData("[UNLOCK(" + h + ")]");
      ASSERT_EQ(writer.RequestData("[MOVE(" + h + ",SKIP)]"), "1");
    }
  }

  // Waits until the server has let go of every read of the database (it does so within a few
  // milliseconds for a conversation that sends nothing): no process holds a read mark's lock in
  // the log's shared memory, bytes 123 to 127 (the log's file format).
  bool ReadsLetGo() const {
    const int fd = ::open((db_ + "-shm").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool free = false;
    for (const auto giveUp = std::chrono::steady_clock::now() + 10s;
         !free && std::chrono::steady_clock::now() < giveUp;) {
      struct flock held {};
      held.l_type = F_WRLCK;
      held.l_whence = SEEK_SET;
      held.l_start = 123;
      held.l_len = 5;
      free = ::fcntl(fd, F_GETLK, &held) == 0 && held.l_type == F_UNLCK;
      if (!free) std::this_thread::sleep_for(2ms);
    }
    ::close(fd);  // the test process holds no lock on it to lose
    return free;
  }

  // Cuts the database file to half its length, as another program's truncate(2) does. The server
  // takes the file's size afresh as a read begins, at most once a millisecond: its next read
  // begins later than that after its last one.
  void CutInHalf() const {
    const auto size = std::filesystem::file_size(db_);
    ASSERT_EQ(::truncate(db_.c_str(), static_cast<off_t>(size / 2)), 0);
    std::this_thread::sleep_for(2ms);
  }

  // Whether a new conversation is served; else how the server ended.
  ::testing::AssertionResult StillServes() {
    TDdeClientConv next;
    Connect(next);
    if (next.RequestData("[OPEN(CONTACT1)]")) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no new conversation served; the server " << server_->Ended(5s);
  }

  testing::TempFolder folder_;
  std::string db_;
  std::string log_;
  std::unique_ptr<Brimapp> server_;
};

// A conversation walks part of the table (the server maps the file and learns its size), sends
// nothing for a while (the server lets go of its read), the file is cut to half, and the walk goes
// on: it meets the missing pages as a malformed database, answered with nothing, never a fault.
// With nothing in the log SQLite itself finds the file shorter than its header says as the read
// begins; with frames in the log it finds nothing amiss until a page past the end is asked for.
TEST_P(CutFileTest, AFileCutShortBetweenReadsIsAnsweredWithNothing) {
  if (GetParam() == Log::kWrittenBeforeWalk) {
    ASSERT_NO_FATAL_FAILURE(Write(20));
  }
  TDdeClientConv walker;
  Connect(walker);
  const std::string h = walker.RequestData("[OPEN(CONTACT1)]").value_or("");
  ASSERT_EQ(walker.RequestData("[MOVE(" + h + ",TOP)]"), "1");
  ASSERT_EQ(WalkOn(walker, h, kWalkedBefore), kWalkedBefore);
  if (GetParam() == Log::kWrittenDuringWalk) {
    ASSERT_NO_FATAL_FAILURE(Write(20));
  }
  ASSERT_TRUE(ReadsLetGo());
  ASSERT_NO_FATAL_FAILURE(CutInHalf());

  std::optional<std::string> last;
  const int walked = WalkOn(walker, h, kContacts, &last);
  EXPECT_LT(walked, kContacts - kWalkedBefore);
  EXPECT_EQ(last, std::nullopt) << "after " << walked << " records";
  EXPECT_EQ(walker.RequestData("[MOVE(" + h + ",TOP)]"), std::nullopt);
  EXPECT_TRUE(walker.IsOpen());
  EXPECT_TRUE(StillServes()) << ReadFile(log_);
  EXPECT_NE(ReadFile(log_).find("database disk image is malformed"), std::string::npos) << ReadFile(log_);
}

INSTANTIATE_TEST_SUITE_P(Logs, CutFileTest,
                         ::testing::Values(Log::kEmpty, Log::kWrittenBeforeWalk, Log::kWrittenDuringWalk),
                         [](const ::testing::TestParamInfo<Log>& info) { return std::string(Named(info.param)); });

}  // namespace
}  // namespace brimlode
