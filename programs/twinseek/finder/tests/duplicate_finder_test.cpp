/*
 * Exercises DuplicateFinder through its public steps and operations, each fixture test in its own
 * temporary work folder that TearDown removes. Keys are built with KeyMappedAs, so a test names
 * the mapped form that bucket choice and splits look at, while the finder stores and sorts the
 * unmapped key. Boxes and beeps shown through the platform seam are read back from seam_, and
 * ProgressRecorder keeps the progress calls. Cases that change process limits either run in a
 * forked child or put the limit back before their checks.
 */
#include "duplicate_finder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "recorder_seam.h"

namespace twinseek {
namespace {

namespace fs = std::filesystem;

// Keeps every ShowSearchProgress call as a (percent, searched) pair in call order and counts
// main-window repaints; Failing keeps the base class's empty body.
class ProgressRecorder : public SearchProgress {
 public:
  std::vector<std::pair<int, std::int64_t>> updates;
  int mainRepaints = 0;
  void ShowSearchProgress(int percent, std::int64_t searched) override { updates.emplace_back(percent, searched); }
  void RepaintMainWindow() override { ++mainRepaints; }
};

// A key whose mapped form is `mapped`: the split and the bucket choice look at mapped keys.
std::string KeyMappedAs(const std::string& mapped) { return MapKeyChars(mapped); }

// A record line of six fields, each followed by TAB.
std::string RecordLine(const std::string& id) {
  // The trailing TAB makes the appended key the text after the last separator; LoadRecordArrays
  // later stores the line without that TAB.
  return "Co " + id + "\tContact " + id + "\t12 Main St\tBoston\tMA, 02110\t555-0100\t";
}

class FinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/finder-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The finder joins the work folder and the file name directly, so workDir_ needs the trailing
    // slash.
    workDir_ = dir_ + "/";
  }
  // remove_all also takes whatever a test leaves behind: bucket files, fixtures, the forged file,
  // a FIFO or a folder.
  void TearDown() override { fs::remove_all(dir_); }

  // Bucket files currently in the work folder.
  std::vector<std::string> BucketFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("merge", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // As in the run, the bucket line is the record line with the key appended; the key argument
  // alone picks the bucket.
  static int Hash(DuplicateFinder& finder, const std::string& key, const std::string& id) {
    return finder.HashInputRecord(key, RecordLine(id) + key);
  }

  // The search phase as the run does it; returns the working report's text.
  std::string Search(DuplicateFinder& finder, std::int64_t recordTotal, int* result = nullptr) {
    const std::string reportPath = workDir_ + "TwinseekRpt.mdr";
    std::FILE* report = std::fopen(reportPath.c_str(), "wb");
    EXPECT_NE(report, nullptr);
    // The header comes first, as the run writes HeaderLine, so every expected report begins with
    // HEADER and CR LF.
    std::fputs("HEADER\r\n", report);
    finder.BeginSearch(recordTotal);
    int rc = finder.SearchBucketFiles(report);
    if (result != nullptr) *result = rc;
    // Closing writes out what the stream still buffers before the file is read back by name.
    std::fclose(report);
    std::ifstream in(reportPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Tests read from here the boxes, their texts and the beep count the finder produced.
  platform::RecorderSeam seam_;
  std::string dir_;
  std::string workDir_;
};

// Byte 0 is left out. A to Z and 0 to 9 have even counts, so the mirror has no fixed point: every
// letter and digit changes, nothing else does, and mapping twice restores all 255 bytes.
TEST(KeyMapping, PairsSwapLettersAndDigitsOnlyAndUndoThemselves) {
  std::string all;
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  const std::string mapped = MapKeyChars(all);
  ASSERT_EQ(mapped.size(), all.size());
  EXPECT_EQ(MapKeyChars(mapped), all);
  for (size_t i = 0; i < all.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(all[i]);
    const bool paired = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    EXPECT_EQ(mapped[i] != all[i], paired) << "byte " << int(c);
  }
}

// Each case names the mapped first character: letters go three to a file (A-C 1, ..., V-X 8)
// except Y and Z, which share 9; digits go two to a file from 10 ('3' gives 10 + 3/2 = 11);
// anything else lands in 15.
TEST(KeyMapping, BucketChosenByMappedFirstCharacter) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"A", 1},  {"C", 1},  {"D", 2},  {"F", 2},  {"I", 3},  {"J", 4},  {"O", 5},  {"P", 6},
      {"R", 6},  {"S", 7},  {"U", 7},  {"V", 8},  {"X", 8},  {"Y", 9},  {"Z", 9},  {"0", 10},
      {"1", 10}, {"3", 11}, {"4", 12}, {"7", 13}, {"8", 14}, {"9", 14}, {"a", 15}, {"z", 15},
      {" ", 15}, {"$", 15}, {"-", 15}, {"\xE9", 15}, {"\x80", 15}};
  for (const auto& [mappedFirst, bucket] : cases)
    EXPECT_EQ(BucketOfKey(KeyMappedAs(mappedFirst + "REST")), bucket) << "mapped first character " << mappedFirst;
}

