// Standardization runs against a scripted server, for the answers a real brimapp never gives:
// a record count that is no number, a count of 0 with records present, an open without answer, a
// read or a move answered with nothing at a chosen record.
#include <gtest/gtest.h>

#include <mutex>

#include "brimlode_test_support.h"
#include "scheme_file.h"
#include "standardize_run.h"

namespace normwell {
namespace {

// Serves one table of `records` records whose every CITY is "old" and whose account numbers are
// A0, A1, ...; the count, the open, the first move and the reads answer as scripted. Logs every
// command.
class ScriptedServer {
 public:
  struct Script {
    std::optional<std::string> open = "7";
    std::optional<std::string> count = "25";
    int records = 25;
    int unreadable = -1;        // the record (from 0) whose reads are answered with nothing
    bool accountReads = false;  // ... except its ACCOUNTNO
    bool noCity = false;        // every read of CITY is answered with nothing, as for a field the
                                // table does not have
    int lostAfter = -1;         // the move after this record (from 0) is answered with nothing
    // The answer to every REPLACE.
    std::optional<std::string> replace = "1";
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
    if (item == commands::MoveSkip("7")) {
      if (position_ == script_.lostAfter) return std::nullopt;
      return ++position_ < script_.records ? "1" : "3";
    }
    if (item == commands::Read("7", "ACCOUNTNO")) {
      if (position_ == script_.unreadable && !script_.accountReads) return std::nullopt;
      return "A" + std::to_string(position_);
    }
    if (item.rfind("[READ(", 0) == 0) {
      if (position_ == script_.unreadable || script_.noCity) return std::nullopt;
      return "old";
    }
    if (item.rfind("[REPLACE(", 0) == 0) return script_.replace;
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

// A REPLACE answered with nothing while the conversation goes on is no lost server: the run goes
// on, and the records are counted apart with that reason. Only the first five are named, so only
// their account numbers are asked for.
TEST_F(ScriptedRunTest, AReplaceAnsweredWithNothingIsCountedApartAndSaysWhy) {
  ScriptedServer server({.replace = std::nullopt});
  const StandardizeOutcome out = Run();
  EXPECT_EQ(out.end, StandardizeEnd::Complete);
  EXPECT_EQ(out.total, 0);
  EXPECT_EQ(out.refused, 25);
  EXPECT_EQ(server.Count("[UNLOCK("), 25);
  EXPECT_EQ(server.Count(commands::Read("7", "ACCOUNTNO")), 5);
  EXPECT_EQ(StandardizeSummary(out) + "\n\n" +
                NotWrittenText({"CONTACT1", "CITY", folder_, "PCITY", 'P', "\"\""}, out),
            "0 standardizations occurred. 25 records could not be written.\n\nBrimlode did not write the standard "
            "forms of 25 records. Brimlode answered with nothing; its error output says why (a damaged database, for "
            "example). Account numbers A0, A1, A2, A3, A4 and 20 more.");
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

// A read answered with nothing stops the run where it stands, saying which contact, why and what
// was written. Only a field the table does not have, which no record's read answers, still reads
// as empty in every record.
TEST_F(ScriptedRunTest, AReadAnsweredWithNothingStopsTheRunUnlessTheTableHasNoSuchField) {
  const std::string why =
      "\n\nBrimlode answered with nothing; its error output says why (a damaged database, for example).";
  struct Case {
    const char* name;
    ScriptedServer::Script script;
    StandardizeEnd end;
    long written;         // records written (each one replacement)
    int reads;            // READ commands sent, ACCOUNTNO included
    std::string message;  // "" : none
  };
  const Case cases[] = {
      {"record 13 unreadable, its account number reads",
       {.unreadable = 12, .accountReads = true},
       StandardizeEnd::Unreadable,
       12,
       14,
       "A contact could not be read from Brimlode (account number A12)." + why +
           "\n\n12 records were standardized before the stop; they stay written."},
      {"record 2 unreadable, its account number too",
       {.unreadable = 1},
       StandardizeEnd::Unreadable,
       1,
       3,
       "A contact could not be read from Brimlode." + why +
           "\n\n1 record was standardized before the stop; it stays written."},
      {"the first record unreadable",
       {.unreadable = 0},
       StandardizeEnd::Unreadable,
       0,
       2,
       "A contact could not be read from Brimlode." + why + "\n\nNo record was standardized before the stop."},
      // The first record's account number reads, so CITY looks like a field the table does not
      // have, until the second record's CITY reads.
      {"the first record unreadable, its account number reads",
       {.unreadable = 0, .accountReads = true},
       StandardizeEnd::Unreadable,
       0,
       3,
       "A contact could not be read from Brimlode (account number A0)." + why +
           "\n\nNo record was standardized before the stop."},
      {"a field the table does not have", {.noCity = true}, StandardizeEnd::Complete, 0, 26, ""},
      // A move without answer keeps its own ending; the window puts the message after its text.
      {"the move after record 5 gets no answer",
       {.lostAfter = 4},
       StandardizeEnd::BrimlodeAccess,
       5,
       5,
       "5 records were standardized before the stop; they stay written."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_ = CountingView();
    ScriptedServer server(c.script);
    const StandardizeOutcome out = Run();
    EXPECT_EQ(out.end, c.end);
    EXPECT_EQ(out.message, c.message);
    EXPECT_EQ(out.written, c.written);
    EXPECT_EQ(out.total, c.written);
    EXPECT_EQ(server.Count("[REPLACE("), c.written);
    EXPECT_EQ(server.Count("[READ("), c.reads);
    EXPECT_TRUE(view_.closed);
    if (c.end == StandardizeEnd::Complete) {
      EXPECT_EQ(out.recordsRead, 25);
      EXPECT_EQ(StandardizeSummary(out), "0 standardizations occurred.");
    } else {
      EXPECT_EQ(server.Count("[CLOSE("), 0);
      EXPECT_TRUE(conv_.IsOpen());
    }
  }
}

}  // namespace
}  // namespace normwell
