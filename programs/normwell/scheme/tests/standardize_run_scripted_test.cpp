// Standardization runs against a scripted server, for the answers a real brimapp never gives:
// a record count that is no number, a count of 0 with records present, an open without answer.
#include <gtest/gtest.h>

#include <mutex>

#include "brimlode_test_support.h"
#include "scheme_file.h"
#include "standardize_run.h"

namespace normwell {
namespace {

// Serves one table of `records` records whose every value is "old"; the count, the open and the
// first move answer as scripted. Logs every command.
class ScriptedServer {
 public:
  struct Script {
    std::optional<std::string> open = "7";
    std::optional<std::string> count = "25";
    int records = 25;
  };
  explicit ScriptedServer(Script script) : script_(std::move(script)) {}
  std::vector<std::string> Log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  int Count(const std::string& prefix) {
    int n = 0;
    for (const std::string& item : Log()) n += item.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  std::optional<std::string> Answer(const std::string& item) {
    std::lock_guard lock(mutex_);
    log_.push_back(item);
    if (item.rfind("[OPEN(", 0) == 0) return script_.open;
    if (item == commands::kRecordCount) return script_.count;
    if (item == commands::MoveTop("7")) return (position_ = 0) < script_.records ? "1" : "3";
    if (item == commands::MoveSkip("7")) return ++position_ < script_.records ? "1" : "3";
    if (item.rfind("[READ(", 0) == 0) return "old";
    return "1";
  }

  Script script_;
  int position_ = 0;
  std::mutex mutex_;
  std::vector<std::string> log_;
  testing_support::ServerOnThread server_{[this](const std::string& item) { return Answer(item); }};
};

struct CountingView : StandardizeView {
  bool shown = false, meter = true, closed = false;
  std::vector<std::pair<long, std::optional<int>>> progress;
  void ProgressShown(bool meterVisible) override {
    shown = true;
    meter = meterVisible;
  }
  void Progress(long read, std::optional<int> percent) override { progress.emplace_back(read, percent); }
  void ProgressClosed() override { closed = true; }
};

class ScriptedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", testing_support::socketFolder->folder().c_str(), 1);
    char pattern[] = "/tmp/schemes-XXXXXX";
    folder_ = std::string(mkdtemp(pattern)) + "/";
    std::string error;
    ASSERT_TRUE(WriteSchemeFile(folder_ + "PCITY" + QZ_SCHEME_EXTENSION, {{"old", "new"}}, &error));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  StandardizeOutcome Run() {
    return RunStandardization(conv_, {"CONTACT1", "CITY", folder_, "PCITY", 'P', "\"\""}, view_);
  }
  std::string folder_;
  dde::TDdeClientConv conv_;
  CountingView view_;
};

TEST_F(ScriptedRunTest, ACountThatIsNoNumberEndsTheRunBeforeTheProgressWindow) {
  {
    ScriptedServer server({.count = "x2"});
    const StandardizeOutcome out = Run();
    EXPECT_EQ(out.end, StandardizeEnd::TableAccess);
    EXPECT_EQ(out.message, "'x2' is not a valid integer value.");
    EXPECT_FALSE(view_.shown);
    EXPECT_EQ(server.Count("[READ("), 0);
  }
  ScriptedServer silent({.count = std::nullopt});
  const StandardizeOutcome out = Run();
  EXPECT_EQ(out.end, StandardizeEnd::TableAccess);
  EXPECT_EQ(out.message, "");
}

TEST_F(ScriptedRunTest, AnOpenWithoutAnswerSendsNothingMore) {
  ScriptedServer server({.open = std::nullopt});
  EXPECT_EQ(Run().end, StandardizeEnd::BrimlodeAccess);
  EXPECT_EQ(server.Log().size(), 1u);
}

TEST_F(ScriptedRunTest, ACountOfZeroHidesTheMeterAndTheCounterStillRuns) {
  ScriptedServer server({.count = "0"});
  const StandardizeOutcome out = Run();
  EXPECT_EQ(out.end, StandardizeEnd::Complete);
  EXPECT_FALSE(view_.meter);
  ASSERT_GE(view_.progress.size(), 2u);
  EXPECT_EQ(view_.progress[0], std::make_pair(10L, std::optional<int>()));
  EXPECT_EQ(view_.progress[1], std::make_pair(20L, std::optional<int>()));
  EXPECT_EQ(out.total, 25);
  EXPECT_EQ(server.Count("[UNLOCK("), 25);
}

TEST_F(ScriptedRunTest, ATableWithoutRecordsReadsNothingAndClosesTheTable) {
  ScriptedServer server({.count = "0", .records = 0});
  const StandardizeOutcome out = Run();
  EXPECT_EQ(out.end, StandardizeEnd::Complete);
  EXPECT_EQ(StandardizeSummary(out), "0 standardizations occurred.");
  EXPECT_EQ(server.Count("[READ("), 0);
  EXPECT_EQ(server.Count("[CLOSE(7)]"), 1);
  EXPECT_FALSE(conv_.IsOpen());
}

}  // namespace
}  // namespace normwell