// 'M' is letter 12, so its bucket is 1 + 12/3 = 5. CloseOrSplitBuckets writes out the buffered
// lines, which is why file 5 can be read by name afterwards; bucket 1 got nothing and stays empty.
TEST_F(FinderTest, BucketLinesGoToTheFileOfTheirKeyWithCrLf) {
  DuplicateFinder finder(workDir_);
  ASSERT_EQ(finder.BeginRun('\t'), 0);
  EXPECT_EQ(finder.BucketFileCount(), 15);
  EXPECT_EQ(BucketFiles().size(), 15u);
  EXPECT_EQ(finder.GroupSep(), "\t\t\t\t\t\t");

  const std::string key = KeyMappedAs("MKEY");
  ASSERT_EQ(Hash(finder, key, "1"), 0);
  ASSERT_EQ(Hash(finder, key, "2"), 0);
  EXPECT_EQ(finder.BucketLineCount(5), 2);
  ASSERT_EQ(finder.CloseOrSplitBuckets(), 0);

  std::ifstream in(finder.BucketFilePath(5), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), RecordLine("1") + key + "\r\n" + RecordLine("2") + key + "\r\n");
  EXPECT_EQ(fs::file_size(finder.BucketFilePath(1)), 0u);
  EXPECT_EQ(finder.BucketFilePath(5), workDir_ + "merge5.dat");
}

// Mapped A, B and C go to file 1, mapped D to file 2, and the single key forms no group. Counts: 3
// groups of 2 + 3 + 2 members, and SearchCounter 8 because every loaded entry is counted once,
// grouped or not.
TEST_F(FinderTest, GroupsAreWrittenInFileThenKeyOrderWithSeparatorLines) {
  ProgressRecorder progress;
  DuplicateFinder finder(workDir_, &progress);
  const std::string a = KeyMappedAs("ASMITH"), b = KeyMappedAs("BJONES"), d = KeyMappedAs("DBROWN"),
                    single = KeyMappedAs("CLONE");
  // A second run on the same finder starts from nothing and gives the same report.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(finder.BeginRun('\t'), 0);
    ASSERT_EQ(Hash(finder, d, "d1"), 0);  // bucket 2
    ASSERT_EQ(Hash(finder, d, "d2"), 0);
    ASSERT_EQ(Hash(finder, b, "b1"), 0);  // bucket 1
    ASSERT_EQ(Hash(finder, a, "a1"), 0);
    ASSERT_EQ(Hash(finder, single, "s"), 0);
    ASSERT_EQ(Hash(finder, b, "b2"), 0);
    ASSERT_EQ(Hash(finder, a, "a2"), 0);
    ASSERT_EQ(Hash(finder, a, "a3"), 0);
    ASSERT_EQ(finder.CloseOrSplitBuckets(), 0);

    auto member = [](const std::string& id) {
      std::string line = RecordLine(id);
      // LoadRecordArrays keeps only the text before the last separator, so the record line's
      // trailing TAB never reaches the report.
      line.pop_back();  // written without its trailing separator
      return line + "\r\n";
    };
    // Bucket 1 before bucket 2; within bucket 1 the stored key of b (mapped B) sorts before that
    // of a (mapped A), and the quicksort leaves b's members as b2, b1.
    const std::string sep = "\t\t\t\t\t\t\r\n";
    std::string expected = "HEADER\r\n";
    expected += member("b2") + member("b1") + sep;
    expected += member("a1") + member("a2") + member("a3") + sep;
    expected += member("d1") + member("d2") + sep;
    EXPECT_EQ(Search(finder, 8), expected);
    EXPECT_EQ(finder.GroupCount(), 3);
    EXPECT_EQ(finder.DuplicateCount(), 7);
    EXPECT_EQ(finder.SearchCounter(), 8);
    EXPECT_TRUE(BucketFiles().empty());
    // The recorder is not reset between runs, so the repaints add up: one per bucket file number,
    // 15 per run.
    EXPECT_EQ(progress.mainRepaints, 15 * (run + 1));
  }
  EXPECT_TRUE(seam_.boxes.empty());
}

