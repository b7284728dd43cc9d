// Report lines into six columns, on a working report written by the duplicate finder itself,
// and the whole-or-nothing writing of report files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "duplicate_finder.h"
#include "kit_fixture.h"
#include "saved_report.h"
#include "text_file.h"

namespace twinseek {
namespace {

namespace fs = std::filesystem;

// Each line is split on a tab with the double quote as quote character, and the whole six-field
// array is compared, so a field left over or misplaced fails the case.
TEST(ReportLineTest, SplitsIntoSixColumns) {
  struct Case {
    std::string line;
    DetailFieldArray expected;
  };
  const Case cases[] = {
      {"ACME\tJohn Smith\t1 Main St\tBoston\tMA, 02110\t555-1234",
       {"ACME", "John Smith", "1 Main St", "Boston", "MA, 02110", "555-1234"}},
      {"\t\t\t\t\t\t", {"", "", "", "", "", ""}},              // the group separator line
      {"\"a\tb\"\tc\t\t\t\t", {"a\tb", "c", "", "", "", ""}},  // a quoted field keeps its separator
      {"a\"b\tc\t\t\t\t", {"ab", "c", "", "", "", ""}},        // a stray quote is dropped
      {"\"\t\t\t\t\t\t", {"", "", "", "", "", ""}},            // the quote alone is a whole field
      {"1\t2\t3\t4\t5\t6\t7\t8", {"1", "2", "3", "4", "5", "6"}},  // text after the sixth field ignored
  };
  for (const Case& c : cases) {
    DetailFieldArray fields;
    SplitReportLine(c.line, fields, '\t', '"');
    EXPECT_EQ(fields, c.expected) << c.line;
  }
  // Fields past the last one found are empty, whatever the line before left; an unclosed quote
  // swallows the line.
  DetailFieldArray fields{"k1", "k2", "k3", "k4", "k5", "k6"};
  // "x" fills the first field, then the opening quote is never closed, so "open\ty" with its tab
  // becomes the second field and the last four come back empty instead of keeping k3 to k6.
  SplitReportLine("x\t\"open\ty", fields, '\t', '"');
  EXPECT_EQ(fields, (DetailFieldArray{"x", "open\ty", "", "", "", ""}));
  // Another separator and quote character.
  SplitReportLine("'a,b',c,d,e,f,g", fields, ',', '\'');
  EXPECT_EQ(fields, (DetailFieldArray{"a,b", "c", "d", "e", "f", "g"}));
}

// Five contacts are hashed under three keys: AKME and TABK hold two each and become groups, while
// LONE stands alone and forms none, which gives 2 groups and 4 duplicates.
TEST(ReportLineTest, ReadsTheGroupsOfAWorkingReportTheFinderWrote) {
  // The process id keeps concurrent test runs out of each other's folder, and remove_all clears
  // anything a killed run left behind.
  const fs::path dir = fs::temp_directory_path() / ("report_lines_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string work = dir.string() + "/";
  {
    // The block ends the finder's life before the report it wrote is opened again for reading.
    DuplicateFinder finder(work);
    ASSERT_EQ(finder.BeginRun('\t'), 0);
    struct Contact {
      const char* line;
      const char* key;
    };
    const Contact contacts[] = {
        {"ACME\tJohn Smith\t1 Main St \tBoston\tMA, 02110\t555-1234\t", "AKME"},
        {"Acme Inc\tJon Smith\t1 Main Street \tBoston\tMA, 02110\t555-1234\t", "AKME"},
        {"\"Tab\tCo\"\tAnn Lee\t2 Elm \tSalem\tMA\t\t", "TABK"},
        {"Tab Co\tAnne Lee\t2 Elm St \tSalem\tMA\t\t", "TABK"},
        {"Lone\tSingle\t3 Oak \tLowell\tMA\t\t", "LONE"},
    };
    // Each line ends in a tab, so the appended key becomes a seventh field, which the splitter
    // ignores as text after the sixth.
    for (const Contact& c : contacts) ASSERT_EQ(finder.HashInputRecord(c.key, std::string(c.line) + c.key), 0);
    ASSERT_EQ(finder.CloseOrSplitBuckets(), 0);
    std::FILE* report = std::fopen((work + "TwinseekRpt.mdr").c_str(), "wb");
    ASSERT_NE(report, nullptr);
    // The header goes in before the search writes any group, so it is the first line read back
    // below.
    std::fputs("COMPANY*\tCONTACT\tADDRESS\tCITY\tSTATE & ZIP\tPHONE1\r\n", report);
    finder.BeginSearch(5);
    ASSERT_EQ(finder.SearchBucketFiles(report), 0);
    std::fclose(report);
    EXPECT_EQ(finder.GroupCount(), 2);
    EXPECT_EQ(finder.DuplicateCount(), 4);
  }
  std::FILE* in = std::fopen((work + "TwinseekRpt.mdr").c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::string line;
  ASSERT_TRUE(common::ReadWholeLine(in, line));  // the header line
  std::vector<DetailFieldArray> rows;
  while (common::ReadWholeLine(in, line)) {
    DetailFieldArray fields;
    SplitReportLine(line, fields, '\t', '"');
    rows.push_back(fields);
  }
  std::fclose(in);
  // Each of the two groups gives two contact lines and one blank closing line: 2 × 3 = 6.
  ASSERT_EQ(rows.size(), 6u);  // two groups of two, each with its blank separator line
  std::vector<std::string> companies;
  for (const auto& row : rows) companies.push_back(row[0]);
  // Group order in the report is not fixed, so rows are found by company rather than by position.
  EXPECT_NE(std::find(companies.begin(), companies.end(), "Tab\tCo"), companies.end());
  for (const auto& row : rows) {
    if (row[0] == "ACME") {
      // The trailing space of "1 Main St " survives the finder and the split, so neither trims
      // fields.
      EXPECT_EQ(row, (DetailFieldArray{"ACME", "John Smith", "1 Main St ", "Boston", "MA, 02110", "555-1234"}));
    }
    if (row[0] == "Tab\tCo") {
      EXPECT_EQ(row[1], "Ann Lee");
    }
  }
  EXPECT_EQ(rows[2], DetailFieldArray{});
  EXPECT_EQ(rows[5], DetailFieldArray{});
  fs::remove_all(dir);
}

class ReportFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("report_file_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    source_ = (dir_ / "source.mdr").string();
    // 10000 bytes is more than the 4096-byte file size limit used in the short-write test, so that
    // write must fail partway.
    std::ofstream(source_, std::ios::binary) << std::string(10000, 'x');
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string source_;
};

TEST_F(ReportFileTest, WritesHeaderAndSourceWholeOverAnOldFile) {
  const std::string target = (dir_ / "out.MRP").string();
  std::ofstream(target) << "old";
  std::string error;
  ASSERT_TRUE(WriteReportFile(target, "H1\r\nH2\r\n", source_, &error)) << error;
  EXPECT_EQ(ReadFile(target), "H1\r\nH2\r\n" + std::string(10000, 'x'));
  // The two entries are the source and the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // no temporary left
}

TEST_F(ReportFileTest, AShortWriteFailsAndKeepsTheOldFile) {
  const std::string target = (dir_ / "out.MRP").string();
  std::ofstream(target) << "old";
  std::string error;
  bool written = true;
  // Header plus source make 10003 bytes, so the write runs into the limit and the old "old"
  // content must remain.
  platform::WithFileSizeLimit(4096, [&] { written = WriteReportFile(target, "H\r\n", source_, &error); });
  EXPECT_FALSE(written);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(ReportFileTest, MissingSourceOrUnwritableTargetFails) {
  std::string error;
  // A missing source leaves no target file behind.
  EXPECT_FALSE(WriteReportFile((dir_ / "a.MRP").string(), "", (dir_ / "none").string(), &error));
  EXPECT_FALSE(fs::exists(dir_ / "a.MRP"));
  fs::create_directory(dir_ / "folder.MRP");  // a folder cannot be replaced by a file
  EXPECT_FALSE(WriteReportFile((dir_ / "folder.MRP").string(), "", source_, &error));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.MRP"));
  EXPECT_FALSE(WriteReportFile((dir_ / "no" / "such" / "x.MRP").string(), "", source_, &error));
}

// Relative names are resolved against the working directory, which is switched to the test folder
// here.
TEST_F(ReportFileTest, SameFileSeesThroughRelativeNamesAndLinks) {
  fs::create_symlink(source_, dir_ / "link.mdr");
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  EXPECT_TRUE(SameFile("source.mdr", source_));
  EXPECT_TRUE(SameFile("./link.mdr", source_));
  EXPECT_FALSE(SameFile("other.mdr", source_));
  // The previous directory is restored so later tests run from where they began.
  fs::current_path(previous);
}

}  // namespace
}  // namespace twinseek