TEST_F(FinderTest, NoDuplicatesLeavesOnlyTheHeader) {
  DuplicateFinder finder(workDir_);
  ASSERT_EQ(finder.BeginRun('\t'), 0);
  // 'a lower' starts with a lower-case letter, which the mapping leaves alone, so it goes to file
  // 15; all four keys differ, so no group is written.
  for (const char* k : {"AONE", "ATWO", "9NINE", "a lower"}) ASSERT_EQ(Hash(finder, KeyMappedAs(k), k), 0);
  ASSERT_EQ(finder.CloseOrSplitBuckets(), 0);
  EXPECT_EQ(Search(finder, 4), "HEADER\r\n");
  EXPECT_EQ(finder.GroupCount(), 0);
  EXPECT_EQ(finder.DuplicateCount(), 0);
  EXPECT_TRUE(BucketFiles().empty());
}

// Loads a bucket file written by hand, as the search does.
TEST_F(FinderTest, LoadSplitsKeyAtLastSeparatorAndPassesOverEmptyLines) {
  // BeginRun is never called, so the separator is the default TAB.
  DuplicateFinder finder(workDir_);
  const std::string path = workDir_ + "fixture.dat";
  {
    std::ofstream out(path, std::ios::binary);
    // The CR LF line and the lone LF are both empty once the line end is removed and are passed
    // over, so only two entries load, numbered 1 and 2.
    out << "a\tb\tc\td\te\tf\tKEY1\r\n\r\n\n"
        << "a\tb\tc\td\tMA\t021\t10\tf\t021\t1\n";  // a postal code holding a separator
  }
  // The test owns this descriptor: LoadRecordArrays reads it from offset 0 and leaves it open, so
  // the test closes it.
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_EQ(finder.LoadRecordArrays(fd), 0);
  ::close(fd);
  ASSERT_EQ(finder.LoadedCount(), 2);
  EXPECT_EQ(finder.SearchKey(1).Key, "KEY1");
  EXPECT_EQ(finder.RecordLine(1), "a\tb\tc\td\te\tf");
  EXPECT_EQ(finder.SearchKey(2).Key, "1");
  EXPECT_EQ(finder.SearchKey(2).Index, 2);
  EXPECT_EQ(finder.RecordLine(2), "a\tb\tc\td\tMA\t021\t10\tf\t021");
}

TEST_F(FinderTest, SortLeavesEqualKeysInTheQuicksortsOrder) {
  DuplicateFinder finder(workDir_);
  const std::string path = workDir_ + "fixture.dat";
  {
    std::ofstream out(path, std::ios::binary);
    for (const char* key : {"B", "A", "B", "A", "B"}) out << "r\tr\tr\tr\tr\tr\t" << key << "\r\n";
  }
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_EQ(finder.LoadRecordArrays(fd), 0);
  ::close(fd);
  finder.SortSearchArray(1, 5);
  std::vector<int> order;
  for (int i = 1; i <= 5; ++i) order.push_back(finder.SearchKey(i).Index);
  // The median of three and the partition leave the A lines as 4, 2 (not file order).
  EXPECT_EQ(order, (std::vector<int>{4, 2, 1, 3, 5}));
}

TEST_F(FinderTest, SortOrdersByUnsignedBytesShorterFirst) {
  DuplicateFinder finder(workDir_);
  // A fixed seed keeps the 3,000 keys the same on every run; the alphabet puts blank, '$' and two
  // bytes above 127 beside letters, so a sort by signed bytes would misplace the high ones.
  std::mt19937 random(7);
  const std::string alphabet = std::string("AB$ \x80\xE9", 6);
  const std::string path = workDir_ + "fixture.dat";
  std::vector<std::string> keys;
  {
    std::ofstream out(path, std::ios::binary);
    for (int n = 0; n < 3000; ++n) {
      std::string key(1 + random() % 4, 'A');
      for (char& c : key) c = alphabet[random() % alphabet.size()];
      keys.push_back(key);
      // The key follows the last TAB, and the alphabet holds no TAB, so the whole key is loaded.
      out << "x\tx\tx\tx\tx\t" << n << "\t" << key << "\r\n";
    }
  }
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_EQ(finder.LoadRecordArrays(fd), 0);
  ::close(fd);
  finder.SortSearchArray(1, finder.LoadedCount());

  std::vector<int> seen(keys.size() + 1, 0);
  for (int i = 1; i <= finder.LoadedCount(); ++i) {
    const SearchType& entry = finder.SearchKey(i);
    // Index is 1-based while keys is 0-based; each entry must still carry its own line's key after
    // the swaps.
    EXPECT_EQ(entry.Key, keys[static_cast<size_t>(entry.Index - 1)]);
    ++seen[static_cast<size_t>(entry.Index)];
    if (i > 1) {
      const std::string& previous = finder.SearchKey(i - 1).Key;
      // A later key must never compare below its predecessor, bytes taken as unsigned and a prefix
      // before its extensions.
      const bool descends = std::lexicographical_compare(
          entry.Key.begin(), entry.Key.end(), previous.begin(), previous.end(),
          [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
      ASSERT_FALSE(descends) << "entry " << i;
    }
  }
  // Every index from 1 to 3,000 is seen exactly once: the sort lost and duplicated nothing.
  EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), static_cast<long>(keys.size()));
}

TEST_F(FinderTest, SplitThresholdIsTwentyFiveThousandLines) {
  // A file is split only when it holds more than kMaxLoadedLines, so 25,000 lines stay in bucket 1
  // and 25,001 do not.
  for (int lines : {25000, 25001}) {
    SCOPED_TRACE(lines);
    DuplicateFinder finder(workDir_);
    ASSERT_EQ(finder.BeginRun('\t'), 0);
    // Lines 2k and 2k+1 share a key; the keys' mapped second characters are B, C, D in turn.
    for (int n = 0; n < lines; ++n) {
      std::string mapped = "A";
      // Second characters B, C, D repeat every two lines; n/2 in the key makes each pair its own
      // key.
      mapped += static_cast<char>('B' + (n / 2) % 3);
      mapped += std::to_string(n / 2);
      ASSERT_EQ(Hash(finder, KeyMappedAs(mapped), std::to_string(n)), 0);
    }
    ASSERT_EQ(finder.CloseOrSplitBuckets(), 0);
    if (lines == 25000) {
      EXPECT_EQ(finder.BucketFileCount(), 15);
      EXPECT_TRUE(fs::exists(finder.BucketFilePath(1)));
    } else {
      // Children numbered from 16 in the order their characters first appear.
      EXPECT_EQ(finder.BucketFileCount(), 18);
      EXPECT_FALSE(fs::exists(finder.BucketFilePath(1)));
      EXPECT_EQ(finder.BucketLineCount(16), 8334);
      EXPECT_EQ(finder.BucketLineCount(17), 8334);
      EXPECT_EQ(finder.BucketLineCount(18), 8333);
    }
    int result = 1;
    Search(finder, lines, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(finder.SearchCounter(), lines);
    // Both cases give 12,500 pairs; with 25,001 lines the extra line stays single, and
    // SearchCounter still equals the line count.
    EXPECT_EQ(finder.GroupCount(), 12500);
    EXPECT_EQ(finder.DuplicateCount(), 25000);
    EXPECT_TRUE(BucketFiles().empty());
  }
  EXPECT_TRUE(seam_.boxes.empty());
}

// Bucket 1 gets 1 + 25,001 + 2 lines and splits at position 2 into 16 (X), 17 (Y) and 18 (Z) in
// first-seen order. Child 17 is over the limit and splits at position 3 into 19 (P) and 20 (Q)
// while the sibling loop is at it; 18 was already numbered, so it precedes the grandchildren.
TEST_F(FinderTest, OverfullChildIsSplitDeeperBeforeItsNextSibling) {
  DuplicateFinder finder(workDir_);
  ASSERT_EQ(finder.BeginRun('\t'), 0);
  ASSERT_EQ(Hash(finder, KeyMappedAs("AX1"), "x"), 0);                    // child 16
  for (int n = 0; n < 25001; ++n) {                                        // child 17, split at 3
    std::string mapped = n % 2 == 0 ? "AYP" : "AYQ";
    // P takes the even lines and Q the odd ones; n/4 makes lines n and n+2 of one letter a single
    // key.
    ASSERT_EQ(Hash(finder, KeyMappedAs(mapped + std::to_string(n / 4)), std::to_string(n)), 0);
  }
  ASSERT_EQ(Hash(finder, KeyMappedAs("AZ1"), "z1"), 0);                   // child 18
  ASSERT_EQ(Hash(finder, KeyMappedAs("AZ1"), "z2"), 0);
  ASSERT_EQ(finder.CloseOrSplitBuckets(), 0);

  // 15 first files, three children and two grandchildren; file 17 is gone after its split.
  EXPECT_EQ(finder.BucketFileCount(), 20);
  EXPECT_FALSE(fs::exists(finder.BucketFilePath(17)));
  EXPECT_EQ(finder.BucketLineCount(16), 1);
  EXPECT_EQ(finder.BucketLineCount(18), 2);
  EXPECT_EQ(finder.BucketLineCount(19), 12501);  // ...P
  EXPECT_EQ(finder.BucketLineCount(20), 12500);  // ...Q

  int result = 1;
  const std::string report = Search(finder, 25004, &result);
  EXPECT_EQ(result, 0);
  // Keys n/4 pair lines n and n+2 within P and within Q (line 25,000 stays single): 6,250 groups
  // in each of files 19 and 20; the group of file 18 comes first, before those of its elder sibling's children.
  EXPECT_EQ(finder.GroupCount(), 1 + 6250 + 6250);
  EXPECT_EQ(finder.DuplicateCount(), 2 + 12500 + 12500);
  // The search runs in file number order and file 16 holds one line, so file 18's group comes
  // first, z1 before z2: a two-entry range is settled by the median of three without a swap.
  EXPECT_EQ(report.substr(0, report.find("Co z2")), "HEADER\r\nCo z1\tContact z1\t12 Main St\tBoston\tMA, 02110\t555-0100\r\n");
}

// The two one-character keys end before position 2 and gather in end-of-key child 17, after child
// 16 for B. Child 16 has exactly 25,000 lines, so no deeper split happens and nothing fails; the
// short keys form the only group.
TEST_F(FinderTest, KeysEndingBeforeTheSplitPositionGatherInTheirOwnFile) {
  DuplicateFinder finder(workDir_);
  ASSERT_EQ(finder.BeginRun('\t'), 0);
  for (int n = 0; n < 25000; ++n)
    ASSERT_EQ(Hash(finder, KeyMappedAs("AB" + std::to_string(n)), std::to_string(n)), 0);
  ASSERT_EQ(Hash(finder, KeyMappedAs("A"), "short1"), 0);
  ASSERT_EQ(Hash(finder, KeyMappedAs("A"), "short2"), 0);
  ASSERT_EQ(finder.CloseOrSplitBuckets(), 0);
  EXPECT_EQ(finder.BucketFileCount(), 17);
  EXPECT_EQ(finder.BucketLineCount(16), 25000);
  EXPECT_EQ(finder.BucketLineCount(17), 2);
  int result = 1;
  Search(finder, 25002, &result);
  EXPECT_EQ(finder.GroupCount(), 1);
}

struct LimitCase {
  const char* name;
  int maxFiles;
  // With 0 every key is the mapped 'A'; with 1 every key is the mapped 'AA'.
  int distinctSecondChars;  // 0: every key one character long
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class FileLimitTest : public FinderTest, public ::testing::WithParamInterface<LimitCase> {};

// Each case reaches the file-limit failure its own way. Limit 17 with three second characters: 16
// and 17 exist and a third child would be 18. One-character keys all end before position 2, so the
// end-of-key child holds 25,001 lines. 'AA' for all splits child 16 again at position 3, where
// every key has ended. Fail runs once: one box, one beep.
TEST_P(FileLimitTest, StopsWithTheLimitMessageAndLeavesNothingAfterCleanUp) {
  const LimitCase& c = GetParam();
  {
    DuplicateFinder finder(workDir_, nullptr, c.maxFiles);
    ASSERT_EQ(finder.BeginRun('\t'), 0);
    for (int n = 0; n < 25001; ++n) {
      std::string mapped = "A";
      if (c.distinctSecondChars > 0) mapped += static_cast<char>('A' + n % c.distinctSecondChars);
      ASSERT_EQ(Hash(finder, KeyMappedAs(mapped), std::to_string(n)), 0);
    }
    EXPECT_EQ(finder.CloseOrSplitBuckets(), 1);
    EXPECT_LE(finder.BucketFileCount(), c.maxFiles);
    // The limit is checked before a file is created, so no number beyond it ever appears on disk.
    EXPECT_FALSE(fs::exists(finder.BucketFilePath(c.maxFiles + 1)));
    ASSERT_EQ(seam_.boxes.size(), 1u);
    EXPECT_EQ(seam_.boxes[0].text, kFileLimitMessage);
    EXPECT_EQ(seam_.boxes[0].kind, platform::BoxKind::Error);
    EXPECT_EQ(seam_.beeps, 1);
    // DeleteBucketFiles after a failed split must still find every child created so far.
    finder.DeleteBucketFiles();
    EXPECT_TRUE(BucketFiles().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FileLimitTest,
                         ::testing::Values(LimitCase{"MoreFilesThanTheLimit", 17, 3},
                                           LimitCase{"KeysTooShortToSplit", kMaxBucketFiles, 0},
                                           LimitCase{"OneKeyForAll", kMaxBucketFiles, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FinderTest, SearchProgressEveryHundredthEntry) {
  ProgressRecorder progress;
  DuplicateFinder finder(workDir_, &progress);
  ASSERT_EQ(finder.BeginRun('\t'), 0);
  for (int n = 0; n < 250; ++n) ASSERT_EQ(Hash(finder, KeyMappedAs("A" + std::to_string(1000 + n)), "r"), 0);
  ASSERT_EQ(finder.CloseOrSplitBuckets(), 0);
  Search(finder, 250);
  // Progress is shown at i of 100 and 200, before that entry is counted: 99 * 100 / 250 is 39 in
  // integer division and 199 * 100 / 250 is 79; with no i of 300 there are only two updates.
  EXPECT_EQ(progress.updates, (std::vector<std::pair<int, std::int64_t>>{{39, 99}, {79, 199}}));
}

TEST_F(FinderTest, ReportWriteFailureIsReported) {
  DuplicateFinder finder(workDir_);
  ASSERT_EQ(finder.BeginRun('\t'), 0);
  ASSERT_EQ(Hash(finder, KeyMappedAs("AKEY"), "1"), 0);
  ASSERT_EQ(Hash(finder, KeyMappedAs("AKEY"), "2"), 0);
  ASSERT_EQ(finder.CloseOrSplitBuckets(), 0);
  // Writes to /dev/full fail; the group's lines may sit in the stream buffer, and the fflush at
  // the end of FindMatchingRecords then reports the failure.
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  finder.BeginSearch(2);
  EXPECT_EQ(finder.SearchBucketFiles(full), 1);
  std::fclose(full);
  EXPECT_EQ(seam_.Texts(), std::vector<std::string>{kWriteReportMessage});
  EXPECT_EQ(seam_.beeps, 1);
}

// Bucket files that cannot grow (a full disk, here a file-size limit) end the run with a message
// instead of a report that silently misses records.
TEST_F(FinderTest, BucketWriteFailureIsReported) {
  ::signal(SIGXFSZ, SIG_IGN);
  // SIGXFSZ is ignored above so that passing the size limit makes write fail instead of ending the
  // process; the saved limit is put back right after the hashing, before the checks and the
  // clean-up.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // One line stays in the 64 KiB write buffer, so the failure shows when CloseOrSplitBuckets
  // flushes it; 100,000 lines overflow the buffer, so a HashInputRecord fails first. Both paths
  // give the same message.
  for (int lines : {1, 100000}) {
    SCOPED_TRACE(lines);
    seam_.boxes.clear();
    DuplicateFinder finder(workDir_);
    ASSERT_EQ(finder.BeginRun('\t'), 0);
    rlimit small = saved;
    // The limit drops to 0 only after BeginRun has created the 15 empty files.
    small.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    int failed = 0;
    for (int n = 0; n < lines && failed == 0; ++n) failed = Hash(finder, KeyMappedAs("AKEY"), std::to_string(n));
    if (failed == 0) failed = finder.CloseOrSplitBuckets();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(seam_.Texts(), std::vector<std::string>{kCreateTempFileMessage});
    finder.DeleteBucketFiles();
    EXPECT_TRUE(BucketFiles().empty());
  }
}

TEST_F(FinderTest, BucketFilesAreDeletedWhenTheFinderGoes) {
  {
    DuplicateFinder finder(workDir_);
    ASSERT_EQ(finder.BeginRun('\t'), 0);
    // Mapped 'A' plus a number puts 25,001 lines in bucket 1, which splits by the digit after the
    // A; the destructor alone must remove every file, children included.
    for (int n = 0; n < 25001; ++n) ASSERT_EQ(Hash(finder, KeyMappedAs("A" + std::to_string(n)), "r"), 0);
    ASSERT_EQ(finder.CloseOrSplitBuckets(), 0);
    EXPECT_GT(BucketFiles().size(), 15u);
  }
  EXPECT_TRUE(BucketFiles().empty());
}

// A bucket file is read back, for the search or for a split, through the descriptor it was written
// by: whatever is put at its name meanwhile (here four lines of a forged duplicate group) feeds
// nothing into the report, and the report is the one the run's own lines give.
TEST_F(FinderTest, WhatIsPutAtABucketFileNameDuringTheRunFeedsNothingIn) {
  const std::string forged = dir_ + "/forged";
  // The forged file holds four lines with bucket 5's key; any of them reaching the report would
  // show as a group containing FORGED.
  const std::string key = KeyMappedAs("MKEY");  // bucket 5
  {
    std::ofstream out(forged, std::ios::binary);
    for (int n = 0; n < 4; ++n) out << RecordLine("FORGED") << key << "\r\n";
  }
  auto writeAnew = [&](const std::string& at) { fs::copy_file(forged, at, fs::copy_options::overwrite_existing); };
  const struct {
    const char* name;
    std::function<void(const std::string&)> replace;
  } cases[] = {
      {"nothing", [](const std::string&) {}},
      {"deleted", [](const std::string& at) { fs::remove(at); }},
      {"deleted and written anew",
       [&](const std::string& at) {
         fs::remove(at);
         writeAnew(at);
       }},
      {"another file renamed over it",
       [&](const std::string& at) {
         fs::copy_file(forged, at + ".new");
         fs::rename(at + ".new", at);
       }},
      {"symbolic link",
       [&](const std::string& at) {
         fs::remove(at);
         fs::create_symlink(forged, at);
       }},
      {"hard link",
       [&](const std::string& at) {
         fs::remove(at);
         fs::create_hard_link(forged, at);
       }},
      {"FIFO",
       [](const std::string& at) {
         fs::remove(at);
         ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
       }},
      {"folder",
       [](const std::string& at) {
         fs::remove(at);
         fs::create_directory(at);
       }},
  };
  // The name is replaced either while file 5 is still written, before the split reads it, or after
  // CloseOrSplitBuckets, before the search loads it.
  for (const bool split : {false, true}) {
    std::string whole;  // the report of the run that nothing disturbs
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (split ? ", before the split" : ", before the search"));
      seam_.boxes.clear();
      DuplicateFinder finder(workDir_);
      ASSERT_EQ(finder.BeginRun('\t'), 0);
      // A file of more than 25,000 lines is split, here into three by the mapped second character.
      const int lines = split ? 25001 : 2;
      for (int n = 0; n < lines; ++n) {
        std::string mapped = "M";
        mapped += static_cast<char>('A' + n % 3);
        mapped += std::to_string(n / 6);
        ASSERT_EQ(Hash(finder, split ? KeyMappedAs(mapped) : key, std::to_string(n)), 0);
      }
      if (split) c.replace(finder.BucketFilePath(5));  // while the finder still writes it
      ASSERT_EQ(finder.CloseOrSplitBuckets(), 0);
      EXPECT_EQ(finder.BucketFileCount(), split ? 18 : 15);
      if (!split) c.replace(finder.BucketFilePath(5));
      int result = 1;
      const std::string report = Search(finder, lines, &result);
      EXPECT_EQ(result, 0);
      EXPECT_EQ(seam_.Texts(), std::vector<std::string>{});
      EXPECT_EQ(report.find("FORGED"), std::string::npos);
      EXPECT_EQ(finder.DuplicateCount(), lines == 2 ? 2 : 25000);
      // whole is reset for each split value and taken from the first case, the undisturbed one;
      // the header means a report is never empty.
      if (whole.empty()) whole = report;
      EXPECT_EQ(report, whole);
      // The search closes each file's descriptor once the file is loaded, so none is left open.
      EXPECT_EQ(finder.OpenBucketFiles(), 0);
      EXPECT_EQ(BucketFiles(), std::vector<std::string>{});
    }
  }
}

// The finder holds a descriptor for every bucket file that exists. It raises a low soft limit as it
// needs more, and where the hard limit leaves no room for another file besides the descriptors
// it spares for the rest of the program, it stops with the file-limit message. Each case runs in
// a child process, whose limits are its own.
TEST_F(FinderTest, DescriptorsStayWithinWhatTheProcessMayHave) {
  // Bucket 1 of 25,001 lines is split into ten: 15 + 10 files exist at once before the search.
  constexpr int kChildren = 10;
  // The finder asks for its open files + 1 + 256. With hard limit 276 the 15 first files fit and
  // children are added until 20 are open; the next would need 277, so the split stops after five
  // of ten children. With hard limit 64 the first file needs 257 and BeginRun fails. With only the
  // soft limit lowered, the finder raises it again.
  const struct {
    const char* name;
    rlim_t soft, hard;  // 0: unchanged
    int result;
    const char* message;
  } cases[] = {
      {"a low soft limit is raised", 64, 0, 0, nullptr},
      {"no room for the children", kSpareDescriptors + 20, kSpareDescriptors + 20, 1, kFileLimitMessage},
      {"no room for the first files", 64, 64, 1, kFileLimitMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // fork gives the child its own limits, so lowering them leaves the parent and later tests
    // untouched.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit limit{};
      ::getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = c.soft;
      if (c.hard != 0) limit.rlim_max = c.hard;
      // Each failing check leaves by its own exit code, seen by the parent as a non-zero status;
      // _exit skips exit handlers and stream flushing in the child.
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(10);
      seam_.boxes.clear();
      DuplicateFinder finder(workDir_);
      int result = finder.BeginRun('\t');
      for (int n = 0; n < 25001 && result == 0; ++n) {
        std::string mapped = "A";
        mapped += static_cast<char>('A' + n % kChildren);
        result = Hash(finder, KeyMappedAs(mapped + std::to_string(n)), "r");
      }
      if (result == 0) result = finder.CloseOrSplitBuckets();
      // File 1 has been split and deleted, so 15 - 1 + 10 descriptors remain before the search.
      if (result == 0 && finder.OpenBucketFiles() != 15 + kChildren - 1) ::_exit(11);
      if (result == 0) Search(finder, 25001, &result);
      if (result != c.result) ::_exit(12);
      if (c.message != nullptr ? seam_.Texts() != std::vector<std::string>{c.message} : !seam_.boxes.empty())
        ::_exit(13);
      finder.DeleteBucketFiles();
      // After the clean-up no descriptor or bucket file may remain, whichever way the run ended.
      if (finder.OpenBucketFiles() != 0 || !BucketFiles().empty()) ::_exit(14);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal, such as one from a limit, fails here instead of by an exit code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace twinseek
